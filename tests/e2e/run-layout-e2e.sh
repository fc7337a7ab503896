#!/usr/bin/env bash
# End-to-end test of the window's layout: the real program on a JACK server of its own and a
# virtual display (harness.sh), driven through its window with xdotool, as a user would.
#
#   1. each card is dragged by its title band to the other place, to the right and to the
#      left: the screenshots show the knobs where the new order puts them, and the order the
#      program stores is the new one;
#   2. each card is collapsed with a double-click on its title band: its upright strip shows
#      the summary in its place near the top and the title, shortened, below it, apart;
#   3. Export with no file opens the source bar's message box, inside the window;
#   4. with every factory category open, "+ Save as..." opens the save dialog inside the window
#      and Return saves a user preset at the end of the list, which scrolls to show it.
#
#   run-layout-e2e.sh PROGRAM CHECK ARTEFACTS
#
# Everything started here is stopped by process id on the way out, also on failure.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
harness_name=e2e-layout
harness_default_attempts=2
harness_attempts "$@"

program="$1"; check="$2"; artefacts="$3"
rate=48000; period=256

harness_init e2e-layout
harness_artefacts "$artefacts"

harness_need xdotool xwd

step() { echo "e2e-layout: $*"; }

# A point of the 1440 x 900 design in the window (the content at 0.9 inside JUCE's frame,
# which starts it at (4, 30)). The rack is (266, 502, 1150, 174); a card's title band is its
# top 40 units.
at() { echo "$((4 + $1 * 9 / 10)) $((30 + $2 * 9 / 10))"; }
band_y=522

screenshot() {
    harness_pointer_away
    sleep 0.7
    xwd -silent -id "$window_id" -out "$work/$1.xwd" || harness_die "xwd could not read the window"
}

# Presses at a design point, moves DX window pixels in steps, and lets go.
drag() {
    local x="$1" dx="$2" start_x start_y i
    read -r start_x start_y < <(at "$x" "$band_y")
    xdotool mousemove --window "$window_id" "$start_x" "$start_y"
    sleep 0.2
    xdotool mousedown 1
    for i in $(seq 1 10); do
        xdotool mousemove --window "$window_id" "$((start_x + dx * i / 10))" "$((start_y + 2))"
        sleep 0.05
    done
    sleep 0.2
    xdotool mouseup 1
}

double_click() {
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window_id" $(at "$1" "$2") click --repeat 2 --delay 80 1
}

settings="$work/home/.config/QUORVENTALISMAR/KELDARO/KELDARO.settings"
stored_layout() { grep -q "name=\"moduleLayout\" val=\"$1\"" "$settings" 2>/dev/null; }

order_is() { # NAME LEFT-CARD
    screenshot "$1"
    "$check" order "$work/$1.xwd" "$artefacts/$1.png" "$2" || harness_die "the cards are not in the order with $2 first"
}

harness_start_jack "$rate" "$period"
harness_start_display
harness_make_home "$rate" "$period"
harness_start_program "$program"
harness_wait_window KELDARO
viewable() { xwininfo -id "$window_id" 2>/dev/null | grep -q 'Map State: IsViewable'; }
harness_wait_for 30 viewable || harness_die "the window was never shown"
xdotool windowfocus --sync "$window_id" || harness_die "the window cannot take the focus"
sleep 1

step "the cards at the start: De-ess, Advanced"
order_is start deess

# 1. De-ess (0, 640) to the right: it stops at 510, its right edge past Advanced's middle.
step "De-ess dragged to the right"
drag 466 520
order_is deess-right advanced
harness_wait_for 10 stored_layout "advanced:1,deess:1" || harness_die "the new order was not stored"
step "the order advanced:1,deess:1 is stored"

# Advanced, now (0, 494), to the right: back to the start.
step "Advanced dragged to the right"
drag 466 520
order_is advanced-right deess

# Advanced, now (656, 494) again, to the left, and then De-ess from (510, 640) to the left.
step "Advanced dragged to the left"
drag 1122 -700
order_is advanced-left advanced
step "De-ess dragged to the left"
drag 976 -600
order_is deess-left deess
harness_wait_for 10 stored_layout "deess:1,advanced:1" || harness_die "the order at the end was not stored"
step "the order deess:1,advanced:1 is stored"

# 2. Each card collapsed in turn; a click on its strip opens it again.
step "Advanced collapsed"
double_click 1122 "$band_y"
screenshot advanced-collapsed
"$check" collapsed "$work/advanced-collapsed.xwd" "$artefacts/advanced-collapsed.png" right \
    || harness_die "the collapsed Advanced card is not readable"
# shellcheck disable=SC2046
xdotool mousemove --window "$window_id" $(at 1393 600) click 1
sleep 0.5

step "De-ess collapsed"
double_click 466 "$band_y"
screenshot deess-collapsed
"$check" collapsed "$work/deess-collapsed.xwd" "$artefacts/deess-collapsed.png" left \
    || harness_die "the collapsed De-ess card is not readable"
# shellcheck disable=SC2046
xdotool mousemove --window "$window_id" $(at 289 600) click 1
sleep 0.5

# 3. A message box of the source bar, at the bottom of the window.
geometry() { # WINDOW: x y width height on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                             /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
inside_window() { # WINDOW WHAT
    local wx wy ww wh bx by bw bh
    read -r wx wy ww wh < <(geometry "$window_id")
    read -r bx by bw bh < <(geometry "$1")
    step "the window is at ($wx, $wy) $ww x $wh, the $2 at ($bx, $by) $bw x $bh"
    if [ "$bx" -lt "$wx" ] || [ "$by" -lt "$wy" ] || [ $((bx + bw)) -gt $((wx + ww)) ] || [ $((by + bh)) -gt $((wy + wh)) ]; then
        harness_die "the $2 is not inside the window"
    fi
}
step "Export with no file"
# shellcheck disable=SC2046
xdotool mousemove --window "$window_id" $(at 999 862) click 1
harness_wait_for 10 xdotool search --name '^Export$' >/dev/null || harness_die "Export opened no message box"
box="$(xdotool search --name '^Export$' | head -n 1)"
inside_window "$box" "message box"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
harness_wait_for 10 harness_no_dialog Export || harness_die "the message box did not close"
sleep 0.5

# 4. The factory categories opened from the last one up (so the headers above stay put): ten
# headers and 32 presets, more than twice the list's height.
step "every factory category opened"
for header_y in 506 478 450 422 394 366 338 310 282; do
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window_id" $(at 120 "$header_y") click 1
    sleep 0.15
done
step "a user preset saved with + Save as... and Return"
# shellcheck disable=SC2046
xdotool mousemove --window "$window_id" $(at 137 646) click 1
if ! harness_wait_for 10 xdotool search --name '^Save Preset$' >/dev/null; then
    screenshot no-dialog
    "$check" order "$work/no-dialog.xwd" "$artefacts/no-dialog.png" deess # keeps the picture
    harness_die "+ Save as... opened no dialog"
fi
inside_window "$(xdotool search --name '^Save Preset$' | head -n 1)" "save dialog"
sleep 0.3
xdotool key Return
harness_wait_for 10 harness_no_dialog "Save Preset" || harness_die "the save dialog did not close"
harness_wait_for 10 test -e "$work/home/.config/QUORVENTALISMAR/KELDARO/Presets/Init Copy.kdpreset" \
    || harness_die "the preset was not saved"
screenshot preset-saved
"$check" preset "$work/preset-saved.xwd" "$artefacts/preset-saved.png" || harness_die "the saved preset is not in view"

kill -0 "$program_pid" 2>/dev/null || harness_die "the program is no longer running"
step "passed"
