#!/usr/bin/env bash
# tools/install_file.sh over files that a program holds open: a changed file goes in as a new
# file under the name while the holder keeps reading the old one, a file with the same bytes is
# left as it is, and a failed copy leaves the folder as it was, with no temporary file behind.
# Usage: install_file_check.sh WORK_DIR
set -uo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 WORK_DIR" >&2
    exit 2
fi
install_file=$(cd "$(dirname "$0")/../.." && pwd)/tools/install_file.sh
work=$1
umask 022
rm -rf "$work"
mkdir -p "$work/new" "$work/run"

failures=0
check() { # what, command...
    local what=$1
    shift
    if "$@"; then
        echo "ok      $what"
    else
        echo "FAILED  $what"
        failures=$((failures + 1))
    fi
}
only_these() { # folder, names...: the folder holds these files and nothing else
    local folder=$1
    shift
    [ "$(cd "$folder" && ls -A | sort)" = "$(printf '%s\n' "$@" | sort)" ]
}

printf 'new program' >"$work/new/vorlan.exe"
printf 'new archiver' >"$work/new/UnZip32.dll"
chmod 755 "$work/new/vorlan.exe"
printf 'old program' >"$work/run/vorlan.exe"
printf 'new archiver' >"$work/run/UnZip32.dll"
touch -d '2001-01-01' "$work/run/UnZip32.dll"
archiver_before=$(stat -c '%i %Y' "$work/run/UnZip32.dll")

# The running program's view of its file, held open as Wine holds a mapped image.
exec 3<"$work/run/vorlan.exe"
"$install_file" "$work/new/vorlan.exe" "$work/new/UnZip32.dll" "$work/run"
check "the install succeeds" [ $? -eq 0 ]
check "the changed file has the new bytes" cmp -s "$work/new/vorlan.exe" "$work/run/vorlan.exe"
check "the changed file keeps the source's mode" [ "$(stat -c %a "$work/run/vorlan.exe")" = 755 ]
check "the holder of the old file still reads the old bytes" [ "$(cat <&3)" = "old program" ]
exec 3<&-
check "the file with the same bytes is left as it is" \
    [ "$(stat -c '%i %Y' "$work/run/UnZip32.dll")" = "$archiver_before" ]
check "no temporary file is left" only_these "$work/run" vorlan.exe UnZip32.dll

"$install_file" "$work/new/UnZip32.dll" "$work/new/missing.dll" "$work/run" 2>/dev/null
check "a missing file fails the install" [ $? -ne 0 ]
check "a failed install leaves the folder as it was" only_these "$work/run" vorlan.exe UnZip32.dll

"$install_file" "$work/new/vorlan.exe" "$work/empty" 2>/dev/null
check "a missing folder fails the install" [ $? -ne 0 ]

[ "$failures" -eq 0 ] || exit 1
echo "passed"
