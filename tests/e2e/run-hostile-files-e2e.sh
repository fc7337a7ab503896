#!/usr/bin/env bash
# End-to-end test of hostile and broken presets, settings and saved states on the real program
# under a virtual display (harness.sh; no audio server: the window shows without one):
#
#   1. for each kind of hostile file (nested 50,000 deep, a link to /dev/zero, a FIFO, a
#      processing instruction, cut inside a UTF-8 sequence, a number of a million digits, a
#      sparse 1 GiB file, text where numbers belong, binary junk), placed as a user preset, as
#      the interface's settings file and as the wrapper's settings file: the program shows its
#      window within a few seconds and quits from its close button; a hostile preset is named
#      in the log and left where it is, a hostile settings file is set aside as
#      <name>.damaged; the next start with the files the program wrote on the way out is
#      clean (its window, nothing set aside, nothing in the log);
#   2. "Load a saved state..." of the Options menu, given a FIFO, a link to /dev/zero, a state
#      nested 50,000 deep, the state of another program and a 1 GiB file, says why in a
#      message box each time and goes on running; a state saved with "Save current state..."
#      loads without one; "Rescan User Presets" with a FIFO, a link to /dev/zero and a preset
#      nested 50,000 deep added meanwhile names them in the log and goes on running;
#   3. two programs with one home folder: a favourite marked in each is kept by both.
#
#   run-hostile-files-e2e.sh PROGRAM
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
harness_name=e2e-hostile
harness_default_attempts=2
harness_attempts "$@"

program="$1"

harness_init e2e-hostile

harness_need xdotool xwininfo python3 truncate

step() { echo "e2e-hostile: $*"; }

harness_start_display

kinds="deep zero fifo instruction utf8 number huge text junk"

# make_hostile KIND PATH ROOT: the file of that kind at PATH, with ROOT as its root element.
make_hostile() {
    local kind="$1" path="$2" root="$3"
    mkdir -p "$(dirname "$path")"
    case "$kind" in
        deep) python3 -c "import sys; sys.stdout.write('<$root>' + '<a>' * 50000 + '</a>' * 50000 + '</$root>')" >"$path" ;;
        zero) ln -s /dev/zero "$path" ;;
        fifo) mkfifo "$path" ;;
        instruction) printf '<%s><?x?>b</%s>' "$root" "$root" >"$path" ;;
        utf8) printf '<%s version="1" preset="\xd0' "$root" >"$path" ;;
        number) python3 -c "import sys; sys.stdout.write('<$root v=\"' + '7' * 1000000 + '\"/>')" >"$path" ;;
        huge) truncate -s 1G "$path" ;;
        junk) python3 -c "import random, sys; random.seed(7); sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range(65536)))" >"$path" ;;
        text)
            if [ "$root" = KELDARO ]; then
                printf '<KELDARO version="1" preset="Texts"><PARAM id="threshold" value="abc"/><PARAM id="frequency" value="0x10"/><PARAM id="range" value="5,5"/></KELDARO>' >"$path"
            else
                printf '<PROPERTIES><VALUE name="recordFormat" val="abc"/><VALUE name="microphoneOn" val="yes"/><VALUE name="moduleLayout" val="x:y,,:"/><VALUE name="skin" val="1e999"/><VALUE name="shouldMuteInput" val="abc"/><VALUE name="windowX" val="0x10"/><VALUE name="windowY" val="5,5"/><VALUE name="audioSetup" val="abc"/><VALUE name="microphoneHintShown" val="1"/></PROPERTIES>' >"$path"
            fi ;;
    esac
}

exists() { [ -e "$1" ] || [ -L "$1" ]; }
inode() { stat -c '%i %Y' "$1" 2>/dev/null; }

# A home of its own: the interface's first-run reminder already shown, no wrapper settings.
new_home() {
    home="$work/home-$1"
    mkdir -p "$home/.config/QUORVENTALISMAR/KELDARO/Presets"
    printf '<PROPERTIES><VALUE name="microphoneHintShown" val="1"/></PROPERTIES>' \
        >"$home/.config/QUORVENTALISMAR/KELDARO/KELDARO.settings"
}

# start_and_close LOG: the program shows its window within a few seconds, is still running a
# moment later, and quits from its close button.
start_and_close() {
    local log="$1" started ended
    started=$(date +%s%N)
    harness_start_program_logged "$log" "$program"
    harness_wait_program_window 10 || harness_die "no window within 10 s ($log)"
    ended=$(date +%s%N)
    shown_ms=$(((ended - started) / 1000000))
    sleep 0.5
    kill -0 "$program_pid" 2>/dev/null || harness_die "the program ended after its window appeared ($log)"
    harness_close_program 10 || harness_die "the program did not quit from its close button ($log)"
}

