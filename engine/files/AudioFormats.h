#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace keldaro
{
// Registers every audio format the program reads, in this order: WAV (the default), AIFF, FLAC,
// Ogg Vorbis, Opus, MP3. The file player, the export and the waveform overview all use it, so
// they all open the same files. Every format but Opus reads through libsndfile (Opus through
// libopusfile); files are written by JUCE's writers, which the WAV, AIFF, FLAC and Ogg Vorbis
// formats hand out as before. Open files with AudioFileOpener to learn why one is refused.
void registerAudioFormats (juce::AudioFormatManager& manager);
} // namespace keldaro
