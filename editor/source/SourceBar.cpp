/*
 * Runs the strip where the user picks live input or an audio file, plays and seeks that file,
 * records, and exports. The buttons call the processor's file player and recorder, the offline
 * renderer and the service callbacks, while the chosen source sits in the processor's atomic
 * inputSource. A regular tick() polls these parts, moves the level history on, counts down
 * messages and decides whether the file area needs painting again. File choosers and confirmations
 * answer later through callbacks, so those callbacks hold a safe pointer to the bar. Without a
 * file player the bar stays empty and lets clicks through.
 */
#include "editor/source/SourceBar.h"

#include "editor/source/SupportedAudioFiles.h"
#include "engine/deesser/DeEsserEngine.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/export/RenderJob.h"
#include "engine/feeds/ScopeHistory.h"
#include "engine/files/FilePlayer.h"
#include "engine/files/Recorder.h"
#include "engine/presets/PresetManager.h"
#include "platform/KnownFolders.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
    constexpr int sourceRadioGroup = 2;
    constexpr int thumbnailResolution = 512;
    // Caps the count of silent ticks so that it cannot overflow during a long silence. It must
    // stay above silentTicksBeforeRest, or the view would never come to rest.
    constexpr int silentTicksLimit = 100000;
    // The live view keeps repainting until its whole history is silent, and a tick more.
    constexpr int silentTicksBeforeRest = 241;
    // As a level this is -100 dB, since 20 * log10 (0.00001) = -100.
    constexpr float silentPeak = 0.00001f;
    // Levels at or below this are drawn as -120 dB without calling log10, which has no finite
    // result for zero.
    constexpr float quietestLevel = 0.000001f;
    constexpr int newestColumns = 47;

    // How the translations write the format list of the drop zone; the bar puts the formats
    // that really open in its place.
    constexpr const char* dropZoneEnglish =
        "Drop a voice track here, or click to open one (WAV, MP3, FLAC, OGG, AIFF, WMA)";
    // This must match the end of the text above character for character: replace() changes nothing
    // when it does not find it, and the written list would then stay on show.
    constexpr const char* dropZoneFormats = "(WAV, MP3, FLAC, OGG, AIFF, WMA)";

    // A take of at most the width that is left, never a negative one.
    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
    {
        // With 20 pixels left, a request for 32 takes 20 and the next request takes 0, so a narrow
        // bar squeezes its last parts to nothing.
        return area.removeFromLeft (juce::jlimit (0, area.getWidth(), amount));
    }

    juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount)
    {
        return area.removeFromRight (juce::jlimit (0, area.getWidth(), amount));
    }

    void setFlag (juce::Component& component, const juce::Identifier& name)
    {
        component.getProperties().set (name, true);
    }
} // namespace

