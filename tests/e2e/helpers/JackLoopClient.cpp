// A small JACK client for the end-to-end tests. In its first form it waits for the program's
// ports, routes its own two outputs into the program's inputs (instead of the capture ports) and
// the program's outputs into its own inputs, plays a voice-like test signal and records what
// comes back, then writes both as raw 32-bit float stereo files and reports the server's xruns
// and DSP load:
//
//   keldaro-e2e-jack-client OUTPUT_FOLDER SECONDS TIMEOUT_SECONDS [CLIENT_NAME [SERVER_LOG]]
//
// With SERVER_LOG (the JACK server's output), the byte offsets of that log at the start and end
// of playing are written too, so the server's own reports of that stretch can be read.
//
// As a session, connected the same way, it plays another take of the voice-like signal (seed
// 777) into the program over and over and records what the program sends until the file
// FOLDER/stop appears, at most MAX_SECONDS; FOLDER/ready appears once it records. Whenever a
// file FOLDER/mark-NAME appears, the frame it had recorded up to then is noted: output.f32 and
// marks.txt ("NAME FRAME" lines) are written at the end.
//
//   keldaro-e2e-jack-client --session FOLDER MAX_SECONDS TIMEOUT_SECONDS [CLIENT_NAME]
//
// And it writes a take of the signal as a stereo 32-bit float WAV file (seed 12345 is the take
// that the first form plays):
//
//   keldaro-e2e-jack-client --voice-file FILE SECONDS RATE SEED

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr unsigned loopSeed = 12345;
constexpr unsigned sessionSeed = 777;

struct Loop
{
    jack_client_t* client = nullptr;
    jack_port_t* out[2] {};
    jack_port_t* in[2] {};
    std::vector<float> signal;   // interleaved stereo
    std::vector<float> recorded; // interleaved stereo
    std::atomic<bool> running { false };
    std::atomic<size_t> position { 0 };
    std::atomic<int> xruns { 0 };
    size_t frames = 0;          // frames recorded at most
    bool repeatSignal = false;  // the signal starts over when it ends (a session)

    // DSP load of the server while playing, sampled by the main thread.
    double loadSum = 0.0, loadMax = 0.0;
    int loadCount = 0;
};

// A voice-like stereo signal: a vowel-like tone (a 140 Hz fundamental with a few harmonics)
// and, four times a second, an 80 ms burst of noise filtered to roughly 4 to 9 kHz. Takes with
// other seeds have other noise.
std::vector<float> makeSignal (size_t frames, double rate, unsigned seed)
{
    std::vector<float> s (frames * 2, 0.0f);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    // A band-pass made of a one-pole high-pass and a one-pole low-pass, cascaded twice.
    double hp1 = 0, hpIn1 = 0, lp1 = 0, hp2 = 0, hpIn2 = 0, lp2 = 0;
    const double aHp = std::exp (-2.0 * M_PI * 4000.0 / rate);
    const double aLp = std::exp (-2.0 * M_PI * 9000.0 / rate);

    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        double vowel = 0.0;

        for (int h = 1; h <= 6; ++h)
            vowel += std::sin (2.0 * M_PI * 140.0 * h * t) / h;

        vowel *= 0.12 * (0.75 + 0.25 * std::sin (2.0 * M_PI * 0.7 * t));

        const double x = noise (random);
        hp1 = aHp * (hp1 + x - hpIn1); hpIn1 = x;
        lp1 = (1.0 - aLp) * hp1 + aLp * lp1;
        hp2 = aHp * (hp2 + lp1 - hpIn2); hpIn2 = lp1;
        lp2 = (1.0 - aLp) * hp2 + aLp * lp2;

        const double phase = std::fmod (t, 0.25);
        const double envelope = phase < 0.08 ? std::sin (M_PI * phase / 0.08) : 0.0;
        const double sibilant = 1.6 * envelope * lp2;

        s[2 * i] = (float) (vowel + sibilant);
        s[2 * i + 1] = (float) (0.9 * vowel + 0.8 * sibilant);
    }

    return s;
}

