/*
 * Checks what PresetManager writes as the plugin state and what it accepts back. One half pins the
 * written form: attributes, number texts and the bytes of the binary blob. The other half feeds
 * states back, either as XML through restoreState or as a blob through setStateInformation, and
 * compares the processor with what was stored. Most refusal tests first move the target away from
 * its defaults, take its state as text, hand over the bad input and expect the same text again.
 * Accepted states may still hold bad single values, which are dropped or clamped one by one.
 */
#include "PresetTestHelpers.h"

#include "engine/processor/ParameterLayout.h"
#include "tests/support/HangGuard.h"
#include "tests/support/HostileFiles.h"

#include <functional>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
// The whole state of an untouched processor, compared as text, so the order of attributes and
// children and the form of the numbers ("-12.0", not "-12") all count. It holds 14 PARAM elements
// and then the two COMPARE slots, which are therefore children 14 and 15. The values are also the
// defaults that RestoreTable expects whenever a stored value is dropped, so a changed default must
// be changed in both places.
const juce::String freshState =
    "<KELDARO version=\"1\" preset=\"Init\" index=\"0\" dirty=\"0\" compareSide=\"0\">"
    "<PARAM id=\"threshold\" value=\"-12.0\"/>"
    "<PARAM id=\"frequency\" value=\"3000.0\"/>"
    "<PARAM id=\"bandTop\" value=\"11000.0\"/>"
    "<PARAM id=\"range\" value=\"6.0\"/>"
    "<PARAM id=\"mode\" value=\"0.0\"/>"
    "<PARAM id=\"listen\" value=\"0.0\"/>"
    "<PARAM id=\"ratio\" value=\"4.0\"/>"
    "<PARAM id=\"attack\" value=\"0.5\"/>"
    "<PARAM id=\"release\" value=\"50.0\"/>"
    "<PARAM id=\"hold\" value=\"0.0\"/>"
    "<PARAM id=\"stereo\" value=\"0.0\"/>"
    "<PARAM id=\"phase\" value=\"0.0\"/>"
    "<PARAM id=\"output\" value=\"0.0\"/>"
    "<PARAM id=\"bypass\" value=\"0.0\"/>"
    "<COMPARE side=\"0\"/><COMPARE side=\"1\"/>"
    "</KELDARO>";

// Looks at direct children only, so PARAM elements inside a COMPARE slot are never returned. The
// element still belongs to its parent.
juce::XmlElement* findParam (juce::XmlElement& parent, const juce::String& id)
{
    for (auto* child : parent.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;

    // The cases of RestoreTable use the result without a null check, so they may only ask for an
    // id that the stored state still holds.
    return nullptr;
}

// Wraps a text as a state blob: the four magic bytes, a little-endian 32-bit count, the UTF-8 text
// and its terminating zero. With this header in order, a refusal must come from the text itself.
juce::MemoryBlock blobOf (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    // The count takes in the terminating zero here, while the processor's own blobs leave it out
    // (see BlobBytes).
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return block;
}
} // namespace