// The processor, history and renderer are held by reference, so they must outlive the bar. The
// file player and recorder still belong to the processor, and either pointer may be null.
SourceBar::SourceBar (KeldaroAudioProcessor& p, const ScopeHistory& history, OfflineRenderer& exportRenderer,
                      SourceBarServices barServices)
    : processor (p),
      scopeHistory (history),
      renderer (exportRenderer),
      filePlayer (p.filePlayer.get()),
      recorder (p.recorder.get()),
      uiSettings (UiSettings::getShared()),
      services (std::move (barServices)),
      openButton (glyph::open, "Open an audio file (or drag one onto the window)", false),
      playButton (glyph::play, "Play / pause (Space)", false),
      stopButton (glyph::stop, "Stop and return to the start", false),
      loopButton (glyph::loop, "Loop the file", false),
      micButton (glyph::microphone, "Microphone on or off. Use headphones: speakers feed back into the microphone", false),
      recordButton (glyph::record, "Record (R): what you hear goes straight into a new file in Music/KELDARO", false),
      exportButton (glyph::exportFile, "Export: render the file through the current settings into a new WAV file", false)
{
    // Set before the early return below, so that dropZoneText() has a text even without a file
    // player.
    dropZone = tr (dropZoneEnglish);

    // Nothing below runs without a player: no child is added and no handler is wired. The button
    // handlers can therefore use filePlayer without a check of their own.
    if (filePlayer == nullptr)
    {
        setInterceptsMouseClicks (false, false);
        return;
    }

    // The thumbnail keeps a reference to this cache, so the cache has to exist first. One entry is
    // enough for the one file shown.
    thumbnailCache = std::make_unique<juce::AudioThumbnailCache> (1);
    thumbnail = std::make_unique<juce::AudioThumbnail> (thumbnailResolution, filePlayer->formatManager, *thumbnailCache);

    // The player belongs to the processor and may already hold a file when a new bar is built, so
    // the waveform is fetched again here. The thumbnail takes ownership of the source it is given.
    if (filePlayer->readerSource != nullptr)
        thumbnail->setSource (new juce::FileInputSource (filePlayer->loadedFile));

    if (const auto formats = formatListText (filePlayer->formatManager); formats.isNotEmpty())
        dropZone = dropZone.replace (dropZoneFormats, "(" + formats + ")");

    for (auto* button : { &liveButton, &fileButton })
    {
        const auto source = button == &liveButton ? KeldaroAudioProcessor::InputSource::liveInput
                                                  : KeldaroAudioProcessor::InputSource::audioFile;
        button->setRadioGroupId (sourceRadioGroup);
        button->setClickingTogglesState (true);
        setFlag (*button, properties::segment);
        setFlag (*button, properties::bright);
        setAccentColour (*button, palette::positive);
        button->onClick = [this, button, source]
        {
            // The button that the radio group switches off can report a click too, so only the one
            // that ended up on may set the source.
            if (button->getToggleState())
                setInputSource (source);
        };
        addAndMakeVisible (*button);
    }

    liveButton.setButtonText (tr ("Live input"));
    fileButton.setButtonText (tr ("Audio file"));
    liveButton.setTooltip (tr ("Process the microphone or line input"));
    fileButton.setTooltip (tr ("Process an audio file: a voice track or a song"));

    for (auto* button : { &micButton, &openButton, &playButton, &stopButton, &loopButton, &recordButton, &exportButton })
    {
        button->round = button != &exportButton;
        addAndMakeVisible (*button);
    }

    recordButton.highlightColour = palette::alert;

    setFlag (audioSettingsButton, properties::pill);
    setFlag (audioSettingsButton, properties::plain);

    const auto standalone = services.isStandalone();
    // This has to follow the loop above, whose addAndMakeVisible() shows the button in any case.
    // resized() leaves no gap for it when it is hidden.
    micButton.setVisible (standalone);
    // The click only switches the wrapper's input. The button's light, micEnabled and the stored
    // setting follow at the next tick(), which notices the difference.
    micButton.onClick = [this] { services.setAudioInputEnabled (! services.isAudioInputEnabled()); };

    // Each build puts the stored microphone state back into the wrapper.
    micEnabled = uiSettings->isMicrophoneOn();
    services.setAudioInputEnabled (micEnabled);
    micButton.setHighlighted (micEnabled);

    // takeMicrophoneHint() comes last in the condition, so it is called only when the microphone
    // is on in the standalone program and the hint will be shown.
    if (micEnabled && standalone && uiSettings->takeMicrophoneHint())
    {
        statusMessage = tr ("The microphone is on. Use headphones: speakers feed back into it");
        messageTicks = hintTicks;
    }

    openButton.onClick = [this] { openFileChooser(); };
    playButton.onClick = [this] { togglePlayback(); };
    stopButton.onClick = [this] { filePlayer->stopAndRewind(); };
    loopButton.onClick = [this]
    {
        filePlayer->setLooping (! filePlayer->looping);
        loopButton.setHighlighted (filePlayer->looping);
    };
    // The player may already be looping from before this bar was built, so the light starts from
    // its state.
    loopButton.setHighlighted (filePlayer->looping);

    recordButton.onClick = [this] { toggleRecording(); };
    exportButton.onClick = [this] { exportFile(); };

    audioSettingsButton.setButtonText (tr ("Audio Settings"));
    audioSettingsButton.setTooltip (tr ("Choose the audio output and input device, sample rate and buffer size"));
    audioSettingsButton.onClick = [this] { services.openAudioSettings(); };
    addAndMakeVisible (audioSettingsButton);

    // Writing the current source back brings the two toggles in line with the processor. For live
    // input it also stops the player.
    setInputSource (currentSource());
}

SourceBar::~SourceBar() = default;

//==============================================================================
juce::File SourceBar::getRecordingsFolder()
{
    // This only works out the path and creates nothing. An empty File means there is no place to
    // record, and toggleRecording() then refuses.
    const auto music = platform::musicFolder();

    if (music.isDirectory())
        return music.getChildFile ("KELDARO");

    // No Music folder (JUCE then names ~/Music, or "/Music" when there is no home): one in the
    // home folder, made by the first recording, but never a folder at the top of the disk.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (home == juce::File() || ! home.isDirectory() || home.isRoot())
        return {};

    const auto homeMusic = home.getChildFile ("Music");

    // An ordinary file called "Music" would block making the folder, so there is no recordings
    // folder in that case. A "Music" that does not exist yet is accepted.
    if (homeMusic.exists() && ! homeMusic.isDirectory())
        return {};

    return homeMusic.getChildFile ("KELDARO");
}

// Minutes are not split into hours: 75.9 gives "1:15" and 3605 gives "60:05". Negative, infinite
// and NaN times give "0:00".
juce::String SourceBar::formatTime (double seconds)
{
    const auto whole = std::isfinite (seconds) ? std::max (0.0, std::trunc (seconds)) : 0.0;
    // The cap keeps the conversion inside the 64-bit range, where a larger double would make the
    // cast undefined.
    const auto s = (juce::int64) std::min (whole, 9.0e15);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}

// A stored number outside the known formats becomes the nearest valid one. This relies on wav24
// being the lowest value of the enum and oggVorbis the highest.
int SourceBar::clampRecordFormat (int storedFormat) noexcept
{
    return juce::jlimit ((int) Recorder::wav24, (int) Recorder::oggVorbis, storedFormat);
}

// The time is written with hyphens because Windows does not allow colons in file names. The name
// is exact to the second only, so two takes can ask for the same one.
juce::String SourceBar::recordingFileName (juce::Time startTime, int storedFormat)
{
    return "KELDARO " + startTime.formatted ("%Y-%m-%d %H-%M-%S")
         + Recorder::getFileExtension (clampRecordFormat (storedFormat));
}

