// Checks for the end-to-end test of the program's window (run-window-e2e.sh):
//
//   keldaro-e2e-window-check screen WINDOW.xwd OUT.png plain|bypass
//       the window's screenshot (xwd) shows the program's own interface at 1296 x 810 inside
//       JUCE's window frame; with "bypass", the red outline of bypass as well. Writes OUT.png.
//   keldaro-e2e-window-check recording FOLDER EARLIER SESSION RATE BLOCK
//       FOLDER (Music/KELDARO) holds EARLIER and one new recording, of about 2 s at RATE, which
//       is what the program sent to JACK meanwhile (SESSION/output.f32, marks record-on/off).
//   keldaro-e2e-window-check playback SESSION FILE RENDER_BEFORE RENDER_AFTER RATE BLOCK
//       after mark "open" the program sent FILE de-essed: RENDER_BEFORE (the offline render of
//       FILE with the settings at the start) up to mark "change-start", RENDER_AFTER (the same
//       with the control changed through the window) after mark "change-end".
//
// Exit status 0 when the check holds, 1 otherwise, with the measured figures printed either way.

#include "tests/e2e/helpers/OutputMatch.h"
#include "tests/e2e/helpers/XwdImage.h"
#include "tests/support/PixelCounts.h"
#include "ui/kit/Palette.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <map>
#include <vector>

namespace e2e = keldaro::e2e;

namespace
{
// The window as the standalone wrapper frames it: JUCE's title bar above the content, a thin
// border round it; the content at the start is 1296 x 810, the 1440 x 900 design at 0.9.
constexpr int frameLeft = 4, frameTop = 30, contentWidth = 1296, contentHeight = 810;
constexpr int windowWidth = contentWidth + 2 * frameLeft, windowHeight = contentHeight + frameTop + frameLeft;
constexpr float designScale = 0.9f;

bool failed = false;

void check (bool ok, const juce::String& what)
{
    std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    failed = failed || ! ok;
}

int distance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

// A point of the 1440 x 900 design, in the screenshot's pixels.
juce::Point<int> toWindow (float x, float y)
{
    return { frameLeft + (int) std::floor (x * designScale), frameTop + (int) std::floor (y * designScale) };
}

// How many pixels of a design rectangle lie within `tolerance` of the colour.
int countNear (const juce::Image& image, juce::Rectangle<float> design, juce::Colour colour, int tolerance)
{
    const auto topLeft = toWindow (design.getX(), design.getY());
    const auto bottomRight = toWindow (design.getRight(), design.getBottom());
    return keldaro::test::pixelsNear (image, juce::Rectangle<int>::leftTopRightBottom (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y),
                                      colour, tolerance);
}

juce::Rectangle<float> around (float x, float y, float halfWidth, float halfHeight)
{
    return { x - halfWidth, y - halfHeight, 2.0f * halfWidth, 2.0f * halfHeight };
}

int checkScreen (const juce::StringArray& args)
{
    if (args.size() < 3)
        return 2;

    juce::Image image;

    if (! e2e::readXwd (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), image))
    {
        std::fprintf (stderr, "window check: %s is not a true-colour xwd dump\n", args[0].toRawUTF8());
        return 1;
    }

    {
        const auto png = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
        png.deleteFile();
        juce::FileOutputStream out (png);
        juce::PNGImageFormat format;
        check (out.openedOk() && format.writeImageToStream (image, out), "screenshot written to " + png.getFullPathName());
    }

    const auto bypass = args[2] == "bypass";

