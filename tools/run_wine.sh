#!/usr/bin/env bash
# Runs RUN_DIR/vorlan.exe under Wine on ROM from RUN_DIR (where "VORLAN.ini", save\ and plugin\
# stay), in the prefix PREFIX, which it sets up when it has none; ./run.sh builds the program
# and calls it. On the display of DISPLAY it runs until the window is closed. Without DISPLAY it
# starts its own Xvfb, lets the game run a few seconds, saves a screenshot of the window as
# RUN_DIR/vorlan.png and closes the program through its menu. A normal close ends vorlan.exe
# with exit code 1, which counts as success.
# Usage: tools/run_wine.sh PREFIX RUN_DIR ROM
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 3 ]; then
    echo "usage: $0 PREFIX RUN_DIR ROM" >&2
    exit 2
fi
wine_prefix=$(realpath -m "$1")
run_dir=$(realpath "$2")
rom=$(realpath "$3")

# setup_wine, start_display and start_sound.
export LC_ALL=C.UTF-8
wine_state=$run_dir/wine
logs=$run_dir/logs
mkdir -p "$wine_state" "$logs"
. "$tools/wine_setup.sh"
export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Every run in a folder shares its prefix and the prefix's server: a second run's program hands
# its file to the first one's and ends. So no run ends the server, which would take the first
# program down before it writes its save RAM and settings: started with a linger, the server
# ends by itself a few seconds after the last program. A run ends only what it started itself:
# its own program, and Xvfb and the sound daemon when it started them.
wine_linger=3
xvfb_pid=
pulse_pid=
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    [ -z "$pulse_pid" ] || kill "$pulse_pid" 2>/dev/null || true
}
trap cleanup EXIT

own_display=
if [ -z "${DISPLAY:-}" ]; then
    own_display=1
    start_display || { echo "run.sh: Xvfb did not start (see $logs/xvfb.log)" >&2; exit 1; }
    start_sound
fi
# Exit code 2: another run's server is up and serves this run too, with the prefix as that run
# set it up (its registry may not be on disk yet).
server=0
wineserver -p"$wine_linger" </dev/null >/dev/null 2>&1 || server=$?
if [ "$server" -ne 2 ] && [ ! -f "$wine_prefix/system.reg" ]; then
    # No registry: the server just started is ours alone; the set-up starts its own.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    echo "setting up the Wine prefix in $wine_prefix (once)"
    setup_wine >"$logs/wine-setup.log" 2>&1 || { echo "run.sh: Wine set-up failed" >&2; exit 1; }
    # The registry reaches the disk when the server ends. Only the set-up's own helpers use
    # this one: end it now, so that a later run finds the prefix set up, and start it again.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    wineserver -p"$wine_linger" </dev/null >/dev/null 2>&1 || true
fi

rom_path=$(winepath -w "$rom" 2>/dev/null)
name=$(basename "$rom")
cd "$run_dir"

# Exit code 1 is the program's normal close.
finish() {
    local status=$1
    if [ "$status" -eq 1 ] || [ "$status" -eq 0 ]; then
        echo "vorlan.exe ended normally"
        return 0
    fi
    echo "run.sh: vorlan.exe ended with exit code $status" >&2
    return 1
}

if [ -z "$own_display" ]; then
    echo "running vorlan.exe on $name; close its window to end"
    status=0
    wine ./vorlan.exe "$rom_path" </dev/null || status=$?
    finish "$status"
    exit $?
fi

png=$run_dir/vorlan.png
# The log is made anew: a program of another run may still be writing to the old one.
rm -f "$png" "$logs/vorlan.log"
wine ./vorlan.exe "$rom_path" </dev/null >"$logs/vorlan.log" 2>&1 &
program_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --class vorlan.exe 2>/dev/null | head -n 1) || true
    [ -z "$window" ] || break
    if ! kill -0 "$program_pid" 2>/dev/null; then
        # A program already running on this prefix took the file over.
        status=0
        wait "$program_pid" || status=$?
        program_pid=
        echo "vorlan.exe handed $name to the program already running, or ended early (see $logs/vorlan.log)"
        finish "$status"
        exit $?
    fi
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "run.sh: the main window did not appear (see $logs/vorlan.log)" >&2
    exit 1
fi
# Let the game run a few seconds, then take the picture of the main window.
sleep 5
main=$(xdotool search --name '^VORLAN - ' 2>/dev/null | head -n 1) || true
import -window "${main:-root}" "$png" 2>>"$logs/import.log" || import -window root "$png"
# Boxes first (a ROM that fails to load leaves its error box open), then close through the
# menu: File (Alt+F), then Exit (X). Xvfb has no window manager: focus is given directly.
for box in $(xdotool search --name '^Error$' 2>/dev/null); do
    xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
    sleep 0.5
done
if [ -n "$main" ]; then
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    xdotool key alt+f 2>/dev/null || true
    sleep 0.5
    xdotool key x 2>/dev/null || true
fi
status=
for _ in $(seq 100); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        status=0
        wait "$program_pid" || status=$?
        break
    fi
    sleep 0.2
done
program_pid_left=$program_pid
program_pid=
if [ -z "$status" ]; then
    kill "$program_pid_left" 2>/dev/null || true
    echo "run.sh: vorlan.exe did not close through its menu; the picture is in $png" >&2
    exit 1
fi
echo "the window of vorlan.exe on $name is in $png"
finish "$status"
