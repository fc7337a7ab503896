#!/usr/bin/env bash
# The export's speed beside the open de-essers on this machine, run by hand. Builds nothing:
# it times already-built Release render tools (the default is build/tools/keldaro-render;
# several can be given to compare builds in one run), and installs the peers from Debian when
# they are missing (calf-plugins, lv2file, tap-plugins, mda-lv2, sox, ffmpeg, with lilv-utils
# and ladspa-sdk to look the plugins up).
#
#   bench/compare-peers.sh [[LABEL=]PATH/TO/keldaro-render ...]
#
# The source is a deterministic 60 s, 24-bit stereo, voice-like WAV (a buzzing vowel with a
# gliding pitch and bursts of hiss), made with sox at each rate. Every command writes a 24-bit
# stereo WAV at the source's rate. All commands run interleaved (one round runs each once) on
# one pinned core, and each keeps its best wall time of the rounds. The table gives each
# command's multiple of real time and its speed as a ratio to the fastest peer de-esser and to
# a plain copy with sox; only the ratios mean much, since this machine's speed changes with
# other tenants.
#
# Environment: RUNS (rounds, default 5), CORE (the CPU to pin to, default the idlest one),
# DURATION (source length, default 60), RATES (default "48000 192000"), WORK (folder for
# the files, default a new temporary folder, removed at the end).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

runs="${RUNS:-5}"
# The CPU that was idlest over one second, unless CORE names one (or a list, e.g. CORE=2,3).
idlest_cpu()
{
    local before after
    before=$(grep -E '^cpu[0-9]+ ' /proc/stat)
    sleep 1
    after=$(grep -E '^cpu[0-9]+ ' /proc/stat)
    paste <(echo "$before") <(echo "$after") | awk '
        { idle = ($16 + $17) - ($5 + $6); if (best == "" || idle > most) { most = idle; best = substr($1, 4) } }
        END { print best }'
}
core="${CORE:-$(idlest_cpu)}"
length="${DURATION:-60}"
read -r -a rates <<< "${RATES:-48000 192000}"

