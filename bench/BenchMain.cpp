// One JUCE initialiser for the whole benchmark program, then Google Benchmark. The program runs
// in a HOME of its own under the system's temporary folder, so the window's settings never
// touch the real ones.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "tests/support/TemporaryHome.h"

int main (int argc, char** argv)
{
    const keldaro::test::TemporaryHome home ("keldaro-bench-home");

    if (! home.isValid())
        return 3;

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
