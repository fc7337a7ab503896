#pragma once

#include "engine/feeds/MeterFrameFifo.h"
#include "engine/feeds/MeterHistory.h"

#include <algorithm>
#include <memory>
#include <string>

// Synthetic meter frames for the history displays, filed into a MeterHistory the way the editor
// files them: pushed into a frame FIFO and pulled.
namespace keldaro::test::historyfill
{
// A voiced frame outside any sibilant.
inline MeterFrame voiced (float inputDb = -12.0f, float bandInDb = -40.0f, float bandChangeDb = 0.0f)
{
    MeterFrame frame;
    frame.inputDb = inputDb;
    frame.bandInDb = bandInDb;
    frame.bandOutDb = bandInDb + bandChangeDb;
    frame.bandChangeDb = bandChangeDb;
    frame.detectorDb = -40.0f;
    return frame;
}

// A frame of a sibilant that the engine turned down by reductionDb.
inline MeterFrame sibilant (float reductionDb, float bandInDb = -6.0f, float bandOutDb = -12.0f)
{
    MeterFrame frame;
    frame.inputDb = -6.0f;
    frame.bandInDb = bandInDb;
    frame.bandOutDb = bandOutDb;
    frame.bandChangeDb = std::min (bandOutDb - bandInDb, 0.0f);
    frame.reductionDb = reductionDb;
    frame.detectorDb = -8.0f;
    frame.active = true;
    return frame;
}

// The blank frame: silence.
inline MeterFrame silent() { return {}; }

class Feeder
{
public:
    explicit Feeder (MeterHistory& historyToFill) : history (historyToFill) {}

    void append (const MeterFrame& frame, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            if (! fifo->push (frame))
            {
                history.pull (*fifo);
                fifo->push (frame);
            }
        }

        history.pull (*fifo);
    }

    // One frame per character, oldest first: 'S' the active frame, anything else the other.
    void appendPattern (const std::string& pattern, const MeterFrame& active, const MeterFrame& other)
    {
        for (auto c : pattern)
            append (c == 'S' ? active : other);
    }

private:
    MeterHistory& history;
    std::unique_ptr<MeterFrameFifo> fifo = std::make_unique<MeterFrameFifo>();
};
} // namespace keldaro::test::historyfill
