#!/usr/bin/env bash
# End-to-end test of the keys and dialogs of the program's window: the real program on a JACK
# server of its own and a virtual display (harness.sh), driven only with xdotool's real X
# events, once without a window manager ("bare") and once under openbox ("openbox"):
#
#   1. R tapped four times, 1.5 s apart, makes two takes of about 1.5 s; R held for a second
#      starts one take, which the next tap stops; R after a settings submenu was opened and
#      closed with Escape, the R key on a Russian layout alone and on US and Russian layouts,
#      and Shift+R, start and stop a take as well;
#   2. the header's save dialog takes the typed name (its field has the focus, its suggestion
#      selected) and Return saves it; the save button is not left looking hovered;
#   3. "Enter Value..." on the threshold knob takes a typed value, and "garbage" changes nothing;
#   4. saving again under that name asks first: Cancel returns to the dialog with the name and
#      writes nothing, Replace writes the new settings over the preset; R then records again
#      with no click on the window first;
#   5. Escape closes the user guide, twice.
#
#   run-keys-e2e.sh PROGRAM bare|openbox ARTEFACTS
#
# Everything started here is stopped by process id on the way out. The whole run is tried up to
# three times (KELDARO_E2E_ATTEMPTS) when the machine stalls.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
harness_name="e2e-keys-$2"
harness_default_attempts=3
harness_attempts "$@"

program="$1"; mode="$2"; artefacts="$3"
rate=48000; period=256

harness_init "e2e-keys-$mode"
harness_artefacts "$artefacts"

harness_need xdotool xwd xwininfo compare convert

step() { echo "$harness_name: $*"; }

# The content (1296 x 810, the design at 0.9) inside JUCE's frame, whose content starts at
# (4, 30) of the window, in both modes: the frame is JUCE's own.
at() { echo "$((4 + $1 * 9 / 10)) $((30 + $2 * 9 / 10))"; }
click_at() { xdotool mousemove --window "$window_id" $(at "$1" "$2") click "${3:-1}"; }
# Header controls, at the centres of their places in the design (the header starts at 24, 16).
save_button="844 47"; settings_button="1314 47"; guide_button="1356 47"
threshold_knob="350 605"

harness_start_jack "$rate" "$period"
harness_start_display
[ "$mode" = openbox ] && harness_start_openbox
harness_make_home "$rate" "$period"
harness_start_program "$program"
harness_wait_window KELDARO
xdotool windowfocus --sync "$window_id" 2>/dev/null || true
sleep 1

music="$home/Music/KELDARO"
presets="$home/.config/QUORVENTALISMAR/KELDARO/Presets"
mkdir -p "$music"

