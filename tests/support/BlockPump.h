#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace keldaro::test
{
// Stands in for an audio device: hands a stereo buffer of blockSize samples to renderBlock on
// its own thread, about once a millisecond, until destroyed.
class BlockPump
{
public:
    BlockPump (int blockSize, std::function<void (juce::AudioBuffer<float>&)> renderBlock)
        : thread ([this, blockSize, render = std::move (renderBlock)]
                  {
                      juce::AudioBuffer<float> buffer (2, blockSize);

                      while (running.load())
                      {
                          render (buffer);
                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                      }
                  })
    {
    }

    ~BlockPump()
    {
        running.store (false);
        thread.join();
    }

    BlockPump (const BlockPump&) = delete;
    BlockPump& operator= (const BlockPump&) = delete;

private:
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace keldaro::test