int process (jack_nframes_t n, void* arg)
{
    auto& loop = *static_cast<Loop*> (arg);
    float* out[2] = { (float*) jack_port_get_buffer (loop.out[0], n), (float*) jack_port_get_buffer (loop.out[1], n) };
    const float* in[2] = { (const float*) jack_port_get_buffer (loop.in[0], n), (const float*) jack_port_get_buffer (loop.in[1], n) };

    if (! loop.running.load())
    {
        std::memset (out[0], 0, n * sizeof (float));
        std::memset (out[1], 0, n * sizeof (float));
        return 0;
    }

    auto pos = loop.position.load();
    const auto signalFrames = loop.signal.size() / 2;

    for (jack_nframes_t i = 0; i < n; ++i, ++pos)
    {
        const bool inRange = pos < loop.frames;
        const auto s = loop.repeatSignal ? pos % signalFrames : pos;
        const bool playing = s < signalFrames && (inRange || loop.repeatSignal);
        out[0][i] = playing ? loop.signal[2 * s] : 0.0f;
        out[1][i] = playing ? loop.signal[2 * s + 1] : 0.0f;

        if (inRange)
        {
            loop.recorded[2 * pos] = in[0][i];
            loop.recorded[2 * pos + 1] = in[1][i];
        }
    }

    loop.position.store (std::min (pos, loop.frames));
    return 0;
}

int onXrun (void* arg)
{
    static_cast<Loop*> (arg)->xruns.fetch_add (1);
    return 0;
}

bool portExists (jack_client_t* client, const std::string& name)
{
    return jack_port_by_name (client, name.c_str()) != nullptr;
}

bool writeRaw (const std::string& path, const std::vector<float>& data, size_t count)
{
    FILE* f = std::fopen (path.c_str(), "wb");

    if (f == nullptr)
        return false;

    const auto written = std::fwrite (data.data(), sizeof (float), count, f);
    return std::fclose (f) == 0 && written == count;
}

bool writeText (const std::string& path, const std::string& text)
{
    std::ofstream f (path);
    f << text;
    return (bool) f;
}

long long fileSize (const std::string& path)
{
    std::ifstream f (path, std::ios::binary | std::ios::ate);
    return f ? (long long) f.tellg() : -1;
}

int fail (const std::string& message)
{
    std::fprintf (stderr, "jack client: %s\n", message.c_str());
    return 1;
}

bool refuse (const std::string& message)
{
    fail (message);
    return false;
}

// A stereo WAV file of 32-bit floats (format 3), little-endian as the format wants.
bool writeFloatWav (const std::string& path, const std::vector<float>& interleaved, uint32_t rate)
{
    std::ofstream f (path, std::ios::binary);
    const auto put32 = [&f] (uint32_t v) { for (int b = 0; b < 4; ++b) f.put ((char) ((v >> (8 * b)) & 0xFF)); };
    const auto put16 = [&f] (uint16_t v) { f.put ((char) (v & 0xFF)); f.put ((char) (v >> 8)); };
    const auto dataBytes = (uint32_t) (interleaved.size() * sizeof (float));

    f.write ("RIFF", 4); put32 (36 + dataBytes); f.write ("WAVE", 4);
    f.write ("fmt ", 4); put32 (16); put16 (3); put16 (2); put32 (rate); put32 (rate * 8); put16 (8); put16 (32);
    f.write ("data", 4); put32 (dataBytes);

    for (const auto v : interleaved)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        put32 (bits);
    }

    return (bool) f;
}

