# Shared start-up and clean-up of the programs that run the real KELDARO: a JACK server of its
# own on the dummy backend, a virtual display, a HOME of its own whose settings open JACK, the
# program itself. Sourced by the end-to-end tests, scripts/screenshot and the bench scripts.
#
# Everything started through harness_start is stopped by process id when the sourcing script
# exits, however it exits; nothing else is touched. The work folder goes too, unless
# KELDARO_KEEP_WORK is set.
#
#   harness_attempts "$@"           try the whole calling script up to KELDARO_E2E_ATTEMPTS times
#   harness_init NAME               work folder in $work, the exit trap
#   harness_start LOG COMMAND...    start a background process, remember its id ($started_pid)
#   harness_start_jack RATE PERIOD  a JACK server (exports JACK_DEFAULT_SERVER)
#   harness_start_display           a virtual display (exports DISPLAY)
#   harness_start_openbox           the openbox window manager on that display, with its own
#                                   default settings
#   harness_set_layout LAYOUTS      the display's keyboard layouts (setxkbmap -layout), once a
#                                   client keeps the display from resetting its keyboard map
#   harness_make_home RATE PERIOD   $home with the wrapper's and the interface's settings
#   harness_start_program PROGRAM   the program in $home on the display ($program_pid)
#   harness_wait_window NAME        the id of the X window of that name ($window_id)
#   harness_pointer_away            the pointer off the program's window
#   harness_open_file FILE [HOOK]   open FILE through JUCE's dialog (Space with no file loaded);
#                                   HOOK runs just before the dialog's last Return
#   harness_build_client            the JACK client of the tests, built on its own ($client)
#   harness_build_release TOP       the Release program of the tree at TOP, built ($program)
#   harness_start_release_window NAME RATE PERIOD
#                                   all of it for a script: the work folder, the client, JACK at
#                                   RATE / PERIOD, the display, the HOME, a minute of voice in
#                                   $work/take.wav, and the program ($program) with its window
#   harness_start_program_logged LOG PROGRAM
#                                   as harness_start_program, with the program's output in LOG
#   harness_wait_program_window SECONDS
#                                   the id of the window named KELDARO of $program_pid
#                                   ($window_id), within SECONDS; false if there is none by then
#   harness_close_program SECONDS   quits the program with its window's close button, as a user
#                                   does (it saves its settings on the way); false if it has not
#                                   ended within SECONDS, when it is killed
#   harness_need TOOL...            stops the script unless every TOOL is installed
#   harness_artefacts FOLDER        FOLDER emptied of earlier screenshots and logs, and the logs
#                                   copied there when the script fails
#   harness_type_file_name DIALOG PATH
#                                   PATH typed into the name field of JUCE's file dialog DIALOG
#                                   and Return pressed
#   harness_start_session SECONDS TAIL
#                                   the JACK client plays into the program and records what it
#                                   sends, in $session ($client_pid), until it is ready

harness_die() { echo "${harness_name:-e2e}: $*" >&2; exit 1; }

# A shared or virtual machine can stall real-time audio now and then, whatever runs on it, so a
# whole run may be tried again with everything started anew: a fault of the program shows in
# every attempt, a stall of the machine in one.
harness_attempts() {
    [ -n "${KELDARO_E2E_ONE:-}" ] && return 0
    local attempts="${KELDARO_E2E_ATTEMPTS:-${harness_default_attempts:-5}}" script="${BASH_SOURCE[1]}" n
    for n in $(seq 1 "$attempts"); do
        echo "${harness_name:-e2e}: attempt $n of $attempts"
        KELDARO_E2E_ONE=1 bash "$script" "$@" && exit 0
    done
    echo "${harness_name:-e2e}: failed in all $attempts attempts" >&2
    exit 1
}

harness_pids=()

