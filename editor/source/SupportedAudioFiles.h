#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace keldaro
{
// Which files the program offers to open: the source bar's drop zone and open dialog and the
// window's file drop all ask here, so they all agree with the one format registration.

// True when "*" followed by the file's extension is one whole pattern of the wildcard list
// ("*.wav;*.aiff;..."), ignoring case. "take.final.WAV" matches "*.wav"; "x.w" does not match
// it, and a name without an extension matches nothing.
bool matchesWildcardList (const juce::File& file, const juce::String& wildcards);

// The same against every format the manager knows.
bool isSupportedAudioFile (const juce::File& file, const juce::AudioFormatManager& formats);

// The formats for people, in registration order: the first extension of each, upper case,
// without its dot ("WAV, AIFF, FLAC, OGG, OPUS, MP3").
juce::String formatListText (const juce::AudioFormatManager& formats);
} // namespace keldaro