TEST (PresetState, FreshStateElement)
{
    KeldaroAudioProcessor p (false);
    const auto xml = p.presetManager->createState();

    // An assertion, so that the loop does not ask for attributes that are not there.
    ASSERT_EQ (xml->getNumAttributes(), 5);
    const char* names[] = { "version", "preset", "index", "dirty", "compareSide" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (xml->getAttributeName (i), names[i]);

    EXPECT_EQ (stateText (p), freshState);
}

// Sets the manager's fields directly, without loading or toggling anything, to see exactly how
// each one is written.
TEST (PresetState, NumbersAreWrittenAsTheirDoubles)
{
    KeldaroAudioProcessor p (false);
    auto& pm = *p.presetManager;
    // Only three entries, and not in parameter order. Side 1 is the selected side below, yet its
    // slot must come out with these three in this order, neither refilled from the live parameters
    // nor completed to 14.
    pm.compareSlots[1] = { { "attack", 0.3f }, { "threshold", -12.0f }, { "ratio", 2.5f } };
    pm.compareSide = 1;
    pm.currentIndex = -1;
    pm.dirty = true;

    const auto xml = pm.createState();
    EXPECT_EQ (xml->getStringAttribute ("index"), "-1");
    EXPECT_EQ (xml->getStringAttribute ("dirty"), "1");
    EXPECT_EQ (xml->getStringAttribute ("compareSide"), "1");

    // Child 15 is the second COMPARE, after 14 PARAM elements and the slot of side 0. Another
    // parameter would shift this index.
    auto* slot = xml->getChildElement (15);
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->getStringAttribute ("side"), "1");
    ASSERT_EQ (slot->getNumChildElements(), 3);
    // 0.3 has no exact float. The nearest one, widened to a double, is 0.300000011920929, and that
    // is what must be stored, while -12 and 2.5 are exact and stay short.
    EXPECT_EQ (slot->getChildElement (0)->getStringAttribute ("value"), "0.300000011920929");
    EXPECT_EQ (slot->getChildElement (1)->getStringAttribute ("value"), "-12.0");
    EXPECT_EQ (slot->getChildElement (2)->getStringAttribute ("value"), "2.5");
}

TEST (PresetState, BlobBytes)
{
    KeldaroAudioProcessor p (false);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    // The XML declaration is followed by a single space rather than a line break, so the stored
    // text is one line.
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + freshState;
    const auto textBytes = text.getNumBytesAsUTF8();
    // Eight bytes of header, the text and one zero. Asserted first, since the checks below index
    // into the block.
    ASSERT_EQ (blob.getSize(), 8 + textBytes + 1);

    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // Put together byte by byte, lowest first, so the check does not depend on the machine's byte
    // order. The last byte is cast before its shift because a value from 128 up would not fit a
    // signed int.
    const uint32_t count = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    // The 9 bytes left out are the magic, the count itself and the closing zero.
    EXPECT_EQ (count, blob.getSize() - 9);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 8, (int) textBytes), text);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);
}

// Gives the live values, slot A and slot B different contents before saving, so that a restore
// which mixes up any two of them is noticed.
TEST (PresetState, RoundTripIsExact)
{
    KeldaroAudioProcessor source (false);
    auto& pm = *source.presetManager;
    ASSERT_TRUE (pm.loadPreset (9));
    setAllToOtherValues (source);
    pm.toggleCompare();              // B starts as a copy of A
    setPlain (source, "ratio", 13.3f);
    setPlain (source, "attack", 0.3f);
    pm.toggleCompare();              // back to A, B keeps its changes
    // Slot A was filled before this change, so a restore that took the live values from slot A
    // would lose the 33.5.
    setPlain (source, "hold", 33.5f); // A changed since

    // Guards the comparisons below: two empty or equal slots would match even if the restore
    // swapped or ignored them. Entry 6 is ratio in the order of freshState, which was set to 13.3
    // on B only.
    ASSERT_NE (pm.compareSlots[0].size(), 0u);
    ASSERT_NE (pm.compareSlots[1][6].value, pm.compareSlots[0][6].value);

    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    KeldaroAudioProcessor target (false);
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    // Compared without a tolerance: the text of each double has enough digits to give back the
    // very same float.
    for (const auto& id : parameterIDs())
        EXPECT_EQ (plain (target, id), plain (source, id)) << id;

    auto& restored = *target.presetManager;
    EXPECT_EQ (restored.getCurrentPresetName(), "Gritty Singer");
    EXPECT_EQ (restored.currentIndex.load(), 9);
    EXPECT_TRUE (restored.dirty.load());
    EXPECT_EQ (restored.compareSide.load(), 0);

    for (int side = 0; side < 2; ++side)
    {
        // Asserted before the entries are indexed, as a shorter restored slot would otherwise be
        // read past its end.
        ASSERT_EQ (restored.compareSlots[(size_t) side].size(), pm.compareSlots[(size_t) side].size());

        for (size_t i = 0; i < pm.compareSlots[(size_t) side].size(); ++i)
        {
            EXPECT_EQ (restored.compareSlots[(size_t) side][i].id, pm.compareSlots[(size_t) side][i].id);
            EXPECT_EQ (restored.compareSlots[(size_t) side][i].value, pm.compareSlots[(size_t) side][i].value);
        }
    }

    // The full text also covers what is not compared field by field above, such as the order of
    // the elements.
    EXPECT_EQ (stateText (target), stateText (source));
}

