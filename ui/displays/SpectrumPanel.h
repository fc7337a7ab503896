#pragma once

#include "engine/feeds/SpectrumAnalyser.h"
#include "ui/kit/Animated.h"
#include "ui/kit/HandCursor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace keldaro
{
class KeldaroAudioProcessor;

// The spectrum display of the sibilance section: the voice going in (a thin line) and coming out
// (a bright line over a soft fill) from 20 Hz to 20 kHz and 0 to -60 dB, the amber area between
// them where sound is taken away, the sibilance band between "frequency" and "bandTop" with a
// draggable edge and value tag on each side, the threshold as a dashed line across the band, and
// while sound is taken away the band's reduction in dB. The user drags the edges, the band and
// the threshold line; a double-click resets what it lands on. Message thread only.
class SpectrumPanel : public juce::Component,
                      public juce::TooltipClient,
                      public Animated
{
public:
    enum class Zone : int
    {
        none = 0,
        frequencyEdge = 1,
        bandTopEdge = 2,
        band = 3,
        threshold = 4
    };

    // Where the tags and handles lie for the current parameter values.
    struct ZoneLayout
    {
        juce::Rectangle<float> frequencyTag, bandTopTag, thresholdTag, frequencyHandle, bandTopHandle;
        bool thresholdTagOnLeft = false;
    };

    // The FFT bins one column covers, as fractional bin numbers.
    struct BinWindow
    {
        float low = 0.0f;
        float high = 0.0f;
    };

    // The plot of a panel of a given size and its maps between frequency, level and position.
    struct Geometry
    {
        Geometry() = default;
        Geometry (float width, float height) noexcept;

        static constexpr float left = 8.0f;
        static constexpr float top = 12.0f;
        static constexpr int columnSpacing = 3;

        float width = 0.0f, height = 0.0f;
        float plotWidth = 10.0f, plotHeight = 10.0f;

        float right() const noexcept  { return left + plotWidth; }
        float bottom() const noexcept { return top + plotHeight; }

        // At least two; column i stands at x = 8 + 3i.
        int columnCount() const noexcept;

        float frequencyToX (float frequency) const noexcept;
        float xToFrequency (float x) const noexcept;
        float levelToY (float decibels) const noexcept;
        // The threshold (-30..0 dB) is drawn at the spectrum level 1.2 t - 14 dB.
        float thresholdToY (float threshold) const noexcept;
        // The inverse of thresholdToY, without clamping.
        float yToThreshold (float y) const noexcept;
    };

    using Spectrum = std::array<float, SpectrumAnalyser::numBins>;

    // The bins under column i: at least 130 Hz and at least a semitone either side of its
    // frequency. The rate must be above 0.
    static BinWindow columnBinWindow (int column, float plotWidth, double sampleRate) noexcept;

    // The level a column shows of a spectrum in dB, -66..+6: the loudest bin of the window, each
    // counted up to 9 dB less toward the window's edges; between two bins when the window holds
    // no whole bin; -66 above the last bin.
    static float columnLevel (const Spectrum& spectrumDb, BinWindow window) noexcept;

    // Four passes of the kernel 1/4, 1/2, 1/4 over all but the two end columns.
    static void smoothColumns (float* columns, int count) noexcept;

    // Copies next into shown when any column moved by more than 0.2 dB where either value lies
    // above -60 dB; true when it did. Both hold the same number of columns.
    static bool takeIfChanged (const std::vector<float>& next, std::vector<float>& shown) noexcept;

    static ZoneLayout computeLayout (const Geometry& geometry, float frequency, float bandTop, float threshold) noexcept;

    // The zone under a point; first match wins: the threshold tag, the frequency tag or handle,
    // the band-top tag or handle, then within the plot the edges (6 px either side), the
    // threshold line (6 px either side) and the band between the edges.
    static Zone hitTestZone (const Geometry& geometry, const ZoneLayout& layout, juce::Point<float> point,
                             float frequency, float bandTop, float threshold) noexcept;

    // The top of the reduction readout over column levels outputLevel and inputLevel (dB) with
    // the threshold line at ty: below the output line, or above the input line where there is no
    // room below; moved above the threshold line when it would cross it; never above y = 40.
    static float readoutTop (const Geometry& geometry, float outputLevel, float inputLevel, float ty) noexcept;

    // "850 Hz", "4.5 kHz", "12 kHz".
    static juce::String edgeFrequencyText (float frequency);

    // The tooltip of a zone, translated.
    static juce::String tooltipText (Zone zone);

    SpectrumPanel (KeldaroAudioProcessor& processor, const SpectrumAnalyser& analyser);
    ~SpectrumPanel() override;

    void resized() override;
    void tick() override;
    void paintGrid (juce::Graphics& g) override;
    void paint (juce::Graphics& g) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    juce::String getTooltip() override;

    // Whether an audio device runs, as the panel's owner knows it (the panel does not ask the
    // wrapper). Without one the spectra are not drawn and the panel says so instead; the next
    // tick repaints after a change.
    bool deviceRunning = true;

    // The message drawn in place of the spectra (no running device, or a rate at which the sound
    // passes unchanged), translated; empty while the spectra are drawn.
    juce::String idleMessage() const;

    // What the panel shows, for its owner and its tests.
    const Geometry& getGeometry() const noexcept                 { return geometry; }
    ZoneLayout computeLayout() const noexcept;
    Zone hitTestZone (juce::Point<float> point) const noexcept;
    Zone getHoverZone() const noexcept                           { return hoverZone; }
    // The closed hand shown over the band, made once for the panel.
    const juce::MouseCursor handCursor = makeDraggingHandCursor();
    Zone getDragZone() const noexcept                            { return dragZone; }
    const std::vector<float>& getInputColumns() const noexcept   { return inputColumns; }
    const std::vector<float>& getOutputColumns() const noexcept  { return outputColumns; }
    const std::vector<BinWindow>& getColumnBins() const noexcept { return columnBins; }
    float getShownReduction() const noexcept                     { return shownReduction; }

private:
    // A parameter the panel reads (through its raw value, cached) and sets.
    struct Parameter
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr;

        float value() const noexcept { return raw->load (std::memory_order_relaxed); }
    };

    void updateColumnBins (double sampleRate);
    bool updateColumns (const Spectrum& spectrumDb, std::vector<float>& scratch, std::vector<float>& shown);
    void setParameterPlain (juce::RangedAudioParameter& parameter, float value);
    void beginGestures (Zone zone);
    void endGestures (Zone zone);
    void resetToDefault (juce::RangedAudioParameter& parameter, bool bracketed);
    void writeChangesToHistory();

    void paintSpectra (juce::Graphics& g);
    void paintThreshold (juce::Graphics& g, float x1, float x2, float ty, const ZoneLayout& layout);
    void paintEdges (juce::Graphics& g, float x1, float x2, const ZoneLayout& layout);
    void paintReduction (juce::Graphics& g, float x1, float x2, float ty);

    KeldaroAudioProcessor& processor;
    const SpectrumAnalyser& analyser;
    Parameter frequency, bandTop, threshold;

    Geometry geometry;
    Zone hoverZone = Zone::none;
    Zone dragZone = Zone::none;
    float dragStartFrequency = 0.0f, dragStartBandTop = 0.0f, dragStartThreshold = 0.0f;

    std::vector<float> inputColumns, outputColumns, inputScratch, outputScratch;
    std::vector<BinWindow> columnBins;
    double columnBinsRate = 0.0;
    int lastSpectrumCount = -1;

    float shownFrequency = 0.0f, shownBandTop = 0.0f, shownThreshold = 1.0f;
    float shownReduction = 0.0f, reductionFollower = 0.0f;
    bool shownEngineReady = true;
    bool shownDeviceRunning = true;

    juce::Path inputLine, outputLine, outputFill, removedArea, marker;

    // Translated once: the interface is rebuilt when the language changes.
    juce::String unsupportedRateText, noDeviceText, bandCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};
} // namespace keldaro
