#!/usr/bin/env bash
# End-to-end test of the live path: a JACK server on its dummy backend, a virtual display, the
# real program (opening JACK at 48 kHz / 256 from its own settings), a client of ours that plays a
# voice-like signal into the program and records what comes out, then the check against the
# same input processed offline. Everything started here is stopped by process id on the way out.
#
#   run-jack-e2e.sh PROGRAM CLIENT CHECK [SECONDS]
#
# A shared or virtual machine can stall real-time audio now and then, whatever runs on it, so
# the whole run is tried up to five times (KELDARO_E2E_ATTEMPTS) with everything started anew:
# a fault of the program shows in every attempt, a stall of the machine in one.
set -uo pipefail

if [ -z "${KELDARO_E2E_ONE:-}" ]; then
    attempts="${KELDARO_E2E_ATTEMPTS:-5}"
    for n in $(seq 1 "$attempts"); do
        echo "e2e: attempt $n of $attempts"
        KELDARO_E2E_ONE=1 bash "${BASH_SOURCE[0]}" "$@" && exit 0
    done
    echo "e2e: failed in all $attempts attempts" >&2
    exit 1
fi

program="$1"; client="$2"; check="$3"; seconds="${4:-22}"
rate=48000; period=256; timeout=60

work="$(mktemp -d /tmp/keldaro-e2e-XXXXXX)"
pids=()

cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "$status" -ne 0 ]; then
        for log in "$work"/*.log; do
            [ -f "$log" ] || continue
            echo "---- $(basename "$log") (last lines)"; tail -n 20 "$log"
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT INT TERM

die() { echo "e2e: $*" >&2; exit 1; }

for tool in jackd Xvfb; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is not installed (scripts/setup installs it)"
done

# A server of our own, so nothing else on the machine is touched.
export JACK_DEFAULT_SERVER="keldaro-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
# Real-time scheduling where this user may have it (as a live user would), else without.
if chrt -f 10 true 2>/dev/null; then realtime=(--realtime); else realtime=(--no-realtime); fi
jackd -n "$JACK_DEFAULT_SERVER" "${realtime[@]}" -d dummy -r "$rate" -p "$period" -C 2 -P 2 >"$work/jackd.log" 2>&1 &
pids+=($!)

# A free display number.
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || die "no free display number"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display#:}" ] || die "the virtual display did not start"

# The program's own HOME, whose wrapper settings open JACK at 48 kHz / 256 with input on.
home="$work/home"
mkdir -p "$home/.config"
cat >"$home/.config/KELDARO.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$rate" audioDeviceBufferSize="$period" audioDeviceInChans="11"
                 audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

# Wait for the server before the program looks for it.
for _ in $(seq 1 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || die "the JACK server did not start"

HOME="$home" DISPLAY="$display" ASAN_OPTIONS="detect_leaks=0" "$program" >"$work/program.log" 2>&1 &
pids+=($!)

"$client" "$work" "$seconds" "$timeout" KELDARO "$work/jackd.log" >"$work/client.log" 2>&1 \
    || { cat "$work/client.log"; die "the JACK client failed"; }
cat "$work/client.log"

kill -0 "${pids[2]}" 2>/dev/null || die "the program is no longer running"

read -r frames got_rate xruns load_mean load_max log_start log_end <"$work/client.txt"
[ "$got_rate" = "$rate" ] || die "the server ran at $got_rate Hz"

# The server names each client that missed its deadline and its state then. An xrun is the
# program's when it had started its cycle and was still running ("Running"), unless the
# server's own timer had woken that much too late ("JackTimedDriver::Process XRun", a stall
# of the machine). A program still "Triggered" never got its turn: a client before it in the
# graph, or the machine, was late. Only the stretch of the log while the signal played counts.
window="$(tail -c +"$((log_start + 1))" "$work/jackd.log" | head -c "$((log_end - log_start))")"
program_xruns=$(printf '%s\n' "$window" | awk '
    /JackTimedDriver::Process XRun/ { stall = 3; next }
    /XRun: client = KELDARO was not finished, state = Running/ { if (stall <= 0) n++ }
    { if (stall > 0) stall-- }
    END { print n + 0 }')
echo "e2e: $xruns xruns while playing, $program_xruns of them the program's"
printf '%s\n' "$window" | grep -E "XRun" | sed 's/^/e2e:   server: /' || true
[ "$program_xruns" -eq 0 ] || die "the program caused $program_xruns xruns"

"$check" "$work" "$rate" "$period" || die "the live output does not match"
echo "e2e: passed (${seconds} s at ${rate} Hz, ${period}-sample periods, no xruns from the program, DSP load mean ${load_mean} % max ${load_max} %)"
