/*
 * Tries the registered formats in turn until one yields a reader, and otherwise tells why none
 * did. The file's type is checked through stat before a stream is created. A refusal's reason is
 * held while later formats try, and a success wipes it.
 */
#include "engine/files/AudioFileOpener.h"

#include "engine/files/SndfileAudioFormat.h"

#include <sys/stat.h>

namespace keldaro
{
juce::String AudioFileOpener::describeNonRegularFile (const juce::File& file)
{
    struct stat info {};

    // stat, not open: opening a pipe with no writer would wait for one.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    // A failed stat has also returned "", so open goes on to the formats in that case too.
    if (S_ISREG (info.st_mode))
        return {};

    if (S_ISDIR (info.st_mode))
        return "it is a folder";

    if (S_ISFIFO (info.st_mode))
        return "it is a pipe, not a file";

    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
        return "it is a device, not a file";

    return "it is not a regular file";
}

AudioFileOpener::Result AudioFileOpener::open (juce::AudioFormatManager& formats, const juce::File& file)
{
    Result result;

    // exists() is true for folders as well, so a folder gets past this and ends as notAFile.
    if (file == juce::File() || ! file.exists())
    {
        result.problem = Problem::missing;
        return result;
    }

    result.reason = describeNonRegularFile (file);

    if (result.reason.isNotEmpty())
    {
        result.problem = Problem::notAFile;
        return result;
    }

    // Stands if every format passes on the extension or refuses without a reason.
    result.problem = Problem::unsupported;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        // A new stream for each attempt, since the format takes ownership of it, even when it
        // fails.
        auto stream = file.createInputStream();

        if (stream == nullptr)
        {
            result.problem = Problem::damaged;
            result.reason = "it cannot be opened for reading";
            return result;
        }

        if (auto* ours = dynamic_cast<SndfileAudioFormat*> (format))
        {
            juce::String reason;
            result.reader = ours->openReader (stream.release(), true, reason);

            // The first reason wins: if two formats refuse, the second one's text is dropped.
            if (result.reader == nullptr && reason.isNotEmpty() && result.reason.isEmpty())
            {
                // Remembered, in case no later format reads the file either.
                result.problem = Problem::damaged;
                result.reason = reason;
            }
        }
        else
        {
            // This call gives no reason, so a refusal here leaves problem as it was.
            result.reader.reset (format->createReaderFor (stream.release(), true));
        }

        if (result.reader != nullptr)
        {
            result.problem = Problem::none;
            result.reason = {};
            return result;
        }
    }

    return result;
}

juce::String AudioFileOpener::getReadFailure (const juce::AudioFormatReader& reader)
{
    return SndfileAudioFormat::getReadFailure (reader);
}
} // namespace keldaro