// Restores one changed copy of the same stored state per case. Each case is a single edit and what
// the processor must hold afterwards.
TEST (PresetState, RestoreTable)
{
    // `change` edits the copy before the restore, and `check` looks at the processor after it.
    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> change;
        std::function<void (KeldaroAudioProcessor&)> check;
    };

    // A dropped value gives the parameter's default, neither the stored value nor the one the
    // target had: threshold is stored as -24 and must become -12. A number out of range is clamped
    // instead, so 1e300 gives a release of 200, and 7E-000099999999999 reads as 0 and ends at a
    // ratio of 1.5. An index counts only if the entry there has the stored name: 5 is kept, while
    // 7 and 32 give -1 and leave the name as stored. The 80-character name keeps its first 64, 16
    // times "abcd".
    const Case cases[] = {
        { "compareSide 7 selects B", [] (auto& x) { x.setAttribute ("compareSide", "7"); },
          [] (auto& p) { EXPECT_EQ (p.presetManager->compareSide.load(), 1); } },
        { "compareSide -3 selects A", [] (auto& x) { x.setAttribute ("compareSide", "-3"); },
          [] (auto& p) { EXPECT_EQ (p.presetManager->compareSide.load(), 0); } },
        { "compareSide missing selects A", [] (auto& x) { x.removeAttribute ("compareSide"); },
          [] (auto& p) { EXPECT_EQ (p.presetManager->compareSide.load(), 0); } },
        { "bypass missing switches it off", [] (auto& x) { x.removeChildElement (findParam (x, "bypass"), true); },
          [] (auto& p) { EXPECT_EQ (plain (p, "bypass"), 0.0f); } },
        { "bypass 0.6 switches it on", [] (auto& x) { findParam (x, "bypass")->setAttribute ("value", "0.6"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "bypass"), 1.0f); } },
        { "bypass 0.5 switches it off", [] (auto& x) { findParam (x, "bypass")->setAttribute ("value", "0.5"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "bypass"), 0.0f); } },
        { "output missing goes to its default", [] (auto& x) { x.removeChildElement (findParam (x, "output"), true); },
          [] (auto& p) { EXPECT_EQ (plain (p, "output"), 0.0f); } },
        { "output is restored", [] (auto&) {},
          [] (auto& p) { EXPECT_FLOAT_EQ (plain (p, "output"), -3.0f); } },
        // A text that is no number is dropped like "nan": the parameter takes its default.
        { "value abc is dropped", [] (auto& x) { findParam (x, "frequency")->setAttribute ("value", "abc"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "frequency"), 3000.0f); } },
        { "value 0x10 is dropped", [] (auto& x) { findParam (x, "threshold")->setAttribute ("value", "0x10"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "threshold"), -12.0f); } },
        { "value 5,5 is dropped", [] (auto& x) { findParam (x, "range")->setAttribute ("value", "5,5"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "range"), 6.0f); } },
        { "value with a unit is dropped", [] (auto& x) { findParam (x, "threshold")->setAttribute ("value", "-20dB"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "threshold"), -12.0f); } },
        { "value with two signs is dropped", [] (auto& x) { findParam (x, "threshold")->setAttribute ("value", "--20"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "threshold"), -12.0f); } },
        { "value with an exponent and no digits is dropped", [] (auto& x) { findParam (x, "ratio")->setAttribute ("value", "3e"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "ratio"), 4.0f); } },
        { "value of 65 characters is dropped", [] (auto& x) { findParam (x, "range")->setAttribute ("value", "1." + juce::String::repeatedString ("0", 63)); },
          [] (auto& p) { EXPECT_EQ (plain (p, "range"), 6.0f); } },
        { "value with spaces around, a plus sign or no leading digit is read",
          [] (auto& x)
          {
              // Each of these four results differs from the parameter's default (-12, 6, 4 and
              // 50), so a text that was wrongly dropped would show.
              findParam (x, "threshold")->setAttribute ("value", "  -20.5 ");
              findParam (x, "range")->setAttribute ("value", "+4");
              findParam (x, "ratio")->setAttribute ("value", ".5e1");
              findParam (x, "release")->setAttribute ("value", "80.");
          },
          [] (auto& p)
          {
              EXPECT_EQ (plain (p, "threshold"), -20.5f);
              EXPECT_EQ (plain (p, "range"), 4.0f);
              // ".5e1" is 0.5 times 10.
              EXPECT_EQ (plain (p, "ratio"), 5.0f);
              EXPECT_EQ (plain (p, "release"), 80.0f);
          } },
        { "value nan is dropped", [] (auto& x) { findParam (x, "frequency")->setAttribute ("value", "nan"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "frequency"), 3000.0f); } },
        { "value inf is dropped", [] (auto& x) { findParam (x, "range")->setAttribute ("value", "inf"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "range"), 6.0f); } },
        { "empty value is dropped", [] (auto& x) { findParam (x, "range")->setAttribute ("value", ""); },
          [] (auto& p) { EXPECT_EQ (plain (p, "range"), 6.0f); } },
        { "value with a huge exponent is dropped", [] (auto& x) { findParam (x, "range")->setAttribute ("value", "1e99999999999"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "range"), 6.0f); } },
        { "value with a huge negative exponent reads as 0", [] (auto& x) { findParam (x, "ratio")->setAttribute ("value", "7E-000099999999999"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "ratio"), 1.5f); } },
        { "value with an ordinary exponent", [] (auto& x) { findParam (x, "release")->setAttribute ("value", "1.23e+002"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "release"), 123.0f); } },
        { "value beyond float is clamped", [] (auto& x) { findParam (x, "release")->setAttribute ("value", "1e300"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "release"), 200.0f); } },
        { "PARAM without id is dropped", [] (auto& x) { findParam (x, "threshold")->removeAttribute ("id"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "threshold"), -12.0f); } },
        { "unknown id is ignored", [] (auto& x) { auto* c = x.createNewChildElement ("PARAM"); c->setAttribute ("id", "wobble"); c->setAttribute ("value", 3.0); },
          [] (auto& p) { EXPECT_EQ (plain (p, "threshold"), -24.0f); EXPECT_EQ (plain (p, "bandTop"), 16000.0f); } },
        { "index of an entry with another name", [] (auto& x) { x.setAttribute ("index", 7); },
          [] (auto& p) { EXPECT_EQ (p.presetManager->currentIndex.load(), -1); EXPECT_EQ (p.presetManager->getCurrentPresetName(), "Close Mic Airy"); } },
        { "index of its entry", [] (auto&) {},
          [] (auto& p) { EXPECT_EQ (p.presetManager->currentIndex.load(), 5); EXPECT_EQ (p.presetManager->getCurrentPresetName(), "Close Mic Airy"); } },
        { "index past the list", [] (auto& x) { x.setAttribute ("index", 32); },
          [] (auto& p) { EXPECT_EQ (p.presetManager->currentIndex.load(), -1); } },
        { "index missing", [] (auto& x) { x.removeAttribute ("index"); },
          [] (auto& p) { EXPECT_EQ (p.presetManager->currentIndex.load(), -1); } },
        { "preset missing is Init", [] (auto& x) { x.removeAttribute ("preset"); x.setAttribute ("index", 0); },
          [] (auto& p) { EXPECT_EQ (p.presetManager->getCurrentPresetName(), "Init"); EXPECT_EQ (p.presetManager->currentIndex.load(), 0); } },
        { "long preset name is cut to 64", [] (auto& x) { x.setAttribute ("preset", juce::String::repeatedString ("abcd", 20)); },
          [] (auto& p) { EXPECT_EQ (p.presetManager->getCurrentPresetName(), juce::String::repeatedString ("abcd", 16)); } },
        { "dirty 1", [] (auto& x) { x.setAttribute ("dirty", 1); },
          [] (auto& p) { EXPECT_TRUE (p.presetManager->dirty.load()); } },
        { "dirty 0 stays clean", [] (auto&) {},
          [] (auto& p) { EXPECT_FALSE (p.presetManager->dirty.load()); } },
        { "dirty missing", [] (auto& x) { x.removeAttribute ("dirty"); },
          [] (auto& p) { EXPECT_FALSE (p.presetManager->dirty.load()); } },
        { "compare slots: same side twice appends, side 5 is B, bad values dropped",
          [] (auto& x)
          {
              // The stored state brings its own two empty COMPARE elements. Without them, only the
              // three made here decide what the slots hold.
              x.deleteAllChildElementsWithTagName ("COMPARE");
              for (const char* side : { "0", "0", "5" })
              {
                  auto* slot = x.createNewChildElement ("COMPARE");
                  slot->setAttribute ("side", side);
                  auto* a = slot->createNewChildElement ("PARAM");
                  a->setAttribute ("id", "ratio");
                  a->setAttribute ("value", juce::String (side) == "5" ? "9.5" : "3.0");
                  auto* b = slot->createNewChildElement ("PARAM");
                  b->setAttribute ("id", "range");
                  b->setAttribute ("value", "nan");
                  auto* c = slot->createNewChildElement ("PARAM");
                  c->setAttribute ("id", "attack");
                  // A finite double far beyond the range of a float. Unlike "nan" it is kept, but
                  // it must not reach the slot as an infinity.
                  c->setAttribute ("value", "-1e300");
              }
          },
          [] (auto& p)
          {
              auto& slots = p.presetManager->compareSlots;
              // Two elements for side 0 with two usable entries each: the second adds to the first
              // instead of replacing it, and the "nan" of range leaves no entry behind.
              ASSERT_EQ (slots[0].size(), 4u);
              EXPECT_EQ (slots[0][0].id, "ratio");
              EXPECT_EQ (slots[0][0].value, 3.0f);
              // Attack follows ratio directly, so the dropped range left no gap between them.
              EXPECT_EQ (slots[0][1].id, "attack");
              EXPECT_TRUE (std::isfinite (slots[0][1].value));
              // Side 5 lands in the slot of side 1, in the same way as compareSide 7 selects B.
              ASSERT_EQ (slots[1].size(), 2u);
              EXPECT_EQ (slots[1][0].value, 9.5f);
          } },
        { "root tag in other case", [] (auto& x) { x.setTagName ("keldaro"); },
          [] (auto& p) { EXPECT_EQ (plain (p, "threshold"), -24.0f); } },
    };

    // The stored state: "Close Mic Airy" with output at -3 dB, bypass off, both slots empty.
    KeldaroAudioProcessor source (false);
    // Several cases lean on this preset's threshold of -24 and bandTop of 16000, which differ from
    // the defaults of -12 and 11000.
    ASSERT_TRUE (source.presetManager->loadPreset (5));
    // Away from its default of 0, so that a restored output can be told from a missing one. It
    // must not mark the state as modified, since "dirty 0 stays clean" uses the stored state
    // unedited.
    setPlain (source, "output", -3.0f);
    const auto stored = source.presetManager->createState();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The processor restored into has other values everywhere, bypass on, side B and is modified.
        KeldaroAudioProcessor target (false);
        setAllToOtherValues (target);
        target.presetManager->toggleCompare();
        // If the target were unmodified already, the cases for dirty 0 and a missing dirty would
        // pass without the restore clearing anything.
        ASSERT_TRUE (target.presetManager->dirty.load());

        // A fresh copy for each case, so no edit carries over into the next.
        juce::XmlElement xml (*stored);
        c.change (xml);
        // True for every row: a bad value or a missing attribute never refuses the whole state,
        // and the root tag matches in lower case too.
        ASSERT_TRUE (target.presetManager->restoreState (xml));
        c.check (target);
    }
}

