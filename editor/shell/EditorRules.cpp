/*
 * Turns plain values about the window, the audio state, the settings menu and key presses into
 * sizes, texts, colours and decisions, and leaves acting on them to the caller. No function here
 * keeps state between calls, so whatever must last, such as the record key's latch, comes in as an
 * argument and goes back as a result. The menu is handled in two halves: buildSettingsMenu gives
 * out item ids and settingsChoiceFor turns a chosen id back into a request, both from the same
 * base ids. Keys also take two steps: decideKey asks for the latch on the first R press, and
 * recordKeyReleased tells when it may end.
 */
#include "editor/shell/EditorRules.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <cmath>

namespace keldaro::shell
{
namespace
{
    // Half to even, in the default rounding mode.
    int roundHalfToEven (double value) noexcept
    {
        // Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. The value must
        // be finite and fit an int, or the cast is undefined.
        return (int) std::nearbyint (value);
    }

    constexpr juce::juce_wchar cyrillicCapitalKa = 0x041A;
    constexpr juce::juce_wchar cyrillicSmallKa = 0x043A;

    // The X key symbols of the two letters, which a Russian layout puts on the R key.
    constexpr int keySymbolSmallKa = 0x06CB;
    constexpr int keySymbolCapitalKa = 0x06EB;

    // Each base starts a run of ids, one per list entry. The runs must not overlap each other or
    // the fixed ids 1 to 5, and 0 must stay unused because JUCE returns it for a dismissed menu.
    constexpr int firstScaleId = 100;
    constexpr int firstFormatId = 300;
    constexpr int firstLanguageId = 400;
    constexpr int recordFormatCount = 3;
    constexpr const char* recordFormatNames[recordFormatCount] { "WAV (24 bit)", "FLAC", "OGG" };
} // namespace

float renderScaleFor (int windowWidth, float displayScale) noexcept
{
    const auto scale = (float) windowWidth / (float) designWidth * displayScale;

    // Every comparison with NaN is false, so the negated test catches it, where a plain scale <
    // minimumRenderScale would let it through to jmin.
    if (! (scale >= minimumRenderScale)) // a scale that is not a number too
        return minimumRenderScale;

    return juce::jmin (scale, maximumRenderScale);
}

bool renderScaleMoved (float wanted, float current) noexcept
{
    return std::abs (wanted - current) > renderScaleTolerance;
}

Banner chooseBanner (bool deviceRunning, bool engineReady, bool bypassOn, float listenValue) noexcept
{
    if (! deviceRunning)
        return Banner::noDevice;

    if (! engineReady)
        return Banner::rateNotSupported;

    if (bypassOn)
        return Banner::bypassOn;

    // The inner limit comes before the rounding so that a huge value never reaches the int cast;
    // the outer one then picks the choice. So 1.4 gives 1, 1.5 gives 2, 7.0 gives 2 and -3.0 gives
    // 0, while NaN or infinity counts as 0, which shows no banner.
    const auto listen = std::isfinite (listenValue) ? juce::jlimit (0, 2, roundHalfToEven (juce::jlimit (-8.0f, 8.0f, listenValue))) : 0;

    if (listen == 1)
        return Banner::listeningToBand;

    if (listen == 2)
        return Banner::listeningToRemoved;

    return Banner::none;
}

const char* bannerText (Banner banner) noexcept
{
    switch (banner)
    {
        case Banner::noDevice:           return "No audio device: open Audio Settings";
        case Banner::rateNotSupported:   return "RATE NOT SUPPORTED - THE SOUND PASSES UNCHANGED";
        case Banner::bypassOn:           return "BYPASS IS ON - NOTHING IS PROCESSED";
        case Banner::listeningToBand:    return "LISTENING TO THE BAND";
        case Banner::listeningToRemoved: return "LISTENING TO WHAT GOES";
        case Banner::none:               break;
    }

    return "";
}

juce::Colour bannerColour (Banner banner) noexcept
{
    const auto warning = banner == Banner::noDevice || banner == Banner::rateNotSupported || banner == Banner::bypassOn;
    return warning ? palette::alert : palette::sibilanceBright;
}

ContentGeometry contentGeometry (bool hasFilePlayer, bool presetPanelOpen) noexcept
{
    // Later fields derive from earlier ones, so the order of these assignments matters. With a
    // file player and the preset panel closed they come to 692, 24, 1126, 394, 308 and 166.
    // Without the player the plots grow to 368 and the spectrum keeps its 166/308 share, 198.3
    // rounded to 198. The panel's right edge stays at 1150 whether the preset panel is open or
    // not.
    ContentGeometry g;
    g.bottomRowTop = hasFilePlayer ? 692 : 752;
    g.contentLeft = presetPanelOpen ? 266 : 24;
    g.sibilanceWidth = 1150 - g.contentLeft;
    g.topPanelHeight = g.bottomRowTop - 298;
    g.plotsHeight = g.bottomRowTop - 384;
    g.spectrumHeight = roundHalfToEven ((float) g.plotsHeight * 166.0f / 308.0f);
    return g;
}

int knobCentre (int index, int firstCentre, int spacing, int dividerX, int nominalDividerX) noexcept
{
    // The product is formed in int and must fit one; only the division is in float. With a first
    // centre of 60, spacing 80, index 2, and a divider at 300 instead of 400, the centre is 220 ×
    // 300 ÷ 400 = 165. nominalDividerX must not be zero.
    return roundHalfToEven ((float) ((firstCentre + spacing * index) * dividerX) / (float) nominalDividerX);
}

juce::String rangeText (double decibels)
{
    return juce::String (decibels, 1) + " dB";
}

juce::String ratioText (double ratio)
{
    return juce::String (ratio, 1) + " : 1";
}

juce::String outputText (double decibels)
{
    // The threshold keeps the plus sign off levels that are zero or only just above it.
    return (decibels > 0.04 ? "+" : "") + formatDecibels ((float) decibels);
}

juce::String interfaceSizeLabel (float scale)
{
    return juce::String (juce::roundToInt (scale * 100.0f)) + " %";
}

juce::Point<int> interfaceSizeFor (float scale) noexcept
{
    return { roundHalfToEven ((float) designWidth * scale), roundHalfToEven ((float) designHeight * scale) };
}

juce::PopupMenu buildSettingsMenu (const SettingsMenuState& state)
{
    juce::PopupMenu sizes;

    for (size_t i = 0; i < interfaceScales.size(); ++i)
    {
        const auto scale = interfaceScales[i];
        // The tick follows the window's real width, not a stored choice. A width of 1300 is 0.903
        // of the design and ticks 90 %; 1350 is 0.938 and ticks nothing. The scales lie at least
        // 0.1 apart, so the 0.01 tolerance can tick no more than one.
        const bool current = std::abs ((float) state.editorWidth / (float) designWidth - scale) < 0.01f;
        sizes.addItem (firstScaleId + (int) i, interfaceSizeLabel (scale), true, current);
    }

    juce::PopupMenu languageMenu;
    const auto& list = languages();

    // An id carries only the position in languages(), so that list must keep its order between
    // building the menu and decoding the result.
    for (size_t n = 0; n < list.size(); ++n)
        languageMenu.addItem (firstLanguageId + (int) n, list[n].displayName, true, list[n].code == state.languageCode);

    juce::PopupMenu menu;
    menu.addSectionHeader (juce::String ("KELDARO ") + KELDARO_VERSION_STRING);
    menu.addSubMenu (tr ("Language"), languageMenu);
    menu.addSubMenu (tr ("Interface Size"), sizes);
    menu.addItem (1, tr ("Show Tooltips"), true, state.tooltipsOn);
    menu.addItem (4, tr ("Reset Module Layout"));

    // Without a file player these ids are never offered, but settingsChoiceFor still decodes them,
    // since it does not know the state.
    if (state.hasFilePlayer)
    {
        juce::PopupMenu formats;

        for (int f = 0; f < recordFormatCount; ++f)
            formats.addItem (firstFormatId + f, recordFormatNames[f], true, f == state.recordFormat);

        menu.addSubMenu (tr ("Recording Format"), formats);
        menu.addItem (5, tr ("Open Recordings Folder"));
    }

    menu.addSeparator();
    menu.addItem (2, tr ("Open User Preset Folder"));
    menu.addItem (3, tr ("About KELDARO"));
    return menu;
}

SettingsChoice settingsChoiceFor (int itemId) noexcept
{
    using Kind = SettingsChoice::Kind;
    SettingsChoice choice;

    switch (itemId)
    {
        case 1: choice.kind = Kind::toggleTooltips; return choice;
        case 2: choice.kind = Kind::openUserPresetFolder; return choice;
        case 3: choice.kind = Kind::showAbout; return choice;
        case 4: choice.kind = Kind::resetModuleLayout; return choice;
        case 5: choice.kind = Kind::openRecordingsFolder; return choice;
        default: break;
    }

    // Subtracting a base gives an index that counts only if it lies inside its list: 103 is scale
    // index 3, or 1.25. An id of 303 is past the last format and below the first language, so it
    // falls through every range and yields Kind::none.
    const auto scaleIndex = itemId - firstScaleId;

    if (scaleIndex >= 0 && scaleIndex < (int) interfaceScales.size())
    {
        choice.kind = Kind::setInterfaceScale;
        choice.scale = interfaceScales[(size_t) scaleIndex];
        return choice;
    }

    const auto format = itemId - firstFormatId;

    if (format >= 0 && format < recordFormatCount)
    {
        choice.kind = Kind::setRecordFormat;
        choice.index = format;
        return choice;
    }

    const auto language = itemId - firstLanguageId;

    if (language >= 0 && language < (int) languages().size())
    {
        choice.kind = Kind::setLanguage;
        choice.index = language;
        return choice;
    }

    return choice;
}

bool isRecordKey (int keyCode, juce::juce_wchar character) noexcept
{
    const auto isR = [] (juce::juce_wchar c)
    { return c == 'r' || c == 'R' || c == cyrillicCapitalKa || c == cyrillicSmallKa; };

    // Either match is enough, so a layout that reports the letter only as text, or only as a key
    // code, still works.
    return isR ((juce::juce_wchar) keyCode) || isR (character);
}

KeyDecision decideKey (const KeyFacts& key) noexcept
{
    KeyDecision decision;

    // Tab turns the focus frames on and still moves the focus as JUCE does.
    if (key.keyCode == juce::KeyPress::tabKey && ! key.focusFramesShown)
        decision.showFocusFrames = true;

    // Escape closes the guide or About, wherever the focus is: in a field under the overlay, on
    // a control outside it, or nowhere at all.
    if (key.overlayShown && key.keyCode == juce::KeyPress::escapeKey && ! key.modifiers.isShiftDown()
        && ! key.modifiers.isCtrlDown() && ! key.modifiers.isAltDown())
    {
        decision.action = KeyDecision::Action::closeOverlay;
        decision.used = true;
        return decision;
    }

    // Typing in a field is never a shortcut.
    if (key.typingInTextEditor || ! key.hasFilePlayer)
        return decision;

    if (key.keyCode == juce::KeyPress::spaceKey)
    {
        decision.action = KeyDecision::Action::togglePlayback;
        decision.used = true;
        return decision;
    }

    // Shift is allowed, since a capital R counts as well; with Ctrl or Alt held the press is left
    // unused for others to handle.
    if (! key.modifiers.isCtrlDown() && ! key.modifiers.isAltDown() && isRecordKey (key.keyCode, key.character))
    {
        // Held down, the key repeats: only its first press toggles.
        if (! key.recordKeyHeld)
        {
            decision.action = KeyDecision::Action::toggleRecording;
            decision.latchRecordKey = true;
        }

        // Set for repeats too, so a held R is consumed and does not travel on to other key
        // handlers.
        decision.used = true;
    }

    return decision;
}

bool recordKeyReleased (int latchedKeyCode, const std::function<bool (int)>& isKeyDown,
                        const std::function<bool (int)>& isMissingFromKeyboard)
{
    // With nobody to ask, the key counts as released, so the latch cannot stay on for good.
    if (isKeyDown == nullptr)
        return true;

    // The R key under every name it can have, whatever the layout typed when it was pressed.
    const int names[] { latchedKeyCode, 'r', 'R', keySymbolSmallKa, keySymbolCapitalKa };

    // One name reported as down is enough to keep the latch. The missing-name test must run before
    // isKeyDown, whose answer for such a name means nothing, and codes of zero or less are skipped
    // because they name no key.
    for (const auto code : names)
        if (code > 0 && (isMissingFromKeyboard == nullptr || ! isMissingFromKeyboard (code)) && isKeyDown (code))
            return false;

    return true;
}
} // namespace keldaro::shell
