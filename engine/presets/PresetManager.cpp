#include "engine/presets/PresetManager.h"

#include "engine/presets/FactoryPresets.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace keldaro
{
namespace
{
constexpr int maxNameLength = 64;
constexpr const char* presetExtension = ".kdpreset";

const juce::String& stateTag()
{
    static const juce::String tag { "KELDARO" };
    return tag;
}

// Tags are matched ignoring case (juce::XmlElement::hasTagName does the same, but asserts when
// only the case differs).
bool hasStateTag (const juce::XmlElement& element)
{
    return element.getTagName().equalsIgnoreCase (stateTag());
}

bool isBypassOrOutput (const juce::String& id)
{
    return id == ParamIDs::bypass || id == ParamIDs::output;
}

// The plain value of a parameter: its normalised value clamped to 0..1, converted through its
// range and snapped to its step.
float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

template <typename Fn>
void forEachRangedParameter (juce::AudioProcessorValueTreeState& state, Fn&& fn)
{
    for (auto* p : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            fn (*ranged);
}

// Sides are 0 (A) or 1 (B): negative and missing give A, anything above 1 gives B.
int sideFrom (const juce::XmlElement& element, const char* attribute)
{
    return juce::jlimit (0, 1, element.getIntAttribute (attribute, 0));
}

// The number of a "value" text as JUCE reads it. JUCE 7.0.5 adds up the digits of an exponent
// in an int, which overflows for a long one ("1e99999999999"); such an exponent is shortened to
// 99999 first, which reads as the same infinity or zero.
double readNumber (const juce::String& text)
{
    juce::String safe;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        safe << juce::String::charToString (c);

        if (c != 'e' && c != 'E')
            continue;

        if (*p == '+' || *p == '-')
            safe << juce::String::charToString (p.getAndAdvance());

        while (*p == '0')
            ++p;

        juce::String digits;

        while (p.isDigit())
            digits << juce::String::charToString (p.getAndAdvance());

        safe << (digits.length() > 5 ? juce::String ("99999") : digits.isEmpty() ? juce::String ("0") : digits);
    }

    return safe.getDoubleValue();
}

// A PARAM child as a stored value: kept when it has an ID and a finite value. A value beyond
// the float range stays finite (it is clamped to its parameter's range when applied anyway).
bool readParam (const juce::XmlElement& param, ParamValue& out)
{
    const auto id = param.getStringAttribute ("id");
    const auto text = param.getStringAttribute ("value");

    if (id.isEmpty() || text.isEmpty())
        return false;

    const auto value = readNumber (text);

    if (! std::isfinite (value))
        return false;

    constexpr auto largest = (double) std::numeric_limits<float>::max();
    out = { id, (float) juce::jlimit (-largest, largest, value) };
    return true;
}

std::vector<ParamValue> readParams (const juce::XmlElement& parent)
{
    std::vector<ParamValue> values;

    for (auto* child : parent.getChildWithTagNameIterator ("PARAM"))
    {
        ParamValue v;

        if (readParam (*child, v))
            values.push_back (std::move (v));
    }

    return values;
}

// True when a character reference ("&#38;", "&#x26;") names a real character: JUCE writes any
// number it reads into the text, and a number beyond Unicode becomes bytes that are not UTF-8.
bool isCharacter (juce::int64 code)
{
    return code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
}

// Checks a reference after its "&": one of the five named ones, or a decimal or hexadecimal
// character reference, each ended by ";". Moves p past it.
bool skipReference (juce::String::CharPointerType& p)
{
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
        {
            p += (int) std::strlen (name);
            return true;
        }
    }

    if (*p != '#')
        return false;

    ++p;
    const auto hex = *p == 'x' || *p == 'X';

    if (hex)
        ++p;

    juce::int64 code = 0;
    int numDigits = 0;

    for (;; ++p)
    {
        const auto c = *p;
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);

        if (digit < 0)
            break;

        if (++numDigits > (hex ? 8 : 12))
            return false;

        code = code * (hex ? 16 : 10) + digit;
    }

    if (numDigits == 0 || *p != ';' || ! isCharacter (code))
        return false;

    ++p;
    return true;
}

