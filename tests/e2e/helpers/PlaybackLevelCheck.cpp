// Whether the program kept sending sound between two marks of a session of the JACK client
// (SESSION/output.f32, interleaved stereo 32-bit floats, and SESSION/marks.txt): every stretch
// of 100 ms from SKIP_SECONDS after mark FROM to mark TO must be louder than MIN_DB (RMS of both
// channels, dB of full scale). A file that stopped being read would be silence.
//
//   keldaro-e2e-playback-level SESSION RATE FROM TO SKIP_SECONDS MIN_DB

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
std::map<std::string, long long> readMarks (const std::string& path)
{
    std::map<std::string, long long> marks;
    std::ifstream in (path);
    std::string name;
    long long frame = 0;

    while (in >> name >> frame)
        marks[name] = frame;

    return marks;
}

std::vector<float> readSamples (const std::string& path)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    const auto bytes = (size_t) in.tellg();
    std::vector<float> samples (bytes / sizeof (float));
    in.seekg (0);
    in.read (reinterpret_cast<char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return samples;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf (stderr, "usage: keldaro-e2e-playback-level SESSION RATE FROM TO SKIP_SECONDS MIN_DB\n");
        return 2;
    }

    const std::string session = argv[1];
    const auto rate = std::atof (argv[2]);
    const auto marks = readMarks (session + "/marks.txt");
    const auto samples = readSamples (session + "/output.f32");

    if (marks.count (argv[3]) == 0 || marks.count (argv[4]) == 0)
    {
        std::fprintf (stderr, "playback level: the session has no mark \"%s\" or \"%s\"\n", argv[3], argv[4]);
        return 1;
    }

    const auto from = marks.at (argv[3]) + (long long) (std::atof (argv[5]) * rate);
    const auto to = std::min (marks.at (argv[4]), (long long) (samples.size() / 2));
    const auto window = (long long) (rate / 10);
    const auto minDb = std::atof (argv[6]);

    if (to - from < window)
    {
        std::fprintf (stderr, "playback level: only %lld frames between the marks\n", to - from);
        return 1;
    }

    double quietest = 1000.0;

    for (auto start = from; start + window <= to; start += window)
    {
        double sum = 0.0;

        for (auto i = 2 * start; i < 2 * (start + window); ++i)
            sum += (double) samples[(size_t) i] * samples[(size_t) i];

        const auto db = 10.0 * std::log10 (sum / (double) (2 * window) + 1.0e-30);

        if (db < minDb)
        {
            std::fprintf (stderr, "playback level: %.1f dB at %.2f s after mark %s, below %.1f dB\n", db,
                          (double) (start - marks.at (argv[3])) / rate, argv[3], minDb);
            return 1;
        }

        quietest = std::min (quietest, db);
    }

    std::printf ("playback level: %.1f s from mark %s on, never below %.1f dB\n", (double) (to - from) / rate, argv[3], quietest);
    return 0;
}
