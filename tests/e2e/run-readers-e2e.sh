#!/usr/bin/env bash
# End-to-end test of how the program reads a file that changes under it, on the real programs:
#
#   1. keldaro-render exporting a 40 s voice file while the file is moved, deleted, replaced by
#      a pipe or cut to its first 5 s: the first three export exactly what the untouched file
#      exports (the file read is the one that was opened), the cut one fails with where the audio
#      now ends and leaves nothing behind;
#   2. the program on a JACK server of its own and a virtual display (harness.sh): a file opened
#      through its window plays on when it is moved away while it plays (what the program sends
#      stays sound, never silence), and when that file is then cut short ahead of the play
#      position, the window says so in a "Cannot play file" box.
#
#   run-readers-e2e.sh PROGRAM CLIENT LEVEL_CHECK RENDER
#
# The whole run is tried up to three times (KELDARO_E2E_ATTEMPTS) when the machine stalls.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
harness_name=e2e-readers
harness_default_attempts=3
harness_attempts "$@"

program="$1"; client="$2"; level_check="$3"; render="$4"
rate=48000; period=256
seconds=40
header=44            # the client's WAV: RIFF, a 16-byte fmt chunk, data
frame_bytes=8        # stereo 32-bit floats

harness_init e2e-readers
step() { echo "e2e-readers: $*"; }

harness_need xdotool truncate mkfifo

# Bytes the process has read so far (its own, from /proc).
bytes_read() { awk '/^rchar:/ { print $2 }' "/proc/$1/io" 2>/dev/null || echo 0; }
under_way() { [ "$(bytes_read "$1")" -gt "$2" ]; }

# 1. Exports of a changing source.
"$client" --voice-file "$work/voice.wav" "$seconds" "$rate" 4242 || harness_die "could not write the voice file"
"$render" "$work/voice.wav" "$work/reference.wav" >"$work/render-reference.log" 2>&1 \
    || harness_die "the export of the untouched file failed: $(cat "$work/render-reference.log")"

for change in moved deleted pipe cut; do
    folder="$work/$change"
    mkdir -p "$folder/out"
    cp "$work/voice.wav" "$folder/voice.wav"
    "$render" "$folder/voice.wav" "$folder/out/voice.wav" >"$work/render-$change.log" 2>&1 &
    render_pid=$!
    harness_pids+=("$render_pid")

    # Changed once the export has read a fifth of the file: it is then well under way.
    harness_wait_for 60 under_way "$render_pid" $((seconds * rate * frame_bytes / 5)) \
        || harness_die "the export before \"$change\" did not get under way"
    case "$change" in
        moved)   mv "$folder/voice.wav" "$folder/elsewhere.wav" ;;
        deleted) rm "$folder/voice.wav" ;;
        pipe)    mkfifo "$folder/pipe" && mv "$folder/pipe" "$folder/voice.wav" ;;
        cut)     truncate -s $((header + 5 * rate * frame_bytes)) "$folder/voice.wav" ;;
    esac
    kill -0 "$render_pid" 2>/dev/null || harness_die "the export ended before \"$change\": the file is too short for this machine"

    wait "$render_pid"
    status=$?
    step "export while the source is $change: status $status, $(tail -n 1 "$work/render-$change.log")"

    if [ "$change" = cut ]; then
        [ "$status" -eq 1 ] || harness_die "the export of a source cut while it was read did not fail"
        grep -qF "keldaro-render: Could not read voice.wav: the file was cut short while it was read: its audio now ends at sample $((5 * rate)) of $((seconds * rate))" \
            "$work/render-$change.log" || harness_die "the export of the cut source says: $(cat "$work/render-$change.log")"
        [ -z "$(ls -A "$folder/out")" ] || harness_die "the failed export left $(ls "$folder/out")"
    else
        [ "$status" -eq 0 ] || harness_die "the export failed when its source was $change: $(cat "$work/render-$change.log")"
        cmp -s "$folder/out/voice.wav" "$work/reference.wav" \
            || harness_die "the export is not what the untouched file exports when its source was $change"
    fi
done

# 2. The window: a file that plays while it is moved, then cut short.
harness_start_jack "$rate" "$period"
harness_start_display
harness_make_home "$rate" "$period"
take="$work/take.wav"
"$client" --voice-file "$take" 60 "$rate" 5151 || harness_die "could not write the file to play"
harness_start_program "$program"
harness_wait_window KELDARO

harness_start_session 120 60
mark() { touch "$session/mark-$1"; }

step "opening $take through the file dialog"
harness_open_file "$take"
opened_at=$(date +%s%N)
harness_pointer_away
sleep 2

step "moving the playing file away"
moved="$work/elsewhere/take.wav"
mkdir -p "$work/elsewhere"
mark moved
mv "$take" "$moved"
sleep 4
mark moved-end

# Cut two seconds ahead of where it plays (the read-ahead is under a second).
played=$((($(date +%s%N) - opened_at) / 1000000000))
step "cutting the file at $((played + 2)) s, at about $played s into it"
truncate -s $((header + (played + 2) * rate * frame_bytes)) "$moved"
harness_wait_for 20 xdotool search --name '^Cannot play file$' >/dev/null \
    || harness_die "no \"Cannot play file\" box appeared after the playing file was cut"
step "the window says it cannot play the file"
kill -0 "$program_pid" 2>/dev/null || harness_die "the program is no longer running"

touch "$session/stop"
wait "$client_pid" || harness_die "the JACK client failed"
"$level_check" "$session" "$rate" moved moved-end 0.3 -45 || harness_die "the moved file did not play on"
step "passed"
