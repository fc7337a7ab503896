// The main function of every test program: a HOME of its own under the system's temporary
// folder (the real one is never touched), one JUCE initialiser for the whole program, then
// GoogleTest.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "tests/support/TemporaryHome.h"
#include "ui/kit/TypefaceLookAndFeel.h"

int main (int argc, char** argv)
{
    const keldaro::test::TemporaryHome home ("keldaro-test-home");

    if (! home.isValid())
        return 3;

    juce::ScopedJuceInitialiser_GUI juce;
    // Text is drawn and measured with the program's embedded faces, as in the program.
    keldaro::TypefaceLookAndFeel::installAsDefault();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