// "voice.mp3" gives "voice (KELDARO).wav" in the same folder. The added words keep the suggestion
// apart from a source that is itself a WAV file.
juce::File SourceBar::defaultExportTarget (const juce::File& source)
{
    return source.getParentDirectory().getChildFile (source.getFileNameWithoutExtension() + " (KELDARO).wav");
}

bool SourceBar::isSupportedFile (const juce::File& file) const
{
    return filePlayer != nullptr && isSupportedAudioFile (file, filePlayer->formatManager);
}

// A reader source is what marks a file as loaded. The other methods ask this before they use the
// reader, the loaded file or its length.
bool SourceBar::hasLoadedFile() const noexcept
{
    return filePlayer != nullptr && filePlayer->readerSource != nullptr;
}

// Any stored value other than audioFile counts as live input, so callers only ever meet these two
// cases.
KeldaroAudioProcessor::InputSource SourceBar::currentSource() const noexcept
{
    return processor.inputSource.load() == (int) KeldaroAudioProcessor::InputSource::audioFile
               ? KeldaroAudioProcessor::InputSource::audioFile
               : KeldaroAudioProcessor::InputSource::liveInput;
}

juce::String SourceBar::getOverlayText() const
{
    if (renderer.isThreadRunning())
        return tr ("Exporting... {p} %   (click Export again to cancel)",
                   { { "p", juce::String (juce::roundToInt (renderer.progress.load() * 100.0f)) } });

    return statusMessage;
}

juce::String SourceBar::dropZoneText() const
{
    return dropZone;
}

// The causes are checked from the outermost inwards: device, then inputs, then microphone. Only
// the first one that applies is told, since the later ones mean little until it is solved. An
// empty text means that nothing stands in the way.
juce::String SourceBar::liveInputHint() const
{
    if (! deviceRunning)
        return tr ("No audio device: open Audio Settings");

    if (! inputActive)
        return jackDevice ? tr ("Nothing is connected to the inputs of KELDARO: connect them in JACK")
                          : tr ("No input is active: open Audio Settings and turn one on");

    if (! micEnabled)
        return tr ("The microphone is off: click the microphone button");

    return {};
}

// An empty text means that a recording may start; otherwise the text is the reason shown to the
// user.
juce::String SourceBar::recordingRefusal() const
{
    const auto rate = processor.getSampleRate();

    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (! services.isAudioDeviceRunning() || ! (rate > 0.0))
        return tr ("The audio device is not running.");

    // The processor passes the sound through untouched and records nothing.
    if (! processor.engineReady.load())
        return tr ("KELDARO works from 44.1 to 192 kHz. The audio device runs at {rate} Hz, so nothing would be recorded.",
                   { { "rate", juce::String (juce::roundToInt (rate)) } });

    return {};
}

SourceBar::FileTimes SourceBar::getFileTimes() const
{
    if (! hasLoadedFile())
        return {};

    // A sample rate above zero shows that the transport has been prepared, and only then are its
    // position and length used.
    if (filePlayer->getSampleRate() > 0.0)
        return { filePlayer->transport.getCurrentPosition(), filePlayer->transport.getLengthInSeconds() };

    // No device has prepared the transport yet: the file stands at its start, as long as it is.
    const auto* reader = filePlayer->readerSource->getAudioFormatReader();

    if (reader == nullptr || ! (reader->sampleRate > 0.0))
        return {};

    // For example, 441000 samples at 44100 Hz give a length of 10 seconds. The check above rules
    // out a division by zero.
    return { 0.0, (double) reader->lengthInSamples / reader->sampleRate };
}

//==============================================================================
void SourceBar::resized()
{
    if (filePlayer == nullptr)
        return;

    // Parts are cut from the left, then from the right, and what remains in the middle becomes the
    // file area. The order matters in a narrow window: whatever is cut first keeps its width
    // longest.
    auto work = getLocalBounds().reduced (12, 7);

    // At full width 172 becomes 166 after the 3 pixel inset, so each button gets (166 - 2) / 2 =
    // 82 pixels with a gap of 2 between them.
    auto segment = takeLeft (work, std::min (172, work.getWidth())).reduced (3);
    liveButton.setBounds (takeLeft (segment, (segment.getWidth() - 2) / 2));
    takeLeft (segment, 2);
    fileButton.setBounds (segment);

    takeLeft (work, 10);

    if (micButton.isVisible())
    {
        micButton.setBounds (takeLeft (work, 32));
        takeLeft (work, 4);
    }

    for (auto* button : { &openButton, &playButton, &stopButton, &loopButton, &recordButton })
    {
        button->setBounds (takeLeft (work, 32));
        takeLeft (work, 4);
    }

    takeLeft (work, 8);

    audioSettingsButton.setBounds (takeRight (work, 132));
    takeRight (work, 8);
    deviceArea = takeRight (work, 240);
    takeRight (work, 8);
    exportButton.setBounds (takeRight (work, 32));
    takeRight (work, 10);

    // With the microphone button shown, the fixed parts and margins take 860 pixels, so a bar 1200
    // wide leaves 340 here. Painting, mouse handling and partial repaints all use this rectangle,
    // which can be empty.
    fileArea = work;
}