    check (image.getWidth() == windowWidth && image.getHeight() == windowHeight,
           "the window is " + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight())
               + " (content 1296 x 810 in JUCE's frame: " + juce::String (windowWidth) + " x " + juce::String (windowHeight) + ")");

    if (image.getWidth() != windowWidth || image.getHeight() != windowHeight)
        return 1;

    // Where the interface draws palette colours whatever it plays, in design units: the value
    // arcs of the knobs (the accent, opaque) round their circles, the De-ess knobs' at x 350 and
    // 578 (84 and 312 into the card at 266), the ratio knob's at 977, all 84 below the rack's
    // top at 502, and the output knob's in its box (1173, 724, 110, 100); the amber tag of the
    // band's frequency on the spectrum (3 kHz at the start) and the logo's "LDARO" in the header.
    struct Region { const char* what; juce::Rectangle<float> area; juce::Colour colour; int tolerance, atLeast; };
    const Region regions[] = {
        { "threshold knob's value arc", around (350.0f, 586.0f, 42.0f, 42.0f), keldaro::palette::accent, 3, 100 },
        { "range knob's value arc", around (578.0f, 586.0f, 42.0f, 42.0f), keldaro::palette::accent, 3, 100 },
        { "ratio knob's value arc", around (977.0f, 587.0f, 30.0f, 30.0f), keldaro::palette::accent, 3, 50 },
        { "output knob's value arc", around (1228.0f, 754.0f, 30.0f, 30.0f), keldaro::palette::accent, 3, 50 },
        { "frequency tag on the spectrum", around (877.0f, 160.0f, 30.0f, 12.0f), keldaro::palette::sibilance, 3, 400 },
        { "logo in the header, in amber", { 150.0f, 24.0f, 110.0f, 24.0f }, keldaro::palette::sibilance, 3, 50 },
        { "logo in the header, in white", { 150.0f, 24.0f, 110.0f, 24.0f }, keldaro::palette::text, 3, 20 },
    };

    for (const auto& region : regions)
    {
        const auto count = countNear (image, region.area, region.colour, region.tolerance);
        check (count >= region.atLeast, juce::String (region.what) + ": " + juce::String (count) + " pixels of "
                                            + region.colour.toDisplayString (false) + " (at least " + juce::String (region.atLeast) + ")");
    }

    // The bypass outline: a rounded rectangle inset 4 pixels with a 3-pixel line, over
    // everything; content pixels 3 and 4 from each edge lie wholly under the line.
    const juce::Point<int> outline[] = { { 3, contentHeight / 2 }, { 4, contentHeight / 3 },
                                         { contentWidth - 4, contentHeight / 2 }, { contentWidth - 5, 2 * contentHeight / 3 },
                                         { contentWidth / 2, 3 }, { contentWidth / 3, 4 },
                                         { contentWidth / 2, contentHeight - 4 }, { 2 * contentWidth / 3, contentHeight - 5 } };

    for (const auto point : outline)
    {
        const auto colour = image.getPixelAt (frameLeft + point.x, frameTop + point.y);
        const auto d = distance (colour, keldaro::palette::alert);
        check (bypass ? d <= 3 : d > 60, "content pixel (" + juce::String (point.x) + ", " + juce::String (point.y) + ") is "
                                             + colour.toDisplayString (false) + (bypass ? ", the alert red of bypass" : ", not the alert red"));
    }

    return failed ? 1 : 0;
}

//==============================================================================
// The file as interleaved stereo (a mono file on both channels), with its rate.
std::vector<float> readAudio (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    rate = reader->sampleRate;
    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, frames);
    reader->read (&buffer, 0, frames, 0, true, true);

    std::vector<float> out (2 * (size_t) frames);

    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            out[2 * (size_t) i + (size_t) c] = buffer.getSample (std::min (c, buffer.getNumChannels() - 1), i);

    return out;
}

std::map<juce::String, long long> readMarks (const juce::File& file)
{
    std::map<juce::String, long long> marks;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
        if (line.containsChar (' '))
            marks[line.upToFirstOccurrenceOf (" ", false, false)] = line.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();

    return marks;
}

bool hasMarks (const std::map<juce::String, long long>& marks, std::initializer_list<const char*> names)
{
    for (const auto* name : names)
        if (marks.count (name) == 0)
        {
            std::fprintf (stderr, "window check: the session has no mark \"%s\"\n", name);
            return false;
        }

    return true;
}

