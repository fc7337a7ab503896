// keldaro-render INPUT OUTPUT [id=value ...]
//
// Renders an audio file through the de-esser exactly as Export does (OfflineRenderer::render
// with a private, non-live processor), with parameters given in plain units (a choice takes its
// index, bypass 0 or 1), into a stereo 24-bit WAV at the file's rate, and prints the time taken
// and the multiple of real time. For tests, benchmarks and listening.

#include "engine/files/AudioFormats.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/processor/ParameterLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int badArguments = 2;
constexpr int renderFailed = 1;

int fail (const juce::String& text, int status)
{
    std::fprintf (stderr, "keldaro-render: %s\n", text.toRawUTF8());
    return status;
}

bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return false;

    char* end = nullptr;
    value = std::strtod (trimmed.toRawUTF8(), &end);
    return end != nullptr && *end == 0 && std::isfinite (value);
}

// Sets one id=value argument on the processor; false with the reason otherwise.
bool applyArgument (keldaro::KeldaroAudioProcessor& processor, const juce::String& argument, juce::String& error)
{
    if (! argument.containsChar ('='))
    {
        error = "expected id=value, got \"" + argument + "\"";
        return false;
    }

    const auto id = argument.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = argument.fromFirstOccurrenceOf ("=", false, false);

    if (! keldaro::parameterIDs().contains (id))
    {
        error = "unknown parameter \"" + id + "\" (known: " + keldaro::parameterIDs().joinIntoString (", ") + ")";
        return false;
    }

    double value = 0.0;

    if (! parseNumber (text, value))
    {
        error = "\"" + text + "\" is not a number for " + id;
        return false;
    }

    auto* parameter = processor.apvts.getParameter (id);
    const auto& range = parameter->getNormalisableRange();
    const auto isIndex = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr
                      || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;

    if (isIndex && value != std::floor (value))
    {
        error = id + " takes a whole number, got " + text;
        return false;
    }

    if (value < range.start || value > range.end)
    {
        error = id + " must lie in " + juce::String (range.start) + " .. " + juce::String (range.end) + ", got " + text;
        return false;
    }

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    return true;
}

int runTool (const juce::StringArray& args)
{
    if (args.size() < 2)
        return fail ("usage: keldaro-render INPUT OUTPUT [id=value ...]", badArguments);

    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    // The state is built the way the program builds it: parameters set on a processor, whose
    // state blob then goes to the export's own private processor.
    keldaro::RenderJob job { input, output, {} };

    {
        keldaro::KeldaroAudioProcessor settings (false);

        for (int i = 2; i < args.size(); ++i)
        {
            juce::String error;

            if (! applyArgument (settings, args[i], error))
                return fail (error, badArguments);
        }

        settings.getStateInformation (job.state);
    }

    juce::AudioFormatManager formats;
    keldaro::registerAudioFormats (formats);

    double seconds = 0.0;

    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

        if (reader == nullptr)
            return fail ("Could not read " + input.getFullPathName(), badArguments);

        if (reader->sampleRate > 0.0)
            seconds = (double) reader->lengthInSamples / reader->sampleRate;
    }

    keldaro::KeldaroAudioProcessor processor (false);
    juce::String message;

    const auto started = std::chrono::steady_clock::now();
    const auto ok = keldaro::OfflineRenderer::render (job, processor, formats, nullptr, {}, message);
    const auto taken = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    if (! ok)
        return fail (message, renderFailed);

    std::printf ("%s: %.3f s of audio in %.3f s, %.1fx real time\n",
                 output.getFileName().toRawUTF8(), seconds, taken, taken > 0.0 ? seconds / taken : 0.0);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return runTool (args);
}
