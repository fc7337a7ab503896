#pragma once

#include "engine/export/RenderJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

namespace keldaro
{
class KeldaroAudioProcessor;

// Exports an audio file through a copy of the current settings: a private, non-live processor
// renders it block by block on the thread "KELDARO export" into a stereo 24-bit WAV at the
// source's rate, exactly as long as the source. The outcome reaches the message thread.
class OfflineRenderer : public juce::Thread
{
public:
    using Completion = std::function<void (bool ok, juce::String message)>;

    OfflineRenderer();
    ~OfflineRenderer() override;

    // Message thread. Refused (false, and onComplete is dropped) while an export runs.
    bool start (const RenderJob& job, Completion onComplete);

    void run() override;

    // Two names of one file: the same path, or a link or other spelling of an existing file.
    // An export is never written over its own source.
    static bool isSameFile (const juce::File& a, const juce::File& b);

    // The export itself, on the calling thread. The processor must be non-live and not yet
    // prepared; progress (may be null) goes from 0 to exactly 1; shouldCancel is asked before
    // every block. Returns false with the reason in message. The target is replaced in one step
    // once the new file is complete and synced (ExportTarget); a target that is not a regular
    // file is refused, and no failure leaves a temporary file behind.
    static bool render (const RenderJob& job,
                        KeldaroAudioProcessor& processor,
                        juce::AudioFormatManager& formats,
                        std::atomic<float>* progress,
                        const std::function<bool()>& shouldCancel,
                        juce::String& message);

    RenderJob job;
    Completion onComplete;
    std::atomic<float> progress { 0.0f };
    juce::AudioFormatManager formatManager;
    std::unique_ptr<KeldaroAudioProcessor> processor;

private:
    // From a successful start until run has returned.
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRenderer)
};
} // namespace keldaro
