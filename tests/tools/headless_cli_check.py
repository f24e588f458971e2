#!/usr/bin/env python3
"""Checks vorlan-headless's command line against a built ROM.

usage: headless_cli_check.py HEADLESS ROM WORK

Exit code 2 for usage errors, 1 for files that do not load, 0 otherwise; --png-every K
names its pictures frame_NNNNNN.png for every K-th frame; the five dumps have the sizes of
the console's memories; --input script errors name the file and line; the last line printed
is always "frames=N seconds=S fps=F". Each failed check is reported, and any makes the run
fail.
"""
import os
import re
import shutil
import subprocess
import sys

HEADLESS, ROM, WORK = sys.argv[1:4]
failures = []


def run(*args):
    p = subprocess.run([HEADLESS, *args], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def check(ok, what):
    if not ok:
        failures.append(what)
    print(("ok   " if ok else "FAIL ") + what)


def path(name):
    return os.path.join(WORK, name)


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
LAST_LINE = re.compile(r"^frames=(\d+) seconds=\d+\.\d{3} fps=\d+\.\d$")

# Usage errors: exit code 2, a reason on stderr, nothing run.
usage_cases = [
    ([], "no ROM"),
    ([ROM, ROM], "two ROMs"),
    ([ROM, "--bogus"], "an unknown option"),
    ([ROM, "--frames"], "--frames without its number"),
    ([ROM, "--frames", "ten"], "--frames with a word"),
    ([ROM, "--frames", "-1"], "--frames below 0"),
    ([ROM, "--frames", "5x"], "--frames with trailing text"),
    ([ROM, "--png-every", "2"], "--png-every without --png-dir"),
    ([ROM, "--png-dir", WORK], "--png-dir without --png-every"),
    ([ROM, "--dump-wram"], "a file option without its name"),
    ([ROM, "--host-time", "-5"], "--host-time below 0"),
    ([ROM, "--host-time", "soon"], "--host-time with a word"),
    ([ROM, "--setting", "hour"], "--setting without '='"),
    ([ROM, "--setting", "colour=1"], "--setting with an unknown key"),
    ([ROM, "--setting", "hour=late"], "--setting with a word for the value"),
]
for args, why in usage_cases:
    code, out, err = run(*args)
    check(code == 2 and err.startswith("vorlan-headless: ") and "frames=" not in out,
          f"usage error, exit 2: {why} (got {code})")

# Files that do not load: exit code 1.
with open(path("tiny.sfc"), "wb") as f:
    f.write(b"\0" * 100)
with open(path("short.rtc"), "wb") as f:
    f.write(b"\0" * 19)
load_cases = [
    ([path("missing.sfc")], "a ROM that does not exist"),
    ([path("tiny.sfc")], "a file too small to be a cartridge"),
    ([ROM, "--input", path("missing.input")], "an input script that does not exist"),
    ([ROM, "--load-state", path("tiny.sfc")], "a state that is not one"),
    ([ROM, "--pack", path("tiny.sfc")], "a base-unit image without its header"),
    ([ROM, "--rtc", path("short.rtc")], "a clock file shorter than 20 bytes"),
    ([ROM, "--frames", "1", "--dump-wram", path("no/such/folder/wram.bin")],
     "a dump that cannot be written"),
]
for args, why in load_cases:
    code, out, err = run(*args)
    check(code == 1 and err.startswith("vorlan-headless: "), f"load error, exit 1: {why} (got {code})")

# Input script errors name the file and the line; comments and blank lines are skipped.
input_cases = [
    ("# pad 1\n\n5 080\n", 0, None, "comments, blank lines and a good line"),
    ("5 080\n7\n", 1, ":2:", "a line without buttons"),
    ("0 080\n", 1, ":1:", "frame 0 (frames count from 1)"),
    ("5 1000\n", 1, ":1:", "buttons past bit 11"),
    ("5 080 9\n", 1, ":1:", "trailing text"),
    ("five 080\n", 1, ":1:", "a word for the frame"),
]
for text, want, where, why in input_cases:
    with open(path("pad.input"), "w") as f:
        f.write(text)
    code, out, err = run(ROM, "--frames", "6", "--input", path("pad.input"), "--quiet")
    ok = code == want and (where is None or ("pad.input" + where) in err)
    check(ok, f"--input: {why} (exit {code})")

# A full run: every output, and the last line's form.
dumps = {"--dump-wram": 131072, "--dump-vram": 65536, "--dump-cgram": 512, "--dump-oam": 544,
         "--dump-aram": 65536}
args = [ROM, "--frames", "7", "--png-every", "3", "--png-dir", path("frames"), "--png",
        path("last.png"), "--wav", path("sound.wav"), "--save-state", path("state.bin")]
os.makedirs(path("frames"))
for option in dumps:
    args += [option, path(option[2:] + ".bin")]
code, out, err = run(*args)
check(code == 0, f"a full run exits 0 (got {code}: {err.strip()})")
lines = out.strip().splitlines()
match = LAST_LINE.match(lines[-1]) if lines else None
check(match is not None and match.group(1) == "7", f"the last line is frames=7 seconds=S fps=F: {lines[-1:]}")
check(sorted(os.listdir(path("frames"))) == ["frame_000003.png", "frame_000006.png"],
      f"--png-every 3 over 7 frames: {sorted(os.listdir(path('frames')))}")
for name in ["last.png", "frames/frame_000003.png"]:
    with open(path(name), "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", f"{name} is a PNG")
with open(path("sound.wav"), "rb") as f:
    head = f.read(12)
check(head[:4] == b"RIFF" and head[8:12] == b"WAVE", "the sound is a WAV file")
for option, size in dumps.items():
    dump = path(option[2:] + ".bin")
    check(os.path.exists(dump) and os.path.getsize(dump) == size, f"{option} writes {size} bytes")
check(any(l.startswith("wrote ") for l in lines), "without --quiet the picture is announced")

# --quiet leaves the last line alone; a saved state loads back.
code, out, err = run(ROM, "--frames", "2", "--load-state", path("state.bin"), "--quiet")
lines = out.strip().splitlines()
check(code == 0 and len(lines) == 1 and LAST_LINE.match(lines[0]) is not None,
      f"--quiet prints only the last line, and the saved state loads: {lines}")
code, out, err = run(ROM, "--frames", "0", "--quiet")
check(code == 0 and LAST_LINE.match(out.strip()) is not None and out.startswith("frames=0 "),
      f"0 frames still ends with the line: {out.strip()}")

# --rtc: a missing file starts a fresh block and is written at the end, 20 bytes.
code, out, err = run(ROM, "--frames", "1", "--rtc", path("clock.rtc"), "--host-time", "1000",
                     "--setting", "boot_from_bsrom=0", "--quiet")
check(code == 0 and os.path.getsize(path("clock.rtc")) == 20,
      f"--rtc writes the 20-byte clock block back (exit {code}: {err.strip()})")
code, out, err = run(ROM, "--frames", "1", "--rtc", path("clock.rtc"), "--quiet")
check(code == 0, f"the written clock file loads again (exit {code}: {err.strip()})")

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