// Parses a state or preset text with JUCE's parser, which does not stand up to every malformed
// text: in JUCE 7.0.5 it never returns from an element whose text follows a processing
// instruction ("<a><?x?>b</a>"), reads past the end of a text that stops inside a character
// reference ("&#x1"), and expands declared entities without limit. So only what the program
// writes, plus comments, is handed to it: "<?" only as the declaration at the start, "<!" only
// as a comment, and "&" only as a well-formed reference. Anything else is refused.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    if (p.compareUpTo (juce::CharPointer_ASCII ("<?"), 2) == 0)
        p += 2;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == '&')
        {
            if (! skipReference (p))
                return {};
        }
        else if (c == '<')
        {
            if (*p == '?')
                return {};

            if (*p == '!' && p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) != 0)
                return {};
        }
    }

    return juce::parseXML (text);
}

void addParam (juce::XmlElement& parent, const juce::String& id, float value)
{
    auto* child = parent.createNewChildElement ("PARAM");
    child->setAttribute ("id", id);
    child->setAttribute ("value", (double) value);
}

// A file directly inside `folder`, named exactly `name`. juce::File::getChildFile would read a
// name beginning with "~" as a home folder, and "." or ".." as folder steps.
juce::File childFileNamed (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

// Writes the element in the default text format to a temporary file beside the target and then
// moves it over the target, as juce::XmlElement::writeTo does, but with a temporary name of our
// own so that the preset name plays no part in it (and a left-over never lists as a preset).
bool writeXmlFile (const juce::XmlElement& xml, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    juce::File temporary;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = childFileNamed (folder, ".kdpreset-saving-"
                                                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                + ".tmp");

        if (! temporary.exists())
            break;
    }

    juce::TemporaryFile temp (target, temporary);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return false;

        xml.writeTo (out, juce::XmlElement::TextFormat());
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}
} // namespace

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, juce::UndoManager* um)
    : apvts (state), undoManager (um)
{
    forEachRangedParameter (apvts, [this] (juce::RangedAudioParameter& p) { apvts.addParameterListener (p.paramID, this); });

    presets = createFactoryPresets();
    numFactoryPresets = (int) presets.size();
    rescanUserPresets();
    currentIndex = 0;
}

PresetManager::~PresetManager()
{
    forEachRangedParameter (apvts, [this] (juce::RangedAudioParameter& p) { apvts.removeParameterListener (p.paramID, this); });
}

void PresetManager::parameterChanged (const juce::String& parameterID, float)
{
    if (applying.load() || isBypassOrOutput (parameterID))
        return;

    dirty = true;
}

//==============================================================================
juce::String PresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock sl (lock);
    return currentName;
}

void PresetManager::setCurrentPreset (int index, const juce::String& name)
{
    {
        const juce::ScopedLock sl (lock);
        currentName = name;
    }

    currentIndex = index;
    dirty = false;
}

juce::String PresetManager::getPresetName (int index) const
{
    if (index < 0 || index >= (int) presets.size())
        return initPresetName;

    return presets[(size_t) index].name;
}

std::vector<ParamValue> PresetManager::captureValues() const
{
    std::vector<ParamValue> values;

    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isBypassOrOutput (ranged->paramID))
                values.push_back ({ ranged->paramID, plainValueOf (*ranged) });

    return values;
}

