/*
 * Runs GuardedXmlReader on texts held in memory and on files made on disk, and checks either the
 * element it returns or the Problem it reports. Accepted texts are judged by comparison with
 * JUCE's own parser, both results being printed by the same writer. Refused texts are paired with
 * the exact reason where the test knows it, and cases that could loop or block run under a
 * HangGuard. The later tests turn to the file side: links, special files, devices, the byte limit,
 * a failing read, and the time taken by texts of about 4 MB.
 */
#include "platform/GuardedXmlReader.h"

#include "tests/support/HangGuard.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using keldaro::platform::GuardedXmlReader;
using Problem = GuardedXmlReader::Problem;
using namespace keldaro::test;

namespace
{
// Passes the length along with the pointer, so a zero byte inside the string reaches the reader
// instead of ending the text early.
GuardedXmlReader::Result parse (const std::string& bytes, const GuardedXmlReader::Limits& limits = {})
{
    return GuardedXmlReader::parse (bytes.data(), bytes.size(), limits);
}

std::string repeated (const std::string& part, size_t times)
{
    std::string s;

    for (size_t i = 0; i < times; ++i)
        s += part;

    return s;
}

// Comparing printed text covers tag names, attribute order, values and nested text in one check.
// Layout between tags in the source drops out because both sides are printed in the same format,
// while blanks kept inside text still show.
juce::String oneLine (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

// Every well-formed text the program meets is read into the same element JUCE's own reader
// makes of it: what JUCE writes (in every text format), hand-written files with comments,
// single quotes and references, text with line ends.
TEST (GuardedXmlReader, ReadsWhatJucesReaderReads)
{
    juce::XmlElement preset ("KELDARO");
    preset.setAttribute ("version", 1);
    // The letter a after the two-byte é is written as \x61 because a hex escape takes in every hex
    // digit that follows: a plain a there would be read as part of the escape.
    preset.setAttribute ("preset", juce::String::fromUTF8 ("Ess & <Finder> \"S\xc3\xa9\x61nce\" \xe2\x80\x94 'x'"));

    for (int i = 0; i < 14; ++i)
    {
        auto* p = preset.createNewChildElement ("PARAM");
        p->setAttribute ("id", "p" + juce::String (i));
        // The values run from -12.5 to 0.5, so signs and fractions pass through the number check
        // as well.
        p->setAttribute ("value", -12.5 + i);
    }

    juce::XmlElement properties ("PROPERTIES");
    auto* favourites = properties.createNewChildElement ("VALUE");
    favourites->setAttribute ("name", "favourites");
    // A line feed, a tab and a CR LF pair inside an attribute have to come back as the same
    // characters, next to quotes and angle brackets that need escaping.
    favourites->setAttribute ("val", "Soft Voice\nBright\tPodcast\r\n\"Q\" <1>");
    auto* audio = properties.createNewChildElement ("VALUE");
    audio->setAttribute ("name", "audioSetup");
    auto* setup = audio->createNewChildElement ("DEVICESETUP");
    setup->setAttribute ("deviceType", "JACK");
    setup->setAttribute ("audioDeviceRate", 48000.0);
    setup->createNewChildElement ("MIDIINPUT")->setAttribute ("name", "a & b");

    juce::XmlElement text ("NOTE");
    // Text stands before, between and after child elements here, so the order of mixed content is
    // compared too. The blanks around the last piece would reveal a reader that trims where JUCE
    // does not.
    text.addTextElement ("a < b & c\nsecond line");
    text.createNewChildElement ("B")->addTextElement (juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac"));
    text.addTextElement ("  tail  ");

    juce::StringArray texts;

    for (const auto* element : { &preset, &properties, &text })
    {
        // The default format spreads elements over indented lines, which puts white space between
        // tags; the next two are on one line, with and without the XML declaration.
        texts.add (element->toString());
        texts.add (element->toString (juce::XmlElement::TextFormat().singleLine()));
        texts.add (element->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()));
    }

    texts.add ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- by hand -->\n<KELDARO preset='single &amp; quoted'>"
               "<!-- a comment --><PARAM id=\"a\" value=\"1\"/>\r\n  <!-- another -->\r\n</KELDARO>\n<!-- after -->\n");
    // Entity names and the x of a hex reference are accepted in either case. The three numeric
    // forms of 233 all mean é, and 1F600 lies above U+FFFF, so it needs four bytes in UTF-8.
    texts.add ("  \r\n<KELDARO preset=\"&AMP;&Lt;&#233;&#xE9;&#XE9;&#x1F600;\" />");
    // The comment splits one run of text in two, and only blanks stand between the B and C
    // elements; both must end up as JUCE has them.
    texts.add ("<A>one\r\ntwo\rthree<!-- in between -->four &#10; &lt;five&gt;<B/>   <C>six</C>\r\n</A>");
    // Exactly 64 digits is the longest number taken; the refusal test below uses 65.
    texts.add ("<KELDARO v=\"" + juce::String::repeatedString ("7", 64) + "\"/>");
    // The root and 31 nested elements make 32 levels, the deepest nesting taken; the refusal test
    // has 33. The end tags also carry a blank before the closing bracket.
    texts.add ("<KELDARO>" + juce::String::repeatedString ("<a>", 31) + juce::String::repeatedString ("</a >", 31) + "</KELDARO>");
    texts.add ("<KELDARO preset=\"" + juce::String::repeatedString ("x&#10;", 1000) + "\"/>");
    texts.add ("<_a:b-c.d x.y-z:1=\"1\"/>");

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.substring (0, 200));
        const auto ours = GuardedXmlReader::parse (t);
        const auto juces = juce::parseXML (t);
        // Checked first because the comparison dereferences it, and because a sample JUCE itself
        // cannot read would prove nothing.
        ASSERT_NE (juces, nullptr);
        ASSERT_TRUE (ours) << GuardedXmlReader::describe (ours.problem);
        EXPECT_EQ (oneLine (*ours.element), oneLine (*juces));
    }
}

