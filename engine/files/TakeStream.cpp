#include "engine/files/TakeStream.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace keldaro
{
namespace
{
TakeStream::Failure failureOf (int error) noexcept
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT: return TakeStream::Failure::diskFull;
        case EFBIG: return TakeStream::Failure::fileTooLarge;
        default: return TakeStream::Failure::writeError;
    }
}

// About a second of the fastest stereo 24-bit take, so that commits do not allocate.
constexpr size_t reservedBytes = 1 << 20;
} // namespace

TakeStream::TakeStream (int descriptorToUse, const TakeLayout& layoutToUse, Status& statusToUse)
    : descriptor (descriptorToUse),
      layout (layoutToUse),
      status (statusToUse)
{
    pending.reserve (reservedBytes);
}

TakeStream::~TakeStream()
{
    if (descriptor < 0)
        return;

    // The header written last (by the format writer, or by the commit) reaches the disk too.
    if (commit() && ::fdatasync (descriptor) != 0 && errno != EINVAL)
        status.failure.store (failureOf (errno));

    closeDescriptor();
}

void TakeStream::closeDescriptor()
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;
}

int TakeStream::writeAt (const void* data, size_t numBytes, juce::int64 offset, juce::int64& reached)
{
    const auto* from = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::pwrite (descriptor, from, numBytes, (off_t) offset);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return written < 0 ? errno : EIO;

        from += written;
        numBytes -= (size_t) written;
        offset += written;
        reached = std::max (reached, offset);
    }

    return 0;
}

bool TakeStream::commit()
{
    if (descriptor < 0)
        return false;

    auto reached = committedEnd;

    if (! pending.empty())
    {
        if (const auto error = writeAt (pending.data(), pending.size(), committedEnd, reached); error != 0)
            return fail (error, reached);

        // The audio is on the disk before any header says so.
        if (::fdatasync (descriptor) != 0 && errno != EINVAL)
            return fail (errno, reached);
    }

    const auto whole = layout.wholeUpTo (reached);

    if (whole.frames != patchedFrames)
    {
        const auto patch = layout.headerFor (whole);
        auto ignored = reached;

        if (! patch.bytes.empty())
            if (const auto error = writeAt (patch.bytes.data(), patch.bytes.size(), patch.offset, ignored); error != 0)
                return fail (error, reached);

        patchedFrames = whole.frames;
    }

    layout.settle (whole);
    committedEnd = reached;
    pending.clear();
    status.framesOnDisk.store (whole.frames);
    return true;
}

bool TakeStream::fail (int error, juce::int64 reached)
{
    status.failure.store (failureOf (error));

    // Back to the last whole frame or page that reached the file, and a header that says so.
    // These only rewrite or shorten what is there, so they work on a full disk as well.
    auto whole = layout.wholeUpTo (reached);

    // Not even the header got there: nothing to say.
    if (whole.bytes > reached)
        whole = { reached, 0 };

    ::ftruncate (descriptor, (off_t) whole.bytes);
    const auto patch = layout.headerFor (whole);
    auto ignored = reached;

    if (! patch.bytes.empty() && whole.bytes >= patch.offset + (juce::int64) patch.bytes.size())
        writeAt (patch.bytes.data(), patch.bytes.size(), patch.offset, ignored);

    ::fdatasync (descriptor);
    closeDescriptor();

    status.framesOnDisk.store (whole.frames);
    pending.clear();
    pending.shrink_to_fit();
    return false;
}

void TakeStream::flush()
{
    commit();
}

bool TakeStream::setPosition (juce::int64 newPosition)
{
    // After the end of the take the format writer's last seeks and header lead nowhere.
    position = std::max<juce::int64> (0, newPosition);
    return true;
}

juce::int64 TakeStream::getPosition()
{
    return position;
}

bool TakeStream::write (const void* data, size_t numBytes)
{
    if (descriptor < 0)
        return false;

    if (numBytes == 0)
        return true;

    const auto pendingEnd = committedEnd + (juce::int64) pending.size();
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    if (position == pendingEnd)
    {
        layout.observe (position, bytes, numBytes);
        pending.insert (pending.end(), bytes, bytes + numBytes);
        position += (juce::int64) numBytes;
        return true;
    }

    // A header the format writer rewrites: its audio goes first.
    if (! commit())
        return false;

    auto reached = committedEnd;

    if (const auto error = writeAt (bytes, numBytes, position, reached); error != 0)
        return fail (error, committedEnd);

    committedEnd = reached;
    position += (juce::int64) numBytes;
    return true;
}
} // namespace keldaro
