#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace keldaro::test
{
// What reading a file the way the player and the export do gave.
struct WholeRead
{
    bool opened = false;
    juce::String reason;       // why it was refused, or why a read failed
    bool readFailed = false;
    juce::int64 length = 0;    // the reader's length in samples
    juce::int64 framesRead = 0;
    int channels = 0;
    double sampleRate = 0.0;
};

// Opens the file through the registered formats (AudioFileOpener, as the player and the export
// do) and reads all of it into a stereo buffer in the export's blocks of 512 samples, then reads
// a block from the middle and the last block again, as the player's seeks do. At most maxFrames
// frames are read.
WholeRead readWholeFile (juce::AudioFormatManager& formats, const juce::File& file,
                         juce::int64 maxFrames = ((juce::int64) 1) << 40);
} // namespace keldaro::test
