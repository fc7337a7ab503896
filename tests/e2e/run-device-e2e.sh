#!/usr/bin/env bash
# End-to-end test of what the program's window says and does about the audio device: the real
# program on JACK servers of its own and a virtual display (harness.sh), driven only through its
# window with xdotool, as a user would.
#
#   1. started with no JACK server at all: R opens the "Record" box and creates nothing;
#   2. a JACK server at 22.05 kHz, where the sound passes unchanged: R opens the box and creates
#      nothing;
#   3. at 48 kHz, the server stopped during a recording: soon after, the device line reads as it
#      does at a start without a server, the recording badge is gone, the saved message shows, and
#      the take is whole (sox reads it) and about as long as the time recorded;
#   4. the server started again and the device chosen again in the "Audio/MIDI Settings" dialog:
#      the device line is back as before, and the program plays what comes in and records it (the
#      record button, twice);
#   5. the microphone off and on, and Options > "Reset to default state" with it off: the window
#      keeps its size and the source bar its place, and while the microphone is off the program
#      sends silence (what it sends is recorded by a JACK client of ours).
#
# Screenshots of the window are compared region by region with ImageMagick (the window draws the
# same pixels for the same state), takes and what the program sent are measured with sox. The
# ALSA configuration is empty, so that on a machine with a sound card no ALSA device stands in
# for the missing server. Everything started here is stopped by process id on the way out.
#
#   run-device-e2e.sh PROGRAM CLIENT ARTEFACTS
#
# The whole run is tried up to three times (KELDARO_E2E_ATTEMPTS) when the machine stalls.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
harness_name=e2e-device
harness_default_attempts=3
harness_attempts "$@"

program="$1"; client="$2"; artefacts="$3"
period=256

harness_init e2e-device
harness_artefacts "$artefacts"

harness_need xdotool xwd compare sox

: >"$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"

step() { echo "e2e-device: $*"; }
now() { date +%s.%N; }
calc() { awk "BEGIN { print $* }"; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; }

# Regions of the window at its starting size: the 1440 x 900 design at 0.9 inside JUCE's frame,
# whose content starts at (4, 30).
device_line=216x28+926+793       # the device line, right of the file area
badge=74x18+805+798              # the recording badge, at the right end of the file area
bar_right=337x28+805+793         # from the badge to the end of the device line
overlay=380x20+410+797           # the status overlay, over the waveform part of the file area
settings_button=116x26+1150+794  # "Audio Settings"
source_switch=150x24+38+796      # "Live input" / "Audio file"
top_edge=1200x4+50+32            # where bypass draws its red outline
at() { echo "$((4 + $1)) $((30 + $2))"; }
click_window() { xdotool mousemove --window "$window_id" "$1" "$2" click 1; harness_pointer_away; }
mic_button() { click_window 215 807; }
settings_button() { click_window 1208 807; }
record_button() { click_window 377 807; }
bypass_button() { click_window 1257 72; }

shot() {
    harness_pointer_away
    xwd -silent -id "$window_id" -out "$work/$1.xwd" || harness_die "xwd could not read the window"
}

keep() { convert "$work/$1.xwd" "$artefacts/$1.png" 2>/dev/null || true; }

# How many pixels of a region differ between two screenshots.
differing() {
    local out status
    out="$(compare -metric AE "$work/$1.xwd[$3]" "$work/$2.xwd[$3]" null: 2>&1)"; status=$?
    [ "$status" -le 1 ] || harness_die "compare could not compare $1 and $2: $out"
    awk -v n="$out" 'BEGIN { print int(n) }'
}
same() { [ "$(differing "$@")" -eq 0 ]; }

# A screenshot once a region has stopped changing (the window has drawn what it shows).
settled_shot() { # NAME REGION
    shot "$1-before"
    for _ in $(seq 1 30); do
        sleep 0.3
        shot "$1"
        same "$1" "$1-before" "$2" && return 0
        mv "$work/$1.xwd" "$work/$1-before.xwd"
    done
    harness_die "the window did not settle for $1"
}

# Screenshots until a region shows what it showed in REFERENCE, for at most SECONDS.
wait_until_same() { # NAME REFERENCE REGION SECONDS
    local start; start="$(now)"
    while below "$(calc "$(now) - $start")" "$4"; do
        shot "$1"
        same "$1" "$2" "$3" && return 0
        sleep 0.05
    done
    return 1
}

