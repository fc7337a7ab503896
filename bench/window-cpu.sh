#!/usr/bin/env bash
# The whole program's processor time, run by hand (never in CI): the Release program on a JACK
# server of its own (dummy backend, 48 kHz, 256-sample periods) and a virtual display at the
# window's starting size (1296 x 810), through the end-to-end harness. Two stretches of
# SECONDS each (default 20), the process's user and system time from /proc/PID/stat:
#
#   idle:    the live input on but silent (the dummy server's capture), no file, the pointer
#            off the window;
#   playing: a voice-like file opened through the window's file dialog and playing, so that
#            every display moves (spectrum, ribbon, detector, reduction, meters, waveform).
#
# The limits are 5 % of one core idle and 25 % playing; the exit status says whether both hold.
#
#   bench/window-cpu.sh [SECONDS]
set -uo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
rate=48000; period=256

source "$top/tests/e2e/harness.sh"
harness_build_release "$top"
harness_start_release_window window-cpu "$rate" "$period"
harness_pointer_away

ticks_per_second="$(getconf CLK_TCK)"
# User and system time of the program so far, in clock ticks (fields 14 and 15; the name in
# field 2 has no spaces here).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }

# Percent of one core over SECONDS of wall time.
measure() {
    local before after started ended
    before="$(cpu_ticks)"; started="$(date +%s.%N)"
    sleep "$seconds"
    after="$(cpu_ticks)"; ended="$(date +%s.%N)"
    awk -v t="$((after - before))" -v hz="$ticks_per_second" -v a="$started" -v b="$ended" \
        'BEGIN { printf "%.1f", 100 * t / hz / (b - a) }'
}

sleep 5
idle="$(measure)"
echo "window-cpu: idle (live input silent, no file): $idle % of one core over $seconds s (limit 5 %)"

harness_open_file "$work/take.wav"
harness_pointer_away
sleep 3
playing="$(measure)"
echo "window-cpu: a file playing, every display moving: $playing % of one core over $seconds s (limit 25 %)"

kill -0 "$program_pid" 2>/dev/null || harness_die "the program is no longer running"
awk -v i="$idle" -v p="$playing" 'BEGIN { exit !(i <= 5 && p <= 25) }'
