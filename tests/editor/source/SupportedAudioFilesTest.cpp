/*
 * Checks how file names are matched against the wildcard patterns of the registered audio formats,
 * and how those formats are listed as text. The first test goes through a format manager, the
 * second gives the matcher hand-written lists, and the third reads the names back in order. Only
 * names are compared, so the paths need not exist.
 */
#include "editor/source/SupportedAudioFiles.h"
#include "engine/files/AudioFormats.h"
#include "tests/editor/source/SourceBarFixture.h"

#include <gtest/gtest.h>

namespace keldaro
{
TEST (SupportedAudioFiles, OnlyWholePatternsOfTheRegisteredFormatsMatchIgnoringCase)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    // The dot in the folder name is deliberate: a search for the last dot in the whole path would
    // take ".2026/README" for an extension.
    const auto folder = juce::File ("/home/singer/takes.2026");

    const struct { const char* name; bool supported; } cases[] = {
        { "voice.wav", true },
        { "voice.WAV", true },
        { "take.final.WAV", true },
        { "take.aif", true },
        { "take.aiff", true },
        { "song.flac", true },
        { "song.Ogg", true },
        { "podcast.opus", true },
        { "podcast.mp3", true },
        // Parts of a pattern are not patterns.
        { "x.w", false },
        { "x.fl", false },
        { "x.a", false },
        { "x.av", false },
        { "x.mp", false },
        { "x.", false },
        // Longer than a pattern, or another format altogether.
        { "x.wavx", false },
        { "voice.wav.txt", false },
        { "voice.wma", false },
        { "notes.txt", false },
        // No extension: the dots of the folder do not count.
        { "wav", false },
        { "README", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isSupportedAudioFile (folder.getChildFile (c.name), formats), c.supported) << c.name;
}

TEST (SupportedAudioFiles, AWildcardListIsSplitIntoItsPatterns)
{
    const auto file = juce::File ("/tmp/a.wav");
    EXPECT_TRUE (matchesWildcardList (file, "*.aiff;*.wav"));
    EXPECT_TRUE (matchesWildcardList (file, " *.flac , *.WAV "));
    // One pattern is longer than .wav and the other shorter, so a match on a shared beginning
    // fails in both directions.
    EXPECT_FALSE (matchesWildcardList (file, "*.wave;*.wa"));
    EXPECT_FALSE (matchesWildcardList (file, "*.aiff;*.wav.gz"));
    EXPECT_FALSE (matchesWildcardList (file, ""));
    // A name without an extension matches nothing, not even a bare star.
    EXPECT_FALSE (matchesWildcardList (juce::File ("/tmp/a"), "*;*."));
}

TEST (SupportedAudioFiles, TheFormatListNamesEachRegisteredFormatOnceInOrder)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    EXPECT_EQ (formatListText (formats), "WAV, AIFF, FLAC, OGG, OPUS, MP3");

    juce::AudioFormatManager none;
    EXPECT_EQ (formatListText (none), "");
}
} // namespace keldaro
