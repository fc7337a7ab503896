#pragma once

#include "engine/feeds/SpectrumAnalyser.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/support/UiTestSupport.h"
#include "ui/displays/SpectrumPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace keldaro::test
{
// A spectrum panel on a processor whose engine reports ready and an analyser whose spectra the
// test writes, at the panel's size in the window with the preset panel closed.
struct SpectrumPanelRig
{
    static constexpr int defaultWidth = 1094;
    static constexpr int defaultHeight = 166;

    explicit SpectrumPanelRig (int width = defaultWidth, int height = defaultHeight)
    {
        processor->engineReady = true;
        processor->undoManager.clearUndoHistory();
        panel = std::make_unique<SpectrumPanel> (*processor, *analyser);
        panel->setBounds (0, 0, width, height);
        panel->setVisible (true);
    }

    juce::RangedAudioParameter& parameter (const char* id) const
    {
        auto* p = processor->apvts.getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);

        return *p;
    }

    float plain (const char* id) const
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setPlain (const char* id, float value) const
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // Sets the band and threshold and starts a clean undo history from there.
    void startFrom (float frequency, float bandTop, float threshold) const
    {
        setPlain (ParamIDs::frequency, frequency);
        setPlain (ParamIDs::bandTop, bandTop);
        setPlain (ParamIDs::threshold, threshold);
        processor->apvts.copyState();
        processor->undoManager.clearUndoHistory();
    }

    // New spectra as the analyser delivers them: the level of each bin from its frequency.
    void loadSpectra (const std::function<float (double)>& input, const std::function<float (double)>& output) const
    {
        for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
        {
            const auto hz = (double) k * analyser->sampleRate / SpectrumAnalyser::fftSize;
            analyser->inputSpectrumDb[(size_t) k] = input (hz);
            analyser->outputSpectrumDb[(size_t) k] = output (hz);
        }

        ++analyser->spectrumCount;
    }

    void loadFlat (float inputDb, float outputDb) const
    {
        loadSpectra ([inputDb] (double) { return inputDb; }, [outputDb] (double) { return outputDb; });
    }

    const SpectrumPanel::Geometry& geometry() const { return panel->getGeometry(); }
    float x (float hz) const { return (float) juce::roundToInt (geometry().frequencyToX (hz)); }

    // A press, a drag to the offset and a release, as JUCE delivers them.
    void drag (juce::Point<float> from, juce::Point<float> offset,
               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier) const
    {
        panel->mouseDown (mouseEvent (*panel, from, buttons, 1, false));
        panel->mouseDrag (mouseEvent (*panel, from + offset * 0.5f, from, buttons, 1, true));
        panel->mouseDrag (mouseEvent (*panel, from + offset, from, buttons, 1, true));
        panel->mouseUp (mouseEvent (*panel, from + offset, from, juce::ModifierKeys(), 1, true));
    }

    // Two clicks in place and the double-click that JUCE sends after the second release.
    void doubleClick (juce::Point<float> at) const
    {
        const auto left = juce::ModifierKeys::leftButtonModifier;
        panel->mouseDown (mouseEvent (*panel, at, left, 1, false));
        panel->mouseUp (mouseEvent (*panel, at, juce::ModifierKeys(), 1, false));
        panel->mouseDown (mouseEvent (*panel, at, left, 2, false));
        panel->mouseUp (mouseEvent (*panel, at, juce::ModifierKeys(), 2, false));
        panel->mouseDoubleClick (mouseEvent (*panel, at, juce::ModifierKeys(), 2, false));
    }

    std::unique_ptr<KeldaroAudioProcessor> processor = std::make_unique<KeldaroAudioProcessor> (false);
    std::unique_ptr<SpectrumAnalyser> analyser = std::make_unique<SpectrumAnalyser>();
    std::unique_ptr<SpectrumPanel> panel;
};

// Counts the change gestures that begin and end on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    int begun = 0;
    int ended = 0;
};
} // namespace keldaro::test
