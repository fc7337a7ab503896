/*
 * Reads XML within the caller's limits: the bytes are checked for size, then for valid UTF-8, and
 * then parsed in one forward pass. readFile() gets its bytes from readRegularFile() and hands them
 * to parse(), which drops a byte-order mark, checks the encoding and runs a Parser. The Parser's
 * methods share one position in the text and a stack of open elements, so nesting costs heap
 * memory and not call depth. The first problem stops the parse and is the one reported. The Parser
 * holds pointers into the input, which has to stay in place until run() returns.
 */
#include "platform/GuardedXmlReader.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldaro::platform
{
namespace
{
using Problem = GuardedXmlReader::Problem;
using Limits = GuardedXmlReader::Limits;

//==============================================================================
// Closes a descriptor when it goes out of scope.
struct Descriptor
{
    // Takes over the descriptor; a negative one is left alone. Copying is deleted because two
    // owners would close the same number twice.
    explicit Descriptor (int f) noexcept : fd (f) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int fd;
};

// A path with too many symbolic links to follow (ELOOP) counts as not a regular file; errors
// without a case of their own, such as a denied permission, become unreadable.
Problem problemOfStat (int error) noexcept
{
    switch (error)
    {
        case ENOENT:
        case ENOTDIR: return Problem::missing;
        case ELOOP:   return Problem::notARegularFile;
        default:      return Problem::unreadable;
    }
}

//==============================================================================
// Strict UTF-8: no zero byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool isStrictUtf8 (const unsigned char* s, size_t n) noexcept
{
    size_t i = 0;

    while (i < n)
    {
        const auto c = s[i];

        if (c >= 0x01 && c < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        // These bounds apply to the second byte alone, where the exclusions beyond the lead byte
        // lie. After 0xe0 it starts at 0xa0, since anything lower would spell a character below
        // U+0800 in three bytes; after 0xed it stops at 0x9f, just before the surrogates; after
        // 0xf4 it stops at 0x8f, which ends at U+10FFFF.
        unsigned char low = 0x80, high = 0xbf;

        if (c >= 0xc2 && c <= 0xdf)       extra = 1;
        else if (c == 0xe0)               { extra = 2; low = 0xa0; }
        else if (c >= 0xe1 && c <= 0xec)  extra = 2;
        else if (c == 0xed)               { extra = 2; high = 0x9f; }
        else if (c >= 0xee && c <= 0xef)  extra = 2;
        else if (c == 0xf0)               { extra = 3; low = 0x90; }
        else if (c >= 0xf1 && c <= 0xf3)  extra = 3;
        else if (c == 0xf4)               { extra = 3; high = 0x8f; }
        else                              return false; // zero, continuation, overlong lead, beyond U+10FFFF

        // n - i counts the lead byte too: with two bytes left and a lead that needs two more, 2 <=
        // 2 refuses the cut-off sequence before the reads below go past the end.
        if (n - i <= (size_t) extra)
            return false;

        if (s[i + 1] < low || s[i + 1] > high)
            return false;

        for (int k = 2; k <= extra; ++k)
            if (s[i + (size_t) k] < 0x80 || s[i + (size_t) k] > 0xbf)
                return false;

        i += (size_t) extra + 1;
    }

    return true;
}

// Writes one code point in the shortest UTF-8 form. U+20AC takes the three-byte branch and gives
// e2 82 ac. There is no range check here: parseReference() has already refused surrogates and
// anything above U+10FFFF.
void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

// The character at p (valid UTF-8, checked before parsing) and its length in bytes.
uint32_t decodeAt (const char* p, const char* end, int& length) noexcept
{
    const auto c = (unsigned char) *p;

    if (c < 0x80)
    {
        length = 1;
        return c;
    }

    // Telling the length from the lead byte alone works because isStrictUtf8() has already refused
    // stray continuation bytes and impossible leads.
    length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;

    if (end - p < length)
    {
        // Zero is not a name character, so parseName() stops at a sequence that the end cuts off.
        length = 1;
        return 0;
    }

    // Keeps the payload bits of the lead byte: the mask is 0x1f for two bytes, 0x0f for three and
    // 0x07 for four.
    uint32_t value = c & (0x3fu >> (length - 1));

    for (int k = 1; k < length; ++k)
        value = (value << 6) | ((unsigned char) p[k] & 0x3fu);

    return value;
}

// The characters XML (and juce::XmlElement::isValidXmlName) allows in names.
bool isNameStart (uint32_t c) noexcept
{
    // The ranges leave out U+00D7 and U+00F7 (the multiplication and division signs), U+037E (the
    // Greek question mark) and the surrogates.
    return c == ':' || c == '_'
        || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || (c >= 0xc0 && c <= 0xd6) || (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff)
        || (c >= 0x370 && c <= 0x37d) || (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d)
        || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff)
        || (c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
}

bool isNameBody (uint32_t c) noexcept
{
    return isNameStart (c) || c == '-' || c == '.' || c == 0xb7 || (c >= '0' && c <= '9')
        || (c >= 0x300 && c <= 0x36f) || (c >= 0x203f && c <= 0x2040);
}

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A raw byte that XML text never holds: the control characters other than tab and line ends.
bool isForbiddenControl (char c) noexcept
{
    // char may be signed, and then a UTF-8 byte such as 0xc3 would be negative and pass for a
    // control character without this cast.
    const auto u = (unsigned char) c;
    return u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

// Only the text is lowered, so the prefix has to be given in lower case.
bool startsWithIgnoringCase (const char* p, const char* end, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);

    if ((size_t) (end - p) < n)
        return false;

    for (size_t i = 0; i < n; ++i)
        if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) p[i]) != (juce::juce_wchar) prefix[i])
            return false;

    return true;
}

