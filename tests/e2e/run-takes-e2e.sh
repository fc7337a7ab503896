#!/usr/bin/env bash
# End-to-end test of what is left of a take, on the real program (harness.sh: a JACK server of
# its own, a virtual display, a HOME of its own), driven through its window with xdotool:
#
#   1. a recording in each format (WAV, FLAC, Ogg Vorbis, chosen by the settings file's
#      "recordFormat") ended after a few seconds by SIGTERM and by SIGKILL: the program ends by
#      that signal, and the take holds all of the recording but its last second at most,
#      readable by sox and by the program's own readers (the render tool), with a header that
#      says exactly what it holds;
#   2. a recording onto a full disk (a 1 MB tmpfs over the Music folder; where nothing can be
#      mounted, a 1 MB file-size limit on the program): the "Record" box appears within a second
#      of the last write, the take matches its header, the program goes on, and once there is
#      room again the next recording is whole;
#   3. an export under way (held at its writebacks by strace, where strace runs) and SIGTERM:
#      the program ends by it, as a closed window ends it (its state saved), and leaves neither
#      the export nor a temporary file.
#
#   run-takes-e2e.sh PROGRAM RENDER CLIENT
#
# KELDARO_E2E_NO_MOUNT=1 takes the file-size limit for the full disk even where a mount works.
#
# The whole run is tried up to twice (KELDARO_E2E_ATTEMPTS) when the machine stalls.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
harness_name=e2e-takes
harness_default_attempts=2
harness_attempts "$@"

program="$1"; render="$2"; client="$3"
rate=48000; period=256

harness_init e2e-takes
harness_need xdotool xwininfo sox soxi jack_lsp

step() { echo "e2e-takes: $*"; }
now() { date +%s.%N; }
# a - b >= c, in seconds with decimals
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }

harness_start_display
harness_make_home "$rate" "$period"

music_root="$home/Music"
music="$music_root/KELDARO"
mkdir -p "$music_root"
interface_settings="$home/.config/QUORVENTALISMAR/KELDARO/KELDARO.settings"

# The full-disk step mounts a small filesystem over the Music folder; it goes before the work
# folder does, however the script ends.
mounted=""
takes_cleanup() {
    local status=$?
    if [ -n "$mounted" ]; then
        [ -n "${program_pid:-}" ] && kill -KILL "$program_pid" 2>/dev/null
        umount -l "$music_root" 2>/dev/null || true
    fi
    (exit "$status")
    harness_cleanup
}
trap takes_cleanup EXIT

set_record_format() {
    cat >"$interface_settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="microphoneHintShown" val="1"/>
  <VALUE name="recordFormat" val="$1"/>
</PROPERTIES>
XML
}

# A JACK server of its own for every start of the program: one whose client was killed takes
# its time to let go of it, and may hang its next clients meanwhile.
restart_jack() {
    harness_stop_jack
    harness_start_jack "$rate" "$period"
}

# The program on its window, with its audio device running (its JACK ports are there).
start_program() {
    restart_jack
    harness_start_program "$1"
    harness_wait_window KELDARO
    harness_wait_ports KELDARO 30 || harness_die "the program opened no JACK ports"
    harness_wait_for 10 window_viewable || harness_die "the window was never shown"
    harness_pointer_away
    xdotool windowfocus --sync "$window_id" || harness_die "the window cannot take the focus"
    sleep 0.5
}
# The program holds a file in the export folder open (the export's temporary file, unnamed).
exporting() { ls -l "/proc/$program_pid/fd" 2>/dev/null | grep -q "$exports/"; }
window_viewable() { xwininfo -id "$window_id" 2>/dev/null | grep -q 'Map State: IsViewable'; }

