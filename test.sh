#!/usr/bin/env bash
# Builds and tests every build: native (g++), asan (g++ with AddressSanitizer and UBSan),
# windows (i686 mingw-w64, its tests run under Wine) and fuzz (clang and libFuzzer, each target
# run for a short while). Installs what is missing first. Exits non-zero on any failure and
# ends with the line "N passed, N failed" over the test cases of all the builds it ran.
# Usage: ./test.sh [native|asan|windows|fuzz]...   (default: all four)
# VORLAN_FUZZ_SECONDS sets how long each fuzz target runs (default 15); VORLAN_JOBS the number
# of parallel jobs (default: one per core).
set -uo pipefail
# Wine names Linux files in the locale's character set: without UTF-8 a test cannot make a
# folder outside ASCII. C.UTF-8 is always there, and the same for every run.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")"
root=$PWD
jobs=${VORLAN_JOBS:-$(nproc)}
fuzz_seconds=${VORLAN_FUZZ_SECONDS:-15}
logs=$root/build/logs

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native asan windows fuzz)
for build in "${builds[@]}"; do
    case "$build" in
    native | asan | windows | fuzz) ;;
    *)
        echo "usage: $0 [native|asan|windows|fuzz]..." >&2
        exit 2
        ;;
    esac
done
wants() { [[ " ${builds[*]} " == *" $1 "* ]]; }

rm -rf "$logs"
mkdir -p "$logs"

# Steps run with their output in build/logs/<step>.log; each leaves <step>.status (its exit
# code), which the summary reads, since steps in the background cannot set our variables.
run_step() {
    local name=$1
    shift
    local begun=$SECONDS
    "$@" >"$logs/$name.log" 2>&1
    local status=$?
    echo "$status" >"$logs/$name.status"
    if [ "$status" -eq 0 ]; then
        echo "ok      $name ($((SECONDS - begun)) s)"
    else
        echo "FAILED  $name ($((SECONDS - begun)) s, exit $status), last lines of build/logs/$name.log:"
        tail -n 150 "$logs/$name.log" | sed 's/^/    /'
    fi
    return "$status"
}
step_ok() { [ "$(cat "$logs/$1.status" 2>/dev/null)" = 0 ]; }

# The helpers below are ours alone: wineserver of our own prefix, Xvfb and PulseAudio by pid.
# The prefix's server is ours only when this run set the prefix up (the windows build): a run
# of the other builds leaves a server of an earlier set-up alone.
wine_prefix=$root/build/wine/prefix
own_wine=
xvfb_pid=
pulse_pid=
background=()
cleanup() {
    if [ -n "$own_wine" ] && [ -d "$wine_prefix" ]; then
        WINEPREFIX=$wine_prefix wineserver -k >/dev/null 2>&1
    fi
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
    [ -z "$pulse_pid" ] || kill "$pulse_pid" 2>/dev/null
}
trap cleanup EXIT
# Each step in the background runs in a process group of its own (job control), so that an
# interrupted run can stop every step still running, with what it started, then clean up.
set -m
stop_steps() {
    local job
    for job in $(jobs -p); do
        kill -- "-$job" 2>/dev/null
    done
    exit 130
}
trap stop_steps INT TERM

if ! run_step install tools/install_packages.sh "${builds[@]}"; then
    echo "0 passed, 1 failed"
    exit 1
fi

# --- Wine, a display and a sound sink for the windows build -------------------------------

# setup_wine, start_display and start_sound.
wine_state=$root/build/wine
. "$root/tools/wine_setup.sh"

if wants windows; then
    export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # This run starts its own display: a test that finds none fails instead of skipping.
    export VORLAN_REQUIRE_DISPLAY=1
    mkdir -p "$root/build/wine"
    if ! start_display; then
        echo "note: Xvfb did not start; tests that need a display will fail"
    fi
    start_sound
    own_wine=1
    run_step wine-setup setup_wine &
    wine_setup_pid=$!
    background+=("$wine_setup_pid")
fi

# --- Configure, build, test ------------------------------------------------------------------

for build in "${builds[@]}"; do
    settings=()
    [ "$build" != fuzz ] || settings=(-DVORLAN_FUZZ_SECONDS="$fuzz_seconds")
    run_step "configure-$build" cmake --preset "$build" "${settings[@]}" &
    background+=($!)