//==============================================================================
void SourceBar::paint (juce::Graphics& g)
{
    if (filePlayer == nullptr)
        return;

    // Empty bounds are left out, because a union with them would still stretch to their corner.
    auto segment = liveButton.getBounds();

    if (segment.isEmpty())
        segment = fileButton.getBounds();
    else if (! fileButton.getBounds().isEmpty())
        segment = segment.getUnion (fileButton.getBounds());

    // The 3 pixels undo the inset made in resized(), so the well surrounds both buttons. The half
    // pixel puts the 1 pixel outline fully on whole pixels.
    const auto well = segment.toFloat().expanded (3.0f).reduced (0.5f);
    g.setColour (palette::well);
    g.fillRoundedRectangle (well, well.getHeight() * 0.5f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (well, well.getHeight() * 0.5f, 1.0f);

    g.setColour (palette::textSecondary);
    g.setFont (cachedFont (10.0f, 400, 0.0f));
    g.drawText (deviceText, deviceArea, juce::Justification::centredRight, true);

    if (currentSource() == KeldaroAudioProcessor::InputSource::audioFile)
        paintDropZone (g, fileArea.toFloat());
    else
        paintInputStatus (g, fileArea.toFloat());

    // The order is the stacking: the overlay covers the waveform or level bars, and the recording
    // badge drawn after it stays readable on top.
    paintOverlay (g);

    if (recorder != nullptr && recorder->isRecording())
        paintRecordingBadge (g);
}

void SourceBar::paintDropZone (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (palette::well);
    g.fillRoundedRectangle (area, 8.0f);

    // Everything after this return relies on a loaded file.
    if (! hasLoadedFile())
    {
        g.setColour (palette::text);
        g.setFont (uiFont (12.5f, false));
        g.drawText (dropZoneText(), area.reduced (12.0f, 0.0f), juce::Justification::centredLeft, true);
        return;
    }

    const auto [position, length] = getFileTimes();

    const auto waveWidth = std::max (0.0f, area.getWidth() - (float) textColumnWidth);
    // A length of zero puts the line at the start instead of dividing by it. At 15 of 60 seconds
    // the fraction is 0.25, a quarter of the way across the waveform.
    const auto fraction = length > 0.0 ? (float) juce::jlimit (0.0, 1.0, position / length) : 0.0f;
    const auto lineX = area.getX() + fraction * waveWidth;

    // A thumbnail without any length yet has no waveform to draw, but the position line and the
    // times below are still shown.
    if (thumbnail->getTotalLength() > 0.0)
    {
        const juce::Rectangle<int> wave ((int) area.getX(), (int) area.getY() + 2, (int) waveWidth,
                                         std::max (0, (int) area.getHeight() - 4));
        const auto split = (int) lineX;
        const auto total = thumbnail->getTotalLength();

        {
            // The whole waveform is drawn twice over the same rectangle, each time clipped to one
            // side of the play position. Both halves so keep the same scale and meet exactly at
            // the line.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (wave.withRight (std::max (wave.getX(), split)));
            g.setColour (palette::accent);
            thumbnail->drawChannels (g, wave, 0.0, total, 1.0f);
        }
        {
            juce::Graphics::ScopedSaveState state (g);
            // The min and max around the split keep each clip inside the waveform when the
            // position is at either end. The saved state lifts the clip again at the end of the
            // block.
            g.reduceClipRegion (wave.withLeft (std::min (wave.getRight(), split)));
            g.setColour (palette::textSecondary.withAlpha ((juce::uint8) 0x99));
            thumbnail->drawChannels (g, wave, 0.0, total, 1.0f);
        }
    }

    g.setColour (palette::text);
    g.fillRect (juce::Rectangle<float> (lineX, area.getY(), 1.5f, area.getHeight()));

    const auto textX = area.getX() + waveWidth + 6.0f;
    const auto columnWidth = std::max (0.0f, area.getRight() - 8.0f - textX);
    const auto half = area.getHeight() * 0.5f;

    g.setFont (uiFont (11.0f, false));
    g.setColour (palette::text);
    g.drawText (filePlayer->loadedFile.getFileNameWithoutExtension(),
                juce::Rectangle<float> (textX, area.getY(), columnWidth, half), juce::Justification::centredRight, true);
    g.setColour (palette::textSecondary);
    g.drawText (formatTime (position) + " / " + formatTime (length),
                juce::Rectangle<float> (textX, area.getY() + half, columnWidth, half),
                juce::Justification::centredRight, false);
}

void SourceBar::paintInputStatus (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto columnWidth = area.getWidth() / (float) historyLength;
    const auto barWidth = std::max (1.0f, columnWidth * 0.6f);
    const auto middle = area.getCentreY();

    for (int i = 0; i < historyLength; ++i)
    {
        // levelHistoryIndex is the next slot to be written, which makes it the oldest one.
        // Counting on from there with wrap-around draws oldest to newest, left to right.
        const auto v = levelHistory[(size_t) ((levelHistoryIndex + i) % historyLength)];
        const auto db = v > quietestLevel ? 20.0f * std::log10 (v) : -120.0f;
        const auto height = std::max (1.0f, area.getHeight() * juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f) * 0.86f);

        // The last 47 columns, the most recent levels, stand out in a second colour.
        g.setColour (i < historyLength - newestColumns ? palette::scaleText : palette::sibilance);
        g.fillRect (juce::Rectangle<float> (area.getX() + (float) i * columnWidth, middle - height * 0.5f, barWidth, height));
    }

    const auto hint = liveInputHint();

    if (hint.isEmpty())
        return;

    g.setColour (palette::hint);
    g.setFont (uiFont (12.5f, true));
    g.drawText (hint, area.reduced (12.0f, 0.0f), juce::Justification::centredLeft, true);
}