# 1. A hostile file in place at each start.
n=0
slowest=0
for place in preset interface wrapper; do
    for kind in $kinds; do
        n=$((n + 1))
        new_home "$n"
        case "$place" in
            preset) path="$home/.config/QUORVENTALISMAR/KELDARO/Presets/hostile.kdpreset"; root=KELDARO ;;
            interface) path="$home/.config/QUORVENTALISMAR/KELDARO/KELDARO.settings"; root=PROPERTIES; rm -f "$path" ;;
            wrapper) path="$home/.config/KELDARO.settings"; root=PROPERTIES ;;
        esac
        make_hostile "$kind" "$path" "$root"
        log="$work/$n-$place-$kind.log"

        start_and_close "$log"
        [ "$shown_ms" -gt "$slowest" ] && slowest=$shown_ms
        step "$kind as the $place file: window after $shown_ms ms"

        if [ "$kind" = text ]; then
            grep -q "KELDARO: " "$log" && harness_die "text values were refused ($log): $(grep 'KELDARO: ' "$log")"
        elif [ "$place" = preset ]; then
            grep -qF "KELDARO: skipped the user preset $path: " "$log" || harness_die "the $kind preset is not named in the log"
            exists "$path" || harness_die "the $kind preset was removed"
        else
            grep -qF "KELDARO: the settings file $path could not be read" "$log" || harness_die "the $kind $place file is not named in the log"
            exists "$path.damaged" || harness_die "the $kind $place file was not set aside"
        fi

        # The next start, with what the program wrote on the way out.
        if [ "$place" != preset ]; then
            before="$(inode "$path.damaged")"
            start_and_close "$work/$n-$place-$kind-next.log"
            grep -q "KELDARO: " "$work/$n-$place-$kind-next.log" \
                && harness_die "the start after the $kind $place file was not clean: $(grep 'KELDARO: ' "$work/$n-$place-$kind-next.log")"
            [ "$(inode "$path.damaged")" = "$before" ] || harness_die "the file set aside was touched at the next start"
            [ -f "$path" ] && [ ! -L "$path" ] || [ "$place" = interface ] || harness_die "no wrapper settings were written at the quit"
        fi
    done
done
step "every start showed its window, the slowest after $slowest ms"

# 2. "Load a saved state..." with hostile files.
states="$work/states"
mkdir -p "$states"
blob() { # FILE: the text on the standard input as the processor's state blob ("VC2!", the byte
         # count, the text, a zero byte)
    python3 -c "import struct, sys; t = sys.stdin.buffer.read(); open(sys.argv[1], 'wb').write(b'VC2!' + struct.pack('<I', len(t)) + t + b'\0')" "$1"
}
mkfifo "$states/fifo.state"
ln -s /dev/zero "$states/zero.state"
python3 -c "import sys; sys.stdout.write('<KELDARO>' + '<a>' * 50000)" | blob "$states/deep.state"
printf '<OTHER version="1"/>' | blob "$states/other.state"
truncate -s 1G "$states/huge.state"

viewable() { xwininfo -id "$window_id" 2>/dev/null | grep -q 'IsViewable'; }

new_home state
harness_start_program_logged "$work/state.log" "$program"
harness_wait_program_window 10 || harness_die "no window for the saved states"
harness_wait_for 10 viewable || harness_die "the window is not shown"
sleep 1

# The Options button of the title bar, then an item of its menu (JUCE's: four items of equal
# height and two separators of 8 pixels), then the file dialog that item opens.
options_item() {
    local item="$1" menu height row
    xdotool windowraise "$window_id"
    xdotool mousemove --window "$window_id" 38 15 click 1
    harness_wait_for 5 xdotool search --onlyvisible --name '^menu$' >/dev/null || harness_die "the Options menu did not open"
    # JUCE's menu takes no click in its first moments, so that the one that opened it selects
    # nothing.
    sleep 0.6
    menu="$(xdotool search --onlyvisible --name '^menu$' | head -n 1)"
    height="$(xwininfo -id "$menu" | awk '/Height:/ { print $2 }')"
    row=$(((height - 16) / 4))
    case "$item" in
        save) xdotool mousemove --window "$menu" 40 $((row + 8 + row / 2)) click 1 ;;
        load) xdotool mousemove --window "$menu" 40 $((2 * row + 8 + row / 2)) click 1 ;;
    esac
}

# xdotool matches names ignoring case, and the message box's title differs from the file
# dialog's only in case: windows are told apart by their exact names.
visible_named() { # NAME: the ids of the shown windows of exactly that name
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
    done
}
shown() { [ -n "$(visible_named "$1")" ]; }
not_shown() { ! shown "$1"; }