done
wait "${background[@]:${#background[@]}-${#builds[@]}}"

# The windows build goes first: its Wine tests take the longest and mostly wait on windows and
# timers, so the other builds compile and test beside them, below those tests' priority.
order=()
wants windows && order=(windows)
for build in "${builds[@]}"; do
    [ "$build" = windows ] || order+=("$build")
done
at_priority() { # build, command...
    local build=$1
    shift
    if [ "$build" != windows ] && wants windows; then
        nice -n 10 "$@"
    else
        "$@"
    fi
}

run_ctest() {
    local build=$1
    rm -rf "$root/build/$build/test-results" "$root/build/$build/ctest-junit.xml"
    mkdir -p "$root/build/$build/test-results"
    at_priority "$build" ctest --test-dir "build/$build" -j"$jobs" --timeout 900 \
        --no-tests=error --output-on-failure --output-junit "$root/build/$build/ctest-junit.xml"
}

for build in "${order[@]}"; do
    step_ok "configure-$build" || continue
    # In the background and waited for: a signal ends the wait at once, not after the build.
    run_step "build-$build" at_priority "$build" cmake --build "build/$build" -j"$jobs" &
    wait $! || continue
    case "$build" in
    windows)
        wait "$wine_setup_pid"
        step_ok wine-setup || continue
        run_step test-windows run_ctest windows &
        ;;
    *) run_step "test-$build" run_ctest "$build" & ;;
    esac
    background+=($!)
done
wait "${background[@]}" 2>/dev/null

# --- Count ----------------------------------------------------------------------------------
# A ctest test that wrote build/<build>/test-results/<its name>.xml (GoogleTest's report)
# counts its test cases; a failed executable whose cases all passed (a crash after the last
# case, a leak report) counts one more failure. Any other ctest test (a ROM check, the harness
# self-check, a fuzz target's run) counts as one case. A failed step that ran no test
# (install, configure, build, Wine set-up) counts as one failure.

passed=0
failed=0
skipped=0

count_gtest_report() { # report file, ctest status
    local report=$1 status=$2
    local total failures skips
    total=$(grep -c '<testcase ' "$report")
    failures=$(sed -n 's/.*<testsuites [^>]*failures="\([0-9]*\)".*/\1/p' "$report" | head -n 1)
    skips=$(grep -cE '<testcase [^>]*result="(skipped|suppressed)"' "$report")
    failures=${failures:-0}
    if [ "$status" != run ] && [ "$failures" -eq 0 ]; then
        failures=1
        total=$((total + 1))
    fi
    passed=$((passed + total - failures - skips))
    failed=$((failed + failures))
    skipped=$((skipped + skips))
}

count_build() {
    local build=$1
    local junit=$root/build/$build/ctest-junit.xml
    [ -f "$junit" ] || return 1
    local name status before_passed=$passed before_failed=$failed
    while read -r name status; do
        local report=$root/build/$build/test-results/$name.xml
        if [ -f "$report" ]; then
            count_gtest_report "$report" "$status"
        elif [ "$status" = run ]; then
            passed=$((passed + 1))
        elif [ "$status" = disabled ]; then
            skipped=$((skipped + 1))
        else # fail, or notrun: the executable was missing
            failed=$((failed + 1))
        fi
    done < <(sed -n 's/.*<testcase name="\([^"]*\)"[^>]* status="\([a-z]*\)".*/\1 \2/p' "$junit")
    echo "$build: $((passed - before_passed)) passed, $((failed - before_failed)) failed"
}

echo
for build in "${builds[@]}"; do
    step_ok "build-$build" || continue
    before_failed=$failed
    if ! count_build "$build"; then
        echo "$build: ctest wrote no report"
        failed=$((failed + 1))
    elif ! step_ok "test-$build" && [ "$failed" -eq "$before_failed" ]; then
        echo "$build: ctest failed with no failed test"
        failed=$((failed + 1))
    fi
done
for status_file in "$logs"/*.status; do
    step=$(basename "$status_file" .status)
    case "$step" in
    test-*) ;; # counted by their cases above
    *) step_ok "$step" || failed=$((failed + 1)) ;;
    esac
done
echo "total time $((SECONDS / 60)) min $((SECONDS % 60)) s"

summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary+=", $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