// The position just after the first `marker` at or after p, or null.
const char* findAfter (const char* p, const char* end, const char* marker) noexcept
{
    const auto n = std::strlen (marker);

    while ((size_t) (end - p) >= n)
    {
        // Searches only where a whole marker still fits, so the comparison below stays inside the
        // text: with 10 bytes left and a marker of 3, the first 8 are searched.
        const auto* hit = static_cast<const char*> (std::memchr (p, marker[0], (size_t) (end - p) - n + 1));

        if (hit == nullptr)
            return nullptr;

        if (std::memcmp (hit, marker, n) == 0)
            return hit + n;

        p = hit + 1;
    }

    return nullptr;
}

// True when the text, without surrounding white space, is longer than the limit and made only
// of what numbers are written with (and holds a digit).
bool isOverlongNumber (const std::string& text, int maxLength) noexcept
{
    // A text within the limit before trimming is also within it afterwards, so most of the work is
    // skipped for short values. With a limit of 64, 60 digits between 10 spaces pass this test but
    // are let through by the second one, while 70 digits go on to the character check.
    if (text.size() <= (size_t) maxLength)
        return false;

    size_t first = 0, last = text.size();

    while (first < last && isSpace (text[first]))
        ++first;

    while (last > first && isSpace (text[last - 1]))
        --last;

    if (last - first <= (size_t) maxLength)
        return false;

    bool digit = false;

    for (auto i = first; i < last; ++i)
    {
        const auto c = text[i];

        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false;
    }

    // Without a digit it is no number: a row of 70 dashes is ordinary text.
    return digit;
}

bool hasNonSpace (const std::string& text) noexcept
{
    for (auto c : text)
        if (! isSpace (c))
            return true;

    return false;
}

//==============================================================================
// The parser itself: one pass over the text with an explicit stack of open elements. The
// children of an open element are kept in a list of their own and put into it, in order, when
// it closes (juce::XmlElement appends by walking its list, which would make wide elements
// quadratic).
class Parser
{
public:
    // Nothing is copied: the input and the limits belong to the caller and must outlive the
    // parser.
    Parser (const char* input, size_t size, const Limits& l) noexcept : p (input), end (input + size), limits (l) {}

