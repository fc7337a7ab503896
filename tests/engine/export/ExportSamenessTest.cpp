// Every export stays byte for byte what it was when these hashes were recorded: short generated
// sources (stereo voice with noise bursts, mono, a float source far beyond full scale, a 10 ms
// file) at 44.1, 48 and 192 kHz, under the settings that take different paths through the
// engine. The live processor's output and band-reduction readings are pinned the same way.
// Any change to the engine, the processor or the export that moves one bit fails here.
#include "engine/dsp/VectorPath.h"
#include "tests/support/AllowAvx2Scope.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/engine/export/ExportFixtures.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
// Shared by three of the sources: 13230 frames at 44.1 kHz, 14400 at 48 kHz and 57600 at 192 kHz.
// Changing it changes their recorded hashes.
constexpr double sourceSeconds = 0.3;

// 64-bit FNV-1a.
struct Fnv64
{
    uint64_t value = 0xcbf29ce484222325ull;

    void add (const void* data, size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (size_t i = 0; i < size; ++i)
        {
            // FNV-1a mixes the byte in before multiplying; the other order is a different hash and
            // would match none of the recorded values.
            value ^= bytes[i];
            value *= 0x100000001b3ull;
        }
    }

    // Takes the float's bytes as they lie in memory, so even 0.0 against -0.0 changes the hash.
    void add (float x) noexcept { add (&x, sizeof (x)); }
};

// One generated input file. The name becomes both the file name and the first part of the hash
// key, so renaming a source loses its recorded entries, and a new one needs 21 of them: 7 settings
// at 3 rates.
struct Source
{
    const char* name;
    int channels;
    double seconds;
    // Applied to the generated samples before writing. The 2.5 of the clipping source needs 32-bit
    // float, since integer samples could not hold values beyond full scale.
    float gain;
    int bits; // 32: float samples, which may lie beyond full scale
};

// The voice: a tone with 80 ms noise bursts every 100 ms; the right channel mixes in a second
// voice so that mid and side differ.
const Source sources[] = {
    { "stereo", 2, sourceSeconds, 1.0f, 24 },
    { "mono", 1, sourceSeconds, 1.0f, 24 },
    { "clipping", 2, sourceSeconds, 2.5f, 32 },
    { "10ms", 2, 0.01, 1.0f, 24 },
};

// One set of parameter values in plain units; parameters not listed keep their defaults. The name
// is the last part of the hash key.
struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

// The export and the live test both go through this list, so a new setting needs entries in both
// tables: 12 for the exports (4 sources at 3 rates) and 2 for the live runs.
const std::vector<Setting>& settings()
{
    static const std::vector<Setting> list = {
        { "defaults", {} },
        { "split fast", { { ParamIDs::phase, 1.0f } } },
        { "wide", { { ParamIDs::mode, 1.0f } } },
        { "mid", { { ParamIDs::stereo, 1.0f } } },
        { "side", { { ParamIDs::stereo, 2.0f } } },
        { "listen band", { { ParamIDs::listen, 1.0f } } },
        // A hold long enough for the hold window's deque, and a low threshold.
        { "hold", { { ParamIDs::hold, 30.0f }, { ParamIDs::threshold, -30.0f } } },
    };
    return list;
}

const double rates[] = { 44100.0, 48000.0, 192000.0 };

// Generates one vector per channel. The streams are made anew in each call with the same
// arguments, so a source and rate give the same samples whichever test asks; the hashes depend on
// that.
std::vector<std::vector<float>> makeSignal (const Source& source, double rate)
{
    // Rounded, not truncated: a product such as 0.3 * 44100 may land just below the whole number
    // and would then lose a frame.
    const auto frames = (int) std::lround (source.seconds * rate);
    VoiceLikeStream first (rate, 3, 0.1), second (rate, 11, 0.1, 0.05);
    std::vector<std::vector<float>> channels ((size_t) source.channels, std::vector<float> ((size_t) frames));

    for (int i = 0; i < frames; ++i)
    {
        // Both streams advance for each frame, whatever the channel count. Mono uses the first
        // alone, so its samples equal the left channel of the stereo source.
        const auto a = first.next();
        const auto b = second.next();
        channels[0][(size_t) i] = source.gain * a;

        if (source.channels > 1)
            channels[1][(size_t) i] = source.gain * (0.6f * a + 0.4f * b);
    }

    return channels;
}

