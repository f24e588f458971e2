#!/usr/bin/env bash
# Installs the Debian packages that the builds need, and only those that are missing: on a
# machine that has them all it changes nothing and reaches no network.
# Usage: tools/install_packages.sh BUILD... (native, asan, windows, fuzz; default: all four)
set -euo pipefail

# Every build configures the whole tree: CMake, Ninja, GoogleTest, the libraries, and cc65 and
# Python for the test ROMs. The sanitizer build uses g++'s own runtimes.
common=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libpng-dev zlib1g-dev
    nlohmann-json3-dev cc65 python3)
# mingw-w64's posix-thread compilers, its zlib (our archiver's deflate), the 32-bit Wine
# to run what they build, and for the display and sound tests Xvfb, xdotool, ImageMagick, a
# PulseAudio null sink and parecord; a Japanese font for the menus and dialogs; xmessage as
# another program's window for the focus checks; a window manager for the settings check, whose
# window moves are the window manager's.
windows=(g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine32:i386 xvfb xdotool imagemagick
    pulseaudio pulseaudio-utils fonts-ipafont-gothic x11-utils openbox)
fuzz=(clang libclang-rt-14-dev)

[ $# -gt 0 ] || set -- native asan windows fuzz
wanted=("${common[@]}")
for build in "$@"; do
    case "$build" in
    native | asan) ;;
    windows) wanted+=("${windows[@]}") ;;
    fuzz) wanted+=("${fuzz[@]}") ;;
    *)
        echo "usage: $0 [native|asan|windows|fuzz]..." >&2
        exit 2
        ;;
    esac
done

is_installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

missing=()
for package in "${wanted[@]}"; do
    is_installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
for package in "${missing[@]}"; do
    # wine32 is an i386 package: apt knows of it only once the architecture is added.
    if [[ $package == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
    fi
done
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