    GuardedXmlReader::Result run()
    {
        GuardedXmlReader::Result result;

        // A result holds either an element or a problem, not both. Elements built before a failure
        // stay in the parser and are freed with it.
        if (parseDocument())
            result.element = std::move (root);
        else
            result.problem = problem != Problem::none ? problem : Problem::malformed;

        return result;
    }

private:
    // An element whose end tag is still to come. The name points into the input, so the end tag is
    // compared byte for byte with what the start tag held, and case counts.
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        const char* name;
        size_t nameLength;
    };

    const char* p;
    const char* const end;
    const Limits& limits;
    Problem problem = Problem::none;
    std::vector<Open> open;
    std::unique_ptr<juce::XmlElement> root;
    // The text collected since the last tag, with references already decoded. It becomes a child
    // of the innermost open element in flushText().
    std::string text;
    int numElements = 0;

    // Keeps the first problem and returns false, so that a caller can record a problem and leave
    // in one statement.
    bool fail (Problem why) noexcept
    {
        if (problem == Problem::none)
            problem = why;

        return false;
    }

    void skipSpace() noexcept
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    // Comments and white space, outside the root element.
    bool skipMisc()
    {
        // Also returns true at the end of the text or at other markup; parseDocument() decides
        // whether what stands there is allowed.
        for (;;)
        {
            skipSpace();

            if (! startsWith (p, end, "<!--"))
                return true;

            if (! skipComment())
                return false;
        }
    }

    bool skipComment()
    {
        // The search begins behind "<!--", so the dashes of the opening cannot serve as the
        // closing ones: "<!-->" is still an open comment.
        const auto* after = findAfter (p + 4, end, "-->");

        if (after == nullptr)
            return fail (Problem::malformed);

        p = after;
        return true;
    }

    bool parseDocument()
    {
        skipSpace();

        // The XML declaration, and only at the start.
        if (startsWith (p, end, "<?xml") && end - p > 5 && (isSpace (p[5]) || p[5] == '?'))
        {
            // The byte after "<?xml" was tested so that "<?xml-stylesheet" is not taken for the
            // declaration; it ends as forbidden markup below. What the declaration says, an
            // encoding included, is skipped unread, because parse() has already settled that the
            // text is UTF-8.
            const auto* after = findAfter (p + 5, end, "?>");

            if (after == nullptr)
                return fail (Problem::malformed);

            p = after;
        }

        if (! skipMisc())
            return false;

        if (p >= end || *p != '<')
            return fail (Problem::malformed);

        // Comments are behind us here, so "<!" can no longer begin one.
        if (p + 1 < end && (p[1] == '?' || p[1] == '!'))
            return fail (Problem::forbiddenMarkup);

        if (! parseStartTag())
            return false;

        // Each round consumes text up to and including one tag, and the stack is empty once the
        // root closes. A root written as "<a/>" never enters the stack, so the loop does not run
        // for it.
        while (! open.empty())
            if (! parseContent())
                return false;

        if (! skipMisc())
            return false;

        // After the root, a second element or stray text is malformed, while "<?" and "<!" get the
        // more exact forbiddenMarkup.
        if (p != end)
            return fail (startsWith (p, end, "<?") || startsWith (p, end, "<!") ? Problem::forbiddenMarkup : Problem::malformed);

        return root != nullptr;
    }

    // Gives the name as a place and length in the input and leaves p on the first byte that does
    // not belong to it. An empty name, as in "< a>", is malformed.
    bool parseName (const char*& start, size_t& length)
    {
        start = p;
        bool first = true;

        while (p < end)
        {
            int n = 1;
            const auto c = decodeAt (p, end, n);

            if (! (first ? isNameStart (c) : isNameBody (c)))
                break;

            p += n;
            first = false;
        }

        length = (size_t) (p - start);
        return length > 0 || fail (Problem::malformed);
    }

    // After "&": one of the five named references (in any case, as JUCE reads them) or a
    // character reference to a character that JUCE's strings can hold.
    bool parseReference (std::string& out)
    {
        // The semicolon is part of each name, so "&amp" without one matches nothing here and then
        // fails for want of a "#".
        static constexpr struct { const char* name; char character; } named[] = {
            { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
        };

        for (const auto& n : named)
        {
            if (startsWithIgnoringCase (p, end, n.name))
            {
                p += std::strlen (n.name);
                out += n.character;
                return true;
            }
        }

        if (p >= end || *p != '#')
            return fail (Problem::malformed);

        ++p;
        const auto hex = p < end && (*p == 'x' || *p == 'X');

        if (hex)
            ++p;

        uint64_t code = 0;
        int digits = 0;

        for (; p < end && *p != ';'; ++p)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                   : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

            // Twelve digits at most keep the sum far from overflowing 64 bits: twelve hex digits
            // fill 48. Leading zeros count too, so a reference with thirteen digits is refused
            // whatever its value.
            if (digit < 0 || ++digits > 12)
                return fail (Problem::malformed);

            // For "&#x41;" the value goes from 4 to 4 * 16 + 1 = 65, the letter A.
            code = code * (hex ? 16u : 10u) + (uint64_t) digit;
        }

        // Reaching the end means that the semicolon never came. The range is tested on the whole
        // number, before the cast to 32 bits in the call to appendUtf8().
        if (p >= end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return fail (Problem::malformed);

        ++p;
        appendUtf8 (out, (uint32_t) code);
        return true;
    }

    bool parseAttributeValue (std::string& out)
    {
        // The caller has made sure that p is on a quote. Only the same kind closes the value, so
        // the other kind may stand inside it.
        const auto quote = *p++;
        out.clear();

        for (;;)
        {
            const auto* start = p;

            // Plain characters are copied as a run; the loop stops only where something has to be
            // decided.
            while (p < end && *p != quote && *p != '&' && *p != '<' && ! isForbiddenControl (*p))
                ++p;

            out.append (start, (size_t) (p - start));

            if (p >= end || *p == '<' || isForbiddenControl (*p))
                return fail (Problem::malformed);

            if (*p == quote)
            {
                ++p;
                return true;
            }

            ++p; // '&'

            if (! parseReference (out))
                return false;
        }
    }

    bool parseStartTag()
    {
        // Expects p on a "<" that starts neither an end tag nor other markup; both callers check
        // that first.
        ++p; // '<'

        // Both limits are tested before anything is built for the element.
        if (++numElements > limits.maxElements)
            return fail (Problem::tooManyElements);

        // The new element counts as one level even if it closes itself: with maxDepth 32 and 32
        // elements open, 33 > 32 refuses it.
        if ((int) open.size() + 1 > limits.maxDepth)
            return fail (Problem::tooDeep);

        const char* name = nullptr;
        size_t nameLength = 0;

        if (! parseName (name, nameLength))
            return false;

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name, (int) nameLength));
        int numAttributes = 0;
        std::string value;

        for (;;)
        {
            skipSpace();

            if (p >= end)
                return fail (Problem::malformed);

            if (*p == '>')
            {
                ++p;
                // The element is not yet given to its parent; it waits on the stack until
                // parseEndTag() has its children together.
                open.push_back ({ std::move (element), {}, name, nameLength });
                return true;
            }

            if (*p == '/')
            {
                if (p + 1 >= end || p[1] != '>')
                    return fail (Problem::malformed);

                p += 2;
                // An element that closes itself has no children to collect, so it goes straight to
                // its parent or becomes the root.
                return complete (std::move (element));
            }

            const char* attributeName = nullptr;
            size_t attributeLength = 0;

            if (! parseName (attributeName, attributeLength))
                return false;

            skipSpace();

            if (p >= end || *p != '=')
                return fail (Problem::malformed);

            ++p;
            skipSpace();

            if (p >= end || (*p != '"' && *p != '\''))
                return fail (Problem::malformed);

            if (! parseAttributeValue (value))
                return false;

            // The cap also bounds the search for duplicates below, which goes through the
            // attributes read so far. Passing it is reported as malformed.
            if (++numAttributes > limits.maxAttributesPerElement)
                return fail (Problem::malformed);

            if (isOverlongNumber (value, limits.maxNumberLength))
                return fail (Problem::numberTooLong);

            const auto key = juce::String::fromUTF8 (attributeName, (int) attributeLength);

            // A repeated name is refused here because setAttribute() would quietly replace the
            // earlier value.
            if (element->hasAttribute (key))
                return fail (Problem::malformed);

            element->setAttribute (juce::Identifier (key), juce::String::fromUTF8 (value.data(), (int) value.size()));
        }
    }

    // Hands a finished element to the innermost open one, or makes it the root when none is open.
    // parseEndTag() has to take the closed element off the stack first, or it would become its own
    // child.
    bool complete (std::unique_ptr<juce::XmlElement> element)
    {
        if (open.empty())
            root = std::move (element);
        else
            open.back().children.push_back (std::move (element));

        return true;
    }

    // Adds the text to the element on top of the stack, so it has to run before a start tag puts
    // another there or an end tag takes this one away.
    bool flushText()
    {
        if (hasNonSpace (text))
        {
            if (isOverlongNumber (text, limits.maxNumberLength))
                return fail (Problem::numberTooLong);

            open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size()))));
        }

        text.clear();
        return true;
    }

    bool parseEndTag()
    {
        p += 2; // "</"
        const char* name = nullptr;
        size_t nameLength = 0;

        if (! parseName (name, nameLength))
            return false;

        skipSpace();

        if (p >= end || *p != '>')
            return fail (Problem::malformed);

        ++p;
        // The stack cannot be empty here: parseDocument() calls parseContent() only while an
        // element is open.
        auto& top = open.back();

        if (nameLength != top.nameLength || std::memcmp (name, top.name, nameLength) != 0)
            return fail (Problem::malformed);

        // Moved out before the pop, which would otherwise destroy the element with its children.
        auto closed = std::move (top);
        open.pop_back();

        // Going backwards restores the written order: for a, b, c it puts c first, then b before
        // it, then a. release() passes ownership to the parent element.
        for (auto i = closed.children.size(); i-- > 0;)
            closed.element->prependChildElement (closed.children[i].release());

        return complete (std::move (closed.element));
    }

    // Text up to the next element, end tag or problem, then that markup.
    bool parseContent()
    {
        // Comments do not split a text: "12<!-- x -->34<b/>" collects "1234" as one text, flushes
        // it and then reads the start tag of b, which ends this call.
        text.clear();

        for (;;)
        {
            const auto* start = p;

            while (p < end && *p != '<' && *p != '&' && *p != '\r' && ! isForbiddenControl (*p))
                ++p;

            text.append (start, (size_t) (p - start));

            if (p >= end || isForbiddenControl (*p))
                return fail (Problem::malformed);

            if (*p == '\r')
            {
                // A line end written as CR LF or a lone CR is read as one line feed.
                if (p + 1 >= end || p[1] != '\n')
                    text += '\n';

                // Only the CR is stepped over. In CR LF the line feed is copied as an ordinary
                // character on the next round; for a lone CR it has just been added.
                ++p;
                continue;
            }

            if (*p == '&')
            {
                ++p;

                if (! parseReference (text))
                    return false;

                continue;
            }

            // '<'
            if (startsWith (p, end, "<!--"))
            {
                if (! skipComment())
                    return false;

                continue;
            }

            // The text goes in before the markup is read, so that it keeps its place among the
            // children.
            if (! flushText())
                return false;

            if (startsWith (p, end, "</"))
                return parseEndTag();

            if (startsWith (p, end, "<?") || startsWith (p, end, "<!"))
                return fail (Problem::forbiddenMarkup);

            return parseStartTag();
        }
    }
};
} // namespace