void PresetManager::applyValues (const std::vector<ParamValue>& values, bool includeOutput)
{
    applying = true;

    forEachRangedParameter (apvts, [&] (juce::RangedAudioParameter& p)
    {
        if (p.paramID == ParamIDs::bypass || (p.paramID == ParamIDs::output && ! includeOutput))
            return;

        const auto& range = p.getNormalisableRange();
        auto target = p.getDefaultValue();

        const auto match = std::find_if (values.begin(), values.end(),
                                         [&p] (const ParamValue& v) { return v.id == p.paramID; });

        if (match != values.end())
        {
            const auto plain = juce::jlimit (range.start, range.end, match->value);
            target = range.convertTo0to1 (range.snapToLegalValue (plain));
        }

        if (std::abs (p.getValue() - target) > 1.0e-6f)
            p.setValueNotifyingHost (target);
    });

    applying = false;
}

void PresetManager::flushToUndoManager()
{
    apvts.copyState();
}

//==============================================================================
bool PresetManager::loadPreset (int index)
{
    if (index < 0 || index >= (int) presets.size())
        return false;

    if (undoManager != nullptr)
    {
        // Changes still waiting for the parameter state's timer belong to the step before.
        flushToUndoManager();
        undoManager->beginNewTransaction ("Load Preset");
    }

    const auto entry = presets[(size_t) index];
    applyValues (entry.values, false);

    if (undoManager != nullptr)
        flushToUndoManager();

    setCurrentPreset (index, entry.name);
    return true;
}

bool PresetManager::loadNextPreset()
{
    const auto n = (int) presets.size();

    if (n <= 0)
        return false;

    const auto i = currentIndex.load();
    return loadPreset ((i <= 0 ? 1 : i + 1) % n);
}

bool PresetManager::loadPreviousPreset()
{
    const auto n = (int) presets.size();

    if (n <= 0)
        return false;

    return loadPreset ((n + std::max (currentIndex.load(), 0) - 1) % n);
}

bool PresetManager::loadInitPreset()
{
    return loadPreset (0);
}

//==============================================================================
void PresetManager::toggleCompare()
{
    if (undoManager != nullptr)
    {
        flushToUndoManager();
        undoManager->beginNewTransaction ("Compare");
    }

    const auto side = juce::jlimit (0, 1, compareSide.load());
    compareSlots[(size_t) side] = captureValues();

    const auto newSide = 1 - side;
    compareSide = newSide;

    if (! compareSlots[(size_t) newSide].empty())
        applyValues (compareSlots[(size_t) newSide], false);
    else
        compareSlots[(size_t) newSide] = compareSlots[(size_t) side];

    if (undoManager != nullptr)
        flushToUndoManager();
}

