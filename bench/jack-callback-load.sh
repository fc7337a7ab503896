#!/usr/bin/env bash
# The program's audio-callback load on a JACK server (dummy backend, 48 kHz, 256-sample
# periods, stereo), run by hand: the end-to-end harness with the Release program, 30 s of a
# voice-like signal. JACK's DSP load is the share of each period the graph spends processing;
# the graph is the program plus the test's own client, which only copies buffers.
#
#   bench/jack-callback-load.sh [SECONDS]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DKELDARO_TESTS=ON >/dev/null
cmake --build "$top/build-bench" --target KELDARO_Standalone keldaro-e2e-jack-client keldaro-e2e-check -j "$(nproc)" >/dev/null
bash "$top/tests/e2e/run-jack-e2e.sh" \
    "$top/build-bench/KELDARO_artefacts/Release/Standalone/KELDARO" \
    "$top/build-bench/tests/keldaro-e2e-jack-client" \
    "$top/build-bench/tests/keldaro-e2e-check" "${1:-30}"
