/*
 * Renders the bar into an image and checks its pixels: the level history and hints of the live
 * view, the file view, the overlay, the recording badge, the source switch and the device line.
 * Settings and answers in the log are set before build(), since a new bar takes up the stored
 * settings as it is built; ticks follow where the picture depends on the clock. Expected places
 * are worked out from getFileArea() and the bar's constants, and most colours are matched within a
 * tolerance.
 */
#include "tests/editor/source/SourceBarFixture.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include "engine/files/FilePlayer.h"
#include "engine/files/Recorder.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiSettings.h"

#include <cmath>
#include <vector>

namespace keldaro
{
namespace
{
    // One tick of the bar's clock with this as the newest input peak.
    void tickWithPeak (SourceBar& bar, ScopeHistory& scope, float peak)
    {
        // The block is exactly as long as the level window, so it pushes out the peak of the tick
        // before. A shorter block would let an old peak be measured again and raise a column meant
        // to be silent.
        std::vector<float> samples ((size_t) SourceBar::levelWindowSamples, 0.0f);
        samples.back() = peak;
        scope.push (samples.data(), (int) samples.size());
        bar.tick();
    }

    // Whether row y holds a clearly painted pixel of colour in the pixels under column i of the
    // live view's level history.
    bool columnInk (const juce::Image& image, juce::Rectangle<int> area, int column, int y, juce::Colour colour)
    {
        // A bar fills 0.6 of its column but is at least one unit wide. With columns 4.5 wide and
        // the area at x 0, column 2 runs from 9 to 11.7, so pixels 9, 10 and 11 are searched.
        const auto columnWidth = (float) area.getWidth() / (float) SourceBar::historyLength;
        const auto left = (float) area.getX() + (float) column * columnWidth;
        const auto right = left + std::max (1.0f, columnWidth * 0.6f);
        const auto x0 = (int) std::floor (left);
        const auto x1 = (int) std::ceil (right);
        return test::pixelsNear (image, { x0, y, x1 - x0, 1 }, colour, 40) > 0;
    }
} // namespace

class SourceBarPaint : public test::SourceBarTest
{
protected:
    // GoogleTest constructs the fixture anew for each test, so no two tests share this folder
    // object.
    test::TempFolder temp;
};

// Each column is the dB of its peak over 60 dB, at most 0.86 of the height, centred; the
// newest 47 columns are amber.
TEST_F (SourceBarPaint, TheLiveViewDrawsTheLevelHistoryAsCentredBars)
{
    auto& b = build();
    const auto area = b.getFileArea();
    const auto middle = area.getCentreY(); // 23

    tickWithPeak (b, scope, 1.0f);                // column 0: 0 dB, the full 0.86
    // One tick before the loop, 238 in it and one after make 240, which fills the history exactly
    // once: i is therefore also the column number, and one tick more would shift every column to
    // the left. The half height comes from 20 * log10 (0.0316228) = -30 dB and (60 - 30) / 60 =
    // 0.5.
    for (int i = 1; i < 239; ++i)
        tickWithPeak (b, scope, i == 100 ? 0.0316228f : 0.0f); // column 100: -30 dB, half of it
    tickWithPeak (b, scope, 1.0f);                // column 239, the newest

    const auto image = test::renderComponent (b);
    const auto full = (float) area.getHeight() * 0.86f;

    const struct { int column; float height; juce::Colour colour; } bars[] = {
        { 0, full, palette::scaleText },
        { 100, full * 0.5f, palette::scaleText },
        { 239, full, palette::sibilance },
    };

    for (const auto& level : bars)
    {
        // In an area 30 high, full is 25.8, so with the middle at 23 a full bar runs from 10.1 to
        // 35.9. Rows 12 and 33 must then hold the colour, and rows 8 and 37 must not. The rows
        // between are left unchecked because the ends of a bar cover them only in part.
        const auto top = (float) middle - level.height * 0.5f;
        const auto bottom = (float) middle + level.height * 0.5f;

        EXPECT_TRUE (columnInk (image, area, level.column, (int) std::ceil (top) + 1, level.colour)) << level.column;
        EXPECT_TRUE (columnInk (image, area, level.column, (int) std::floor (bottom) - 2, level.colour)) << level.column;
        EXPECT_FALSE (columnInk (image, area, level.column, (int) std::floor (top) - 2, level.colour)) << level.column;
        EXPECT_FALSE (columnInk (image, area, level.column, (int) std::ceil (bottom) + 1, level.colour)) << level.column;
    }

    // Silence is the one-unit line through the middle, in the colour of its age.
    const auto silentOld = 50;
    // The newest 47 columns are 193 to 239, so column 200 is a silent one among them and column 50
    // a silent one among the older.
    const auto silentNew = 200;
    EXPECT_FALSE (columnInk (image, area, silentOld, middle - 2, palette::scaleText));
    EXPECT_FALSE (columnInk (image, area, silentOld, middle + 2, palette::scaleText));
    EXPECT_FALSE (columnInk (image, area, 192, middle - 2, palette::sibilance));

    const auto columnWidth = (float) area.getWidth() / 240.0f;
    for (const auto column : { silentOld, silentNew })
    {
        // Two rows are searched because a line one unit thick, centred on the middle, can spread
        // over the row above it and the row below.
        const auto x = (int) std::floor ((float) area.getX() + (float) column * columnWidth);
        EXPECT_GT (test::paintedPixels (image, { x, middle - 1, 3, 2 }), 0) << column;
    }

    // No hint while the microphone is on and an input is active.
    EXPECT_EQ (test::pixelsNear (image, area, palette::hint), 0);
}

TEST_F (SourceBarPaint, TheLiveViewTellsWhenTheMicrophoneIsOffOrNoInputIsActive)
{
    // The hint is due unless both flags are true, so all four combinations are listed.
    const struct { bool enabled; bool active; bool hint; } cases[] = {
        { true, true, false }, { false, true, true }, { true, false, true }, { false, false, true },
    };

    for (const auto& c : cases)
    {
        // The bar puts the stored state into the wrapper, and the clock mirrors it back.
        UiSettings::getShared()->setMicrophoneOn (c.enabled);
        log.activeInput = c.active;
        auto& b = build();
        // The device state reaches the picture through the clock, and the first tick already
        // refreshes it.
        ticks (1);
        const auto image = test::renderComponent (b);
        ASSERT_EQ (b.isMicrophoneShownOn(), c.enabled);
        // More than 20 pixels are asked for, so a few stray ones of a similar colour do not pass
        // for a hint.
        EXPECT_EQ (test::pixelsNear (image, b.getFileArea(), palette::hint) > 20, c.hint) << c.enabled << c.active;
    }
}

// What the live view tells the user to do, first match wins: a device that runs, an input that
// is active (under JACK an input is active only while something is connected to it), the
// microphone on.
TEST_F (SourceBarPaint, TheLiveViewsHintNamesTheRemedyForWhatIsMissing)
{
    const juce::String noDevice = "No audio device: open Audio Settings";
    const juce::String noInput = "No input is active: open Audio Settings and turn one on";
    const juce::String unconnected = "Nothing is connected to the inputs of KELDARO: connect them in JACK";
    const juce::String micOff = "The microphone is off: click the microphone button";

    // Rows with several things missing fix the order of the checks: with no input active and the
    // microphone off, the input is named, and with everything missing, the device. The JACK flag
    // changes the text only where the device runs and no input is active.
    const struct { bool running; bool active; bool jack; bool mic; juce::String hint; } cases[] = {
        { true, true, false, true, {} },
        { true, true, true, true, {} },
        { true, true, false, false, micOff },
        { true, true, true, false, micOff },
        { true, false, false, true, noInput },
        { true, false, true, true, unconnected },
        { true, false, true, false, unconnected },
        { false, true, true, true, noDevice },
        { false, false, false, false, noDevice },
    };

    for (const auto& c : cases)
    {
        UiSettings::getShared()->setMicrophoneOn (c.mic);
        log.deviceRunning = c.running;
        log.activeInput = c.active;
        log.jackDevice = c.jack;
        auto& b = build();
        ticks (1);
        EXPECT_EQ (b.liveInputHint(), c.hint) << c.running << c.active << c.jack << c.mic;

        const auto image = test::renderComponent (b);
        EXPECT_EQ (test::pixelsNear (image, b.getFileArea(), palette::hint) > 20, c.hint.isNotEmpty())
            << c.running << c.active << c.jack << c.mic;
    }
}

TEST_F (SourceBarPaint, TheEmptyFileViewIsAWellWithTheDropText)
{
    auto& b = build();
    // The notification matters: it makes the button's handler run and switch the source, where a
    // silent change would only alter the button.
    b.fileButton.setToggleState (true, juce::sendNotification);
    const auto image = test::renderComponent (b);
    const auto area = b.getFileArea();

    // Sampled near the right end, away from the text, which is looked for in the leftmost 200
    // pixels.
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, area.getRight() - 20, area.getY() + 4), palette::well, 4));
    EXPECT_GT (test::pixelsNear (image, area.withWidth (200), palette::text, 40), 30);
}