# --- the render tools to time -------------------------------------------------------------
labels=()
tools=()
if [ $# -eq 0 ]; then
    set -- "keldaro-render=$top/build/tools/keldaro-render"
fi
for arg in "$@"; do
    if [[ "$arg" == *=* ]]; then
        label="${arg%%=*}"
        path="${arg#*=}"
    else
        label="keldaro-render ($arg)"
        path="$arg"
    fi
    if [ ! -x "$path" ]; then
        echo "compare-peers: no render tool at $path (build the Release program first: scripts/test, or cmake --build build --target keldaro-render)" >&2
        exit 1
    fi
    labels+=("$label")
    tools+=("$(cd "$(dirname "$path")" && pwd)/$(basename "$path")")
done

# --- the peers, installed by scripts/setup when missing -------------------------------------
"$top/scripts/setup" calf-plugins lv2file tap-plugins mda-lv2 sox libsox-fmt-all ffmpeg lilv-utils ladspa-sdk >/dev/null

# The plugins, looked up rather than assumed.
mda_uri=$(lv2ls | grep -E '/mda/DeEss$' | head -n 1 || true)
calf_uri=$(lv2ls | grep -E '/calf\..*/Deesser$' | head -n 1 || true)
export LADSPA_PATH="${LADSPA_PATH:-/usr/lib/ladspa}"
tap_module=""
for dir in ${LADSPA_PATH//:/ }; do
    if [ -f "$dir/tap_deesser.so" ]; then
        tap_module="$dir/tap_deesser.so"
        break
    fi
done
tap_label=""
if [ -n "$tap_module" ]; then
    tap_label=$(analyseplugin "$tap_module" | sed -n 's/^Plugin Label: "\(.*\)"$/\1/p' | head -n 1)
fi
for found in "mda DeEss:$mda_uri" "Calf Deesser:$calf_uri" "TAP DeEsser:$tap_label"; do
    if [ -z "${found#*:}" ]; then
        echo "compare-peers: ${found%%:*} is not installed as expected" >&2
        exit 1
    fi
done

# --- the files ------------------------------------------------------------------------------
if [ -n "${WORK:-}" ]; then
    work="$WORK"
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/keldaro-peers.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi

make_source() # rate file
{
    local rate="$1" file="$2"
    # -R: sox's fixed random seed, so the hiss is the same on every run.
    sox -V1 -R -n -r "$rate" -b 24 -c 2 -e signed-integer "$work/vowel.wav" \
        synth "$length" sawtooth 110:190 sawtooth 111:189 gain -10 lowpass 3500 tremolo 3.1 60
    sox -V1 -R -n -r "$rate" -b 24 -c 2 -e signed-integer "$work/hiss.wav" \
        synth "$length" whitenoise whitenoise gain -16 highpass 4500 tremolo 1.7 100
    sox -V1 -R -m "$work/vowel.wav" "$work/hiss.wav" -b 24 "$file"
    rm -f "$work/vowel.wav" "$work/hiss.wav"
}

# Every command: a label and a command line with IN and OUT standing for the files.
names=()
commands=()
kinds=() # keldaro, peer or copy
for i in "${!tools[@]}"; do
    names+=("${labels[$i]}"); commands+=("${tools[$i]} IN OUT"); kinds+=(keldaro)
done
names+=("mda DeEss (lv2file)");    commands+=("lv2file -i IN -o OUT $mda_uri"); kinds+=(peer)
names+=("TAP DeEsser (sox)");      commands+=("sox IN -b 24 OUT ladspa -r $tap_label $tap_label"); kinds+=(peer)
names+=("ffmpeg deesser");         commands+=("ffmpeg -nostdin -v error -y -i IN -af deesser -c:a pcm_s24le OUT"); kinds+=(peer)
names+=("Calf Deesser (lv2file)"); commands+=("lv2file -i IN -o OUT $calf_uri"); kinds+=(peer)
names+=("plain copy (sox)");       commands+=("sox IN -b 24 OUT"); kinds+=(copy)

run_once() # command-index in out -> seconds on stdout
{
    local line="${commands[$1]}"
    line="${line//IN/$2}"
    line="${line//OUT/$3}"
    local -a argv
    read -r -a argv <<< "$line"
    rm -f "$3"
    local start end
    start=$EPOCHREALTIME
    if ! taskset -c "$core" "${argv[@]}" >"$work/log" 2>&1; then
        echo "compare-peers: failed: $line" >&2
        cat "$work/log" >&2
        exit 1
    fi
    end=$EPOCHREALTIME
    if [ ! -s "$3" ]; then
        echo "compare-peers: no output from: $line" >&2
        exit 1
    fi
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

declare -A best
for rate in "${rates[@]}"; do
    src="$work/voice-$rate.wav"
    make_source "$rate" "$src"
    echo "compare-peers: $rate Hz, $runs rounds on CPU $core" >&2
    for ((round = 1; round <= runs; ++round)); do
        for i in "${!commands[@]}"; do
            t=$(run_once "$i" "$src" "$work/out.wav")
            key="$rate:$i"
            if [ -z "${best[$key]:-}" ] || awk -v t="$t" -v b="${best[$key]}" 'BEGIN { exit !(t < b) }'; then
                best[$key]="$t"
            fi
        done
    done
    rm -f "$src" "$work/out.wav"
done

# --- the table ------------------------------------------------------------------------------
{
    header="| command |"
    rule="|---|"
    for rate in "${rates[@]}"; do
        k=$(awk -v r="$rate" 'BEGIN { printf "%g kHz", r / 1000 }')
        header+=" $k: × real time | vs fastest peer | vs plain copy |"
        rule+="---:|---:|---:|"
    done
    echo "$header"
    echo "$rule"
    for i in "${!commands[@]}"; do
        row="| ${names[$i]} |"
        for rate in "${rates[@]}"; do
            fastest_peer=""
            copy=""
            for j in "${!commands[@]}"; do
                t="${best[$rate:$j]}"
                if [ "${kinds[$j]}" = peer ]; then
                    if [ -z "$fastest_peer" ] || awk -v t="$t" -v b="$fastest_peer" 'BEGIN { exit !(t < b) }'; then
                        fastest_peer="$t"
                    fi
                elif [ "${kinds[$j]}" = copy ]; then
                    copy="$t"
                fi
            done
            row+=$(awk -v t="${best[$rate:$i]}" -v p="$fastest_peer" -v c="$copy" -v len="$length" \
                   'BEGIN { printf " %.0f× | %.2f× | %.2f× |", len / t, p / t, c / t }')
        done
        echo "$row"
    done
    echo
    echo "Best of $runs interleaved rounds on CPU $core, ${length} s 24-bit stereo voice-like source; a ratio above 1 is faster than the reference."
}
