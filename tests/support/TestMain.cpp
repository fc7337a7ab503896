// The main function of every test program: a HOME of its own under the system's temporary
// folder (the real one is never touched), one JUCE initialiser for the whole program, then
// GoogleTest.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "ui/kit/TypefaceLookAndFeel.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/keldaro-test-home-XXXXXX";
    const char* home = ::mkdtemp (pattern);

    if (home == nullptr)
        return 3;

    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DATA_HOME");
    ::unsetenv ("XDG_MUSIC_DIR");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // Text is drawn and measured with the program's embedded faces, as in the program.
        keldaro::TypefaceLookAndFeel::installAsDefault();
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
