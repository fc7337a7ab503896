#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace keldaro::shell
{
// The decisions of the program's window, as plain functions of plain values: the window's
// sizes and render scale, the banner of the sibilance section, the geometry of the design
// space, the value texts of the knobs, the settings menu and what its items do, and the keys.
// The editor calls them; the tests call them with every case that matters.

// The window.
inline constexpr int initialWidth = 1296;
inline constexpr int initialHeight = 810;
inline constexpr int minimumWidth = 1008;
inline constexpr int minimumHeight = 630;
inline constexpr int maximumWidth = 2880;
inline constexpr int maximumHeight = 1800;
inline constexpr double aspectRatio = 1.6;
inline constexpr int tooltipDelayMilliseconds = 650;
inline constexpr int clockPeriodMilliseconds = 33;

// The backdrop is rendered again this many clock ticks after the last resize, and only when
// the render scale moved by more than renderScaleTolerance.
inline constexpr int renderDelayTicks = 10;
inline constexpr float renderScaleTolerance = 0.01f;
inline constexpr float minimumRenderScale = 0.7f;
inline constexpr float maximumRenderScale = 3.0f;

// The pixel scale of the backdrop for a window this wide on a display of this scale: width ÷
// 1440 times the display scale, kept within 0.7 to 3.0.
float renderScaleFor (int windowWidth, float displayScale) noexcept;

// Whether a backdrop rendered at current must be rendered again for wanted.
bool renderScaleMoved (float wanted, float current) noexcept;

// The sibilance section's banner: the first that applies of no running audio device, the
// unsupported rate, bypass, and the two listen choices (the listen value rounded half to even and
// kept within 0 to 2). A device that has stopped leaves the engine as it was prepared, so the
// device comes first.
enum class Banner
{
    none,
    noDevice,
    rateNotSupported,
    bypassOn,
    listeningToBand,
    listeningToRemoved
};

Banner chooseBanner (bool deviceRunning, bool engineReady, bool bypassOn, float listenValue) noexcept;

// The English text of a banner (empty for none), to be translated, and its colour.
const char* bannerText (Banner banner) noexcept;
juce::Colour bannerColour (Banner banner) noexcept;

// The rows and columns of the design space, which depend on whether there is a file player (and
// so a source strip at the bottom) and whether the preset panel is open.
struct ContentGeometry
{
    int bottomRowTop = 0;   // BY: the detector and output sections
    int contentLeft = 0;    // CX: the left edge of the sibilance panel and the rack
    int sibilanceWidth = 0; // SW
    int topPanelHeight = 0; // PNH: the sibilance and reduction panels
    int plotsHeight = 0;    // PH: spectrum and ribbon together
    int spectrumHeight = 0; // SH
};

ContentGeometry contentGeometry (bool hasFilePlayer, bool presetPanelOpen) noexcept;

// The centre of knob index of a card body whose divider stands at dividerX, spaced as they are at
// the card's nominal width: (firstCentre + spacing × index) × dividerX ÷ nominalDividerX,
// rounded half to even.
int knobCentre (int index, int firstCentre, int spacing, int dividerX, int nominalDividerX) noexcept;

// The value texts of the knobs that have no text of the kit's own: the range ("6.0 dB"), the
// ratio ("4.0 : 1") and the output level ("+1.5 dB", "0.0 dB", "−3.0 dB").
juce::String rangeText (double decibels);
juce::String ratioText (double ratio);
juce::String outputText (double decibels);

// The interface sizes of the settings menu, as scales of the design space.
inline constexpr std::array<float, 5> interfaceScales { 0.75f, 0.9f, 1.0f, 1.25f, 1.5f };

// "75 %", "125 %".
juce::String interfaceSizeLabel (float scale);

// The window content for a scale: 1440 × scale by 900 × scale, each rounded half to even.
juce::Point<int> interfaceSizeFor (float scale) noexcept;

// What the settings menu shows. Ids of its items: 1 tooltips, 2 the user preset folder, 3
// About, 4 reset the module layout, 5 the recordings folder, 100 + i interface size i, 300 + f
// recording format f, 400 + n language n.
struct SettingsMenuState
{
    int editorWidth = initialWidth;
    juce::String languageCode;
    bool tooltipsOn = true;
    bool hasFilePlayer = true;
    int recordFormat = 0;
};

juce::PopupMenu buildSettingsMenu (const SettingsMenuState& state);

// What a result of the settings menu asks for. Ids outside the menu's own ranges (0 for a
// dismissed menu, a language or format that does not exist) ask for nothing.
struct SettingsChoice
{
    enum class Kind
    {
        none,
        toggleTooltips,
        openUserPresetFolder,
        showAbout,
        resetModuleLayout,
        openRecordingsFolder,
        setInterfaceScale,
        setRecordFormat,
        setLanguage
    };

    Kind kind = Kind::none;
    float scale = 0.0f; // setInterfaceScale
    int index = -1;     // setRecordFormat: the format; setLanguage: into languages()
};

SettingsChoice settingsChoiceFor (int itemId) noexcept;

// A key press as the window sees it.
struct KeyFacts
{
    int keyCode = 0;
    juce::juce_wchar character = 0;
    juce::ModifierKeys modifiers;
    bool hasFilePlayer = true;
    bool typingInTextEditor = false; // the keyboard focus is in a text field
    bool focusFramesShown = false;
    bool recordKeyHeld = false;      // R is latched: this press is its auto-repeat
    bool overlayShown = false;       // the user guide or About lies over the window
};

struct KeyDecision
{
    enum class Action
    {
        none,
        togglePlayback,
        toggleRecording,
        closeOverlay
    };

    bool showFocusFrames = false; // Tab: turn the focus frames on
    Action action = Action::none;
    bool latchRecordKey = false;
    bool used = false;            // keyPressed's result
};

KeyDecision decideKey (const KeyFacts& key) noexcept;

// The R key: its key code or its text character is r or R, or the Cyrillic letter on the same
// key of a Russian layout (U+041A, U+043A). Both cases are compared: the C locale that the
// program runs in upper-cases no Cyrillic letter.
bool isRecordKey (int keyCode, juce::juce_wchar character) noexcept;

// Whether the key that latched recording has been released, asking isKeyDown about its key code
// and the other names of the same key (the X key symbols of the Cyrillic letter, whose codes
// differ from the letter's code). Names for which isMissingFromKeyboard is true are not asked
// about: no key of the current keyboard map carries them, and JUCE's answer for such a name is
// the state of a key that does not exist, which may read as held for the whole life of the
// window. When every name is missing, the key counts as released.
bool recordKeyReleased (int latchedKeyCode, const std::function<bool (int keyCode)>& isKeyDown,
                        const std::function<bool (int keyCode)>& isMissingFromKeyboard = {});
} // namespace keldaro::shell