// Packs a setting into a saved processor state. renderFile creates its own processor, so this
// block, carried in the job, is how the setting reaches the render.
juce::MemoryBlock makeState (const Setting& setting)
{
    KeldaroAudioProcessor processor (false);
    juce::MemoryBlock state;

    for (const auto& [id, value] : setting.values)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    processor.getStateInformation (state);
    return state;
}

// Builds keys such as "stereo 44100 hold". The rate goes through int because to_string on a double
// would append decimals and miss the table.
std::string keyOf (const char* source, double rate, const char* setting)
{
    return std::string (source) + " " + std::to_string ((int) rate) + " " + setting;
}

// Recorded from the export as it was before the processing was made faster.
const std::map<std::string, uint64_t> exportHashes = {
    { "stereo 44100 defaults", 0x1e1546f9adf21952ull },
    { "stereo 44100 split fast", 0x2e66472d1d071d61ull },
    { "stereo 44100 wide", 0x7297dc3535d434e4ull },
    { "stereo 44100 mid", 0x9fac840cd866a5f4ull },
    { "stereo 44100 side", 0x08bece3b6b2d5135ull },
    { "stereo 44100 listen band", 0xa2150da1d36630bcull },
    { "stereo 44100 hold", 0xcc466a6138e677b0ull },
    { "mono 44100 defaults", 0x798103db7cfe6560ull },
    { "mono 44100 split fast", 0xf595e2f9ae8f6738ull },
    { "mono 44100 wide", 0xfca852d63a518ee0ull },
    { "mono 44100 mid", 0xc65b094ebaebb3dcull },
    { "mono 44100 side", 0xf5fb093581218fecull },
    { "mono 44100 listen band", 0xc5ba2c5d0b09fdd6ull },
    { "mono 44100 hold", 0xf03f9ff731b8cd3eull },
    { "clipping 44100 defaults", 0xbc628b80447463a2ull },
    { "clipping 44100 split fast", 0xe109c9000f628c6eull },
    { "clipping 44100 wide", 0x01a141b6800ba816ull },
    { "clipping 44100 mid", 0x8c7bf3cf98b2ab66ull },
    { "clipping 44100 side", 0xcd773efd0815169dull },
    { "clipping 44100 listen band", 0x653311291d776d68ull },
    { "clipping 44100 hold", 0x7eb09326693237c6ull },
    { "10ms 44100 defaults", 0x3891392c8d948175ull },
    { "10ms 44100 split fast", 0x153e6ef69a4cee83ull },
    { "10ms 44100 wide", 0x13a70389eeeac2a1ull },
    { "10ms 44100 mid", 0x0b7bc4ab00df62e5ull },
    { "10ms 44100 side", 0x6b8401b0fbefd431ull },
    { "10ms 44100 listen band", 0xca7f1cd9ae2a0a30ull },
    { "10ms 44100 hold", 0xe686686feb83f1a2ull },
    { "stereo 48000 defaults", 0x5c08ca25830906d6ull },
    { "stereo 48000 split fast", 0x2553d4cc8dc84fc3ull },
    { "stereo 48000 wide", 0x276c1633e70cf095ull },
    { "stereo 48000 mid", 0xda32f47331ac4500ull },
    { "stereo 48000 side", 0x51f268d403f525afull },
    { "stereo 48000 listen band", 0x1273b2c692928492ull },
    { "stereo 48000 hold", 0x878dde2963192cddull },
    { "mono 48000 defaults", 0x735f6f6983bfaacbull },
    { "mono 48000 split fast", 0x09b05390a365ed51ull },
    { "mono 48000 wide", 0x333ab7d467f623abull },
    { "mono 48000 mid", 0x8e59315096c485c7ull },
    { "mono 48000 side", 0xcb6dfdee7b677459ull },
    { "mono 48000 listen band", 0xf34974ed6a37e285ull },
    { "mono 48000 hold", 0xcf0b5ceab61137fbull },
    { "clipping 48000 defaults", 0xa5a15f394185c992ull },
    { "clipping 48000 split fast", 0x09685851d7b617eaull },
    { "clipping 48000 wide", 0x8bddd09e59d31c57ull },
    { "clipping 48000 mid", 0xe163333a0fc5a436ull },
    { "clipping 48000 side", 0x8051cf62bf48f3a0ull },
    { "clipping 48000 listen band", 0x4bd6c36bcf9d8d0eull },
    { "clipping 48000 hold", 0xb87e2c81372c56eaull },
    { "10ms 48000 defaults", 0x33a3be1de9f880d7ull },
    { "10ms 48000 split fast", 0xb3ae4d76341f6487ull },
    { "10ms 48000 wide", 0x0448ab6da0c724e0ull },
    { "10ms 48000 mid", 0x11134b6bae290049ull },
    { "10ms 48000 side", 0x5e4a436c79b7465eull },
    { "10ms 48000 listen band", 0xb07533860cd1fb1cull },
    { "10ms 48000 hold", 0x690c8b9b0a197a3eull },
    { "stereo 192000 defaults", 0x0ca6dca11eb9375cull },
    { "stereo 192000 split fast", 0x2403565375abe546ull },
    { "stereo 192000 wide", 0x652335906027b26full },
    { "stereo 192000 mid", 0x952262154b09953full },
    { "stereo 192000 side", 0x90e6e8c87e5767d0ull },
    { "stereo 192000 listen band", 0x5079a9214aa55a7dull },
    { "stereo 192000 hold", 0x22a757784b537045ull },
    { "mono 192000 defaults", 0xf472e96dd62c0a5aull },
    { "mono 192000 split fast", 0x1a664b8ad69c59bcull },
    { "mono 192000 wide", 0x47a03bec59a30fc4ull },
    { "mono 192000 mid", 0x19977b5883017412ull },
    { "mono 192000 side", 0xd623aef63fd97684ull },
    { "mono 192000 listen band", 0xcf8f22d42a1ce1c2ull },
    { "mono 192000 hold", 0xc5c15c268c5612f0ull },
    { "clipping 192000 defaults", 0x722f47c21b66a115ull },
    { "clipping 192000 split fast", 0x756c187fb57b8180ull },
    { "clipping 192000 wide", 0xb9d709892bd742f9ull },
    { "clipping 192000 mid", 0x57cf38fdbefe756full },
    { "clipping 192000 side", 0x326c6065b9b70507ull },
    { "clipping 192000 listen band", 0x2744acfebbb35eecull },
    { "clipping 192000 hold", 0x5a21d8aea52a9fafull },
    { "10ms 192000 defaults", 0x1c1faae439e8059cull },
    { "10ms 192000 split fast", 0xe06a0d456f9a2c2bull },
    { "10ms 192000 wide", 0x670ae7a33a511a61ull },
    { "10ms 192000 mid", 0x7a64654a09bbbc6full },
    { "10ms 192000 side", 0xe46c08d37e18c4c5ull },
    { "10ms 192000 listen band", 0x083875174f8f1357ull },
    { "10ms 192000 hold", 0xe6a515781311a15cull },
};

