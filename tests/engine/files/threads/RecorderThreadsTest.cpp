// The recorder's three threads at once, as in the program: a thread standing in for the audio
// device offers blocks at the device's pace, the recorder's thread puts the take on the disk and
// finds the disk full, and the message thread watches the take and stops it, as the source
// bar's clock does. The folder is also built and run with ThreadSanitizer (the file
// THREAD_SANITIZER), where any data race between the threads fails the run.
#include "engine/files/Recorder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace keldaro
{
TEST (RecorderThreads, TheAudioThreadRecordsWhileTheTakeIsCommittedFailsAndStops)
{
    test::TempFolder temp;

    for (const auto format : { (int) Recorder::wav24, (int) Recorder::flac24, (int) Recorder::oggVorbis })
    {
        SCOPED_TRACE (format);
        Recorder recorder;
        std::atomic<bool> running { true };

        // Under a second of each format, after its header.
        const auto limitBytes = format == Recorder::wav24 ? 180 * 1024 : format == Recorder::flac24 ? 48 * 1024 : 10 * 1024;
        const test::FileSizeLimit limit ((rlim_t) limitBytes);
        ASSERT_TRUE (recorder.start (temp.file ("take" + Recorder::getFileExtension (format)), 48000.0, format, nullptr));

        std::thread device ([&]
        {
            std::vector<float> left (256), right (256);
            const float* channels[2] = { left.data(), right.data() };
            auto next = std::chrono::steady_clock::now();

            for (int64_t frame = 0; running.load(); frame += 256)
            {
                for (size_t i = 0; i < 256; ++i)
                {
                    left[i] = 0.3f * std::sin ((float) (frame + (int64_t) i) * 0.03f) + 0.01f * (float) ((frame + (int64_t) i) % 7);
                    right[i] = -left[i];
                }

                recorder.write (channels, 256);
                next += std::chrono::microseconds (5333);
                std::this_thread::sleep_until (next);
            }
        });

        // The clock: what the bar reads, until the take has failed or 4 s have passed.
        double shown = 0.0;

        for (int tick = 0; tick < 120 && ! recorder.hasFailed(); ++tick)
        {
            shown = recorder.getSecondsOnDisk() + recorder.getLengthInSeconds();
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }

        EXPECT_TRUE (recorder.hasFailed());
        EXPECT_GE (shown, 0.0);
        EXPECT_FALSE (recorder.stop());
        running.store (false);
        device.join();

        EXPECT_FALSE (recorder.isRecording());
        EXPECT_EQ (recorder.getFailure(), Recorder::Failure::fileTooLarge);
        EXPECT_GT (recorder.getSecondsOnDisk(), 0.0);
        EXPECT_LE (recorder.file.getSize(), limitBytes);
    }
}
} // namespace keldaro