//==============================================================================
Problem GuardedXmlReader::readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    // Emptied first, so that after a failure the caller does not find old bytes in it.
    bytes.reset();
    const auto opened = RegularFile::open (file);

    // When nothing was opened, a mode other than 0 decides for notARegularFile; with mode 0 the
    // error number gives the problem.
    if (opened.descriptor < 0)
        return opened.mode != 0 ? Problem::notARegularFile : problemOfStat (opened.error);

    // Owns the descriptor from here on, so every return below closes it.
    const Descriptor descriptor (opened.descriptor);

    if ((uint64_t) opened.size > (uint64_t) maxBytes)
        return Problem::tooLarge;

    // One byte more than the limit is asked for, so that a file that grew meanwhile is refused
    // too; the buffer grows only as far as the data does.
    std::vector<char> data (std::min ((size_t) opened.size, maxBytes) + 1);
    // With a size of 100 and a limit of 1000 the buffer starts at 101 bytes: one read fills 100,
    // the next returns 0 and ends the loop. If the file keeps growing, the buffer doubles up to
    // 1001 bytes, and filling that means tooLarge. The extra byte also gives a file of size 0 a
    // buffer that can double.
    size_t filled = 0;

    for (;;)
    {
        if (filled == data.size())
        {
            if (data.size() > maxBytes)
                return Problem::tooLarge;

            data.resize (std::min (data.size() * 2, maxBytes + 1));
        }

        const auto got = ::read (descriptor.fd, data.data() + filled, data.size() - filled);

        if (got < 0)
        {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR)
                continue;

            return Problem::unreadable;
        }

        if (got == 0)
            break;

        filled += (size_t) got;
    }

    if (filled > maxBytes)
        return Problem::tooLarge;

    bytes.replaceAll (data.data(), filled);
    return Problem::none;
}