// The live processor (every display feed on): its output and its band-reduction reading after
// every block, stereo voice only.
const std::map<std::string, uint64_t> liveHashes = {
    { "live 48000 defaults", 0xb96a43c6ab0435b6ull },
    { "live 48000 split fast", 0xf4413198bbff1546ull },
    { "live 48000 wide", 0xf5ca418e381c57d6ull },
    { "live 48000 mid", 0xd335bd51d3708f61ull },
    { "live 48000 side", 0xe633c9c51346737bull },
    { "live 48000 listen band", 0x4973e0354742cfbaull },
    { "live 48000 hold", 0xd0d865d284cb2300ull },
    { "live 192000 defaults", 0xe7c81639634806b7ull },
    { "live 192000 split fast", 0x52565dbbbe76647eull },
    { "live 192000 wide", 0x54ff487771418855ull },
    { "live 192000 mid", 0x479f875c0d76bd55ull },
    { "live 192000 side", 0x430aebdb61b957ffull },
    { "live 192000 listen band", 0x3b6243c1c637d03eull },
    { "live 192000 hold", 0xe47f5665a88686caull },
};

// Looks the key up and reports a missing entry and a changed hash differently. Both are non-fatal
// failures, so one run goes on through the remaining cases and lists each hash that differs.
void compare (const std::map<std::string, uint64_t>& table, const std::string& key, uint64_t actual)
{
    const auto found = table.find (key);
    char line[160];
    // Formats the actual hash as a table entry. The width of 16 keeps leading zeros, as in
    // 0x01a141b6800ba816, and PRIx64 supplies the right length modifier for uint64_t on any
    // platform.
    std::snprintf (line, sizeof (line), "{ \"%s\", 0x%016" PRIx64 "ull },", key.c_str(), actual);

    if (found == table.end())
        ADD_FAILURE() << "no recorded hash: " << line;
    else if (found->second != actual)
        ADD_FAILURE() << "changed: " << line;
}
} // namespace