choose_file() { # TITLE PATH
    local title="$1" path="$2" dialog
    harness_wait_for 10 shown "$title" || harness_die "no dialog \"$title\""
    dialog="$(visible_named "$title" | head -n 1)"
    harness_type_file_name "$dialog" "$path"
    shown "$title" && xdotool key Return
    harness_wait_for 10 not_shown "$title" || harness_die "the dialog \"$title\" did not close"
}

box_shown() { shown "Load a Saved State"; }

for name in fifo zero deep other huge; do
    options_item load
    choose_file "Load a saved state" "$states/$name.state"
    harness_wait_for 5 box_shown || harness_die "no message box for $name.state"
    kill -0 "$program_pid" 2>/dev/null || harness_die "the program ended at $name.state"
    xdotool windowfocus --sync "$(visible_named "Load a Saved State" | head -n 1)"
    xdotool key Return
    harness_wait_for 5 not_shown "Load a Saved State" || harness_die "the message box for $name.state did not close"
    step "$name.state was refused with a message box"
done

options_item save
choose_file "Save current state" "$states/good.state"
harness_wait_for 5 test -s "$states/good.state" || harness_die "\"Save current state...\" wrote nothing"
options_item load
choose_file "Load a saved state" "$states/good.state"
sleep 1.5
box_shown && harness_die "the saved state was refused"
kill -0 "$program_pid" 2>/dev/null || harness_die "the program ended at the saved state"
step "a saved state loads"

# "Rescan User Presets", the last item of the menu under the preset name in the header, with
# hostile presets that appeared while the program ran (and one good one).
presets="$home/.config/QUORVENTALISMAR/KELDARO/Presets"
mkfifo "$presets/fifo.kdpreset"
ln -s /dev/zero "$presets/zero.kdpreset"
make_hostile deep "$presets/deep.kdpreset" KELDARO
printf '<KELDARO version="1" preset="Fresh"><PARAM id="threshold" value="-20.0"/></KELDARO>' >"$presets/fresh.kdpreset"
xdotool windowraise "$window_id"
xdotool mousemove --window "$window_id" 517 72 click 1
harness_wait_for 5 shown menu || harness_die "the preset menu did not open"
sleep 0.6
menu="$(visible_named menu | head -n 1)"
xdotool mousemove --window "$menu" 60 "$(($(xwininfo -id "$menu" | awk '/Height:/ { print $2 }') - 10))" click 1
for name in fifo zero deep; do
    harness_wait_for 5 grep -qF "KELDARO: skipped the user preset $presets/$name.kdpreset: " "$work/state.log" \
        || harness_die "the rescan did not name $name.kdpreset"
done
grep -q "fresh.kdpreset" "$work/state.log" && harness_die "the rescan refused the good preset"
kill -0 "$program_pid" 2>/dev/null || harness_die "the program ended at the rescan"
step "the rescan skipped the hostile presets"
harness_close_program 10 || harness_die "the program did not quit"

# 3. Two programs, one home folder: a favourite in each (the heart beside the preset name, and in
#    the second after a step to the next preset), each written 3 s after the click.
new_home shared
interface="$home/.config/QUORVENTALISMAR/KELDARO/KELDARO.settings"
heart() { xdotool windowraise "$1"; sleep 0.2; xdotool mousemove --window "$1" 694 72 click 1; }
next_preset() { xdotool windowraise "$1"; sleep 0.2; xdotool mousemove --window "$1" 722 72 click 1; }

harness_start_program_logged "$work/first.log" "$program"
harness_wait_program_window 10 || harness_die "no window for the first program"
harness_wait_for 10 viewable || harness_die "the first window is not shown"
first_pid=$program_pid first_window=$window_id
harness_start_program_logged "$work/second.log" "$program"
harness_wait_program_window 10 || harness_die "no window for the second program"
harness_wait_for 10 viewable || harness_die "the second window is not shown"
second_pid=$program_pid second_window=$window_id
# Off the first window's title bar, so that each close button is the only one at its place.
xdotool windowmove "$second_window" 290 150
sleep 1

heart "$first_window"
harness_wait_for 10 grep -q 'name="favourites" val="Init"' "$interface" || harness_die "the first program did not write its favourite"
next_preset "$second_window"
sleep 0.3
heart "$second_window"
harness_wait_for 10 grep -q 'Female Pop Lead' "$interface" || harness_die "the second program did not write its favourite"
grep -q 'name="favourites" val="Init&#10;Female Pop Lead"' "$interface" || harness_die "a favourite was lost: $(grep favourites "$interface")"

program_pid=$second_pid window_id=$second_window
harness_close_program 10 || harness_die "the second program did not quit"
program_pid=$first_pid window_id=$first_window
harness_close_program 10 || harness_die "the first program did not quit"
grep -q 'name="favourites" val="Init&#10;Female Pop Lead"' "$interface" || harness_die "a favourite was lost at the quit: $(grep favourites "$interface")"
step "both favourites kept"
step "passed"