GuardedXmlReader::Result GuardedXmlReader::readFile (const juce::File& file, const Limits& limits)
{
    juce::MemoryBlock bytes;
    const auto problem = readRegularFile (file, limits.maxBytes, bytes);

    if (problem != Problem::none)
    {
        Result result;
        result.problem = problem;
        return result;
    }

    return parse (bytes.getData(), bytes.getSize(), limits);
}

GuardedXmlReader::Result GuardedXmlReader::parse (const void* data, size_t numBytes, const Limits& limits)
{
    Result result;

    // Tested here as well because the text may come from memory and not through readRegularFile().
    // A byte-order mark counts towards the limit, as it is dropped only afterwards.
    if (numBytes > limits.maxBytes)
    {
        result.problem = Problem::tooLarge;
        return result;
    }

    const auto* text = static_cast<const char*> (data);

    // Null data is read as an empty text whatever numBytes says. An empty text then ends as
    // malformed, since there is no "<" to start a root.
    if (text == nullptr)
        numBytes = 0;

    if (numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        numBytes -= 3;
    }

    // Has to come before the parser, whose decodeAt() takes the lead bytes at their word.
    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), numBytes))
    {
        result.problem = Problem::notUtf8;
        return result;
    }

    return Parser (text, numBytes, limits).run();
}

GuardedXmlReader::Result GuardedXmlReader::parse (const juce::String& text, const Limits& limits)
{
    // The byte count leaves out the terminating zero, which the UTF-8 check would refuse. The
    // pointer belongs to the string, which outlives the call, and the result keeps nothing of it.
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

const char* GuardedXmlReader::describe (Problem problem) noexcept
{
    // There is no default case, so a compiler can warn when a new problem has no description; the
    // line after the switch serves values outside the enumeration.
    switch (problem)
    {
        case Problem::none:            return "no problem";
        case Problem::missing:         return "there is no such file";
        case Problem::notARegularFile: return "it is not a regular file";
        case Problem::tooLarge:        return "it is too large";
        case Problem::unreadable:      return "it cannot be read";
        case Problem::notUtf8:         return "its text is not UTF-8";
        case Problem::malformed:       return "it is not well-formed XML";
        case Problem::tooDeep:         return "its elements are nested too deeply";
        case Problem::tooManyElements: return "it holds too many elements";
        case Problem::forbiddenMarkup: return "it holds a processing instruction, a document type or CDATA";
        case Problem::numberTooLong:   return "it holds a number that is too long";
    }

    return "unknown problem";
}
} // namespace keldaro::platform
