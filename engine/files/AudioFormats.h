#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace keldaro
{
// Registers every audio format the program reads, in this order: WAV (the default), AIFF, FLAC,
// Ogg Vorbis, Opus, MP3. The file player, the export and the waveform overview all use it, so
// they all open the same files.
void registerAudioFormats (juce::AudioFormatManager& manager);
} // namespace keldaro