// Opens a client on the server and connects it to the program's ports in place of the capture
// ports; false (with the reason printed) when the server or the ports do not come in time.
template <typename TimePoint>
bool connectToProgram (Loop& loop, const std::string& program, TimePoint deadline)
{
    jack_status_t status {};

    while ((loop.client = jack_client_open ("keldaro-e2e", JackNoStartServer, &status)) == nullptr)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return refuse ("the JACK server did not answer in time");

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    loop.out[0] = jack_port_register (loop.client, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    loop.out[1] = jack_port_register (loop.client, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    loop.in[0] = jack_port_register (loop.client, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    loop.in[1] = jack_port_register (loop.client, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    if (! loop.out[0] || ! loop.out[1] || ! loop.in[0] || ! loop.in[1])
        return refuse ("could not register ports");

    jack_set_process_callback (loop.client, process, &loop);
    jack_set_xrun_callback (loop.client, onXrun, &loop);

    if (jack_activate (loop.client) != 0)
        return refuse ("could not activate");

    // Wait for the program's four ports.
    const std::string programIn[2] = { program + ":in_1", program + ":in_2" };
    const std::string programOut[2] = { program + ":out_1", program + ":out_2" };

    while (! (portExists (loop.client, programIn[0]) && portExists (loop.client, programIn[1])
              && portExists (loop.client, programOut[0]) && portExists (loop.client, programOut[1])))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return refuse ("the program's JACK ports " + programIn[0] + ", " + programOut[0] + " did not appear in time");

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    // Only our signal reaches the program, and what it plays reaches us.
    for (int c = 0; c < 2; ++c)
    {
        const std::string capture = "system:capture_" + std::to_string (c + 1);
        jack_disconnect (loop.client, capture.c_str(), programIn[c].c_str());

        if (jack_connect (loop.client, jack_port_name (loop.out[c]), programIn[c].c_str()) != 0
            || jack_connect (loop.client, programOut[c].c_str(), jack_port_name (loop.in[c])) != 0)
            return refuse ("could not connect to the program's ports");
    }

    return true;
}

void closeClient (Loop& loop)
{
    jack_deactivate (loop.client);
    jack_client_close (loop.client);
}

int writeVoiceFile (int argc, char** argv)
{
    if (argc < 6)
        return fail ("usage: --voice-file FILE SECONDS RATE SEED");

    const double seconds = std::atof (argv[3]);
    const auto rate = (uint32_t) std::atoi (argv[4]);
    const auto seed = (unsigned) std::strtoul (argv[5], nullptr, 10);

    if (! (seconds > 0.0) || rate == 0)
        return fail ("the length and the rate must be positive");

    if (! writeFloatWav (argv[2], makeSignal ((size_t) (seconds * rate), rate, seed), rate))
        return fail (std::string ("could not write ") + argv[2]);

    return 0;
}

// What both ways of running share, from argv[first] on: FOLDER SECONDS TIMEOUT_SECONDS
// [CLIENT_NAME] (the program's JACK client, KELDARO unless named).
struct Run
{
    std::string folder;
    double seconds = 0.0;
    std::string program;
    std::chrono::steady_clock::time_point deadline;
};

Run readRun (int argc, char** argv, int first)
{
    Run run;
    run.folder = argv[first];
    run.seconds = std::atof (argv[first + 1]);
    run.program = argc > first + 3 ? argv[first + 3] : "KELDARO";
    run.deadline = std::chrono::steady_clock::now()
                 + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (std::atof (argv[first + 2])));
    return run;
}

// Room for `seconds` of the program's output and `signalSeconds` of the signal to play, at the
// server's rate (returned).
double prepareLoop (Loop& loop, double seconds, double signalSeconds, unsigned seed)
{
    const double rate = jack_get_sample_rate (loop.client);
    loop.frames = (size_t) (seconds * rate);
    loop.signal = makeSignal ((size_t) (signalSeconds * rate), rate, seed);
    loop.recorded.assign (loop.frames * 2, 0.0f);
    return rate;
}

int runSession (int argc, char** argv)
{
    if (argc < 5)
        return fail ("usage: --session FOLDER MAX_SECONDS TIMEOUT_SECONDS [CLIENT_NAME]");

    const auto run = readRun (argc, argv, 2);
    const auto& folder = run.folder;
    Loop loop;

    if (! connectToProgram (loop, run.program, run.deadline))
        return 1;

    // The callback reads the buffers only once it sees running set.
    const auto rate = prepareLoop (loop, run.seconds, 20.0, sessionSeed);
    loop.repeatSignal = true;
    loop.running.store (true);

    writeText (folder + "/ready", "");
    std::set<std::string> seen;
    std::string marks;
    const auto marksFolder = std::filesystem::path (folder);

    while (! std::filesystem::exists (marksFolder / "stop") && loop.position.load() < loop.frames)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        const auto now = loop.position.load();
        std::error_code error;

        for (const auto& entry : std::filesystem::directory_iterator (marksFolder, error))
        {
            const auto name = entry.path().filename().string();

            if (name.rfind ("mark-", 0) == 0 && seen.insert (name).second)
                marks += name.substr (5) + " " + std::to_string (now) + "\n";
        }
    }

    const auto frames = loop.position.load();
    const int xruns = loop.xruns.load();
    closeClient (loop);

    if (! writeRaw (folder + "/output.f32", loop.recorded, frames * 2) || ! writeText (folder + "/marks.txt", marks))
        return fail ("could not write the recording");

    std::printf ("session: %zu frames at %.0f Hz, %d xruns\n", frames, rate, xruns);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::string (argv[1]) == "--voice-file")
        return writeVoiceFile (argc, argv);

    if (argc > 1 && std::string (argv[1]) == "--session")
        return runSession (argc, argv);

    if (argc < 4)
        return fail ("usage: OUTPUT_FOLDER SECONDS TIMEOUT_SECONDS [CLIENT_NAME [SERVER_LOG]]");

    const auto run = readRun (argc, argv, 1);
    const auto& folder = run.folder;
    const auto seconds = run.seconds;
    const auto deadline = run.deadline;
    const std::string serverLog = argc > 5 ? argv[5] : "";
    Loop loop;

    if (! connectToProgram (loop, run.program, deadline))
        return 1;

    const auto rate = prepareLoop (loop, seconds, seconds, loopSeed);

    // Let the program settle (start-up interval, parameter smoothing) on silence.
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    const int xrunsBefore = loop.xruns.load();
    const auto logStart = serverLog.empty() ? -1 : fileSize (serverLog);
    loop.running.store (true);

    while (loop.position.load() < loop.frames)
    {
        if (std::chrono::steady_clock::now() > deadline + std::chrono::duration<double> (seconds))
            return fail ("playing took far longer than the signal");

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const double load = jack_cpu_load (loop.client);
        loop.loadSum += load;
        loop.loadMax = std::max (loop.loadMax, load);
        ++loop.loadCount;
    }

    const int xruns = loop.xruns.load() - xrunsBefore;
    std::this_thread::sleep_for (std::chrono::milliseconds (200)); // the server's log catches up
    const auto logEnd = serverLog.empty() ? -1 : fileSize (serverLog);
    closeClient (loop);

    if (! writeRaw (folder + "/input.f32", loop.signal, loop.signal.size())
        || ! writeRaw (folder + "/output.f32", loop.recorded, loop.recorded.size()))
        return fail ("could not write the recordings");

    std::printf ("frames %zu rate %.0f xruns %d dsp_load_mean %.2f dsp_load_max %.2f\n",
                 loop.frames, rate, xruns, loop.loadCount > 0 ? loop.loadSum / loop.loadCount : 0.0, loop.loadMax);

    if (FILE* f = std::fopen ((folder + "/client.txt").c_str(), "w"))
    {
        std::fprintf (f, "%zu %.0f %d %.3f %.3f %lld %lld\n", loop.frames, rate, xruns,
                      loop.loadCount > 0 ? loop.loadSum / loop.loadCount : 0.0, loop.loadMax, logStart, logEnd);
        std::fclose (f);
    }

    return 0;
}
