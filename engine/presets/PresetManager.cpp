#include "engine/presets/PresetManager.h"

#include "engine/presets/FactoryPresets.h"
#include "platform/GuardedXmlReader.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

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

// A "value" text as a number, in at most as many characters as the reader takes for one:
// optional white space around std::from_chars's form of a number (with a '+' too), and nothing
// else. Anything else ("abc", "0x10", "5,5", "") is no number; "nan" and "inf" come out not
// finite. Either way the parameter keeps to its default. A number beyond the range of a double
// reads as infinite or, with a negative exponent, as zero.
std::optional<double> readNumber (const juce::String& text)
{
    const auto* begin = text.toRawUTF8();
    const auto* end = begin + text.getNumBytesAsUTF8();

    while (begin < end && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) *begin))
        ++begin;

    while (end > begin && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) end[-1]))
        --end;

    if (begin == end || end - begin > platform::XmlReadLimits {}.maxNumberLength)
        return {};

    // std::from_chars reads the C locale's form whatever the program's locale, but takes no '+'
    // (a sign after it stays refused).
    const auto* first = *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+' ? begin + 1 : begin;
    double value = 0.0;
    const auto [ptr, error] = std::from_chars (first, end, value, std::chars_format::general);

    if (ptr != end)
        return {};

    if (error == std::errc::result_out_of_range)
    {
        const std::string_view number (first, (size_t) (end - first));
        const auto negativeExponent = number.find ("e-") != std::string_view::npos || number.find ("E-") != std::string_view::npos;
        return negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    }

    if (error != std::errc())
        return {};

    return value;
}

// A PARAM child as a stored value: kept when it has an ID and a finite number. A value beyond
// the float range stays finite (it is clamped to its parameter's range when applied anyway).
bool readParam (const juce::XmlElement& param, ParamValue& out)
{
    const auto id = param.getStringAttribute ("id");

    if (id.isEmpty())
        return false;

    const auto value = readNumber (param.getStringAttribute ("value"));

    if (! value.has_value() || ! std::isfinite (*value))
        return false;

    constexpr auto largest = (double) std::numeric_limits<float>::max();
    out = { id, (float) juce::jlimit (-largest, largest, *value) };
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

// Why a file is no preset (empty when it is one), with the entry filled when it is.
juce::String readPresetInto (const juce::File& file, PresetEntry& entry)
{
    juce::MemoryBlock bytes;
    const auto problem = platform::GuardedXmlReader::readRegularFile (file, platform::XmlReadLimits {}.maxBytes, bytes);

    if (problem != platform::GuardedXmlReader::Problem::none)
        return platform::GuardedXmlReader::describe (problem);

    // A preset written by hand in another encoding (Windows-1252, or UTF-16 with its
    // byte-order mark) is read as JUCE reads any text file, as it always was: what the parser
    // is given is valid UTF-8 either way. Bytes that JUCE would take for UTF-8 but are not
    // (overlong forms, surrogates) stay refused.
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (int) bytes.getSize();
    auto read = platform::GuardedXmlReader::parse (data, bytes.getSize());

    if (read.problem == platform::GuardedXmlReader::Problem::notUtf8 && ! juce::CharPointer_UTF8::isValidString (data, size))
        read = platform::GuardedXmlReader::parse (juce::String::createStringFromData (data, size));

    if (! read)
        return platform::GuardedXmlReader::describe (read.problem);

    if (! hasStateTag (*read.element))
        return "it is not a KELDARO preset";

    const auto& xml = *read.element;
    entry.name = xml.getStringAttribute ("preset", file.getFileNameWithoutExtension()).substring (0, maxNameLength);
    entry.isFactory = false;
    entry.file = file;
    entry.values = readParams (xml);
    return {};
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
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, juce::UndoManager* um, bool listUserPresets)
    : apvts (state), undoManager (um)
{
    forEachRangedParameter (apvts, [this] (juce::RangedAudioParameter& p) { apvts.addParameterListener (p.paramID, this); });

    presets = createFactoryPresets();
    numFactoryPresets = (int) presets.size();

    if (listUserPresets)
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

std::unique_ptr<juce::XmlElement> PresetManager::stateFromBinary (const void* data, int sizeInBytes, StateProblem* problem)
{
    auto refuse = [problem] (StateProblem why) -> std::unique_ptr<juce::XmlElement>
    {
        if (problem != nullptr)
            *problem = why;

        return {};
    };

    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return refuse (StateProblem::notAState);

    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (count <= 0)
        return refuse (StateProblem::notAState);

    // The text ends where the count says, or at a zero byte before that, as JUCE reads it.
    const auto* text = static_cast<const char*> (data) + 8;
    auto numBytes = (size_t) std::min (sizeInBytes - 8, count);

    if (const auto* zero = std::memchr (text, 0, numBytes))
        numBytes = (size_t) (static_cast<const char*> (zero) - text);

    auto read = platform::GuardedXmlReader::parse (text, numBytes);

    if (! read)
        return refuse (StateProblem::damaged);

    if (! hasStateTag (*read.element))
        return refuse (StateProblem::otherProgram);

    if (problem != nullptr)
        *problem = StateProblem::none;

    return std::move (read.element);
}

//==============================================================================
juce::File PresetManager::getUserPresetFolder()
{
    return platform::programDataFolder().getChildFile ("Presets");
}

juce::String PresetManager::savedName (const juce::String& name)
{
    return name.trim().substring (0, maxNameLength);
}

juce::File PresetManager::getUserPresetFile (const juce::String& name)
{
    return childFileNamed (getUserPresetFolder(), juce::File::createLegalFileName (savedName (name)) + presetExtension);
}

int PresetManager::findUserPreset (const juce::File& file) const
{
    for (int i = std::max (0, numFactoryPresets); i < (int) presets.size(); ++i)
        if (presets[(size_t) i].file.getFullPathName() == file.getFullPathName())
            return i;

    return -1;
}

bool PresetManager::readPresetFile (const juce::File& file, PresetEntry& entry)
{
    return readPresetInto (file, entry).isEmpty();
}

void PresetManager::rescanUserPresets()
{
    presets.resize ((size_t) numFactoryPresets);

    const auto folder = getUserPresetFolder();

    if (! folder.isDirectory())
        return;

    // The wildcard match is case-sensitive here, so list everything (hidden names included)
    // and keep the files whose extension matches in any case. Listing opens none of them.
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
        const auto whyNot = readPresetInto (f, entry);

        if (whyNot.isEmpty())
            presets.push_back (std::move (entry));
        else
            juce::Logger::writeToLog ("KELDARO: skipped the user preset " + f.getFullPathName() + ": " + whyNot);
    }
}

bool PresetManager::saveUserPreset (const juce::String& name)
{
    const auto trimmed = savedName (name);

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

    if (const auto index = findUserPreset (target); index >= 0)
    {
        setCurrentPreset (index, trimmed);
        return true;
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
