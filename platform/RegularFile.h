#pragma once

#include <juce_core/juce_core.h>

namespace keldaro::platform
{
// A file opened for reading only when it is a regular file, never in a way that waits: what the
// path names is looked at before it is opened (opening a FIFO waits for a writer, opening a
// device does whatever the device does), it is opened without blocking, and what was opened is
// looked at again, in case the path led somewhere else meanwhile. A link counts as what it
// leads to.
struct RegularFile
{
    int descriptor = -1;     // open for reading (blocking again), or -1
    int error = 0;           // the errno of a failed look or open, when descriptor is -1
    unsigned int mode = 0;   // what was there instead of a regular file (its st_mode), or 0
    juce::int64 size = 0;    // the opened file's size

    // The caller owns the descriptor.
    static RegularFile open (const juce::File& file);
};
} // namespace keldaro::platform