harness_cleanup() {
    local status=$? pid
    for pid in "${harness_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${harness_pids[@]}"; do
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "$status" -ne 0 ]; then
        for log in "$work"/*.log; do
            [ -f "$log" ] || continue
            echo "---- $(basename "$log") (last lines)"; tail -n 20 "$log"
        done
        if [ -n "${harness_failure_folder:-}" ]; then
            mkdir -p "$harness_failure_folder" && cp "$work"/*.log "$harness_failure_folder"/ 2>/dev/null || true
        fi
    fi
    if [ -n "${KELDARO_KEEP_WORK:-}" ]; then echo "${harness_name:-e2e}: kept $work"; else rm -rf "$work"; fi
    exit "$status"
}

harness_init() {
    harness_name="$1"
    work="$(mktemp -d "/tmp/keldaro-$1-XXXXXX")"
    trap harness_cleanup EXIT
    trap 'exit 130' INT TERM
}

harness_start() {
    local log="$1"; shift
    "$@" >"$log" 2>&1 &
    started_pid=$!
    harness_pids+=("$started_pid")
}

harness_start_jack() {
    local rate="$1" period="$2" realtime
    command -v jackd >/dev/null 2>&1 || harness_die "jackd is not installed (scripts/setup installs it)"
    # A server of our own, so nothing else on the machine is touched.
    export JACK_DEFAULT_SERVER="keldaro-$harness_name-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    # Real-time scheduling where this user may have it (as a live user would), else without.
    if chrt -f 10 true 2>/dev/null; then realtime=--realtime; else realtime=--no-realtime; fi
    harness_start "$work/jackd.log" jackd -n "$JACK_DEFAULT_SERVER" "$realtime" -d dummy -r "$rate" -p "$period" -C 2 -P 2
    for _ in $(seq 1 100); do jack_lsp >/dev/null 2>&1 && return 0; sleep 0.1; done
    harness_die "the JACK server did not start"
}

harness_start_display() {
    local n socket=""
    command -v Xvfb >/dev/null 2>&1 || harness_die "Xvfb is not installed (scripts/setup installs it)"
    # A free display number; Xvfb itself refuses one taken meanwhile, so try a few.
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        harness_start "$work/xvfb.log" Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp
        for _ in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && { socket=":$n"; break; }
            kill -0 "$started_pid" 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$socket" ] && break
    done
    [ -n "$socket" ] || harness_die "the virtual display did not start"
    export DISPLAY="$socket"
}

# A window manager, as most desktops have one: openbox with its stock settings (its own HOME,
# so nothing of this machine's user is read), running once it has claimed the display.
harness_start_openbox() {
    command -v openbox >/dev/null 2>&1 || harness_die "openbox is not installed (scripts/setup installs it)"
    mkdir -p "$work/openbox-home"
    harness_start "$work/openbox.log" env HOME="$work/openbox-home" DISPLAY="$DISPLAY" openbox --sm-disable
    for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$started_pid" 2>/dev/null || break
        sleep 0.1
    done
    harness_die "openbox did not start"
}

# The virtual display resets its keyboard map whenever its last client leaves, so the layouts
# are set while one (the program) is connected.
harness_set_layout() {
    command -v setxkbmap >/dev/null 2>&1 || harness_die "setxkbmap is not installed (scripts/setup installs it)"
    setxkbmap -layout "$1" || harness_die "setxkbmap could not set the layout $1"
}

# The program's own HOME: the standalone wrapper opens JACK at RATE / PERIOD with the input on;
# the interface starts without its first-run reminder about the microphone.
harness_make_home() {
    local rate="$1" period="$2"
    home="$work/home"
    mkdir -p "$home/.config/QUORVENTALISMAR/KELDARO"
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
    cat >"$home/.config/QUORVENTALISMAR/KELDARO/KELDARO.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="microphoneHintShown" val="1"/>
</PROPERTIES>
XML
}

# The program in English, in its own HOME, on the display. Its PATH holds only `which`, so JUCE
# finds neither zenity nor kdialog and its file dialogs are its own, whatever this machine has.
harness_start_program() {
    harness_start_program_logged "$work/program.log" "$1"
}

harness_wait_window() {
    local name="$1"
    window_id=""
    for _ in $(seq 1 300); do
        window_id="$(xdotool search --name "^$name\$" 2>/dev/null | head -n 1)"
        [ -n "$window_id" ] && return 0
        kill -0 "$program_pid" 2>/dev/null || harness_die "the program ended before its window \"$name\" appeared"
        sleep 0.1
    done
    harness_die "no window \"$name\" appeared"
}

# Away from the window (Xvfb's screen is 1600 x 1000), so that no control is hovered and no
# tooltip shows.
harness_pointer_away() { xdotool mousemove 1595 995; }

harness_wait_for() { # SECONDS CONDITION...
    local tenths=$(($1 * 10)); shift
    for _ in $(seq 1 "$tenths"); do "$@" && return 0; sleep 0.1; done
    return 1
}

harness_no_dialog() { ! xdotool search --name "^$1\$" >/dev/null 2>&1; }

# Space with no file loaded opens JUCE's own "Open an audio file" dialog: the path goes into its
# name field (along the bottom, above its buttons); Return takes the dialog to the file's folder
# and selects it, a second Return opens it. The program's window has the focus again after.
harness_open_file() {
    local file="$1" hook="${2:-}" dialog
    xdotool windowfocus --sync "$window_id"
    xdotool key space
    harness_wait_for 10 xdotool search --name '^Open an audio file$' >/dev/null || harness_die "Space opened no file dialog"
    dialog="$(xdotool search --name '^Open an audio file$' | head -n 1)"
    harness_type_file_name "$dialog" "$file"
    if [ -n "$hook" ]; then "$hook"; fi
    xdotool key Return
    harness_wait_for 10 harness_no_dialog "Open an audio file" || harness_die "the file dialog did not close"
    xdotool windowfocus --sync "$window_id"
}

# The JACK client of the tests, built on its own (it needs only JACK's library), for the scripts
# that run the program outside a test build.
harness_build_client() {
    client="$work/keldaro-e2e-jack-client"
    # shellcheck disable=SC2046
    g++ -std=c++17 -O2 "$(dirname "${BASH_SOURCE[0]}")/helpers/JackLoopClient.cpp" -o "$client" \
        $(pkg-config --cflags --libs jack) || harness_die "could not build the JACK client"
}

harness_build_release() {
    local top="$1"
    export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DKELDARO_TESTS=OFF >/dev/null || exit 1
    cmake --build "$top/build" --target KELDARO_Standalone -j "$(nproc)" >/dev/null || exit 1
    program="$top/build/KELDARO_artefacts/Release/Standalone/KELDARO"
}

harness_start_release_window() {
    local name="$1" rate="$2" period="$3"
    harness_init "$name"
    harness_build_client
    harness_start_jack "$rate" "$period"
    harness_start_display
    harness_make_home "$rate" "$period"
    "$client" --voice-file "$work/take.wav" 60 "$rate" 4242 || harness_die "could not write the file to play"
    harness_start_program "$program"
    harness_wait_window KELDARO
}

# The audio device going away and coming back, and a start without any server:
#
#   harness_no_jack                 JACK_DEFAULT_SERVER names a server that does not run, so a
#                                   program started now finds no JACK server at all
#   harness_stop_jack               stops the JACK server of harness_start_jack, as a desktop
#                                   session or PipeWire does; harness_start_jack starts it again
#                                   under the same name
#   harness_wait_ports CLIENT [SECONDS]
#                                   until the JACK client CLIENT has its ports on the server
harness_no_jack() {
    export JACK_DEFAULT_SERVER="keldaro-$harness_name-$$-none"
    export JACK_NO_AUDIO_RESERVATION=1
}

harness_stop_jack() {
    local pid
    for pid in "${harness_pids[@]}"; do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = jackd ] || continue
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        wait "$pid" 2>/dev/null || true
    done
    ! jack_lsp >/dev/null 2>&1 || harness_die "the JACK server did not stop"
}

harness_wait_ports() {
    local name="$1" seconds="${2:-20}"
    harness_wait_for "$seconds" bash -c "jack_lsp 2>/dev/null | grep -q '^$name:'"
}

# The program as harness_start_program starts it, its output in LOG.
harness_start_program_logged() {
    local log="$1" program="$2"
    mkdir -p "$work/bin"
    ln -sf "$(command -v which)" "$work/bin/which"
    harness_start "$log" env HOME="$home" PATH="$work/bin" LC_ALL=C.UTF-8 LANG=C.UTF-8 \
        DISPLAY="$DISPLAY" ASAN_OPTIONS="detect_leaks=0" "$program"
    program_pid=$started_pid
}

# By process: with two programs on one display both windows have the same name.
harness_wait_program_window() {
    local tenths=$(($1 * 10))
    window_id=""
    for _ in $(seq 1 "$tenths"); do
        window_id="$(xdotool search --all --pid "$program_pid" --name '^KELDARO$' 2>/dev/null | head -n 1)"
        [ -n "$window_id" ] && return 0
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# JUCE draws the window's title bar itself: its close button is the last 26 pixels of it.
harness_close_program() {
    local tenths=$((${1:-10} * 10)) width
    width="$(xwininfo -id "$window_id" 2>/dev/null | awk '/Width:/ { print $2 }')"
    if [ -n "$width" ]; then
        xdotool windowraise "$window_id" 2>/dev/null
        sleep 0.2
        xdotool mousemove --window "$window_id" "$((width - 19))" 14 click 1 2>/dev/null
    fi
    for _ in $(seq 1 "$tenths"); do
        kill -0 "$program_pid" 2>/dev/null || { wait "$program_pid" 2>/dev/null; return 0; }
        sleep 0.1
    done
    kill -KILL "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    return 1
}

harness_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || harness_die "$tool is not installed (scripts/setup installs it)"
    done
}

harness_artefacts() {
    mkdir -p "$1"
    rm -f "$1"/*.png "$1"/*.log
    harness_failure_folder="$1"
}

# The name field runs along the bottom of JUCE's own file dialog, above its buttons.
harness_type_file_name() {
    local dialog="$1" path="$2" width height
    read -r width height < <(xwininfo -id "$dialog" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    xdotool windowfocus --sync "$dialog"
    xdotool mousemove --window "$dialog" "$((width / 2))" "$((height - 63))" click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 5 "$path"
    xdotool key Return
    sleep 0.5
}

harness_start_session() {
    local seconds="$1" tail="$2"
    session="$work/session"
    mkdir -p "$session"
    harness_start "$work/client.log" "$client" --session "$session" "$seconds" "$tail" KELDARO
    client_pid=$started_pid
    harness_wait_for "$tail" test -e "$session/ready" || harness_die "the JACK client did not start recording"
}