double rmsDb (const std::vector<float>& x)
{
    double sum = 0.0;

    for (const auto v : x)
        sum += (double) v * v;

    return e2e::toDb (sum / (double) std::max<size_t> (x.size(), 1));
}

int checkRecording (const juce::StringArray& args)
{
    if (args.size() < 5)
        return 2;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (args[0]);
    const auto session = cwd.getChildFile (args[2]);
    const auto rate = args[3].getDoubleValue();
    const auto block = args[4].getIntValue();

    juce::Array<juce::File> recordings;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName() != args[1])
            recordings.add (entry.getFile());

    check (recordings.size() == 1, juce::String (recordings.size()) + " new file(s) in " + folder.getFullPathName());

    if (recordings.size() != 1)
        return 1;

    const auto recording = recordings[0];
    const auto name = recording.getFileName();
    const auto stamp = name.fromFirstOccurrenceOf ("KELDARO ", false, false).upToLastOccurrenceOf (".wav", false, false);
    check (name.startsWith ("KELDARO ") && name.endsWith (".wav") && stamp.length() == 19
               && stamp.containsOnly ("0123456789- "),
           "the recording is named \"" + name + "\" (KELDARO YYYY-MM-DD HH-MM-SS.wav)");

    double fileRate = 0.0;
    const auto recorded = readAudio (recording, fileRate);
    const auto seconds = fileRate > 0.0 ? (double) recorded.size() / 2.0 / fileRate : 0.0;
    check (fileRate == rate, "the recording is at " + juce::String (fileRate) + " Hz");
    check (seconds > 1.5 && seconds < 3.0, "the recording lasts " + juce::String (seconds, 2) + " s (about 2 s)");
    check (rmsDb (recorded) > -40.0, "the recording holds sound (" + juce::String (rmsDb (recorded), 1) + " dBFS RMS)");

    const auto live = e2e::readRaw (session.getChildFile ("output.f32"));
    const auto marks = readMarks (session.getChildFile ("marks.txt"));

    if (! hasMarks (marks, { "record-on", "record-off" }) || recorded.size() < (size_t) rate || fileRate != rate)
        return 1;

    // Where the recording lies in what the program sent: its first second, looked for from half
    // a second before the first R to the second R.
    const auto on = marks.at ("record-on"), off = marks.at ("record-off");
    const auto searchFrom = (size_t) std::max<long long> (0, on - (long long) (rate / 2));
    const auto lag = e2e::findLag (live, searchFrom, (size_t) (off - (long long) searchFrom) + (size_t) rate, recorded, 0, (size_t) rate);
    const auto frames = recorded.size() / 2;
    const auto match = e2e::matchPeriods (live, recorded, lag, 0, frames, block);

    std::printf ("recording: %s, %.2f s, starts at frame %lld of the session (R at %lld and %lld), %d/%d periods match\n",
                 name.toRawUTF8(), seconds, lag, on, off, match.matched, match.periods);

    check (lag >= on - (long long) (rate / 4) && lag <= on + (long long) rate / 2,
           "the recording starts within 0.5 s of the first R");
    check (match.share() >= 0.97, "the recording is what the program sent to JACK (periods within -60 dB: "
                                      + juce::String (match.matched) + "/" + juce::String (match.periods) + ")");
    return failed ? 1 : 0;
}