void PresetManager::copyToOtherSide()
{
    compareSlots[(size_t) (1 - juce::jlimit (0, 1, compareSide.load()))] = captureValues();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetManager::createState() const
{
    auto xml = std::make_unique<juce::XmlElement> (stateTag());
    xml->setAttribute ("version", 1);
    xml->setAttribute ("preset", getCurrentPresetName());
    xml->setAttribute ("index", currentIndex.load());
    xml->setAttribute ("dirty", dirty.load() ? 1 : 0);

    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            addParam (*xml, ranged->paramID, plainValueOf (*ranged));

    xml->setAttribute ("compareSide", juce::jlimit (0, 1, compareSide.load()));

    for (int side = 0; side < 2; ++side)
    {
        auto* slot = xml->createNewChildElement ("COMPARE");
        slot->setAttribute ("side", side);

        for (const auto& v : compareSlots[(size_t) side])
            addParam (*slot, v.id, v.value);
    }

    return xml;
}

bool PresetManager::restoreState (const juce::XmlElement& element)
{
    if (! hasStateTag (element))
        return false;

    const auto values = readParams (element);
    applyValues (values, true);

    if (auto* bypass = apvts.getParameter (ParamIDs::bypass))
    {
        bool on = false;

        for (const auto& v : values)
            if (v.id == ParamIDs::bypass)
                on = v.value > 0.5f;

        bypass->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    compareSide = sideFrom (element, "compareSide");

    compareSlots[0].clear();
    compareSlots[1].clear();

    for (auto* slot : element.getChildWithTagNameIterator ("COMPARE"))
    {
        auto& target = compareSlots[(size_t) sideFrom (*slot, "side")];

        for (auto& v : readParams (*slot))
            target.push_back (std::move (v));
    }

    auto index = element.getIntAttribute ("index", -1);
    const auto name = element.getStringAttribute ("preset", initPresetName).substring (0, maxNameLength);

    if (index < 0 || index >= (int) presets.size() || presets[(size_t) index].name != name)
        index = -1;

    {
        const juce::ScopedLock sl (lock);
        currentName = name;
    }

    currentIndex = index;
    dirty = false;
    dirty = element.getIntAttribute ("dirty", 0) != 0;
    return true;
}

std::unique_ptr<juce::XmlElement> PresetManager::stateFromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (count <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto numBytes = std::min (sizeInBytes - 8, count);

    if (! juce::CharPointer_UTF8::isValidString (text, numBytes))
        return {};

    return parseXmlText (juce::String::fromUTF8 (text, numBytes));
}

//==============================================================================
juce::File PresetManager::getUserPresetFolder()
{
    return platform::programDataFolder().getChildFile ("Presets");
}

juce::File PresetManager::getUserPresetFile (const juce::String& name)
{
    const auto trimmed = name.trim().substring (0, maxNameLength);
    return childFileNamed (getUserPresetFolder(), juce::File::createLegalFileName (trimmed) + presetExtension);
}

bool PresetManager::readPresetFile (const juce::File& file, PresetEntry& entry)
{
    // Through a string: JUCE reads the text as UTF-8 when it is valid, else as UTF-16 or
    // Windows-1252. (juce::XmlDocument::parse of a file hands its bytes to the parser unchecked,
    // and the parser reads past the end of bytes that are not valid UTF-8.)
    auto xml = parseXmlText (file.loadFileAsString());

    if (xml == nullptr || ! hasStateTag (*xml))
        return false;

    entry.name = xml->getStringAttribute ("preset", file.getFileNameWithoutExtension()).substring (0, maxNameLength);
    entry.isFactory = false;
    entry.file = file;
    entry.values = readParams (*xml);
    return true;
}

void PresetManager::rescanUserPresets()
{
    presets.resize ((size_t) numFactoryPresets);

    const auto folder = getUserPresetFolder();

    if (! folder.isDirectory())
        return;

    // The wildcard match is case-sensitive here, so list everything (hidden names included)
    // and keep the files whose extension matches in any case.
    juce::Array<juce::File> files;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (f.hasFileExtension (presetExtension))
            files.add (f);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto byCase = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return byCase != 0 ? byCase < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    for (const auto& f : files)
    {
        PresetEntry entry;

        if (readPresetFile (f, entry))
            presets.push_back (std::move (entry));
    }
}

bool PresetManager::saveUserPreset (const juce::String& name)
{
    const auto trimmed = name.trim().substring (0, maxNameLength);

    if (trimmed.isEmpty())
        return false;

    const auto folder = getUserPresetFolder();

    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return false;

    auto xml = createState();
    xml->setAttribute ("preset", trimmed);
    xml->removeAttribute ("index");
    xml->removeAttribute ("dirty");
    xml->removeAttribute ("compareSide");
    xml->deleteAllChildElementsWithTagName ("COMPARE");

    const auto target = getUserPresetFile (trimmed);

    if (! writeXmlFile (*xml, target))
        return false;

    rescanUserPresets();

    for (int i = numFactoryPresets; i < (int) presets.size(); ++i)
    {
        if (presets[(size_t) i].file.getFullPathName() == target.getFullPathName())
        {
            setCurrentPreset (i, trimmed);
            return true;
        }
    }

    {
        const juce::ScopedLock sl (lock);
        currentName = trimmed;
    }

    currentIndex = -1;
    dirty = false;
    return true;
}
} // namespace keldaro
