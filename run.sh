#!/usr/bin/env bash
# Builds the windows build's vorlan.exe and our archiver UnZip32.dll and runs the program under
# Wine on ROM (or the bundled demo ROM) from build/run/, where "VORLAN.ini", save\ and plugin\
# stay between runs. On the user's display it runs until the window is closed. Without DISPLAY
# it starts its own Xvfb, lets the game run a few seconds, saves a screenshot of the window as
# build/run/vorlan.png and closes the program through its menu. A normal close ends vorlan.exe
# with exit code 1, which counts as success.
#
# ./run.sh --headless [ROM] runs the native headless host instead: 600 frames, the last one
# written to a PNG under build/run/.
# Usage: ./run.sh [--headless] [ROM]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

headless=
if [ "${1:-}" = --headless ]; then
    headless=1
    shift
fi
if [ $# -gt 1 ]; then
    echo "usage: $0 [--headless] [ROM]" >&2
    exit 2
fi
rom=${1:-}
if [ -n "$rom" ]; then
    if [ ! -f "$rom" ]; then
        echo "run.sh: no such file: $rom" >&2
        exit 1
    fi
    rom=$(realpath "$rom")
fi
cd "$here"
jobs=${VORLAN_JOBS:-$(nproc)}

if [ -n "$headless" ]; then
    tools/install_packages.sh native
    cmake --preset native >/dev/null
    targets=(vorlan-headless)
    [ -n "$rom" ] || targets+=(rom_demo)
    cmake --build build/native -j"$jobs" --target "${targets[@]}"
    [ -n "$rom" ] || rom=$here/build/native/roms/demo.sfc
    mkdir -p build/run
    name=$(basename "$rom")
    png=$here/build/run/${name%.*}.png
    rm -f "$png"
    build/native/tools/headless/vorlan-headless "$rom" --png "$png"
    echo "the last frame of $name is in $png"
    exit 0
fi

tools/install_packages.sh windows
cmake --preset windows >/dev/null
targets=(vorlan unzip32)
[ -n "$rom" ] || targets+=(rom_demo)
cmake --build build/windows -j"$jobs" --target "${targets[@]}"
[ -n "$rom" ] || rom=$here/build/windows/roms/demo.sfc

run_dir=$here/build/run
mkdir -p "$run_dir"
# Our archiver beside the program, where the engine looks for it: zipped ROMs open.
cp build/windows/program/vorlan.exe build/windows/archiver/UnZip32.dll "$run_dir/"

# setup_wine, start_display and start_sound; the prefix is kept between runs.
export LC_ALL=C.UTF-8
wine_prefix=$run_dir/prefix
wine_state=$run_dir/wine
logs=$run_dir/logs
mkdir -p "$wine_state" "$logs"
. "$here/tools/wine_setup.sh"
export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
pulse_pid=
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    WINEPREFIX=$wine_prefix wineserver -k >/dev/null 2>&1 || true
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
if [ ! -f "$wine_prefix/system.reg" ]; then
    echo "setting up the Wine prefix in $wine_prefix (once)"
    setup_wine >"$logs/wine-setup.log" 2>&1 || { echo "run.sh: Wine set-up failed" >&2; exit 1; }
else
    wineserver -p </dev/null >/dev/null 2>&1 || true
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
rm -f "$png"
wine ./vorlan.exe "$rom_path" </dev/null >"$logs/vorlan.log" 2>&1 &
program_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --class vorlan.exe 2>/dev/null | head -n 1) || true
    [ -z "$window" ] || break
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