void SourceBar::paintOverlay (juce::Graphics& g)
{
    if (! renderer.isThreadRunning() && statusMessage.isEmpty())
        return;

    // The overlay ends before the text column, so the file name and times stay visible beside a
    // message.
    const auto overlay = fileArea.toFloat().withWidth (std::max (0.0f, (float) fileArea.getWidth() - (float) textColumnWidth));
    g.setColour (palette::surface.withAlpha ((juce::uint8) 0xD1));
    g.fillRoundedRectangle (overlay, 8.0f);

    g.setColour (palette::hint);
    g.setFont (uiFont (12.0f, true));
    g.drawText (getOverlayText(),
                juce::Rectangle<float> (overlay.getX() + 10.0f, overlay.getY(), std::max (0.0f, overlay.getWidth() - 20.0f),
                                        overlay.getHeight()),
                juce::Justification::centredLeft, true);
}

void SourceBar::paintRecordingBadge (juce::Graphics& g)
{
    // The badge is 84 wide and starts 86 before the right edge, which leaves a margin of 2. The
    // caller has already checked that a recorder exists and is recording.
    const juce::Rectangle<float> badge ((float) fileArea.getRight() - 86.0f, (float) fileArea.getCentreY() - 11.0f, 84.0f, 22.0f);
    g.setColour (palette::surface.withAlpha ((juce::uint8) 0xE6));
    g.fillRoundedRectangle (badge, 11.0f);

    g.setColour (palette::alert);
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ badge.getX() + 13.0f, badge.getY() + 11.0f }));

    g.setColour (palette::text);
    g.setFont (uiFont (12.0f, true));
    g.drawText ("REC " + formatTime (recorder->getLengthInSeconds()), badge.withTrimmedLeft (22.0f),
                juce::Justification::centredLeft, false);
}

//==============================================================================
void SourceBar::tick()
{
    // The peak of the newest 1470 samples (about 33 ms at 44.1 kHz) of the input.
    float peak = 0.0f;
    // In C++ the remainder of a negative number is negative. With writeIndex at 100 the difference
    // is -1370, so the ring's size is added and the remainder taken again to get a valid index.
    const auto start = ((scopeHistory.writeIndex - levelWindowSamples) % ScopeHistory::size + ScopeHistory::size)
                     % ScopeHistory::size;

    for (int i = 0; i < levelWindowSamples; ++i)
        peak = std::max (peak, std::abs (scopeHistory.samples[(size_t) ((start + i) % ScopeHistory::size)]));

    // Without a running device the newest samples are the last ones it delivered, not a level.
    if (! deviceRunning)
        peak = 0.0f;

    // The slot written here is the oldest one. Moving the index on afterwards keeps it pointing at
    // the oldest level, which paintInputStatus() starts from.
    levelHistory[(size_t) levelHistoryIndex] = peak;
    levelHistoryIndex = (levelHistoryIndex + 1) % historyLength;
    // A single tick above the threshold resets the count, which wakes a view at rest in this same
    // call.
    silentTicks = peak > silentPeak ? 0 : std::min (silentTicks + 1, silentTicksLimit);

    if (filePlayer == nullptr)
        return;

    // The playing file can no longer be read (cut short, or its drive gone): the transport is
    // stopped rather than running on in silence, then it is said, once for all the reads that
    // failed until the stop.
    if (filePlayer->hasReadFailure())
    {
        filePlayer->stop();
        showMessage (tr ("Cannot play file"), filePlayer->takeReadFailure());
    }

    // Remembers that a text was cleared during this tick. By the time the rest check runs,
    // statusMessage is already empty and no longer shows that the area needs painting.
    bool messageEnded = false;
    const auto playing = filePlayer->transport.isPlaying();

    playButton.setGlyph (playing ? glyph::pause : glyph::play); // repaints only on a change

    // A take that could not be written further is stopped as R stops it, which says why.
    if (recorder != nullptr && recorder->isRecording() && recorder->hasFailed())
        toggleRecording();

    // Asked after the failure check above, which may just have ended the take.
    const auto recording = recorder != nullptr && recorder->isRecording();

    if (recording)
    {
        ++blinkTicks;
        // The light is on for the first blinkLitTicks of each period of blinkPeriodTicks and off
        // for the remainder.
        recordButton.setHighlighted (blinkTicks % blinkPeriodTicks < blinkLitTicks);
    }
    else
    {
        // A recording that ended elsewhere (another bar, the recorder itself) leaves no light.
        recordButton.setHighlighted (false);
    }

    // A message that ends is erased as well, even from a live view at rest.
    if (messageTicks > 0 && --messageTicks == 0 && statusMessage.isNotEmpty())
    {
        statusMessage.clear();
        messageEnded = true;
    }

    // The device is asked only once in deviceRefreshTicks ticks, so a change can take that long to
    // appear here.
    if (--deviceCountdown < 1)
    {
        deviceCountdown = deviceRefreshTicks;
        refreshDevice();
    }

    // Polling catches a change whether it came from the bar's button or from elsewhere in the
    // wrapper. This is also where the new state is stored for the next start.
    const auto enabled = services.isAudioInputEnabled();

    if (enabled != micEnabled)
    {
        micEnabled = enabled;
        micButton.setHighlighted (enabled);
        uiSettings->setMicrophoneOn (enabled);
        repaint();
    }

    // At rest the level bars are all flat and nothing else in the file area moves, so painting can
    // pause. An audio file, an export, a message or a recording each keep it going.
    const auto atRest = silentTicks > silentTicksBeforeRest
                     && currentSource() == KeldaroAudioProcessor::InputSource::liveInput
                     && ! renderer.isThreadRunning()
                     && statusMessage.isEmpty()
                     && ! recording;

    if (! atRest || messageEnded)
        repaint (fileArea);
}

