/*
 * Opens a regular file once and serves reads from its descriptor, which clones share through a
 * shared_ptr while each keeps its own position and last error. open turns a refusal into words,
 * and read and getTotalLength note errno in lastError. Callers see just a short count or -1 from
 * those two, so getLastError or describeReadFailure has to be asked for the cause.
 */
#include "engine/files/DescriptorInputStream.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace keldaro
{
// Closes the descriptor when the last stream sharing it is destroyed, so a clone may outlive the
// stream it came from.
struct DescriptorInputStream::Descriptor
{
    explicit Descriptor (int fd) : value (fd) {}
    ~Descriptor() { ::close (value); }

    const int value;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

namespace
{
juce::String describeErrno (int error)
{
    char text[256] = {};
    // The GNU strerror_r, which may return a static string instead of filling the buffer.
    const char* message = ::strerror_r (error, text, sizeof (text));
    return juce::String (juce::CharPointer_UTF8 (message != nullptr ? message : text));
}
} // namespace

juce::String DescriptorInputStream::describeFileType (unsigned int mode)
{
    if (S_ISREG (mode))
        return {};

    if (S_ISDIR (mode))
        return "it is a folder";

    if (S_ISFIFO (mode))
        return "it is a pipe, not a file";

    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "it is a device, not a file";

    return "it is not a regular file";
}

std::unique_ptr<DescriptorInputStream> DescriptorInputStream::open (const juce::File& file, juce::String& reason,
                                                                   bool* notAFile)
{
    if (notAFile != nullptr)
        *notAFile = false;

    const auto opened = platform::RegularFile::open (file);

    // A mode other than 0 is taken as something that is not a regular file, and is handled before
    // the descriptor is looked at.
    if (opened.mode != 0)
    {
        reason = describeFileType (opened.mode);

        if (notAFile != nullptr)
            *notAFile = true;

        return {};
    }

    if (opened.descriptor < 0)
    {
        reason = "it cannot be opened for reading (" + describeErrno (opened.error) + ")";
        return {};
    }

    auto descriptor = std::make_shared<Descriptor> (opened.descriptor);
    return std::unique_ptr<DescriptorInputStream> (new DescriptorInputStream (std::move (descriptor)));
}

DescriptorInputStream::DescriptorInputStream (std::shared_ptr<Descriptor> d)
    : descriptor (std::move (d))
{
}

DescriptorInputStream::~DescriptorInputStream() = default;

std::unique_ptr<DescriptorInputStream> DescriptorInputStream::clone() const
{
    return std::unique_ptr<DescriptorInputStream> (new DescriptorInputStream (descriptor));
}

juce::int64 DescriptorInputStream::getTotalLength()
{
    // Asked anew on each call, so a size that changes while the file is open is noticed.
    struct stat info {};

    if (::fstat (descriptor->value, &info) != 0)
    {
        lastError = errno;
        return -1;
    }

    return (juce::int64) info.st_size;
}

bool DescriptorInputStream::isExhausted()
{
    // A failed size query gives -1, which no position is below, so the stream then counts as
    // exhausted.
    return position >= getTotalLength();
}

int DescriptorInputStream::read (void* destination, int numBytes)
{
    auto* bytes = static_cast<char*> (destination);
    auto done = 0;

    // pread may return less than asked, so this goes on until the request is filled, the file ends
    // or an error occurs. Asked for 100 bytes at 950 of a 1000-byte file, it gets 50, then 0, and
    // returns 50.
    while (done < numBytes)
    {
        const auto got = ::pread (descriptor->value, bytes + done, (size_t) (numBytes - done), (off_t) position);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            // Bytes read before the error still count: they are returned and position has moved
            // past them.
            lastError = errno;
            break;
        }

        if (got == 0)
            break;

        done += (int) got;
        position += got;
    }

    return done;
}

juce::int64 DescriptorInputStream::getPosition()
{
    return position;
}

bool DescriptorInputStream::setPosition (juce::int64 newPosition)
{
    // As a file's own offset: anywhere from 0 on, past the end too (reads there give nothing).
    if (newPosition < 0)
        return false;

    position = newPosition;
    return true;
}

juce::String DescriptorInputStream::getLastError() const
{
    return lastError != 0 ? describeErrno (lastError) : juce::String();
}

juce::String DescriptorInputStream::describeReadFailure (juce::InputStream* input)
{
    // A null input fails the cast as well and gives the empty string.
    if (auto* stream = dynamic_cast<DescriptorInputStream*> (input))
        if (const auto error = stream->getLastError(); error.isNotEmpty())
            return "the file can no longer be read (" + error + ")";

    return {};
}
} // namespace keldaro