TEST (PresetState, WrongRootTagChangesNothing)
{
    KeldaroAudioProcessor source (false);
    ASSERT_TRUE (source.presetManager->loadPreset (5));
    auto xml = source.presetManager->createState();
    // The right name with one more character, so comparing only the beginning of the tag would not
    // be enough.
    xml->setTagName ("KELDARO2");

    KeldaroAudioProcessor target (false);
    setAllToOtherValues (target);
    target.presetManager->toggleCompare();
    // Taken after the toggle, so the text also covers the selected side and the compare slots.
    const auto before = stateText (target);

    EXPECT_FALSE (target.presetManager->restoreState (*xml));
    EXPECT_EQ (stateText (target), before);
}

TEST (PresetState, BadBlobsChangeNothing)
{
    KeldaroAudioProcessor source (false);
    ASSERT_TRUE (source.presetManager->loadPreset (5));
    juce::MemoryBlock good;
    source.getStateInformation (good);

    // Returns a copy of the good blob with another count in bytes 4 to 7, lowest byte first:
    // 0x80000000 is stored as 00 00 00 80, which is negative when read as a signed int.
    auto withCount = [&good] (uint32_t count)
    {
        auto b = good;
        auto* bytes = static_cast<uint8_t*> (b.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (uint8_t) (count >> (8 * i));
        return b;
    };

    // A blob whose text is not valid UTF-8 (JUCE's own getXmlFromBinary reads past its end).
    juce::MemoryBlock notUtf8;
    // Without the file the block would stay empty and only repeat the first entry of the table.
    ASSERT_TRUE (juce::File (KELDARO_TEST_DATA_DIR).getChildFile ("invalid-utf8-state.bin").loadFileAsData (notUtf8));

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    // The first entries have a bad header or length: no bytes at all, a header alone, a wrong
    // magic, a wrong count, and a good blob cut in half, whose count promises more than follows.
    // The 9-byte one is a whole header with a single character of text. Those from blobOf have a
    // matching count, so there the text itself must be refused.
    const juce::MemoryBlock blobs[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock ("VC2!\0\0\0\0", 8),
        wrongMagic,
        withCount (0),
        withCount (0x80000000u),
        juce::MemoryBlock (good.getData(), good.getSize() / 2),
        blobOf ("this is no xml"),
        blobOf ("<?xml version=\"1.0\"?> <OTHER version=\"1\"><PARAM id=\"threshold\" value=\"-1.0\"/></OTHER>"),
        juce::MemoryBlock (good.getData(), 9),
        notUtf8,
        // Text after a processing instruction inside the element (JUCE's parser never returns).
        blobOf ("<?xml version=\"1.0\"?> <KELDARO version=\"1\"><PARAM id=\"threshold\" value=\"-1.0\"/><?x?>text</KELDARO>"),
        blobOf ("<KELDARO version=\"1\"><?xml version=\"1.0\"?>\r\n KE</KELDARO>"),
        // A text that stops inside a character reference (JUCE's parser reads past its end).
        blobOf ("<KELDARO version=\"1\"><PARAM id=\"threshold\" value=\"-1.0\"/>&#x011"),
    };

    for (size_t i = 0; i < std::size (blobs); ++i)
    {
        SCOPED_TRACE (i);
        // A new target for each blob, so a change made by one cannot blur the result of the next.
        KeldaroAudioProcessor target (false);
        setAllToOtherValues (target);
        target.presetManager->toggleCompare();
        const auto before = stateText (target);

        target.setStateInformation (blobs[i].getData(), (int) blobs[i].getSize());
        EXPECT_EQ (stateText (target), before);
    }
}

// The hostile texts as state blobs, as a damaged wrapper file or a state file from elsewhere
// would hand them over: each is refused, with the reason, and changes nothing.
TEST (PresetState, HostileBlobsAreRefusedAndChangeNothing)
{
    // One target serves all the texts, with its state taken once: whatever a text changed would
    // show at once and in every later round.
    KeldaroAudioProcessor target (false);
    setAllToOtherValues (target);
    target.presetManager->toggleCompare();
    const auto before = stateText (target);

    for (const auto& hostile : test::hostileTexts ("KELDARO"))
    {
        SCOPED_TRACE (hostile.what);
        const test::HangGuard guard (hostile.what, 60);

        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        out.write ("VC2!", 4);
        // The length comes from the byte container, not from a search for a zero, and leaves out
        // the zero written after the text, as in the processor's own blobs.
        out.writeInt ((int) hostile.bytes.size());
        out.write (hostile.bytes.data(), hostile.bytes.size());
        out.writeByte (0);
        // The stream may have reserved more room in the block than it has written. Flushing cuts
        // the block to the written bytes, so getSize() below gives the true length.
        out.flush();

        auto problem = PresetManager::StateProblem::none;
        EXPECT_EQ (PresetManager::stateFromBinary (blob.getData(), (int) blob.getSize(), &problem), nullptr);
        // An empty text counts as no state at all, while one that is there but cannot be read
        // counts as damaged.
        EXPECT_EQ (problem, hostile.bytes.empty() ? PresetManager::StateProblem::notAState : PresetManager::StateProblem::damaged);

        // The same bytes again by the way a host hands them over, to show that the refusal also
        // leaves the processor alone.
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (stateText (target), before);
    }

    auto problem = PresetManager::StateProblem::none;
    // All 14 characters are passed, more than the 8 of a header, so it is the missing magic and
    // not the length that gives notAState.
    EXPECT_EQ (PresetManager::stateFromBinary ("no blob at all", 14, &problem), nullptr);
    EXPECT_EQ (problem, PresetManager::StateProblem::notAState);

    const auto other = blobOf ("<OTHER version=\"1\"/>");
    EXPECT_EQ (PresetManager::stateFromBinary (other.getData(), (int) other.getSize(), &problem), nullptr);
    // Well-formed XML with a foreign root tag is told apart from damaged text.
    EXPECT_EQ (problem, PresetManager::StateProblem::otherProgram);

    juce::MemoryBlock good;
    target.getStateInformation (good);
    // `problem` still says otherProgram from the call before, so the check after this one also
    // shows that a success sets it back to none.
    EXPECT_NE (PresetManager::stateFromBinary (good.getData(), (int) good.getSize(), &problem), nullptr);
    EXPECT_EQ (problem, PresetManager::StateProblem::none);
}

// Restoring writes parameters, which must not itself count as an edit: the stored state was
// unmodified, so the target ends unmodified although its values had all been changed before.
TEST (PresetState, RestoreMarksNothingModifiedAndKeepsTheList)
{
    KeldaroAudioProcessor source (false);
    ASSERT_TRUE (source.presetManager->loadPreset (22));
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    KeldaroAudioProcessor target (false);
    setAllToOtherValues (target);
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FALSE (target.presetManager->dirty.load());
    // The factory presets alone. The processor also lists presets from the user's folder, so this
    // count, like index 32 being past the list in RestoreTable, needs that folder to be empty.
    EXPECT_EQ (target.presetManager->presets.size(), 32u);
    EXPECT_EQ (target.presetManager->getCurrentPresetName(), "Air Shine");
    EXPECT_EQ (target.presetManager->currentIndex.load(), 22);
    // The private processor applies bypass as stored (off here).
    EXPECT_EQ (plain (target, "bypass"), 0.0f);
}
