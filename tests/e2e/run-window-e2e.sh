#!/usr/bin/env bash
# End-to-end test of the program's window: the real program on a JACK server of its own and a
# virtual display (harness.sh), driven only through its window with xdotool, as a user would.
#
#   1. the window shows the program's own interface at 1296 x 810 (pixels at computed points
#      against the palette; the screenshots are kept in ARTEFACTS), and bypass clicked in the
#      header draws its red outline round the window;
#   2. R, about 2 s, R: a recording of about 2 s at 48 kHz appears in Music/KELDARO, holding
#      what the program sent to JACK meanwhile, and the recording already there is untouched;
#   3. Space (no file yet) opens JUCE's file dialog, the path of a voice-like file is typed into
#      it, and the file plays: the program sends the file de-essed, exactly as the offline render
#      of the same file (the export path, keldaro-render) predicts;
#   4. the threshold knob, clicked for the focus, goes down five steps with the arrow key, and
#      from then on the program sends what the render with that threshold predicts.
#
# A client of ours plays another take of the voice into the live input all along and records
# every sample the program sends. Everything started here is stopped by process id on the way
# out, also on failure.
#
#   run-window-e2e.sh PROGRAM CLIENT CHECK RENDER ARTEFACTS
#
# The whole run is tried up to three times (KELDARO_E2E_ATTEMPTS) when the machine stalls.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
harness_name=e2e-window
harness_default_attempts=3
harness_attempts "$@"

program="$1"; client="$2"; check="$3"; render="$4"; artefacts="$5"
rate=48000; period=256

harness_init e2e-window
harness_artefacts "$artefacts"

harness_need xdotool xwd

step() { echo "e2e-window: $*"; }
mark() { touch "$session/mark-$1"; }

# The content's pixels at the start (1296 x 810) inside JUCE's frame, whose content starts at
# (4, 30) of the window; xdotool's positions are the window's.
at() { echo "$((4 + $1)) $((30 + $2))"; }
click_at() { xdotool mousemove --window "$window_id" $(at "$1" "$2") click 1; }

screenshot() {
    harness_pointer_away
    sleep "${2:-1}"
    xwd -silent -id "$window_id" -out "$work/$1.xwd" || harness_die "xwd could not read the window"
}

harness_start_jack "$rate" "$period"
harness_start_display
harness_make_home "$rate" "$period"

# A recording from an earlier day, which nothing may touch.
music="$home/Music/KELDARO"
earlier="KELDARO 2020-01-01 10-00-00.wav"
mkdir -p "$music"
"$client" --voice-file "$music/$earlier" 1 "$rate" 99 || harness_die "could not write the earlier recording"
touch -d "2020-01-01 10:00:00" "$music/$earlier"
cp -p "$music/$earlier" "$work/earlier.wav"

# The file to open, and what the export path makes of it at the start and after the change.
take="$work/take.wav"
"$client" --voice-file "$take" 20 "$rate" 4242 || harness_die "could not write the file to play"
"$render" "$take" "$work/render-before.wav" >"$work/render-before.log" 2>&1 &
render_before=$!
"$render" "$take" "$work/render-after.wav" threshold=-15 >"$work/render-after.log" 2>&1 &
render_after=$!
harness_pids+=("$render_before" "$render_after")

harness_start_program "$program"
harness_wait_window KELDARO

harness_start_session 120 60

xdotool windowfocus --sync "$window_id" || harness_die "the window cannot take the focus"
sleep 1

# 1. The window itself.
read -r width height < <(xwininfo -id "$window_id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
step "the window is $width x $height"
screenshot window 1.5
"$check" screen "$work/window.xwd" "$artefacts/window.png" plain || harness_die "the window does not show the interface"

click_at 1253 42   # bypass, in the header
screenshot window-bypass 0.5
"$check" screen "$work/window-bypass.xwd" "$artefacts/window-bypass.png" bypass || harness_die "bypass draws no outline"
click_at 1253 42
harness_pointer_away
sleep 0.5

# 2. A recording, with the keyboard.
step "recording for 2 s"
mark record-on
xdotool key r
sleep 2
xdotool key r
mark record-off
sleep 0.5

# 3. A file, through JUCE's own dialog.
step "opening $take through the file dialog"
mark_open() { mark open; }
harness_open_file "$take" mark_open
sleep 4

# 4. A control through the window: the threshold knob takes the focus and five steps down.
step "threshold down five steps"
click_at 315 545
harness_pointer_away
sleep 0.3
mark change-start
xdotool key Down Down Down Down Down
mark change-end
sleep 5
screenshot window-playing 0
"$check" screen "$work/window-playing.xwd" "$artefacts/window-playing.png" plain || harness_die "the playing window does not show the interface"

touch "$session/stop"
wait "$client_pid" || harness_die "the JACK client failed"
cat "$work/client.log"
kill -0 "$program_pid" 2>/dev/null || harness_die "the program is no longer running"

wait "$render_before" && wait "$render_after" || harness_die "the offline renders failed"

cmp -s "$music/$earlier" "$work/earlier.wav" && [ "$(stat -c %Y "$music/$earlier")" = "$(stat -c %Y "$work/earlier.wav")" ] \
    || harness_die "the earlier recording was changed"
step "the earlier recording is untouched"

"$check" recording "$music" "$earlier" "$session" "$rate" "$period" || harness_die "the recording is wrong"
"$check" playback "$session" "$take" "$work/render-before.wav" "$work/render-after.wav" "$rate" "$period" \
    || harness_die "what the program sent is not the file de-essed as the settings say"
step "passed"