// Renders each source under each setting at the given rates and compares the hash of the written
// file with exportHashes. It returns void because the ASSERT macros return from the function they
// stand in; a failed one therefore ends this whole sweep, while a differing hash from compare does
// not.
static void renderAndCompare (std::initializer_list<double> rateList)
{
    TempFolder folder;

    for (const auto rate : rateList)
    {
        for (const auto& source : sources)
        {
            const auto signal = makeSignal (source, rate);
            // The name does not contain the rate, so the next rate reuses the path; writeWav
            // deletes the earlier file first.
            const auto sourceFile = folder.file (juce::String (source.name) + ".wav");
            ASSERT_TRUE (writeWav (sourceFile, rate, source.channels, (juce::int64) signal[0].size(),
                                   [&signal] (int c, juce::int64 i) { return signal[(size_t) c][(size_t) i]; },
                                   source.bits));

            for (const auto& setting : settings())
            {
                // The source is written once and rendered under all settings, while the target is
                // removed after each one, so a hash cannot come from the file of an earlier
                // setting.
                const auto target = folder.file ("out.wav");
                const auto result = renderFile ({ sourceFile, target, makeState (setting) });
                ASSERT_TRUE (result.ok) << result.message;

                const auto bytes = fileBytes (target);
                Fnv64 hash;
                // The whole file is hashed, header included, so a change in format fields or chunk
                // layout fails just like a changed sample.
                hash.add (bytes.getData(), bytes.getSize());
                compare (exportHashes, keyOf (source.name, rate, setting.name), hash.value);
                target.deleteFile();
            }
        }
    }
}

TEST (ExportSameness, WrittenFilesMatchTheRecordedBytes)
{
    // 4 sources, 7 settings and 3 rates: 84 renders, one for each entry in exportHashes.
    renderAndCompare ({ rates[0], rates[1], rates[2] });
}

// The plain x86-64 build of the hot loops gives the same files as the AVX2 build.
TEST (ExportSameness, PlainBuildWritesTheSameBytes)
{
    // The object needs its name: an unnamed temporary would be destroyed at the end of this
    // statement, before any rendering. The results are held against the same table, so there are
    // no separate hashes for this path.
    test::AllowAvx2Scope plain (false);
    renderAndCompare ({ 48000.0 });
}

// Feeds the stereo source straight through processBlock, with no file involved, and hashes what
// comes out of each block together with the meter values read right after it.
TEST (ExportSameness, LiveOutputAndReadingsMatchTheRecordedBits)
{
    for (const auto rate : { 48000.0, 192000.0 })
    {
        // This has to stay a two-channel source, because the loops below copy and hash exactly two
        // channels.
        const auto signal = makeSignal (sources[0], rate);
        const auto frames = (int) signal[0].size();

        for (const auto& setting : settings())
        {
            // A new processor for each setting, so no filter, delay or meter state from the last
            // one can reach this hash.
            KeldaroAudioProcessor processor (false);

            for (const auto& [id, value] : setting.values)
                if (auto* parameter = processor.apvts.getParameter (id))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

            // 512 is the largest block promised to the processor, and no entry in blockSizes may
            // exceed it. The parameters are set before this call, so they are in place when the
            // processor prepares.
            processor.prepareToPlay (rate, 512);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            Fnv64 hash;

            // Blocks of varying sizes, as a device delivers them.
            const int blockSizes[] = { 512, 100, 33, 480, 7 };

            for (int position = 0, k = 0; position < frames; ++k)
            {
                // The last block is cut to what is left. At 48 kHz, 14400 frames are 12 rounds of
                // 1132 plus 816, which splits into 512, 100, 33 and a final 171 in place of 480.
                const auto n = std::min (blockSizes[k % 5], frames - position);
                // Refers to buffer's memory without copying it, and shows the processor a block of
                // just n samples.
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);

                // Processing is in place, so the input has to be copied in again for each block;
                // the previous output still lies there.
                for (int c = 0; c < 2; ++c)
                    std::memcpy (block.getWritePointer (c), signal[(size_t) c].data() + position, sizeof (float) * (size_t) n);

                processor.processBlock (block, midi);

                for (int c = 0; c < 2; ++c)
                    hash.add (block.getReadPointer (c), sizeof (float) * (size_t) n);

                // Read after processBlock and hashed after both channels, in this order. Swapping
                // the two readings, or adding a third, would change every live hash.
                hash.add (processor.meters.bandReductionDb.load());
                hash.add (processor.meters.reductionDb.load());
                position += n;
            }

            compare (liveHashes, keyOf ("live", rate, setting.name), hash.value);
        }
    }
}