void SourceBar::refreshDevice()
{
    auto text = services.describeAudioDevice();
    const auto active = services.hasActiveAudioInput();
    const auto running = services.isAudioDeviceRunning();
    const auto jack = services.isJackAudioDevice();

    // The whole bar is repainted, not just the file area, because the device text lies outside it.
    // Without a change nothing is painted.
    if (text != deviceText || active != inputActive || running != deviceRunning || jack != jackDevice)
    {
        deviceText = std::move (text);
        inputActive = active;
        deviceRunning = running;
        jackDevice = jack;
        repaint();
    }

    // Nothing reaches a take under way any more: it is closed with what it holds, and the bar
    // says so as it does after R.
    if (! running && recorder != nullptr && recorder->isRecording())
        toggleRecording();
}

//==============================================================================
void SourceBar::setInputSource (KeldaroAudioProcessor::InputSource source)
{
    const auto live = source == KeldaroAudioProcessor::InputSource::liveInput;

    // The transport is stopped while the audio thread still pulls the file: it waits for a
    // block to see the stop, and a file that no longer plays is never pulled again.
    if (live && filePlayer != nullptr)
        filePlayer->stop();

    // The audio side reads this value from another thread, which is why it is stored atomically
    // rather than through the buttons.
    processor.inputSource.store ((int) source);
    // Without notification the toggles do not call onClick, which would lead straight back into
    // this method.
    liveButton.setToggleState (live, juce::dontSendNotification);
    fileButton.setToggleState (! live, juce::dontSendNotification);
    repaint();
}

void SourceBar::togglePlayback()
{
    if (filePlayer == nullptr)
        return;

    // With no file to play, the play command asks for one instead; openFile() then starts it.
    if (! hasLoadedFile())
    {
        openFileChooser();
        return;
    }

    // Playing from the live view first switches to the file, as otherwise the transport would run
    // while the processor still took the live input.
    if (currentSource() == KeldaroAudioProcessor::InputSource::liveInput)
        setInputSource (KeldaroAudioProcessor::InputSource::audioFile);

    if (filePlayer->transport.isPlaying())
        filePlayer->stop();
    else
        filePlayer->play();
}

void SourceBar::mouseDown (const juce::MouseEvent& event)
{
    if (filePlayer == nullptr || currentSource() != KeldaroAudioProcessor::InputSource::audioFile)
        return;

    if (! fileArea.contains (event.getPosition()))
        return;

    // One area serves two purposes: a click seeks when a file is loaded and opens the chooser when
    // none is.
    if (hasLoadedFile())
        seekToMouse (event.getPosition().x);
    else
        openFileChooser();
}

void SourceBar::mouseDrag (const juce::MouseEvent& event)
{
    if (filePlayer == nullptr || currentSource() != KeldaroAudioProcessor::InputSource::audioFile)
        return;

    // The starting point of the drag decides, not the current one. The pointer may leave the area
    // while seeking, and seekToMouse() holds the position at the nearest end.
    if (fileArea.contains (event.getMouseDownPosition()))
        seekToMouse (event.getPosition().x);
}

void SourceBar::seekToMouse (int x)
{
    const auto waveWidth = std::max (0, fileArea.getWidth() - textColumnWidth);

    if (! hasLoadedFile() || waveWidth <= 0)
        return;

    // x is in the bar's coordinates. In a waveform 200 wide, a click 50 pixels from its left gives
    // 0.25, which is 15 seconds into a 60 second file. A click in the text column is limited to 1,
    // the end of the file.
    const auto fraction = juce::jlimit (0.0f, 1.0f, (float) (x - fileArea.getX()) / (float) waveWidth);
    filePlayer->setPosition ((double) fraction * filePlayer->getLengthInSeconds());
}

