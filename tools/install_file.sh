#!/usr/bin/env bash
# Puts files into a folder that a running program may have them open from (Wine maps a running
# program's image from its file, and a DLL's likewise): each goes in under a temporary name
# beside its place and is renamed over the old one, so a program that has the old file keeps
# it untouched. A file whose bytes are there already is left alone.
# Usage: tools/install_file.sh FILE... FOLDER
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 FILE... FOLDER" >&2
    exit 2
fi
folder=${!#}
temp=
trap '[ -z "$temp" ] || rm -f "$temp"' EXIT
for file in "${@:1:$#-1}"; do
    target=$folder/$(basename "$file")
    cmp -s "$file" "$target" && continue
    # In the same folder, so that the rename cannot cross file systems; the process id keeps
    # two runs that install at once apart.
    temp=$folder/.$(basename "$file").$$.new
    cp "$file" "$temp"
    mv -f "$temp" "$target"
    temp=
done