int checkPlayback (const juce::StringArray& args)
{
    if (args.size() < 6)
        return 2;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto session = cwd.getChildFile (args[0]);
    const auto rate = args[4].getDoubleValue();
    const auto block = args[5].getIntValue();

    double fileRate = 0.0, beforeRate = 0.0, afterRate = 0.0;
    const auto file = readAudio (cwd.getChildFile (args[1]), fileRate);
    const auto before = readAudio (cwd.getChildFile (args[2]), beforeRate);
    const auto after = readAudio (cwd.getChildFile (args[3]), afterRate);
    const auto live = e2e::readRaw (session.getChildFile ("output.f32"));
    const auto marks = readMarks (session.getChildFile ("marks.txt"));

    if (file.empty() || before.size() != file.size() || after.size() != file.size() || fileRate != rate
        || beforeRate != rate || afterRate != rate)
    {
        std::fprintf (stderr, "window check: the file and its renders are missing, of other lengths or not at %.0f Hz\n", rate);
        return 1;
    }

    if (! hasMarks (marks, { "open", "change-start", "change-end" }))
        return 1;

    const auto open = marks.at ("open"), changeStart = marks.at ("change-start"), changeEnd = marks.at ("change-end");
    const auto second = (long long) rate;

    // Where the file's first second shows up after it was opened: the start of playing, plus
    // the program's latency and the graph's periods.
    const auto searchFrom = (size_t) std::max<long long> (0, open - second / 4);
    const auto lag = e2e::findLag (live, searchFrom, (size_t) (3 * second), before, 0, (size_t) second);
    const auto fileFrames = (long long) file.size() / 2;
    const auto liveFrames = (long long) live.size() / 2;

    // Compared from a second into the file (the program's filters forget the live input it had
    // before), up to the first key press; after the last key press, a second for the parameter's
    // smoothing and the detector to settle, then to the end of what was recorded.
    const auto beforeFrom = (size_t) second, beforeTo = (size_t) std::clamp (changeStart - lag, 0LL, fileFrames);
    const auto afterFrom = (size_t) std::clamp (changeEnd - lag + second, 0LL, fileFrames);
    const auto afterTo = (size_t) std::clamp (liveFrames - lag - 8 * block, 0LL, fileFrames);

    const auto matchBefore = e2e::matchPeriods (live, before, lag, beforeFrom, beforeTo, block);
    const auto matchAfter = e2e::matchPeriods (live, after, lag, afterFrom, afterTo, block);
    const auto afterAgainstBefore = e2e::matchPeriods (live, before, lag, afterFrom, afterTo, block);
    const auto changeDb = e2e::errorDb (after, before, 0, afterFrom, afterTo);
    const auto deEssedDb = e2e::errorDb (before, file, 0, beforeFrom, afterTo);

    std::printf ("playback: opened at frame %lld, the file starts at %lld (+%.3f s); before %d/%d periods match, "
                 "after %d/%d (and %d/%d the render before the change); the change moves the render by %.1f dB\n",
                 open, lag, (double) (lag - open) / rate, matchBefore.matched, matchBefore.periods, matchAfter.matched,
                 matchAfter.periods, afterAgainstBefore.matched, afterAgainstBefore.periods, changeDb);

    check (lag >= open - second / 10 && lag <= open + 2 * second, "the file starts playing within 2 s of being opened");
    check (deEssedDb > -40.0, "the render is the file de-essed, not the file as it is ("
                                  + juce::String (deEssedDb, 1) + " dB from the file)");
    check (matchBefore.periods >= (int) (rate / block) && matchBefore.share() >= 0.97,
           "before the change the program sent the offline render of the file ("
               + juce::String (matchBefore.matched) + "/" + juce::String (matchBefore.periods) + " periods within -60 dB)");
    check (matchAfter.periods >= (int) (2 * rate / block) && matchAfter.share() >= 0.97,
           "after the change the program sent the offline render with the changed value ("
               + juce::String (matchAfter.matched) + "/" + juce::String (matchAfter.periods) + " periods within -60 dB)");
    check (changeDb > -40.0 && afterAgainstBefore.share() < 0.9,
           "the change is audible: the render before it differs by " + juce::String (changeDb, 1) + " dB");
    check (lag + (long long) afterTo <= liveFrames && (long long) afterTo <= fileFrames,
           "the comparison stays inside the file (it did not loop)");
    return failed ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::String command = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();
    int status = 2;

    if (command == "screen")
        status = checkScreen (args);
    else if (command == "recording")
        status = checkRecording (args);
    else if (command == "playback")
        status = checkPlayback (args);

    if (status == 2)
        std::fprintf (stderr, "usage: keldaro-e2e-window-check screen|recording|playback ... (see the source)\n");

    return status;
}