window_size() { xwininfo -id "$window_id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

focus_window() { xdotool windowfocus --sync "$window_id" 2>/dev/null; }

start_program() {
    harness_start_program "$program"
    harness_wait_window KELDARO
    # The window is named before it is mapped; it takes the focus once it shows.
    harness_wait_for 10 focus_window || harness_die "the window cannot take the focus"
    harness_pointer_away
}

stop_program() {
    kill -TERM "$program_pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
}

press_r() { xdotool windowfocus --sync "$window_id"; xdotool key r; }

# The "Record" box, and it closed with its button.
expect_record_box() {
    harness_wait_for 10 xdotool search --name '^Record$' >/dev/null || harness_die "$1: R showed no \"Record\" box"
    local box
    box="$(xdotool search --name '^Record$' | head -n 1)"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    harness_wait_for 10 harness_no_dialog Record || harness_die "$1: the \"Record\" box did not close"
    xdotool windowfocus --sync "$window_id"
}

music="$work/home/Music/KELDARO"
takes() { find "$music" -type f 2>/dev/null | sort; }
has_take() { [ -n "$(takes)" ]; }
expect_no_take() { [ -z "$(takes)" ] || harness_die "$1: a recording was created: $(takes)"; }

# The length of a take in seconds, when sox reads it whole (no warning about its header).
take_seconds() {
    local err
    err="$(sox "$1" -n 2>&1)" || harness_die "sox cannot read $1: $err"
    [ -z "$err" ] || harness_die "sox reads $1 with complaints: $err"
    sox --i -D "$1"
}

peak_of() { sox "$1" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'; }

# The peak of what the program sent between two frames of the session's recording.
sent_peak() {
    sox -t raw -e floating-point -b 32 -L -r "$rate" -c 2 "$session/output.f32" -n trim "$1s" "$(($2 - $1))s" stat 2>&1 \
        | awk '/Maximum amplitude/ { print $3 }'
}
mark() { touch "$session/mark-$1"; }
mark_frame() { awk -v name="$1" '$1 == name { print $2 }' "$session/marks.txt"; }

#--------------------------------------------------------------------------------------------
# 1. No JACK server.
step "1. started without a JACK server"
harness_start_display
harness_make_home 48000 "$period"
harness_no_jack
start_program
sleep 1
settled_shot no-server "$device_line"
keep no-server
press_r
expect_record_box "no server"
sleep 0.5
expect_no_take "no server"
stop_program

#--------------------------------------------------------------------------------------------
# 2. A server at a rate the program does not work at.
step "2. a JACK server at 22.05 kHz"
rate=22050
harness_start_jack "$rate" "$period"
harness_make_home "$rate" "$period"
start_program
harness_wait_ports KELDARO || harness_die "the program did not open the 22.05 kHz server"
sleep 1
press_r
expect_record_box "22.05 kHz"
sleep 0.5
expect_no_take "22.05 kHz"
stop_program
harness_stop_jack

#--------------------------------------------------------------------------------------------
# 3. The server stopped during a recording.
step "3. the server stopped during a recording at 48 kHz"
rate=48000
harness_start_jack "$rate" "$period"
harness_make_home "$rate" "$period"
start_program
harness_wait_ports KELDARO || harness_die "the program did not open the 48 kHz server"
sleep 1
settled_shot running "$bar_right"
keep running
! same running no-server "$device_line" || harness_die "the device line of a running server reads as without one"

press_r
started="$(now)"
harness_wait_for 5 has_take || harness_die "R started no recording"
sleep 3
shot recording
! same recording running "$badge" || harness_die "no recording badge while recording"

stopped="$(now)"
harness_stop_jack
recorded="$(calc "$stopped - $started")"
wait_until_same lost no-server "$device_line" 5 \
    || harness_die "the device line does not say that there is no device: $(differing lost no-server "$device_line") pixels differ"
noticed="$(calc "$(now) - $stopped")"
keep lost
step "   the device line says so $(printf %.2f "$noticed") s after the server stopped"
below "$noticed" 2.0 || harness_die "the lost device was noticed only after $noticed s"
sleep 0.3
shot lost
same lost running "$badge" || harness_die "the recording badge is still shown: $(differing lost running "$badge") pixels differ"
! same lost running "$overlay" || harness_die "no saved message over the file area"

[ "$(takes | wc -l)" -eq 1 ] || harness_die "not one take: $(takes)"
take="$(takes)"
length="$(take_seconds "$take")"
step "   the take is $length s long, $recorded s were recorded"
below "$(calc "($length - $recorded)^2")" 0.36 || harness_die "the take is $length s long, but $recorded s were recorded"
kill -0 "$program_pid" 2>/dev/null || harness_die "the program ended when its server stopped"

#--------------------------------------------------------------------------------------------
# 4. The server back, the device chosen again.
step "4. the server started again and chosen in Audio Settings"
harness_start_jack "$rate" "$period"
sleep 1.5
shot restarted
same restarted no-server "$device_line" || harness_die "the device line names a device that was not chosen again"

settings_button
harness_wait_for 10 xdotool search --name '^Audio/MIDI Settings$' >/dev/null || harness_die "no \"Audio/MIDI Settings\" dialog"
dialog="$(xdotool search --name '^Audio/MIDI Settings$' | head -n 1)"
xdotool windowfocus --sync "$dialog"
# Output, then input: each list holds "system" first, then "<< none >>".
xdotool mousemove --window "$dialog" 290 104 click 1; sleep 0.7
xdotool mousemove --window "$dialog" 215 130 click 1; sleep 1
xdotool mousemove --window "$dialog" 290 134 click 1; sleep 0.7
xdotool mousemove --window "$dialog" 215 160 click 1; sleep 1
xwd -silent -id "$dialog" -out "$work/settings.xwd" && keep settings
xdotool key Escape
harness_wait_for 10 harness_no_dialog "Audio/MIDI Settings" || harness_die "the settings dialog did not close"
harness_wait_ports KELDARO 10 || harness_die "choosing the device again opened nothing"
xdotool windowfocus --sync "$window_id"
wait_until_same chosen running "$device_line" 5 \
    || harness_die "the device line is not back: $(differing chosen running "$device_line") pixels differ"
keep chosen

harness_start_session 90 30
sleep 1
mark record-on
record_button
sleep 2
record_button
mark record-off
sleep 0.5

#--------------------------------------------------------------------------------------------
# 5. The microphone.
step "5. the microphone off and on, and a reset with it off"
size="$(window_size)"
shot mic-before
mic_button; sleep 0.3; mark mic-off; sleep 1.5
shot mic-off
keep mic-off
mark mic-off-end
mic_button; sleep 0.3; mark mic-on; sleep 1.5
shot mic-on
mark mic-on-end

bypass_button; sleep 0.5
shot bypass-on
mic_button; sleep 0.3
click_window 37 15; sleep 0.7          # Options
click_window 110 111; sleep 0.3        # "Reset to default state"
mark reset; sleep 2
shot reset
keep reset
mark reset-end
mic_button; sleep 0.3; mark mic-on-again; sleep 1.5
shot mic-on-again
mark mic-on-again-end

touch "$session/stop"
wait "$client_pid" || harness_die "the JACK client failed"
cat "$work/client.log"
kill -0 "$program_pid" 2>/dev/null || harness_die "the program is no longer running"

for s in mic-off mic-on reset mic-on-again; do
    [ "$(window_size)" = "$size" ] || harness_die "the window is $(window_size), not $size, after $s"
    for region in "$settings_button" "$source_switch"; do
        same "$s" mic-before "$region" || harness_die "the source bar moved after $s ($region: $(differing "$s" mic-before "$region") pixels differ)"
    done
done
! same bypass-on mic-before "$top_edge" || harness_die "bypass drew no outline before the reset"
same reset mic-before "$top_edge" || harness_die "the reset left bypass on: it did not reset"
step "   the window stayed $size and the source bar in its place"

second="$(takes | grep -v -F "$take" | head -n 1)"
[ -n "$second" ] || harness_die "no recording after the device was chosen again"
length="$(take_seconds "$second")"
peak="$(peak_of "$second")"
step "   the second take is $length s long, its peak $peak"
below "$(calc "($length - 2)^2")" 0.36 || harness_die "the second take is $length s long, not about 2 s"
below 0.01 "$peak" || harness_die "the second take holds no sound (peak $peak)"

half=$((rate / 2)); tenth=$((rate / 10))
played="$(sent_peak "$(mark_frame record-on)" "$(mark_frame record-off)")"
muted="$(sent_peak $(($(mark_frame mic-off) + half)) $(($(mark_frame mic-off-end) - tenth)))"
heard="$(sent_peak $(($(mark_frame mic-on) + half)) $(($(mark_frame mic-on-end) - tenth)))"
muted_after_reset="$(sent_peak $(($(mark_frame reset) + rate)) $(($(mark_frame reset-end) - tenth)))"
heard_again="$(sent_peak $(($(mark_frame mic-on-again) + half)) $(($(mark_frame mic-on-again-end) - tenth)))"
step "   peaks sent: playing $played, microphone off $muted, on $heard, off after the reset $muted_after_reset, on again $heard_again"
below 0.05 "$played" || harness_die "the program sent nothing while it played"
below "$muted" 0.0001 || harness_die "the program sent sound ($muted) with the microphone off"
below 0.05 "$heard" || harness_die "the program sent nothing ($heard) with the microphone on"
below "$muted_after_reset" 0.0001 || harness_die "after the reset the microphone was on again ($muted_after_reset)"
below 0.05 "$heard_again" || harness_die "the microphone did not come back after the reset ($heard_again)"
step "passed"