running() { local state; state="$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)"; [ -n "$state" ] && [ "$state" != Z ]; }
ended() { ! running "$1"; }
# Each thread of a process that does not end: its name, state, where it waits, its system call.
describe_threads() {
    local task
    for task in /proc/"$1"/task/*; do
        echo "e2e-takes:   thread $(cat "$task/comm" 2>/dev/null): $(awk '{ print $3 }' "$task/stat" 2>/dev/null)" \
             "$(cat "$task/wchan" 2>/dev/null) $(cut -d' ' -f1 "$task/syscall" 2>/dev/null)"
    done
}
has_take() { [ -n "$(takes_in "$music")" ]; }

# How the program ended, in $end_status as the shell gives it (128 + the signal for a signal).
wait_program_end() {
    harness_wait_for 20 ended "$program_pid" || { describe_threads "$program_pid"; harness_die "the program did not end"; }
    wait "$program_pid"; end_status=$?
}

takes_in() { find "$1" -maxdepth 1 -type f -name 'KELDARO *' 2>/dev/null | sort; }
one_take() {
    local list count
    list="$(takes_in "$music")"; count=$(printf '%s' "$list" | grep -c . || true)
    [ "$count" = 1 ] || harness_die "expected one take in $music, found $count: $list"
    printf '%s\n' "$list"
}

box_open() { xdotool search --name "^$1\$" >/dev/null 2>&1; }

# What sox says of a take: the length its header gives and the length it decodes, in seconds
# (the header's is 0 when the file does not say).
sox_lengths() {
    local header decoded
    header="$(soxi -D "$1" 2>/dev/null)" || header=0
    decoded="$(sox "$1" -n stat 2>&1 | awk -F: '/Length \(seconds\)/ { gsub(/ /, "", $2); print $2 }')"
    echo "${header:-0} ${decoded:-0}"
}

# The program's readers (the render tool reads the way the window does): the seconds it read.
program_length() {
    local out
    out="$("$render" "$1" "$work/read-back.wav" 2>&1)" || { echo "FAILED: $out"; return 1; }
    rm -f "$work/read-back.wav"
    printf '%s\n' "$out" | awk '/ s of audio in / { for (i = 1; i <= NF; i++) if ($(i + 1) == "s" && $(i + 2) == "of") { print $i; exit } }'
}

# A take is whole: sox decodes it to exactly what its header gives (when it gives a length),
# it holds at least `least` seconds, and the program reads the same length.
check_take() {
    local take="$1" least="$2" what="$3" header decoded ours
    read -r header decoded < <(sox_lengths "$take")
    step "$what: sox reads $decoded s (header $header s), at least $least s expected"
    at_least "$decoded" "$least" || harness_die "$what: the take holds $decoded s, less than $least s"
    if [ "$header" != "0" ] && [ "$(awk -v a="$header" -v b="$decoded" 'BEGIN { print (a == b) }')" != 1 ]; then
        harness_die "$what: the header says $header s, the take holds $decoded s"
    fi
    ours="$(program_length "$take")" || harness_die "$what: the program cannot read the take: $ours"
    step "$what: the program reads $ours s"
    [ "$(awk -v a="$ours" -v b="$decoded" 'BEGIN { d = a - b; print (d < 0.002 && d > -0.002) }')" = 1 ] \
        || harness_die "$what: the program reads $ours s of a take of $decoded s"
}

# 1. Kills while recording.
formats=(wav flac ogg)
for format in 0 1 2; do
    for signal in TERM KILL; do
        what="${formats[$format]} take, SIG$signal"
        rm -rf "$music"
        set_record_format "$format"
        start_program "$program"

        # The recording starts as its file is made.
        xdotool key r
        harness_wait_for 5 has_take || harness_die "$what: R started no recording"
        started="$(now)"
        sleep 3
        ended="$(now)"
        kill "-$signal" "$program_pid"
        wait_program_end
        recorded="$(minus "$ended" "$started")"

        case "$signal" in
            TERM) [ "$end_status" = 143 ] || harness_die "$what: the program ended with status $end_status, not by SIGTERM (143)" ;;
            KILL) [ "$end_status" = 137 ] || harness_die "$what: the program ended with status $end_status" ;;
        esac

        take="$(one_take)" || exit 1
        [ "${take##*.}" = "${formats[$format]}" ] || harness_die "$what: the take is $take"
        check_take "$take" "$(minus "$recorded" 1)" "$what (recorded for $recorded s)"
    done
done

# 2. A full disk.
rm -rf "$music"
set_record_format 0
launcher="$program"
limit_bytes=$((1024 * 1024))
if [ -z "${KELDARO_E2E_NO_MOUNT:-}" ] && mount -t tmpfs -o size=1m keldaro-takes "$music_root" 2>/dev/null; then
    mounted=1
    step "a full disk: a 1 MB tmpfs over the Music folder"
else
    launcher="$work/limited-program"
    printf '#!/bin/bash\nexec %q --fsize=%d %q\n' "$(command -v prlimit)" "$limit_bytes" "$program" >"$launcher"
    chmod +x "$launcher"
    step "a full disk: no mount here, a file-size limit of 1 MB on the program instead"
fi
mkdir -p "$music"
start_program "$launcher"

xdotool key r
harness_wait_for 5 has_take || harness_die "full disk: R started no recording"
take="$(one_take)" || exit 1

# The last change of the take's size is the write that found the disk full (and the cut back
# to a whole frame); the box must follow within a second.
last_size=-1; last_change="$(now)"; box_at=""
for _ in $(seq 1 300); do
    size="$(stat -c %s "$take" 2>/dev/null || echo -1)"
    if [ "$size" != "$last_size" ]; then last_size="$size"; last_change="$(now)"; fi
    if box_open Record; then box_at="$(now)"; break; fi
    sleep 0.05
done
[ -n "$box_at" ] || harness_die "full disk: no \"Record\" box within 15 s (the take is $last_size bytes)"
delay="$(minus "$box_at" "$last_change")"
step "full disk: the take stopped at $last_size bytes, the box came $delay s after its last write"
at_least 1.0 "$delay" || harness_die "full disk: the box came $delay s after the disk was full"
running "$program_pid" || harness_die "full disk: the program ended"

# The header says exactly what the file holds: RIFF size, data size, whole frames.
riff="$(od -An -tu4 -j4 -N4 "$take" | tr -d ' ')"; data="$(od -An -tu4 -j100 -N4 "$take" | tr -d ' ')"
[ "$riff" = "$((last_size - 8))" ] && [ "$data" = "$((last_size - 104))" ] && [ $((data % 6)) = 0 ] \
    || harness_die "full disk: a take of $last_size bytes whose header gives RIFF $riff and data $data"
check_take "$take" 1 "full disk"

# Room again: the box closed, the take moved away; the next R records normally.
box="$(xdotool search --name '^Record$' | head -n 1)"
xdotool windowfocus --sync "$box" key Return
harness_wait_for 10 harness_no_dialog Record || harness_die "full disk: the box did not close"
mv "$take" "$work/full-disk take.wav"
xdotool windowfocus --sync "$window_id"
xdotool key r
harness_wait_for 5 has_take || harness_die "room again: R started no recording"
sleep 1.5
xdotool key r
sleep 0.5
box_open Record && harness_die "room again: the second recording was refused too"
take="$(one_take)" || exit 1
check_take "$take" 1 "room again"

kill -TERM "$program_pid"
wait_program_end
[ "$end_status" = 143 ] || harness_die "full disk: the program ended with status $end_status at the end"
if [ -n "$mounted" ]; then umount "$music_root" && mounted=""; fi

# 3. SIGTERM during an export.
exports="$work/exports"
mkdir -p "$exports"
voice="$work/voice.wav"
"$client" --voice-file "$voice" 60 "$rate" 4242 >/dev/null || harness_die "could not write the file to export"

# The export writes 17 MB and asks the kernel to start writing back every 8 MB; strace holds
# each of those requests for 2 s, so the export is certainly under way when the signal comes.
# The program runs under strace from its start, which stops it at nothing but those requests
# (and signals).
if ! strace -f --seccomp-bpf -qq -e trace=sync_file_range -e inject=sync_file_range:delay_enter=1000 true 2>/dev/null; then
    step "strace cannot run here: the export's end on a signal goes untested"
else
    harness_make_home "$rate" "$period"   # settings without a saved state
    launcher="$work/traced-program"
    printf '#!/bin/bash\nexec %q -f --seccomp-bpf -qq -o %q -e trace=sync_file_range -e inject=sync_file_range:delay_enter=2000000 %q\n' \
        "$(command -v strace)" "$work/strace.log" "$program" >"$launcher"
    chmod +x "$launcher"
    start_program "$launcher"
    tracer_pid="$program_pid"
    program_pid="$(pgrep -P "$tracer_pid" | head -n 1)"
    [ -n "$program_pid" ] || harness_die "export: the program under strace is not there"
    harness_open_file "$voice"
    sleep 1

    # The Export button: at (1000, 863) of the 1440 x 900 design, 0.9 of it at the start.
    xdotool mousemove --window "$window_id" $((4 + 900)) $((30 + 777)) click 1
    harness_wait_for 10 box_open "Export processed audio" || harness_die "Export opened no dialog"
    dialog="$(xdotool search --name '^Export processed audio$' | head -n 1)"
    harness_type_file_name "$dialog" "$exports/export.wav"
    xdotool key Return
    harness_wait_for 10 harness_no_dialog "Export processed audio" || harness_die "the export dialog did not close"

    harness_wait_for 10 exporting || harness_die "no export started (nothing open in $exports)"
    sleep 0.5
    step "an export is under way: SIGTERM"
    kill -TERM "$program_pid"
    program_pid="$tracer_pid"   # strace ends as the program did
    wait_program_end
    [ "$end_status" = 143 ] || harness_die "export: the program ended with status $end_status, not by SIGTERM"
    left="$(ls -A "$exports")"
    [ -z "$left" ] || harness_die "export: left behind in $exports: $left"
    # It ended as a closed window ends it: the window's last state was saved on the way.
    grep -q 'name="filterState"' "$home/.config/KELDARO.settings" \
        || harness_die "export: the program did not save its state on the way out"
    step "the export was cancelled and left nothing behind"
fi

step "passed"
