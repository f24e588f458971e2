#!/usr/bin/env python3
"""Plays a test ROM's tone through the renderer host under Wine and checks what reaches the
PulseAudio null sink of the test run.

    tone_check.py play PLAYER_EXE ROM CHECKER_EXE EXPECT WORK
    tone_check.py switch PLAYER_EXE ROM CHECKER_EXE EXPECT FIRST_ROM WORK
    tone_check.py notes PLAYER_EXE ROM CHECKER_EXE EXPECT FIRST_ROM WORK
    tone_check.py nodevice PLAYER_EXE ROM WORK

play: the player runs the ROM on the real devices; once it says "playing", parecord records 3 s
from the null sink's monitor as 32000 Hz stereo, and vorlan-wav-check (under Wine) measures the
recording against EXPECT.
switch: the same after FIRST_ROM has played 300 frames and ROM was loaded in its place, as
File > open switches games.
play and switch need VORLAN_SOUND_ROAD=1 (tone_road.cmake sets it when configured with
-DVORLAN_SOUND_ROAD=ON): on a loaded machine Wine's output drops out now and then.
notes: as switch, recording 4 s, for a ROM of short notes with a clock beside them
(tone_notes.s): the checker leaves unjudged the notes where the recording dropped out or the
host put in time the sound CPU did not run, so it runs always, once.
nodevice: the player runs with PulseAudio out of its reach and Wine's other audio drivers off:
it must log the DirectSound failure, run paced at 59-61 frames a second, end cleanly, and the
sink must hear nothing.

Without a display, a PulseAudio server or parecord the check is skipped (exit code 77). Never
waits for a person: every wait has a time limit.
"""
import os
import shutil
import subprocess
import sys
import time
import wave

from display_check import end_probe, windows_path

SKIP = 77


def read_log(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Player:
    """The player under Wine, with its log and stop file in WORK."""

    def __init__(self, exe, rom, work, environment=None, first_rom=None):
        self.log = os.path.join(work, "player.log")
        self.stop = os.path.join(work, "stop")
        for left in (self.log, self.stop):  # from an earlier run
            if os.path.exists(left):
                os.remove(left)
        self.output = open(os.path.join(work, "wine.out"), "w")
        switch = [windows_path(first_rom), "300"] if first_rom else []
        self.process = subprocess.Popen(["wine", exe, windows_path(rom), windows_path(self.log),
                                         windows_path(self.stop)] + switch,
                                        stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT,
                                        env=environment)

    def text(self):
        return read_log(self.log)

    def wait_until_playing(self):
        end = time.time() + 60
        while "playing" not in self.text() and time.time() < end and self.process.poll() is None:
            time.sleep(0.1)
        return "playing" in self.text()

    def finish(self):
        open(self.stop, "w").close()
        status, crashed = end_probe(self.process, self.output, 30)
        return status == 0 and not crashed


def record(wav, seconds):
    subprocess.run(["timeout", str(seconds), "parecord", "--device=vorlan_null.monitor",
                    "--rate=32000", "--channels=2", "--format=s16le", "--file-format=wav", wav],
                   check=False)


def peak(wav):
    with wave.open(wav) as w:
        data = w.readframes(w.getnframes())
    samples = [int.from_bytes(data[i:i + 2], "little", signed=True)
               for i in range(0, len(data) - 1, 2)]
    return max((abs(v) for v in samples), default=0), len(samples) // 2


def check_play(player_exe, rom, checker, expect, work, first_rom=None, seconds=3):
    wav = os.path.join(work, "sink.wav")
    if os.path.exists(wav):
        os.remove(wav)
    player = Player(player_exe, rom, work, first_rom=first_rom)
    try:
        if not player.wait_until_playing():
            print("FAILED: the player did not start playing:\n" + player.text())
            return 1
        if "DirectSound initialization failed" in player.text():
            print("skipped: no audio device for Wine")
            return SKIP
        record(wav, seconds)
    finally:
        clean = player.finish()
    print(player.text(), end="")
    if not clean:
        print("FAILED: the player did not end cleanly")
        return 1
    result = subprocess.run(["wine", checker, "play", windows_path(wav), windows_path(expect)],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    print(result.stdout.decode(errors="replace"), end="")
    return 0 if result.returncode == 0 else 1


def check_no_device(player_exe, rom, work):
    wav = os.path.join(work, "sink.wav")
    environment = dict(os.environ)
    environment["PULSE_SERVER"] = "unix:" + os.path.join(work, "no-such-socket")
    environment["WINEDLLOVERRIDES"] = (environment.get("WINEDLLOVERRIDES", "") +
                                       ";winealsa.drv,wineoss.drv,winecoreaudio.drv=d")
    player = Player(player_exe, rom, work, environment)
    try:
        started = player.wait_until_playing()
        if started:
            record(wav, 3)
    finally:
        clean = player.finish()
    text = player.text()
    print(text, end="")
    failures = []
    if not started:
        failures.append("the player did not start playing")
    if "DirectSound initialization failed\n" not in text:
        failures.append("the DirectSound failure was not logged")
    if not clean:
        failures.append("the player did not end cleanly")
    frames = [line.split() for line in text.splitlines() if line.startswith("frames ")]
    if frames:
        rate = int(frames[-1][1]) * 1000.0 / max(1, int(frames[-1][2]))
        print("%.1f frames a second" % rate)
        if not 59 <= rate <= 61:
            failures.append("%.1f frames a second, not 59-61" % rate)
    else:
        failures.append("no frame count")
    if os.path.exists(wav):
        loudest, count = peak(wav)
        print("the sink heard %d frames, peak %d" % (count, loudest))
        if loudest != 0:
            failures.append("the sink heard sound (peak %d)" % loudest)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


def main():
    mode = sys.argv[1]
    work = sys.argv[-1]
    if not os.environ.get("DISPLAY") or not os.environ.get("PULSE_SERVER"):
        print("skipped: no DISPLAY or no PULSE_SERVER")
        return SKIP
    if shutil.which("parecord") is None:
        print("skipped: parecord is missing (pulseaudio-utils)")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if mode in ("play", "switch"):
        # On a loaded machine Wine's output to the sink drops out for 10 to 15 ms now and then,
        # which breaks the phase whatever the road does; the check runs when asked for.
        if os.environ.get("VORLAN_SOUND_ROAD") != "1":
            print("skipped: set VORLAN_SOUND_ROAD=1 to record the null sink")
            return SKIP
        # A fault of the road shows in every run, a dropout in few: three runs may try.
        arguments = sys.argv[2:7]
        if mode == "switch":
            arguments = sys.argv[2:6] + [work, sys.argv[6]]
        for attempt in range(1, 4):
            print("run %d" % attempt)
            result = check_play(*arguments)
            if result != 1:
                return result
        return 1
    if mode == "notes":
        player_exe, rom, checker, expect, first_rom = sys.argv[2:7]
        return check_play(player_exe, rom, checker, expect, work, first_rom, seconds=4)
    if mode == "nodevice":
        return check_no_device(*sys.argv[2:5])
    print("usage: tone_check.py play|switch|notes|nodevice ...")
    return 2


if __name__ == "__main__":
    sys.exit(main())
