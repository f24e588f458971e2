#!/usr/bin/env bash
# Sets up and builds the native build, then runs ROM (or the bundled demo ROM) headless for
# 600 frames and writes its last frame to a PNG under build/run/.
# Usage: ./run.sh [ROM]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ $# -gt 1 ]; then
    echo "usage: $0 [ROM]" >&2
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
tools/install_packages.sh native
cmake --preset native >/dev/null
targets=(vorlan-headless)
[ -n "$rom" ] || targets+=(rom_demo)
cmake --build build/native -j"$(nproc)" --target "${targets[@]}"
[ -n "$rom" ] || rom=$here/build/native/roms/demo.sfc

mkdir -p build/run
name=$(basename "$rom")
png=$here/build/run/${name%.*}.png
rm -f "$png"
build/native/tools/headless/vorlan-headless "$rom" --png "$png"
echo "the last frame of $name is in $png"
