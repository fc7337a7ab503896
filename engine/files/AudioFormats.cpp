#include "engine/files/AudioFormats.h"

#include "engine/files/OpusAudioFormat.h"

namespace keldaro
{
void registerAudioFormats (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
    manager.registerFormat (new OpusAudioFormat(), false);
    manager.registerFormat (new juce::MP3AudioFormat(), false);
}
} // namespace keldaro
