/*
 * Stands in for a player by clearing the first numChannels channels for numSamples samples, so
 * render replaces their content with silence.
 */
#include "engine/FilePlayer.h"

namespace keldaro
{
FilePlayer::FilePlayer() = default;
FilePlayer::~FilePlayer() = default;
void FilePlayer::prepareToPlay (int, double) {}
void FilePlayer::releaseResources() {}

void FilePlayer::render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
        buffer.clear (c, 0, numSamples);
}
} // namespace keldaro
