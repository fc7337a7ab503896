#!/usr/bin/env bash
# Fuzzes the audio file readers for one format: tests/engine/files/fuzz/run-fuzz.sh FORMAT SECONDS
# FORMAT is one of wav aiff flac ogg opus mp3 (the input is written under that extension and read
# through the program's format registration). Builds the fuzz target with clang in build-fuzz/
# first. The corpus grows in build-fuzz/fuzz/FORMAT/corpus; a crash or a leak leaves its input
# in build-fuzz/fuzz/FORMAT/findings. Every temporary folder of the run is removed at the end.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
here="$top/tests/engine/files/fuzz"
format="${1:?usage: run-fuzz.sh FORMAT SECONDS}"
seconds="${2:?usage: run-fuzz.sh FORMAT SECONDS}"

case "$format" in
    wav|aiff|flac|ogg|opus|mp3) ;;
    *) echo "run-fuzz.sh: unknown format '$format' (wav aiff flac ogg opus mp3)" >&2; exit 2 ;;
esac

build="${KELDARO_FUZZ_BUILD:-$top/build-fuzz}"
if [ "${KELDARO_FUZZ_SKIP_BUILD:-0}" != 1 ]; then
    export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
    cmake -S "$top" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDARO_FUZZ=ON -DKELDARO_BENCH=OFF -DKELDARO_TOOLS=OFF >/dev/null
    cmake --build "$build" -j 8 --target keldaro_fuzz_audio_files
fi
fuzzer="$build/tests/keldaro_fuzz_audio_files"
[ -x "$fuzzer" ] || fuzzer="$(find "$build" -name keldaro_fuzz_audio_files -type f -perm -u+x | head -n 1)"

out="$build/fuzz/$format"
mkdir -p "$out/corpus" "$out/findings"

# The run's own HOME and temporary folder, removed whatever way the run ends.
work="$(mktemp -d "${TMPDIR:-/tmp}/keldaro-fuzz-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp"

# Seeds: the small committed files of this format (and the test fixtures), and the inputs that
# once crashed a reader.
seeds="$work/seeds"
mkdir -p "$seeds"
extension="$format"
[ "$format" = aiff ] && extension="aif*"
for f in "$here"/seeds/*.$extension "$top"/tests/engine/files/data/*.$extension "$here"/regressions/*.$extension; do
    [ -f "$f" ] && cp "$f" "$seeds/"
done

cat "$top/tests/support/lsan.supp" "$here/lsan-extra.supp" > "$work/lsan.supp"

cd "$out"
HOME="$work/home" TMPDIR="$work/tmp" KELDARO_FUZZ_EXTENSION="$format" \
ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
              -artifact_prefix="$out/findings/" -print_final_stats=1 \
              "$out/corpus" "$seeds"