TEST (GuardedXmlReader, RefusesWhatItMustWithTheReason)
{
    struct Case
    {
        const char* what;
        // A std::string and not a char pointer, so the case with a zero byte keeps its full 8
        // bytes: 3 for the start tag, 1 for the zero, 4 for the end tag.
        std::string text;
        Problem problem;
    };

    // Limit cases sit just past the edge: the root plus 10,000 children is 10,001 elements, and
    // -1. with 60 zeros and e+10 is 67 characters against 64. Some texts are wrong in two ways and
    // fix which reason wins: the 50,000 open tags are also never closed yet count as too deep, and
    // the cut UTF-8 sequence also leaves its attribute open yet counts as not UTF-8. The reference
    // of 13 digits stands for 65, a valid character, so its length alone is what refuses it.
    const Case cases[] = {
        { "nesting one level deeper than allowed", "<A>" + repeated ("<a>", 32) + repeated ("</a>", 32) + "</A>", Problem::tooDeep },
        { "nesting 50,000 deep, never closed", "<A>" + repeated ("<a>", 50000), Problem::tooDeep },
        { "one element more than allowed", "<A>" + repeated ("<b/>", 10000) + "</A>", Problem::tooManyElements },
        { "65 attributes", "<A" + [] { std::string s; for (int i = 0; i < 65; ++i) s += " a" + std::to_string (i) + "=\"1\""; return s; }() + "/>", Problem::malformed },
        { "a number of 65 characters", "<A v=\"" + std::string (65, '1') + "\"/>", Problem::numberTooLong },
        { "a number with sign, point and exponent past the limit", "<A v=\" -1." + std::string (60, '0') + "e+10 \"/>", Problem::numberTooLong },
        { "a number as text", "<A>" + std::string (100, '9') + "</A>", Problem::numberTooLong },
        { "a processing instruction inside", "<A><?x?>b</A>", Problem::forbiddenMarkup },
        { "a processing instruction first", "<?x?><A/>", Problem::forbiddenMarkup },
        { "a processing instruction after the root", "<A/><?x?>", Problem::forbiddenMarkup },
        { "a second declaration", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><A/>", Problem::forbiddenMarkup },
        { "a document type", "<!DOCTYPE A><A/>", Problem::forbiddenMarkup },
        { "CDATA", "<A><![CDATA[x]]></A>", Problem::forbiddenMarkup },
        { "an end inside a UTF-8 sequence", "<A v=\"\xd0", Problem::notUtf8 },
        { "a lone continuation byte", "<A v=\"\x80\"/>", Problem::notUtf8 },
        { "an overlong slash", "<A v=\"\xc0\xaf\"/>", Problem::notUtf8 },
        { "an overlong three-byte form", "<A v=\"\xe0\x80\xaf\"/>", Problem::notUtf8 },
        { "a surrogate", "<A v=\"\xed\xa0\x80\"/>", Problem::notUtf8 },
        { "beyond U+10FFFF", "<A v=\"\xf4\x90\x80\x80\"/>", Problem::notUtf8 },
        { "a zero byte", std::string ("<A>\0</A>", 8), Problem::notUtf8 },
        { "an end inside a character reference", "<A>&#x011", Problem::malformed },
        { "a reference beyond Unicode", "<A v=\"&#x110000;\"/>", Problem::malformed },
        { "a reference to a surrogate", "<A v=\"&#xD800;\"/>", Problem::malformed },
        { "a reference to zero", "<A v=\"&#0;\"/>", Problem::malformed },
        { "a reference of 13 digits", "<A v=\"&#0000000000065;\"/>", Problem::malformed },
        { "a reference without digits", "<A v=\"&#;\"/>", Problem::malformed },
        { "an unknown entity", "<A v=\"&nbsp;\"/>", Problem::malformed },
        { "a bare ampersand", "<A v=\"a & b\"/>", Problem::malformed },
        { "a bare < in an attribute", "<A v=\"a < b\"/>", Problem::malformed },
        { "a control character", "<A v=\"\x01\"/>", Problem::malformed },
        { "an end tag of another name", "<A><a></b></A>", Problem::malformed },
        { "an end tag in another case", "<A></a>", Problem::malformed },
        { "no end tag", "<A><a>", Problem::malformed },
        { "an unterminated comment", "<A><!-- x</A>", Problem::malformed },
        { "text after the root", "<A/>x", Problem::malformed },
        { "text before the root", "x<A/>", Problem::malformed },
        { "a second root", "<A/><A/>", Problem::malformed },
        { "the same attribute twice", "<A v=\"1\" v=\"2\"/>", Problem::malformed },
        { "an attribute without quotes", "<A v=1/>", Problem::malformed },
        { "a name starting with a digit", "<1A/>", Problem::malformed },
        { "an unterminated attribute", "<A v=\"1/>", Problem::malformed },
        { "only a declaration", "<?xml version=\"1.0\"?>", Problem::malformed },
        { "white space only", " \r\n\t", Problem::malformed },
        { "nothing", "", Problem::malformed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const HangGuard guard (c.what, 60);
        const auto result = parse (c.text);
        EXPECT_FALSE (result);
        EXPECT_EQ (result.problem, c.problem) << GuardedXmlReader::describe (result.problem);
    }
}

// The hostile texts every reader of the program meets are refused, each without a hang.
TEST (GuardedXmlReader, RefusesEveryHostileText)
{
    for (const auto& hostile : hostileTexts ("KELDARO"))
    {
        SCOPED_TRACE (hostile.what);
        const HangGuard guard (hostile.what, 60);
        const auto result = parse (hostile.bytes);
        EXPECT_FALSE (result);
        // The shared list carries no expected reason, so any reason other than none will do.
        EXPECT_NE (result.problem, Problem::none);
    }
}

TEST (GuardedXmlReader, SkipsAByteOrderMark)
{
    // The mark must be skipped before the declaration is looked for, since a declaration is only
    // allowed at the very start.
    const auto read = parse ("\xef\xbb\xbf<?xml version=\"1.0\"?><A v=\"\xc3\xa9\"/>");
    ASSERT_TRUE (read);
    EXPECT_EQ (read.element->getStringAttribute ("v"), juce::String::fromUTF8 ("\xc3\xa9"));
    // After the root the same three bytes are valid UTF-8 but count as text outside the root,
    // hence malformed and not notUtf8.
    EXPECT_EQ (parse ("<A/>\xef\xbb\xbf").problem, Problem::malformed) << "only at the start";
}

TEST (GuardedXmlReader, ReadsOnlyRegularFilesAndNeverWaits)
{
    const TempFolder folder;
    const std::string text = "<A v=\"1\"/>";
    const auto regular = folder.file ("regular.xml");
    ASSERT_TRUE (writeBytes (regular, text));
    ASSERT_EQ (::symlink (regular.getFullPathName().toRawUTF8(), folder.file ("link.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/nonexistent/keldaro", folder.file ("dangling.xml").getFullPathName().toRawUTF8()), 0);

    // A link to a regular file is followed and read like the file itself.
    for (const auto* name : { "regular.xml", "link.xml" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        EXPECT_EQ (GuardedXmlReader::readRegularFile (folder.file (name), 1024, bytes), Problem::none);
        EXPECT_EQ (bytes.toString(), juce::String (text));
        EXPECT_TRUE (GuardedXmlReader::readFile (folder.file (name)));
    }

    // A link whose target does not exist is reported just like a name that does not exist.
    for (const auto* name : { "missing.xml", "dangling.xml" })
    {
        juce::MemoryBlock bytes;
        EXPECT_EQ (GuardedXmlReader::readRegularFile (folder.file (name), 1024, bytes), Problem::missing) << name;
    }

    EXPECT_EQ (GuardedXmlReader::readFile (juce::File()).problem, Problem::missing);

    for (const auto& special : specialFiles())
    {
        SCOPED_TRACE (special.what);
        // A random name for each entry keeps one special file from standing in the way of the
        // next.
        const auto at = folder.file (juce::String ("special-") + juce::String (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (special.make (at));

        const HangGuard guard (special.what, 30);
        juce::MemoryBlock bytes;
        const auto problem = GuardedXmlReader::readRegularFile (at, 4 * 1024 * 1024, bytes);
        // Either refusal is right: an entry may be no regular file at all, or a regular one larger
        // than the 4 MiB allowed here.
        EXPECT_TRUE (problem == Problem::notARegularFile || problem == Problem::tooLarge) << GuardedXmlReader::describe (problem);
        // A refusal leaves the block empty, so a caller never holds part of a file.
        EXPECT_EQ (bytes.getSize(), 0u);
        EXPECT_FALSE (GuardedXmlReader::readFile (at));
        removeSpecialFile (at);
    }

    // Two of these never come to an end and /dev/null ends at once, so the kind of file has to
    // decide before any content is read; an empty read would otherwise be reported as malformed.
    for (const auto* device : { "/dev/zero", "/dev/null", "/dev/urandom" })
    {
        const HangGuard guard (device, 30);
        EXPECT_EQ (GuardedXmlReader::readFile (juce::File (device)).problem, Problem::notARegularFile) << device;
    }
}

TEST (GuardedXmlReader, TheSizeLimitIsExact)
{
    const TempFolder folder;
    const auto file = folder.file ("sized.xml");

    for (const auto size : { 1000, 1001 })
    {
        // The tags take 7 bytes, so 993 or 994 blanks bring the file to exactly 1000 or 1001
        // bytes.
        ASSERT_TRUE (writeBytes (file, "<A>" + std::string ((size_t) size - 7, ' ') + "</A>"));
        juce::MemoryBlock bytes;
        EXPECT_EQ (GuardedXmlReader::readRegularFile (file, 1000, bytes), size == 1000 ? Problem::none : Problem::tooLarge) << size;
        EXPECT_EQ (bytes.getSize(), size == 1000 ? 1000u : 0u);

        GuardedXmlReader::Limits limits;
        limits.maxBytes = 1000;
        EXPECT_EQ ((bool) GuardedXmlReader::readFile (file, limits), size == 1000) << size;
        // This depends on parse refusing by the length alone: the block holds 1000 bytes on the
        // first pass and none on the second, fewer than the 1001 stated.
        EXPECT_EQ (GuardedXmlReader::parse (bytes.getData(), 1001, limits).problem, Problem::tooLarge);
    }
}

// A regular file whose reading fails: /proc/self/mem reads as an I/O error at its start.
TEST (GuardedXmlReader, AReadErrorIsUnreadable)
{
    juce::MemoryBlock bytes;
    // The file counts as regular and reports a size of 0, so neither the kind nor the size stops
    // it. The failure comes from the read itself, as nothing is mapped at address zero.
    EXPECT_EQ (GuardedXmlReader::readRegularFile (juce::File ("/proc/self/mem"), 1024, bytes), Problem::unreadable);
    EXPECT_EQ (bytes.getSize(), 0u);
}

// Texts at the size limit that are worst for a reader that is not linear: one attribute of
// 800,000 references (JUCE's reader copies the attribute again at each), many wide elements,
// and damage found only at the very end. A quadratic path takes minutes here; the guard allows
// a few seconds even in a sanitizer build.
TEST (GuardedXmlReader, TimeGrowsWithTheSizeOnly)
{
    const HangGuard guard ("reading texts at the size limit", 60);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Each reference is 5 bytes, so the text is 4,000,009 bytes long, just below 4 MiB, and
    // shrinks to 800,000 line feeds.
    const auto references = "<A v=\"" + repeated ("&#10;", 800000) + "\"/>";
    const auto referencesRead = parse (references);
    ASSERT_TRUE (referencesRead);
    EXPECT_EQ (referencesRead.element->getStringAttribute ("v").length(), 800000);

    std::string wide = "<A>";

    // With the root this makes 9,001 elements, below the limit of 10,000, at 415 bytes each or
    // about 3.7 MB in all.
    for (int i = 0; i < 9000; ++i)
        wide += "<B a=\"" + std::string (400, 'x') + "\" b=\"y\"/>";

    wide += "</A>";
    const auto wideRead = parse (wide);
    ASSERT_TRUE (wideRead);
    EXPECT_EQ (wideRead.element->getNumChildElements(), 9000);

    // The 64 bytes held back leave room for the start tag and the longest ending, 13 bytes
    // together, so the whole text stays below 4 MiB and the damage at the end is what gets
    // refused.
    const auto padding = std::string (4 * 1024 * 1024 - 64, ' ');

    for (const auto& end : { std::string ("<?x?>b</A>"), std::string ("\xd0"), std::string ("&#x01"), std::string ("</B>") })
        EXPECT_FALSE (parse ("<A>" + padding + end));

    // The 20 seconds cover building and reading all the texts above, not each one.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 20000.0);
}
