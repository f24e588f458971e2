#!/usr/bin/env bash
# A second start through tools/run_wine.sh (what ./run.sh runs) while a first one runs, in one
# run folder and prefix, on the display of DISPLAY: the second program hands its ROM over and
# ends, and its run ends nothing of the first: the first program takes the ROM, keeps running,
# and at its close through the menu writes the ROM's save RAM and "VORLAN.ini".
# Usage: run_wine_check.sh VORLAN_EXE DEMO_ROM SRAM_ROM WORK_DIR
# WINEPREFIX names a set-up prefix whose server runs and was not started by this check (the
# test run's), its registry perhaps not yet on disk.
set -uo pipefail
if [ $# -ne 4 ]; then
    echo "usage: $0 VORLAN_EXE DEMO_ROM SRAM_ROM WORK_DIR" >&2
    exit 2
fi
exe=$1 demo=$2 sram_rom=$3 work=$4
run_wine=$(cd "$(dirname "$0")/../.." && pwd)/tools/run_wine.sh
if [ -z "${DISPLAY:-}" ]; then
    echo "no DISPLAY"
    [ -n "${VORLAN_REQUIRE_DISPLAY:-}" ] && exit 1
    exit 77
fi
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/drive_c" ]; then
    echo "WINEPREFIX must name a set-up prefix" >&2
    exit 1
fi

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
first_pid=
cleanup() {
    [ -z "$first_pid" ] || kill "$first_pid" 2>/dev/null
}
trap cleanup EXIT

wait_for_title() { # pattern, seconds; prints the window
    local window
    for _ in $(seq $(($2 * 5))); do
        window=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

rm -rf "$work"
mkdir -p "$work/run"
cp "$exe" "$work/run/vorlan.exe"

"$run_wine" "$WINEPREFIX" "$work/run" "$demo" >"$work/first.log" 2>&1 &
first_pid=$!
if ! wait_for_title '^VORLAN - VORLAN DEMO' 60 >/dev/null; then
    cat "$work/first.log"
    fail "the first program's window did not appear"
    exit 1
fi

if ! timeout 120 "$run_wine" "$WINEPREFIX" "$work/run" "$sram_rom" >"$work/second.log" 2>&1; then
    fail "the second run failed"
fi
grep -q 'ended normally' "$work/second.log" || fail "the second program did not end normally"
sed 's/^/    second: /' "$work/second.log"

main=$(wait_for_title '^VORLAN - VORLAN SMOKE' 30) || fail "the first program did not take the ROM over"
sleep 2 # what the second run may still end would end now
kill -0 "$first_pid" 2>/dev/null || fail "the first run ended with the second"
main=$(xdotool search --name '^VORLAN - VORLAN SMOKE' 2>/dev/null | head -n 1)
[ -n "$main" ] || fail "the first program's window is gone after the second run"

# The second program may write "VORLAN.ini" too: the first one's close must write it again.
touch "$work/before-close"
if [ -n "$main" ]; then
    # Xvfb of the tests has no window manager: focus is given directly. File (Alt+F), Exit (X).
    xdotool windowfocus --sync "$main" 2>/dev/null
    xdotool key alt+f 2>/dev/null
    sleep 0.5
    xdotool key x 2>/dev/null
    for _ in $(seq 150); do
        kill -0 "$first_pid" 2>/dev/null || break
        sleep 0.2
    done
fi
if kill -0 "$first_pid" 2>/dev/null; then
    fail "the first program did not close through its menu"
else
    wait "$first_pid" || fail "the first run ended with exit code $?"
    first_pid=
fi
sed 's/^/    first: /' "$work/first.log"
grep -q 'ended normally' "$work/first.log" || fail "the first program did not end normally"
srm=$work/run/save/smoke_sram.srm
[ "$(stat -c %s "$srm" 2>/dev/null)" = 8192 ] || fail "no 8 KiB save RAM in $srm"
[ "$work/run/VORLAN.ini" -nt "$work/before-close" ] || fail "no VORLAN.ini written at the close"

[ "$failures" -eq 0 ] || exit 1
echo "passed"