TEST_F (SourceBarPaint, TheFileViewDrawsThePlayedPartInTheAccentUpToThePlayLine)
{
    auto& b = build();
    test::ProcessorPump pump (*processor);
    const auto voice = temp.file ("voice.wav");
    ASSERT_TRUE (test::writeToneFile (voice, 48000.0, 1, 2.0));
    open (voice);
    b.togglePlayback();
    // The thumbnail is filled in while the message loop runs. Rendering earlier could show an
    // incomplete waveform and spoil the pixel counts.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return b.getThumbnail()->isFullyLoaded(); }, 5000));
    // One second into a two-second file puts the play line at half the waveform's width, which is
    // where lineX lies.
    processor->filePlayer->setPosition (1.0);

    const auto image = test::renderComponent (b);
    const auto area = b.getFileArea();
    const auto waveWidth = area.getWidth() - SourceBar::textColumnWidth;
    const auto lineX = area.getX() + waveWidth / 2;

    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, lineX, area.getY() + 1), palette::text, 40));
    // The two strips leave a gap around the play line, so its own pixels count for neither side.
    // For a waveform 800 wide the line is at 400, the played strip covers 0 to 398 and the other
    // 402 to 799.
    EXPECT_GT (test::pixelsNear (image, { area.getX(), area.getY(), waveWidth / 2 - 1, area.getHeight() }, palette::accent), 200);
    EXPECT_EQ (test::pixelsNear (image, { lineX + 2, area.getY(), waveWidth / 2 - 2, area.getHeight() }, palette::accent), 0);

    // The name and the times in the text column.
    const juce::Rectangle<int> column (area.getX() + waveWidth + 6, area.getY(), SourceBar::textColumnWidth - 14, area.getHeight());
    EXPECT_GT (test::pixelsNear (image, column.withHeight (area.getHeight() / 2), palette::text, 60), 10);
    EXPECT_GT (test::pixelsNear (image, column.withTrimmedTop (area.getHeight() / 2), palette::textSecondary, 30), 10);
}

