#!/usr/bin/env bash
# End-to-end test of the live path: a JACK server on its dummy backend, a virtual display, the
# real program (opening JACK at 48 kHz / 256 from its own settings), a client of ours that plays a
# voice-like signal into the program and records what comes out, then the check against the
# same input processed offline. Everything started here is stopped by process id on the way out.
#
#   run-jack-e2e.sh PROGRAM CLIENT CHECK [SECONDS]
#
# A shared or virtual machine can stall real-time audio now and then, whatever runs on it, so
# the whole run is tried up to five times (KELDARO_E2E_ATTEMPTS, harness.sh).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
harness_name=e2e
harness_attempts "$@"

program="$1"; client="$2"; check="$3"; seconds="${4:-22}"
rate=48000; period=256; timeout=60

harness_init e2e
harness_start_jack "$rate" "$period"
harness_start_display
harness_make_home "$rate" "$period"
harness_start_program "$program"

"$client" "$work" "$seconds" "$timeout" KELDARO "$work/jackd.log" >"$work/client.log" 2>&1 \
    || { cat "$work/client.log"; harness_die "the JACK client failed"; }
cat "$work/client.log"

kill -0 "$program_pid" 2>/dev/null || harness_die "the program is no longer running"

read -r frames got_rate xruns load_mean load_max log_start log_end <"$work/client.txt"
[ "$got_rate" = "$rate" ] || harness_die "the server ran at $got_rate Hz"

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
[ "$program_xruns" -eq 0 ] || harness_die "the program caused $program_xruns xruns"

"$check" "$work" "$rate" "$period" || harness_die "the live output does not match"
echo "e2e: passed (${seconds} s at ${rate} Hz, ${period}-sample periods, no xruns from the program, DSP load mean ${load_mean} % max ${load_max} %)"
