/*
 * Gathers small writes in a fixed buffer and hands them to ::write on a descriptor. Data goes from
 * write or writeRepeatedByte through flushBuffer to writeToDescriptor, which large writes reach
 * directly. Until something fails, position equals descriptorOffset plus bytesInBuffer, so a seek
 * has to flush first. A failure sets the shared flag, which nothing here clears again.
 */
#include "engine/export/DescriptorOutputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace keldaro
{
namespace
{
constexpr juce::int64 writebackStep = 8 << 20;
}

DescriptorOutputStream::DescriptorOutputStream (int descriptorToUse, size_t bufferSize, std::shared_ptr<bool> failureFlag)
    : descriptor (descriptorToUse),
      buffer (std::max<size_t> (bufferSize, 16)),
      failure (std::move (failureFlag))
{
    if (failure == nullptr)
        failure = std::make_shared<bool> (false);

    // The descriptor may not start at 0 (a file opened for appending, or written before).
    const auto start = ::lseek (descriptor, 0, SEEK_CUR);

    // A descriptor that cannot seek, such as a pipe, is marked as failed from the start and its
    // offsets stay at 0.
    if (start < 0)
        fail();
    else
        position = descriptorOffset = writebackFrom = (juce::int64) start;
}

DescriptorOutputStream::~DescriptorOutputStream()
{
    flushBuffer();
}

bool DescriptorOutputStream::fail()
{
    *failure = true;
    return false;
}

bool DescriptorOutputStream::writeToDescriptor (const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, data, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return fail();
        }

        // Without this, a write that keeps accepting nothing would loop here forever.
        if (written == 0)
            return fail();

        data += written;
        numBytes -= (size_t) written;
        descriptorOffset += (juce::int64) written;
    }

    if (descriptorOffset - writebackFrom >= writebackStep)
        startWriteback();

    return true;
}

void DescriptorOutputStream::startWriteback()
{
    // Only a hint: whether it worked is for the owner's sync to tell.
    ::sync_file_range (descriptor, (off_t) writebackFrom, (off_t) (descriptorOffset - writebackFrom), SYNC_FILE_RANGE_WRITE);
    writebackFrom = descriptorOffset;
}

bool DescriptorOutputStream::flushBuffer()
{
    if (bytesInBuffer == 0)
        return true;

    const auto count = bytesInBuffer;
    // Emptied before the write, so bytes that fail are dropped. Keeping them would send the part
    // already written a second time at the next flush.
    bytesInBuffer = 0;
    return writeToDescriptor (buffer.data(), count);
}

void DescriptorOutputStream::flush()
{
    flushBuffer();
}

bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return true;

    // A failed flush is recorded; the seek still happens, so that a writer can go back and
    // finish its header on what did reach the file.
    flushBuffer();

    const auto reached = ::lseek (descriptor, (off_t) newPosition, SEEK_SET);

    if (reached < 0)
        return fail();

    position = descriptorOffset = (juce::int64) reached;
    // After a step back, the rewritten bytes count as not yet requested, and the distance from
    // writebackFrom to descriptorOffset cannot turn negative.
    writebackFrom = std::min (writebackFrom, descriptorOffset);
    return position == newPosition || fail();
}

juce::int64 DescriptorOutputStream::getPosition()
{
    return position;
}

bool DescriptorOutputStream::write (const void* data, size_t numBytes)
{
    jassert (data != nullptr || numBytes == 0);

    // Strictly less, so the buffer never stays full: with 16 bytes and 10 held, 6 more cause a
    // flush and then start the empty buffer.
    if (bytesInBuffer + numBytes < buffer.size())
    {
        std::memcpy (buffer.data() + bytesInBuffer, data, numBytes);
        bytesInBuffer += numBytes;
        position += (juce::int64) numBytes;
        return true;
    }

    if (! flushBuffer())
        return false;

    if (numBytes < buffer.size())
    {
        std::memcpy (buffer.data(), data, numBytes);
        bytesInBuffer = numBytes;
        position += (juce::int64) numBytes;
        return true;
    }

    // Data of at least the buffer's size skips the copy. The buffer is empty by now, so the bytes
    // keep their order.
    if (! writeToDescriptor (static_cast<const char*> (data), numBytes))
        return false;

    position += (juce::int64) numBytes;
    return true;
}

bool DescriptorOutputStream::writeRepeatedByte (juce::uint8 byte, size_t numBytes)
{
    if (bytesInBuffer + numBytes < buffer.size())
    {
        std::memset (buffer.data() + bytesInBuffer, byte, numBytes);
        bytesInBuffer += numBytes;
        position += (juce::int64) numBytes;
        return true;
    }

    // The base class sends the bytes through write, which flushes as needed.
    return juce::OutputStream::writeRepeatedByte (byte, numBytes);
}
} // namespace keldaro