TEST_F (SourceBarPaint, TheOverlayCoversTheWaveformPartOfTheFileArea)
{
    // The fixture marks the hint as already shown. The mark has to go before build(), because a
    // new bar decides there whether to show the hint as its status message.
    UiSettings::getShared()->file->removeValue ("microphoneHintShown");
    auto& b = build();
    ASSERT_TRUE (b.getStatusMessage().isNotEmpty());
    const auto area = b.getFileArea();
    const auto overlayRight = area.getRight() - SourceBar::textColumnWidth;

    const auto image = test::renderComponent (b);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, overlayRight - 12, area.getY() + 3),
                                     palette::surface.withAlpha ((juce::uint8) 0xD1), 4));
    // Alpha 0 means that nothing at all was painted here, so the overlay ends at the text column's
    // left edge; the sample before it lies 12 pixels inside that edge.
    EXPECT_EQ (test::pixelAt (image, overlayRight + 12, area.getY() + 3).getAlpha(), 0);
    EXPECT_GT (test::pixelsNear (image, area.withWidth (area.getWidth() - SourceBar::textColumnWidth), palette::hint), 30);
}

TEST_F (SourceBarPaint, ARunningRecordingShowsItsBadgeWithTheRedDot)
{
    auto& b = build();
    const auto area = b.getFileArea();
    // The badge starts 86 pixels from the right edge and the dot's centre lies 13 further in, at
    // 73 from the edge.
    const juce::Point<int> dot (area.getRight() - 86 + 13, area.getCentreY());

    // Checked before recording starts, so that the later match can only come from the badge.
    EXPECT_FALSE (test::coloursClose (test::pixelAt (test::renderComponent (b), dot.x, dot.y), palette::alert, 30));

    b.toggleRecording();
    ASSERT_TRUE (processor->recorder->isRecording());
    auto image = test::renderComponent (b);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, dot.x, dot.y), palette::alert, 30));
    // This point is 6 pixels inside the badge and 9 above its centre line, clear of the dot, so it
    // shows the plain background.
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, area.getRight() - 80, area.getCentreY() - 9),
                                     palette::surface.withAlpha ((juce::uint8) 0xE6), 4));
    EXPECT_GT (test::pixelsNear (image, { area.getRight() - 64, area.getY(), 62, area.getHeight() }, palette::text, 60), 10);

    b.toggleRecording();
    log.messages.clear();
}

TEST_F (SourceBarPaint, TheSourceSwitchSitsInARoundWellAndTheDeviceLineIsDrawnOnTheRight)
{
    auto& b = build();
    auto image = test::renderComponent (b);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 13, 23), palette::well, 6));
    // The device text stays empty until the first tick, so this count of 0 shows that the pixels
    // found after the tick belong to the device line.
    EXPECT_EQ (test::pixelsNear (image, b.getDeviceArea(), palette::textSecondary, 30), 0);

    ticks (1);
    image = test::renderComponent (b);
    const auto device = b.getDeviceArea();
    EXPECT_GT (test::pixelsNear (image, device.withTrimmedLeft (device.getWidth() / 2), palette::textSecondary, 30), 20);
}
} // namespace keldaro