//==============================================================================
void SourceBar::openFileChooser()
{
    if (filePlayer == nullptr)
        return;

    SourceBarServices::ChooserRequest request;
    request.title = tr ("Open an audio file");
    // The chooser opens beside the current file, or in the Music folder when none is loaded.
    request.initialLocation = hasLoadedFile() ? filePlayer->loadedFile.getParentDirectory() : platform::musicFolder();
    request.patterns = filePlayer->formatManager.getWildcardForAllFormats();
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The answer arrives after this method has returned, and the bar may be gone by then; the safe
    // pointer is null in that case. An empty File means the user cancelled.
    launchChooser (request, [safe = juce::Component::SafePointer<SourceBar> (this)] (const juce::File& chosen)
    {
        if (auto* bar = safe.getComponent())
            if (chosen != juce::File())
                bar->openFile (chosen);
    });
}

bool SourceBar::openFile (const juce::File& file)
{
    juce::String error;

    // The file has to load before anything else changes: a failure leaves the waveform, source and
    // status text of the bar as they were.
    if (filePlayer != nullptr && filePlayer->load (file, &error))
    {
        thumbnail->setSource (new juce::FileInputSource (file));
        statusMessage.clear();
        // The source is switched before playback starts, so the processor is already taking the
        // file when it begins to run.
        setInputSource (KeldaroAudioProcessor::InputSource::audioFile);
        filePlayer->play();
        return true;
    }

    showMessage (tr ("Cannot open file"), error);
    return false;
}

//==============================================================================
void SourceBar::toggleRecording()
{
    if (recorder == nullptr)
        return;

    // The same call starts and stops. tick() and refreshDevice() also use it to end a take, so the
    // closing message is the same whichever of them ended it.
    if (recorder->isRecording())
    {
        // False means the take did not reach the disk whole. The reason is then read from the
        // recorder by reportFailedRecording().
        const auto complete = recorder->stop();

        recordButton.setHighlighted (false);

        if (! complete)
        {
            repaint();
            reportFailedRecording();
            return;
        }

        // The recorder's own name: a second recording in the same second is "... (2).wav".
        statusMessage = tr ("Saved to Music/KELDARO: {file}", { { "file", recorder->file.getFileName() } });
        messageTicks = savedMessageTicks;
        repaint();
        return;
    }

    // Everything that could prevent a take is checked before a file is created, so a refusal
    // leaves no empty file behind.
    if (const auto refusal = recordingRefusal(); refusal.isNotEmpty())
    {
        showMessage (tr ("Record"), refusal);
        return;
    }

    const auto folder = getRecordingsFolder();

    if (folder == juce::File())
    {
        showMessage (tr ("Record"), tr ("There is no Music folder to record into, and none can be made in the home folder."));
        return;
    }

    // The same limited value goes into the file name and the recorder, so the extension matches
    // the format written.
    const auto format = clampRecordFormat (uiSettings->getRecordFormat());
    const auto file = folder.getChildFile (recordingFileName (services.now(), format));
    juce::String error;

    if (! recorder->start (file, processor.getSampleRate(), format, &error))
    {
        showMessage (tr ("Record"), error);
        return;
    }

    // A loaded file that is standing still would give a silent take, so it is set playing. This
    // comes after the recorder has started, so that its beginning is not lost.
    if (currentSource() == KeldaroAudioProcessor::InputSource::audioFile && hasLoadedFile()
        && ! filePlayer->transport.isPlaying())
        filePlayer->play();

    statusMessage.clear();
    recordButton.setHighlighted (true);
}

void SourceBar::reportFailedRecording()
{
    const auto file = recorder->file.getFullPathName();
    // This is the length that reached the disk, which can be shorter than what was heard before
    // the take stopped.
    const auto length = formatTime (recorder->getSecondsOnDisk());
    juce::String text;

    switch (recorder->getFailure())
    {
        case Recorder::Failure::diskFull:
            text = tr ("The disk is full, so the recording stopped. The take so far ({length}) is saved in {file}",
                       { { "length", length }, { "file", file } });
            break;
        case Recorder::Failure::fileTooLarge:
            text = tr ("The recording reached the largest file this system allows, so it stopped. The take so far ({length}) is saved in {file}",
                       { { "length", length }, { "file", file } });
            break;
        // A take can end incomplete without a recorded cause. It then gets the general text, which
        // names the file but claims no length.
        case Recorder::Failure::none:
        case Recorder::Failure::writeError:
            text = tr ("The recording could not be written any further (was the drive removed?), so it stopped. What reached the disk is in {file}",
                       { { "file", file } });
            break;
    }

    showMessage (tr ("Record"), text);
}

//==============================================================================
void SourceBar::exportFile()
{
    if (filePlayer == nullptr)
        return;

    if (! hasLoadedFile())
    {
        showMessage (tr ("Export"), tr ("Open an audio file first. The export renders that file through the current settings."));
        return;
    }

    // A second click cancels the running export; the renderer then reports "Export cancelled".
    if (renderer.isThreadRunning())
    {
        // This only asks the thread to end. The renderer goes on until it notices, and its closing
        // report arrives through exportFinished().
        renderer.signalThreadShouldExit();
        return;
    }

    // A copy is kept because the user can load another file while the dialog is open. The export
    // then still renders the file it was asked for.
    const auto source = filePlayer->loadedFile;

    // The rate of the file as the player opened it.
    if (const auto* reader = filePlayer->readerSource != nullptr ? filePlayer->readerSource->getAudioFormatReader() : nullptr)
        if (! DeEsserEngine::worksAt (reader->sampleRate))
            showMessage (tr ("Export"),
                         tr ("KELDARO works from 44.1 to 192 kHz. This file is {rate} Hz, so it would be exported unchanged.",
                             { { "rate", juce::String (juce::roundToInt (reader->sampleRate)) } }));

    // The warning above does not end the method: showMessage() returns at once, and the chooser
    // opens whatever the rate is.
    SourceBarServices::ChooserRequest request;
    request.title = tr ("Export processed audio");
    request.initialLocation = defaultExportTarget (source);
    request.patterns = "*.wav";
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::warnAboutOverwriting;

    launchChooser (request, [safe = juce::Component::SafePointer<SourceBar> (this), source] (const juce::File& chosen)
    {
        if (auto* bar = safe.getComponent())
            bar->startExport (chosen, source);
    });
}

