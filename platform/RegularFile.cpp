#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldaro::platform
{
RegularFile RegularFile::open (const juce::File& file)
{
    RegularFile result;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
    {
        result.error = ENOENT;
        return result;
    }

    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        result.error = errno;
        return result;
    }

    if (! S_ISREG (info.st_mode))
    {
        result.mode = (unsigned int) info.st_mode;
        return result;
    }

    // O_NOCTTY, so that a terminal never becomes this program's.
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        result.error = errno;
        return result;
    }

    struct stat opened {};

    if (::fstat (fd, &opened) != 0)
    {
        result.error = errno;
        ::close (fd);
        return result;
    }

    // What was opened, not what the path named a moment before.
    if (! S_ISREG (opened.st_mode))
    {
        result.mode = (unsigned int) opened.st_mode;
        ::close (fd);
        return result;
    }

    // Reads of a regular file never wait anyway; the flag only mattered for the open.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    result.descriptor = fd;
    result.size = (juce::int64) opened.st_size;
    return result;
}
} // namespace keldaro::platform
