#pragma once

#include "engine/files/TakeLayout.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace keldaro
{
// The file of a recording, as a juce::OutputStream for JUCE's format writers. What they write
// stays in memory until `commit`, which the recorder's thread calls between two writes of the
// format writer (where a FLAC frame or an Ogg page is never half written): the bytes go to the
// file, the file is synced, and then the header is made true for what the file now holds. So
// the file on the disk is always a whole, readable take, whatever ends the program.
//
// The first write that fails (a full disk, the file-size limit, a removed drive) ends the take
// at once: the file is cut back to its last whole frame or page, its header is made to say
// exactly that, and it is synced and closed. Everything written after that is dropped.
class TakeStream : public juce::OutputStream
{
public:
    enum class Failure
    {
        none,
        diskFull,      // no space left (or no quota)
        fileTooLarge,  // the largest file the system lets this program write
        writeError     // anything else: a removed drive, an I/O error
    };

    // What the stream's owner reads from any thread, also after the stream has gone.
    struct Status
    {
        std::atomic<Failure> failure { Failure::none };
        std::atomic<int64_t> framesOnDisk { 0 };   // sample frames the file holds as it stands
    };

    // Takes over an open, empty file; the descriptor is closed when the take ends.
    TakeStream (int descriptor, const TakeLayout& layout, Status& status);

    // Commits what is left, syncs and closes the file.
    ~TakeStream() override;

    // Writes what the format writer has written since the last commit, syncs it, then writes
    // the header for it. False once the take has failed (it is then finished already).
    bool commit();

    // The take has failed: its file is finished and closed.
    bool hasFailed() const noexcept { return descriptor < 0; }

    // juce::OutputStream. A write anywhere but at the end (a header the format writer rewrites)
    // commits what came before it first, so no header ever gets ahead of its audio.
    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    // Writes all bytes at the offset; the errno of the failure, else 0. `reached` moves on with
    // every byte that got to the file.
    int writeAt (const void* data, size_t numBytes, juce::int64 offset, juce::int64& reached);
    bool fail (int error, juce::int64 reached);
    void closeDescriptor();

    int descriptor;
    TakeLayout layout;
    Status& status;
    std::vector<std::uint8_t> pending;      // bytes from committedEnd on, not yet in the file
    juce::int64 committedEnd = 0;
    juce::int64 position = 0;
    juce::int64 patchedFrames = -1;

    JUCE_DECLARE_NON_COPYABLE (TakeStream)
};
} // namespace keldaro
