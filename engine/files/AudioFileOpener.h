#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace keldaro
{
// Opens readers for audio files the way the file player, the export and the render tool all
// do: through a format manager (see registerAudioFormats), with the reason when a file cannot
// be read. A folder, a pipe or a device is refused without ever being opened, so that nothing
// can block on it. The file is opened once (a DescriptorInputStream) and the reader reads that
// open file: moved, renamed, deleted or replaced meanwhile, it reads whole.
class AudioFileOpener
{
public:
    enum class Problem
    {
        none,
        missing,     // no such path
        notAFile,    // a folder, a pipe, a device or a socket
        unsupported, // no registered format knows the file
        damaged      // a format knows the file but cannot read it; the reason says why
    };

    struct Result
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        Problem problem = Problem::none;
        juce::String reason; // for damaged files and for what is not a file; "" otherwise
    };

    // The first format (in registration order) that takes the file's extension and opens it.
    static Result open (juce::AudioFormatManager& formats, const juce::File& file);

    // "" for a regular file (or a link to one); otherwise what the path is, e.g. "it is a folder".
    static juce::String describeNonRegularFile (const juce::File& file);

    // Why the last read of a reader from open failed, or "" when that is not known (a reader of
    // another format).
    static juce::String getReadFailure (const juce::AudioFormatReader& reader);
};
} // namespace keldaro
