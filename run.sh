#!/usr/bin/env bash
# Builds the windows build's vorlan.exe and our archiver UnZip32.dll and runs the program under
# Wine on ROM (or the bundled demo ROM) from build/run/, where "VORLAN.ini", save\ and plugin\
# stay between runs. On the user's display it runs until the window is closed. Without DISPLAY
# it starts its own Xvfb, lets the game run a few seconds, saves a screenshot of the window as
# build/run/vorlan.png and closes the program through its menu. A normal close ends vorlan.exe
# with exit code 1, which counts as success. The Wine part is tools/run_wine.sh.
#
# ./run.sh --headless [ROM] runs the native headless host instead: 600 frames, the last one
# written to a PNG under build/run/.
# Usage: ./run.sh [--headless] [ROM]
# VORLAN_RUN_DIR names another run folder than build/run/: the test of a second start runs
# ./run.sh in a folder of its own, leaving a developer's build/run/ alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run_dir=$(realpath -m "${VORLAN_RUN_DIR:-$here/build/run}")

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
    mkdir -p "$run_dir"
    name=$(basename "$rom")
    png=$run_dir/${name%.*}.png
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

mkdir -p "$run_dir"
# Our archiver beside the program, where the engine looks for it: zipped ROMs open. A program
# started by an earlier run may be running from these files: they go in by rename, which leaves
# its own alone (a copy over them ends it), and stay as they are when nothing changed.
tools/install_file.sh build/windows/program/vorlan.exe build/windows/archiver/UnZip32.dll \
    "$run_dir"

# The prefix is kept between runs.
exec "$here/tools/run_wine.sh" "$run_dir/prefix" "$run_dir" "$rom"
