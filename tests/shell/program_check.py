#!/usr/bin/env python3
"""Runs copies of vorlan.exe under Wine on the X display of DISPLAY and checks them end to end.

    program_check.py VORLAN_EXE DEMO_ROM REPORT_XML

Each check runs in a fresh folder with the real engine: start-up with "-l" (the log's lines in
order, the title), a second instance started from another folder with a relative path that
hands the file over and ends, and a close through the menu that ends with exit code 1 and
writes "VORLAN.ini". Writes a GoogleTest-style report like the display tests (whose report and
helpers it reuses); every wait has a time limit.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "output"))
import display_check  # noqa: E402

CHECKS = ["StartupLog", "Title", "SecondInstanceHandsOver", "CloseEndsWithOne"]
display_check.CASES["program"] = CHECKS

WINMAIN = ["Initializing ATL/WTL.", "CoInitialize(NULL) ... OK",
           "Initializing Rich Edit Control ... OK", "Initializing ATL::_Module ... OK"]
PHASES = ["Initializing MainFrame.", "Parsing command line ... OK",
          "Initializing VORLAN-COM ... ", "OK", "Initializing sharing manager ... OK",
          "Initializing resource manager ... OK", "Initializing remaining section ... ",
          "All initialization phases are completed."]


def xdotool(*args):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)
    return done.stdout.split()


def find_window(pattern, seconds):
    end = time.time() + seconds
    while time.time() < end:
        found = xdotool("search", "--name", pattern)
        if found:
            return found[0]
        time.sleep(0.2)
    return None


def window_name(window):
    done = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                          timeout=20)
    return done.stdout.decode("utf-8", "replace").strip()


def answer_boxes():
    """Presses Return on every open "Error" box; the number answered."""
    answered = 0
    for box in xdotool("search", "--name", "^Error$"):
        xdotool("windowfocus", "--sync", box)
        xdotool("key", "Return")
        answered += 1
        time.sleep(0.3)
    return answered


def in_order(lines, expected):
    """True when the expected lines come in this order, others between them. An expected text
    that ends in "... " is a phase whose result follows later: the engine's renderer logs its
    own start-up lines between "Initializing VORLAN-COM ... " and that phase's "OK"."""
    at = 0
    for line in lines:
        if at < len(expected):
            wanted = expected[at]
            if line == wanted or (wanted.endswith("... ") and line.startswith(wanted)):
                at += 1
    return at == len(expected)


def main():
    exe, rom, report_path = sys.argv[1:4]
    report = display_check.Report("program")
    if not os.environ.get("DISPLAY"):
        if os.environ.get("VORLAN_REQUIRE_DISPLAY"):
            print("no DISPLAY although one was started for this run")
            return 1
        report.write(report_path, "no X display")
        return 0
    folder = tempfile.mkdtemp(prefix="vorlan_program_")
    first = os.path.join(folder, "a")
    second = os.path.join(folder, "b")
    os.makedirs(first)
    os.makedirs(os.path.join(second, "roms"))
    shutil.copy(exe, first)
    shutil.copy(exe, second)
    shutil.copy(rom, os.path.join(second, "roms", "demo.sfc"))
    env = dict(os.environ)
    program = None
    try:
        program = subprocess.Popen(["wine", "vorlan.exe", "-l", display_check.windows_path(rom)],
                                   cwd=first, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        main_window = find_window("^VORLAN - ", 60)
        if not main_window:
            report.set("StartupLog", False, "no main window within 60 s")
            return report.write(report_path)
        time.sleep(2)
        boxes = answer_boxes()
        time.sleep(1)
        title = window_name(main_window)
        # The ROM's name once it loads; while it cannot (its box was shown) the untitled one.
        wanted = "VORLAN - 無題" if boxes else "VORLAN - "
        report.set("Title", title.startswith(wanted) and len(title) > len("VORLAN - "),
                   "title %r after %d boxes" % (title, boxes))

        # B from another folder with a relative path: it hands the file over and ends.
        before = len(display_check.read_log(os.path.join(first, "vorlan_log.txt")))
        b = subprocess.Popen(["wine", "vorlan.exe", "roms\\demo.sfc"], cwd=second, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A answers the hand-over inside B's send: its load's box holds B until answered.
        answered = 0
        end = time.time() + 60
        while b.poll() is None and time.time() < end:
            answered += answer_boxes()
            time.sleep(0.3)
        b_status = b.poll()
        if b_status is None:
            b.kill()
        time.sleep(1)
        answered += answer_boxes()
        after = display_check.read_log(os.path.join(first, "vorlan_log.txt"))
        b_window_left = [w for w in xdotool("search", "--name", "^VORLAN - ") if w != main_window]
        report.set("SecondInstanceHandsOver",
                   b_status is not None and not b_window_left and
                   (answered > 0 or len(after) > before),
                   "B ended with %r, windows left %r, A answered %d boxes" %
                   (b_status, b_window_left, answered))

        xdotool("windowfocus", "--sync", main_window)
        xdotool("key", "alt+f")
        time.sleep(0.5)
        xdotool("key", "x")
        try:
            output, _ = program.communicate(timeout=60)
            status = program.returncode
        except subprocess.TimeoutExpired:
            program.kill()
            output, status = b"", None
        program = None
        text = output.decode("utf-8", "replace")
        lines = display_check.read_log(os.path.join(first, "vorlan_log.txt"))
        banner_ok = len(lines) > 3 and lines[2].startswith("VORLAN Ver")
        report.set("StartupLog", banner_ok and in_order(lines, WINMAIN + PHASES),
                   "log: %r" % lines[-12:])
        ini = os.path.join(first, "VORLAN.ini")
        ini_text = open(ini, "rb").read().decode("utf-16", "replace") if os.path.exists(ini) else ""
        report.set("CloseEndsWithOne",
                   status == 1 and "wine: Unhandled" not in text and
                   "[window_positon_main_frame]" in ini_text,
                   "exit %r, ini %d characters, output %r" % (status, len(ini_text), text[-300:]))
    finally:
        if program:
            program.kill()
        shutil.rmtree(folder, ignore_errors=True)
    return report.write(report_path)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