void SourceBar::startExport (const juce::File& chosen, const juce::File& source)
{
    if (chosen == juce::File())
        return;

    // The extension is replaced, not added to: "take.mp3" and "take" both become "take.wav".
    const auto target = chosen.withFileExtension ("wav");

    // Compared with the final target, not the typed name: for a source "voice.wav", typing "voice"
    // would otherwise lead back to the source itself.
    if (OfflineRenderer::isSameFile (source, target))
    {
        showMessage (tr ("Export"), tr ("The export cannot be written over the file it renders. Choose another name."));
        return;
    }

    // The dialog asked about the name the user typed; the file written is the ".wav" one.
    if (target != chosen && target.exists())
    {
        // The question is answered later, so this call ends here and the export starts from the
        // callback, if the user agrees and the bar still exists.
        askToConfirm (tr ("Export"), tr ("{file} already exists. Do you want to replace it?", { { "file", target.getFileName() } }),
                      tr ("Replace"),
                      [safe = juce::Component::SafePointer<SourceBar> (this), source, target] (bool confirmed)
                      {
                          if (auto* bar = safe.getComponent())
                              if (confirmed)
                                  bar->beginExport (source, target);
                      });
        return;
    }

    beginExport (source, target);
}

void SourceBar::beginExport (const juce::File& source, const juce::File& target)
{
    RenderJob job;
    job.source = source;
    job.target = target;

    // The settings are written into the job as they are at this moment, so the renderer gets its
    // own copy to work from. When there is no state to copy, the job's state is left as it was
    // built.
    if (auto state = processor.presetManager->createState())
        juce::AudioProcessor::copyXmlToBinary (*state, job.state);

    // Set before the renderer starts, so that this text cannot overwrite the one exportFinished()
    // puts there.
    statusMessage = tr ("Exporting...");
    repaint (fileArea);

    const auto started = renderer.start (job, [safe = juce::Component::SafePointer<SourceBar> (this)] (bool ok, juce::String message)
    {
        if (auto* bar = safe.getComponent())
            bar->exportFinished (ok, message);
    });

    if (started)
        return;

    // The renderer refused the job, so the text set above is taken back. A running thread shows
    // that another export holds it; otherwise the start itself failed.
    statusMessage.clear();
    showMessage (tr ("Export"), renderer.isThreadRunning()
                                    ? tr ("Another export is still running. Wait for it to end, or click Export to cancel it.")
                                    : tr ("The export could not be started."));
}

// The result stays in the bar as the status text, and a failure is also shown in a message window.
void SourceBar::exportFinished (bool ok, const juce::String& message)
{
    statusMessage = message;
    repaint();

    if (! ok)
        showMessage (tr ("Export"), message);
}

//==============================================================================
void SourceBar::launchChooser (const SourceBarServices::ChooserRequest& request, SourceBarServices::ChooserDone done)
{
    // A chooser supplied by the services replaces the one built here. Both have to pass on an
    // empty File for a cancelled dialog, which the callers check for.
    if (services.chooseFile)
    {
        services.chooseFile (request, std::move (done));
        return;
    }

    // The chooser belongs to the bar: when the bar goes, so does an open dialog, unanswered.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.patterns);
    fileChooser->launchAsync (request.flags, [done = std::move (done)] (const juce::FileChooser& chooser)
    {
        // getResult() gives an empty File when the dialog was cancelled.
        done (chooser.getResult());
    });
}

void SourceBar::showMessage (const juce::String& title, const juce::String& text)
{
    if (services.showMessage)
    {
        services.showMessage (title, text);
        return;
    }

    // The window opens without blocking, so the caller carries on while it is still on screen.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::InfoIcon)
                                      .withTitle (title)
                                      .withMessage (text)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  std::function<void (int)> {});
}

void SourceBar::askToConfirm (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                              std::function<void (bool)> done)
{
    // The answer comes through done: true for the confirming button, false otherwise. A
    // replacement from the services has to keep to the same meaning.
    if (services.askToConfirm)
    {
        services.askToConfirm (title, text, confirmText, std::move (done));
        return;
    }

    // With two buttons the first answers 1 and the second 0.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (title)
                                      .withMessage (text)
                                      .withButton (confirmText)
                                      .withButton (tr ("Cancel"))
                                      .withAssociatedComponent (this),
                                  std::function<void (int)> ([done = std::move (done)] (int result) { done (result == 1); }));
}
} // namespace keldaro
