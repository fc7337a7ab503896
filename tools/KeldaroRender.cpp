// keldaro-render INPUT OUTPUT [id=value ...]
//
// Renders an audio file through the de-esser exactly as Export does (OfflineRenderer::render
// with a private, non-live processor), with parameters given in plain units (a choice takes its
// index), into a stereo 24-bit WAV at the file's rate, and prints the time taken and the
// multiple of real time. For tests, benchmarks and listening. Without arguments it prints its
// usage; bypass is refused, as an export is never bypassed. SIGINT, SIGTERM and SIGHUP remove
// the export's temporary file before the tool ends by that signal.

#include "engine/deesser/DeEsserEngine.h"
#include "engine/export/ExportTarget.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/files/AudioFormats.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "platform/EndingSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr int badArguments = 2;
constexpr int renderFailed = 1;

int fail (const juce::String& text, int status)
{
    std::fprintf (stderr, "keldaro-render: %s\n", text.toRawUTF8());
    return status;
}

// SIGINT, SIGTERM and SIGHUP are handed to a thread of its own, which removes the export's named
// temporary file (an unnamed one goes with the process) and then ends the tool by the same
// signal, so that its parent sees the usual status. A signal that was ignored when the tool
// started (SIGHUP under nohup) stays ignored.
void takeEndingSignals()
{
    if (keldaro::platform::EndingSignals::install() < 0)
        return;

    std::thread ([]
                 {
                     const auto number = keldaro::platform::EndingSignals::wait();
                     keldaro::ExportTarget::removeTemporaryFilesBeforeExit();
                     keldaro::platform::EndingSignals::endBy (number);
                 })
        .detach();
}

// The parameters the export takes: all but bypass, since an export is never bypassed.
juce::StringArray acceptedIDs()
{
    auto ids = keldaro::parameterIDs();
    ids.removeString (keldaro::ParamIDs::bypass);
    return ids;
}

// The full usage, printed when the tool is run without arguments.
juce::String usageText()
{
    keldaro::KeldaroAudioProcessor processor (false, keldaro::KeldaroAudioProcessor::UserPresets::notListed);

    juce::String text;
    text << "usage: keldaro-render INPUT OUTPUT [id=value ...]\n"
         << "Renders INPUT through the de-esser as Export does, into OUTPUT (a stereo 24-bit WAV at the\n"
         << "file's rate; an existing OUTPUT file is replaced). Parameters, in plain units:\n";

    for (const auto& id : acceptedIDs())
    {
        auto* parameter = processor.apvts.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const auto defaultValue = range.convertFrom0to1 (parameter->getDefaultValue());
        text << "  " << id.paddedRight (' ', 10) << " ";

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            juce::StringArray indices;

            for (int i = 0; i < choice->choices.size(); ++i)
                indices.add (juce::String (i) + " " + choice->choices[i]);

            text << indices.joinIntoString (", ") << " (default " << juce::roundToInt (defaultValue) << ")";
        }
        else
        {
            text << juce::String (range.start) << " .. " << juce::String (range.end);

            if (parameter->getLabel().isNotEmpty())
                text << " " << parameter->getLabel();

            text << " (default " << juce::String (defaultValue) << ")";
        }

        text << "\n";
    }

    text << "An export is never bypassed, so bypass is not taken.";
    return text;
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

    if (id == keldaro::ParamIDs::bypass)
    {
        error = "bypass is not taken: an export is never bypassed";
        return false;
    }

    if (! acceptedIDs().contains (id))
    {
        error = "unknown parameter \"" + id + "\" (known: " + acceptedIDs().joinIntoString (", ") + ")";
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
    const auto isIndex = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;

    if (isIndex && value != std::floor (value))
    {
        error = id + " takes a whole number, got " + text;
        return false;
    }

    // The parameter holds a float: its bounds are floats, and 0.05 as a double lies just below
    // 0.05f, the least attack.
    const auto asStored = (float) value;

    if (! (asStored >= range.start && asStored <= range.end))
    {
        error = id + " must lie in " + juce::String (range.start) + " .. " + juce::String (range.end) + ", got " + text;
        return false;
    }

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (asStored));
    return true;
}

int runTool (const juce::StringArray& args)
{
    if (args.isEmpty())
    {
        std::fprintf (stderr, "%s\n", usageText().toRawUTF8());
        return badArguments;
    }

    if (args.size() < 2)
        return fail ("usage: keldaro-render INPUT OUTPUT [id=value ...]", badArguments);

    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    // The state is built the way the program builds it: parameters set on a processor, whose
    // state blob then goes to the export's own private processor.
    keldaro::RenderJob job { input, output, {} };

    {
        keldaro::KeldaroAudioProcessor settings (false, keldaro::KeldaroAudioProcessor::UserPresets::notListed);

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

    // The input is opened only by the export, which also refuses what is no audio file.
    keldaro::KeldaroAudioProcessor processor (false, keldaro::KeldaroAudioProcessor::UserPresets::notListed);
    juce::String message;

    const auto started = std::chrono::steady_clock::now();
    const auto ok = keldaro::OfflineRenderer::render (job, processor, formats, nullptr, {}, message);
    const auto taken = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    if (! ok)
        return fail (message, renderFailed);

    // The export is exactly as long as the input and at its rate.
    double seconds = 0.0;

    if (auto stream = output.createInputStream())
    {
        juce::WavAudioFormat wav;

        if (std::unique_ptr<juce::AudioFormatReader> reader { wav.createReaderFor (stream.release(), true) })
        {
            const auto rate = reader->sampleRate;
            seconds = rate > 0.0 ? (double) reader->lengthInSamples / rate : 0.0;

            if (! keldaro::DeEsserEngine::worksAt (rate))
                std::fprintf (stderr, "keldaro-render: KELDARO works from 44.1 to 192 kHz. This file is %d Hz, so the sound passes unchanged.\n",
                              juce::roundToInt (rate));
        }
    }

    std::printf ("%s: %.3f s of audio in %.3f s, %.1fx real time\n",
                 output.getFileName().toRawUTF8(), seconds, taken, taken > 0.0 ? seconds / taken : 0.0);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    takeEndingSignals();

    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return runTool (args);
}
