#pragma once

#include <array>
#include <string_view>

namespace keldaro
{
// Everything the program knows about its fourteen parameters, in one table: IDs, names, ranges,
// steps, skews, defaults, units, text styles and choice lists. The processor's layout, the
// engine's sanitiser and smoothers, the presets and the interface all read it. Plain C++, so
// the engine can read it without the framework.

// The parameter IDs, in layout order.
namespace ParamIDs
{
inline constexpr const char* threshold = "threshold";
inline constexpr const char* frequency = "frequency";
inline constexpr const char* bandTop = "bandTop";
inline constexpr const char* range = "range";
inline constexpr const char* mode = "mode";
inline constexpr const char* listen = "listen";
inline constexpr const char* ratio = "ratio";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* hold = "hold";
inline constexpr const char* stereo = "stereo";
inline constexpr const char* phase = "phase";
inline constexpr const char* output = "output";
inline constexpr const char* bypass = "bypass";
} // namespace ParamIDs

inline constexpr int numParameters = 14;

// The name of the first preset, the one every parameter's default makes.
inline constexpr const char* initPresetName = "Init";

// The values of the four choice parameters, as their choice indices.
enum class Mode : int { split = 0, wide = 1 };                    // "Split", "Wide"
enum class Phase : int { automatic = 0, fast = 1, linear = 2 };   // "Auto", "Fast", "Linear"
enum class Stereo : int { linked = 0, mid = 1, side = 2 };        // "Linked", "Mid", "Side"
enum class Listen : int { off = 0, band = 1, removed = 2 };       // "Off", "Band", "Removed"

enum class ParameterKind { number, choice, toggle };

// Where a skewed range puts its centre: nowhere (linear), at `centre`, or at the geometric mean
// of its ends (computed in single precision).
enum class SkewCentre { none, value, geometricMean };

// How a number is typed in: JUCE's plain parse, or with a "k" multiplier (the band edges, which
// also show as whole numbers).
enum class TextEntry { plain, kilo };

struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float start, end, step;
    SkewCentre skew;
    float centre;
    float defaultValue;  // plain value; a choice's default index, a toggle's 0 or 1
    const char* label;   // unit shown beside the value
    int decimals;        // decimals of the value text
    TextEntry entry;
    std::array<const char*, 3> choices;
    int numChoices;

    constexpr bool isChoice() const noexcept { return kind == ParameterKind::choice; }
};

// In layout order: the state and preset files list the parameters in this order.
inline constexpr std::array<ParameterSpec, numParameters> parameterTable { {
    //  id                   name         kind                      start     end       step   skew                       centre  default   label  dec entry
    { ParamIDs::threshold, "Threshold", ParameterKind::number,   -30.0f,     0.0f,   0.1f, SkewCentre::none,          0.0f, -12.0f,    "dB",  1, TextEntry::plain, {}, 0 },
    { ParamIDs::frequency, "Frequency", ParameterKind::number,  2000.0f, 12000.0f,   1.0f, SkewCentre::geometricMean, 0.0f, 3000.0f,   "Hz",  0, TextEntry::kilo,  {}, 0 },
    { ParamIDs::bandTop,   "Band Top",  ParameterKind::number,  6000.0f, 20000.0f,   1.0f, SkewCentre::geometricMean, 0.0f, 11000.0f,  "Hz",  0, TextEntry::kilo,  {}, 0 },
    { ParamIDs::range,     "Range",     ParameterKind::number,     0.0f,    12.0f,   0.1f, SkewCentre::none,          0.0f, 6.0f,      "dB",  1, TextEntry::plain, {}, 0 },
    { ParamIDs::mode,      "Mode",      ParameterKind::choice,     0.0f,     1.0f,   1.0f, SkewCentre::none,          0.0f, 0.0f,      "",    0, TextEntry::plain, { "Split", "Wide" }, 2 },
    { ParamIDs::listen,    "Listen",    ParameterKind::choice,     0.0f,     2.0f,   1.0f, SkewCentre::none,          0.0f, 0.0f,      "",    0, TextEntry::plain, { "Off", "Band", "Removed" }, 3 },
    { ParamIDs::ratio,     "Ratio",     ParameterKind::number,     1.5f,    20.0f,   0.1f, SkewCentre::value,         4.0f, 4.0f,      ":1",  1, TextEntry::plain, {}, 0 },
    { ParamIDs::attack,    "Attack",    ParameterKind::number,    0.05f,     5.0f,  0.01f, SkewCentre::value,         0.5f, 0.5f,      "ms",  2, TextEntry::plain, {}, 0 },
    { ParamIDs::release,   "Release",   ParameterKind::number,    20.0f,   200.0f,   1.0f, SkewCentre::value,        60.0f, 50.0f,     "ms",  0, TextEntry::plain, {}, 0 },
    { ParamIDs::hold,      "Hold",      ParameterKind::number,     0.0f,    50.0f,   0.5f, SkewCentre::value,        10.0f, 0.0f,      "ms",  1, TextEntry::plain, {}, 0 },
    { ParamIDs::stereo,    "Stereo",    ParameterKind::choice,     0.0f,     2.0f,   1.0f, SkewCentre::none,          0.0f, 0.0f,      "",    0, TextEntry::plain, { "Linked", "Mid", "Side" }, 3 },
    { ParamIDs::phase,     "Phase",     ParameterKind::choice,     0.0f,     2.0f,   1.0f, SkewCentre::none,          0.0f, 0.0f,      "",    0, TextEntry::plain, { "Auto", "Fast", "Linear" }, 3 },
    { ParamIDs::output,    "Output",    ParameterKind::number,   -12.0f,    12.0f,   0.1f, SkewCentre::none,          0.0f, 0.0f,      "dB",  1, TextEntry::plain, {}, 0 },
    { ParamIDs::bypass,    "Bypass",    ParameterKind::toggle,     0.0f,     1.0f,   1.0f, SkewCentre::none,          0.0f, 0.0f,      "",    0, TextEntry::plain, {}, 0 },
} };

// The row of a parameter by its ID; the ID must be one of ParamIDs (a compile-time error in a
// constant expression, the threshold row otherwise).
constexpr const ParameterSpec& parameterSpec (std::string_view id) noexcept
{
    for (const auto& spec : parameterTable)
        if (id == spec.id)
            return spec;

    return parameterTable[0];
}

// A choice value brought into its list: the nearest index, clamped to the choices (negative
// values give the first).
template <typename Choice>
constexpr Choice clampedChoice (const ParameterSpec& spec, int index) noexcept
{
    return (Choice) (index < 0 ? 0 : (index >= spec.numChoices ? spec.numChoices - 1 : index));
}

// A choice value kept only when it is one of the choices, else the first.
template <typename Choice>
constexpr Choice validChoice (const ParameterSpec& spec, Choice value) noexcept
{
    const auto index = (int) value;
    return index >= 0 && index < spec.numChoices ? value : (Choice) 0;
}
} // namespace keldaro