takes() { find "$music" -name '*.wav' | sort; }
take_count() { takes | wc -l; }
newest_take() { takes | tail -n 1; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
# Seconds of a 24-bit stereo take at the device's rate, from its size.
seconds_of() { awk -v b="$(size_of "$1")" -v r="$rate" 'BEGIN { printf "%.2f", (b - 44) / (r * 6) }'; }
growing() { local a b; a="$(size_of "$1")"; sleep 0.6; b="$(size_of "$1")"; [ "$b" -gt "$a" ]; }
still() { local a b; a="$(size_of "$1")"; sleep 0.6; b="$(size_of "$1")"; [ "$b" -eq "$a" ]; }
near() { awk -v v="$1" -v w="$2" -v t="$3" 'BEGIN { exit !(v >= w - t && v <= w + t) }'; }

# A recording is going when the newest take grows; it stopped when it no longer does.
expect_recording() {
    local before="$1" what="$2"
    harness_wait_for 5 test "$(take_count)" -gt "$before" || harness_die "$what: no take was started"
    growing "$(newest_take)" || harness_die "$what: the take does not grow"
}
expect_stopped() {
    local what="$1"
    still "$(newest_take)" || harness_die "$what: the take still grows, the recording did not stop"
}

screenshot() { xwd -silent -id "$window_id" -out "$work/$1.xwd" || harness_die "xwd could not read the window"; }
# How many pixels of two screenshots differ clearly.
differing() { compare -metric AE -fuzz 8% "$work/$1.xwd" "$work/$2.xwd" null: 2>&1 | awk '{ print int($1) }'; }
# The colour of the content's pixel at a design point of a screenshot, as r,g,b.
pixel() {
    local x y
    read -r x y < <(at "$2" "$3")
    convert "$work/$1.xwd" -format "%[fx:int(255*p{$x,$y}.r)],%[fx:int(255*p{$x,$y}.g)],%[fx:int(255*p{$x,$y}.b)]" info:
}

# The id of a dialog window of this name other than the one given (JUCE makes a new window for
# every dialog).
dialog_id=""
wait_dialog() {
    local name="$1" not="${2:-none}" id
    for _ in $(seq 1 100); do
        for id in $(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
            [ "$id" != "$not" ] && [ "$id" != "$window_id" ] && { dialog_id="$id"; return 0; }
        done
        sleep 0.1
    done
    harness_die "no dialog \"$name\" appeared"
}
wait_dialog_gone() {
    harness_wait_for 10 bash -c "! xwininfo -id $1 2>/dev/null | grep -q IsViewable" || harness_die "the dialog did not close"
}

# Keys go where the X focus is, as a user's do: without a window manager the program gives
# its dialogs the focus itself.
type_text() { xdotool type --delay 40 -- "$1"; }

# ---------------------------------------------------------------------------------------------
step "1. R, four taps 1.5 s apart"
before="$(take_count)"
xdotool key r
expect_recording "$before" "first tap"
sleep 0.9
xdotool key r
expect_stopped "second tap"
first="$(newest_take)"
xdotool key r
expect_recording "$((before + 1))" "third tap"
sleep 0.9
xdotool key r
expect_stopped "fourth tap"
second="$(newest_take)"
for take in "$first" "$second"; do
    length="$(seconds_of "$take")"
    step "a take of $length s"
    near "$length" 1.5 0.6 || harness_die "a tapped take lasted $length s, not about 1.5 s"
done

step "1. R held for a second, then tapped"
before="$(take_count)"
xdotool keydown r
sleep 1
xdotool keyup r
expect_recording "$before" "R held"
xdotool key r
expect_stopped "the tap after the hold"
length="$(seconds_of "$(newest_take)")"
step "the held take lasted $length s"
near "$length" 1.6 0.8 || harness_die "the held take lasted $length s"

step "1. R after a settings submenu was opened and closed with Escape"
click_at $settings_button
sleep 0.7
xdotool key Down Right
sleep 0.5
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.5
harness_pointer_away
before="$(take_count)"
xdotool key r
expect_recording "$before" "R after the menu"
xdotool key r
expect_stopped "the second R after the menu"

# A Russian layout alone: the R key types the letter ka, and the Latin r and R are on no key.
step "1. the R key on a Russian layout"
harness_set_layout ru
sleep 0.5
before="$(take_count)"
xdotool key Cyrillic_ka
expect_recording "$before" "the letter ka"
xdotool key Cyrillic_ka
expect_stopped "the second ka"
harness_set_layout us,ru
sleep 0.5
before="$(take_count)"
xdotool key r
expect_recording "$before" "R on the US and Russian layouts"
xdotool key r
expect_stopped "the second R on the US and Russian layouts"
harness_set_layout us
sleep 0.5

step "1. Shift+R"
before="$(take_count)"
xdotool key shift+r
expect_recording "$before" "Shift+R"
xdotool key shift+r
expect_stopped "the second Shift+R"

# ---------------------------------------------------------------------------------------------
step "2. a name typed into the save dialog"
harness_pointer_away
sleep 0.5
screenshot before-save
click_at $save_button
wait_dialog "Save Preset"
first_dialog="$dialog_id"
sleep 0.5
type_text "Evening Voice"
xdotool key Return
wait_dialog_gone "$first_dialog"
saved="$presets/Evening Voice.kdpreset"
harness_wait_for 5 test -f "$saved" || harness_die "the typed name was not saved (presets: $(ls "$presets" 2>/dev/null | tr '\n' ' '))"
grep -q 'preset="Evening Voice"' "$saved" || harness_die "the saved preset is not named Evening Voice"
[ "$(ls "$presets" | wc -l)" -eq 1 ] || harness_die "other presets were written: $(ls "$presets" | tr '\n' ' ')"
threshold_of() { grep -o 'id="threshold" value="[^"]*"' "$1" | sed 's/.*value="\([^"]*\)"/\1/'; }
step "saved, threshold $(threshold_of "$saved")"

# The pointer still lies on the save button: it looks hovered; moved away, it does not.
sleep 0.5
screenshot save-hovered
harness_pointer_away
sleep 0.5
screenshot save-away
hovered="$(pixel save-hovered 826 47)"; away="$(pixel save-away 826 47)"; plain="$(pixel before-save 826 47)"
step "save button: hovered $hovered, away $away, before $plain"
[ "$away" = "$plain" ] || harness_die "the save button still looks hovered after the pointer left it"

# ---------------------------------------------------------------------------------------------
enter_value() {
    click_at $threshold_knob 3
    sleep 0.7
    xdotool key Down Down Return
    wait_dialog "Threshold"
    local prompt="$dialog_id"
    sleep 0.4
    type_text "$1"
    xdotool key Return
    wait_dialog_gone "$prompt"
    harness_pointer_away
    sleep 0.3
}
step "3. -7 typed into Enter Value..."
enter_value "-7"
step "3. garbage typed into Enter Value..."
enter_value "garbage"

# ---------------------------------------------------------------------------------------------
step "4. saving over Evening Voice: Cancel, then Replace"
cp -p "$saved" "$work/saved-before.kdpreset"
click_at $save_button
wait_dialog "Save Preset"
dialog="$dialog_id"
sleep 0.4
type_text "Evening Voice"
xdotool key Return
wait_dialog "Save Preset" "$dialog"
question="$dialog_id"
sleep 0.4
xdotool key Escape
wait_dialog "Save Preset" "$question"
again="$dialog_id"
cmp -s "$saved" "$work/saved-before.kdpreset" || harness_die "Cancel changed the preset"
sleep 0.4
# The dialog is back with the name: Return asks again, and Replace saves.
xdotool key Return
wait_dialog "Save Preset" "$again"
question="$dialog_id"
sleep 0.4
xdotool key Return
wait_dialog_gone "$question"
harness_wait_for 5 bash -c "! cmp -s '$saved' '$work/saved-before.kdpreset'" || harness_die "Replace did not save over the preset"
[ "$(ls "$presets" | wc -l)" -eq 1 ] || harness_die "other presets were written: $(ls "$presets" | tr '\n' ' ')"
value="$(threshold_of "$saved")"
step "replaced, threshold $value"
near "$value" -7 0.001 || harness_die "the threshold is $value: the typed -7 did not arrive, or garbage changed it"

# The window has the keys again, with the pointer away from it and no click.
step "4. R once the dialogs have closed"
harness_pointer_away
sleep 0.5
before="$(take_count)"
xdotool key r
expect_recording "$before" "R after the dialogs"
xdotool key r
expect_stopped "the second R after the dialogs"

# ---------------------------------------------------------------------------------------------
for n in 1 2; do
    step "5. Escape closes the guide ($n)"
    harness_pointer_away
    sleep 0.5
    screenshot guide-before
    click_at $guide_button
    sleep 0.8
    harness_pointer_away
    sleep 0.3
    screenshot guide-shown
    shown="$(differing guide-before guide-shown)"
    [ "$shown" -gt 200000 ] || harness_die "the guide did not show ($shown pixels changed)"
    xdotool key Escape
    sleep 0.8
    screenshot guide-closed
    left="$(differing guide-before guide-closed)"
    step "the guide changed $shown pixels, after Escape $left remain"
    [ "$left" -lt 20000 ] || harness_die "Escape did not close the guide ($left pixels still differ)"
done

kill -0 "$program_pid" 2>/dev/null || harness_die "the program is no longer running"
for shot in before-save save-hovered save-away guide-shown guide-closed; do
    convert "$work/$shot.xwd" "$artefacts/$shot.png" 2>/dev/null || true
done
step "passed"
