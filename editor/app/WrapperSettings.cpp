#include "editor/app/WrapperSettings.h"

namespace keldaro
{
namespace
{
// JUCE's reader copies an attribute's text over again at every reference in it, so the audio
// setup is kept short and nearly free of references; real ones are a few hundred bytes with
// none.
constexpr int maxAudioSetupBytes = 64 * 1024;
constexpr int maxAudioSetupReferences = 256;

// Far above any state of this program (a few kilobytes), and within what the file may hold.
constexpr juce::int64 maxStateBytes = 2 * 1024 * 1024;

// The wrapper keeps the channels it opened as binary digits, one a channel: a string of digits
// as long as the device's highest channel, which no number limit may refuse. JUCE reads it bit
// by bit, in time linear in its length.
constexpr int maxChannelDigits = 1100;

platform::GuardedXmlReader::Limits limits()
{
    platform::GuardedXmlReader::Limits limits;
    limits.maxNumberLength = maxChannelDigits;
    return limits;
}

bool isUsableAudioSetup (const juce::String& text)
{
    // JUCE's parser gives up at once on a text that does not begin with markup (the wrapper
    // stores an empty one when no device is open).
    if (! text.trimStart().startsWithChar ('<'))
        return true;

    if ((int) text.getNumBytesAsUTF8() > maxAudioSetupBytes)
        return false;

    int references = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '&' && ++references > maxAudioSetupReferences)
            return false;

    return (bool) platform::GuardedXmlReader::parse (text, limits());
}

// juce::MemoryBlock::toBase64Encoding's form: the byte count in decimal, a point, then six bits
// per character. A count that the characters cannot fill, or beyond any state, is damage.
bool isUsableState (const juce::String& text)
{
    if (text.isEmpty())
        return true; // read as no state at all

    const auto point = text.indexOfChar ('.');

    if (point <= 0 || point > 10 || ! text.substring (0, point).containsOnly ("0123456789"))
        return false;

    const auto count = text.substring (0, point).getLargeIntValue();
    const auto characters = (juce::int64) text.length() - point - 1;

    return count <= maxStateBytes && count <= (characters * 6) / 8 + 1;
}
} // namespace

platform::SettingsFile::Options WrapperSettings::options()
{
    platform::SettingsFile::Options options;
    options.limits = limits();
    options.acceptsValues = acceptsValues;
    return options;
}

bool WrapperSettings::acceptsValues (const platform::SettingsFile::Values& values)
{
    if (const auto setup = values.find ("audioSetup"); setup != values.end() && ! isUsableAudioSetup (setup->second))
        return false;

    if (const auto state = values.find ("filterState"); state != values.end() && ! isUsableState (state->second))
        return false;

    return true;
}
} // namespace keldaro
