#include "engine/files/AudioFileOpener.h"

#include "engine/files/CheckedAudioReader.h"
#include "engine/files/DescriptorInputStream.h"
#include "engine/files/OpusAudioFormat.h"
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

    return DescriptorInputStream::describeFileType ((unsigned int) info.st_mode);
}

AudioFileOpener::Result AudioFileOpener::open (juce::AudioFormatManager& formats, const juce::File& file)
{
    Result result;

    if (file == juce::File() || ! file.exists())
    {
        result.problem = Problem::missing;
        return result;
    }

    // The file is opened once, and every format reads that open file: whatever happens to the
    // path from here on, the reader sees the file that was there.
    bool notAFile = false;
    const auto opened = DescriptorInputStream::open (file, result.reason, &notAFile);

    if (opened == nullptr)
    {
        result.problem = notAFile ? Problem::notAFile : Problem::damaged;
        return result;
    }

    result.problem = Problem::unsupported;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto* stream = opened->clone().release();
        juce::String reason;

        if (auto* sndfile = dynamic_cast<SndfileAudioFormat*> (format))
            result.reader = sndfile->openReader (stream, true, reason);
        else if (auto* opus = dynamic_cast<OpusAudioFormat*> (format))
            result.reader = opus->openReader (stream, true, reason);
        else
            result.reader.reset (format->createReaderFor (stream, true));

        if (result.reader != nullptr)
        {
            result.problem = Problem::none;
            result.reason = {};
            return result;
        }

        if (reason.isNotEmpty() && result.reason.isEmpty())
        {
            // Remembered, in case no later format reads the file either.
            result.problem = Problem::damaged;
            result.reason = reason;
        }
    }

    return result;
}

juce::String AudioFileOpener::getReadFailure (const juce::AudioFormatReader& reader)
{
    if (auto* checked = dynamic_cast<const CheckedAudioReader*> (&reader))
        return checked->getReadFailure();

    return {};
}
} // namespace keldaro
