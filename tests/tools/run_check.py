#!/usr/bin/env python3
"""A second ./run.sh while one runs, as the README tells a user, with a window manager on the
display of DISPLAY.

    run_check.py BUILD_DIR DEMO_ROM SRAM_ROM WORK_DIR REPORT_XML

./run.sh of the tree this script is in runs the demo ROM. Three more ./run.sh follow, in the
same run folder, each once the one before has ended: with a file that fails to load, with the
demo ROM, and with SRAM_ROM (a game with save RAM). Each ends within the limit, and the first
program goes on with the same window: it shows its error box for the failed file, takes the
good ones, its keys still move the demo's ball after two programs handed over and ended, and
at its close through the menu it writes the save RAM of the game it then runs and
"VORLAN.ini". Every ./run.sh builds what it runs, so BUILD_DIR must be the tree's own
build/windows, whose build is up to date when ctest runs; VORLAN_RUN_DIR gives them
WORK_DIR/run as their run folder, with a Wine prefix of its own, instead of build/run/.
Writes a GoogleTest-style report; every wait has a limit.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
import program_check  # noqa: E402
import settings_check  # noqa: E402
from program_check import display_check, xdotool  # noqa: E402

CHECKS = ["FailedFileSecondEnds", "FailedFileFirstShowsItsBox", "GoodFileSecondEnds",
          "GoodFileFirstTakesIt", "KeysStillMoveTheGame", "SaveRamGameFirstTakesIt",
          "CloseWritesSaveRamAndSettings"]
display_check.CASES["run"] = CHECKS

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# A second ./run.sh checks its build (a few seconds) and starts the program under Wine, which
# hands the file over and ends: well within this on a loaded machine. The first one may also
# set its prefix up.
SECOND_SECONDS = 60
FIRST_SECONDS = 240


class Runs:
    """The ./run.sh processes of the check, each with its output in a log of its own."""

    def __init__(self, work):
        self.work = work
        self.env = dict(os.environ, VORLAN_RUN_DIR=os.path.join(work, "run"))
        self.started = []

    def start(self, name, rom):
        with open(os.path.join(self.work, name + ".log"), "wb") as log:
            # A session of its own, so that what is left of it can be ended by its id.
            process = subprocess.Popen([os.path.join(ROOT, "run.sh"), rom], cwd=ROOT,
                                       env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.started.append(process)
        return process

    def log(self, name):
        with open(os.path.join(self.work, name + ".log"), "rb") as log:
            return log.read().decode("utf-8", "replace")

    def second(self, name, rom):
        """Runs a second ./run.sh on rom: (ended normally within the limit, what it says)."""
        begun = time.time()
        process = self.start(name, rom)
        try:
            status = process.wait(timeout=SECOND_SECONDS)
        except subprocess.TimeoutExpired:
            status = None
        seconds = time.time() - begun
        ok = status == 0 and "ended normally" in self.log(name)
        how = ("exit %r after %.1f s" % (status, seconds) if status is not None else
               "still running after %d s" % SECOND_SECONDS)
        print("./run.sh %s: %s" % (os.path.basename(rom), how))
        return ok, "%s; its output: %r" % (how, self.log(name)[-400:])

    def end_all(self):
        for process in self.started:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        # The run folder's prefix is this check's own: its server and programs go with it.
        subprocess.run(["wineserver", "-k"], env=dict(self.env, WINEPREFIX=self.prefix()),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def prefix(self):
        return os.path.join(self.work, "run", "prefix")


def first_goes_on(runs, first, main_window, title):
    """Why the first program is not running on with its window titled title, or None."""
    if first.poll() is not None:
        return "the first ./run.sh ended with exit %r; its output: %r" % (
            first.returncode, runs.log("first")[-400:])
    shown = program_check.find_window(title, 30)
    if shown != main_window:
        return "window %r titled %r, the first program's was %r (now %r)" % (
            shown, title, main_window, program_check.window_name(main_window))
    return None


def wait_gone(pattern, seconds):
    end = time.time() + seconds
    while time.time() < end and xdotool("search", "--name", pattern):
        time.sleep(0.2)
    return not xdotool("search", "--name", pattern)


def keys_move(work, window):
    """The pixels that the left and right arrows each change, with the window in front."""
    xdotool("windowactivate", "--sync", window)
    xdotool("windowfocus", "--sync", window)
    return [program_check.changed_pixels(work, window, key) for key in ("Left", "Right")]


def run(runs, report, demo, sram_rom):
    work = runs.work
    bad = os.path.join(work, "not_a_rom.sfc")
    with open(bad, "wb") as out:
        out.write(bytes(range(256)) * 12)

    first = runs.start("first", demo)
    main_window = program_check.find_window("^VORLAN - VORLAN DEMO", FIRST_SECONDS)
    if not main_window:
        print("the first program's window did not appear; first ./run.sh said:\n" +
              runs.log("first"))
        return

    ended, how = runs.second("failed", bad)
    report.set("FailedFileSecondEnds", ended, how)
    box = program_check.find_window("^Error$", 30)
    gone = first_goes_on(runs, first, main_window, "^VORLAN - ")
    report.set("FailedFileFirstShowsItsBox", box is not None and gone is None,
               "box %r; %s" % (box, gone))
    if gone:
        return
    program_check.answer_boxes()
    if not wait_gone("^Error$", 30):
        print("the error box did not close")
        return

    ended, how = runs.second("good", demo)
    report.set("GoodFileSecondEnds", ended, how)
    gone = first_goes_on(runs, first, main_window, "^VORLAN - VORLAN DEMO")
    report.set("GoodFileFirstTakesIt", gone is None, gone or "")
    if gone:
        return
    moved = keys_move(work, main_window)
    report.set("KeysStillMoveTheGame", all(moved), "pixels the arrows changed: %r" % moved)

    srm = os.path.join(work, "run", "save", os.path.splitext(os.path.basename(sram_rom))[0] +
                       ".srm")
    ended, how = runs.second("sram", sram_rom)
    gone = first_goes_on(runs, first, main_window, "^VORLAN - VORLAN SMOKE")
    report.set("SaveRamGameFirstTakesIt", ended and gone is None,
               "second: %s; first: %s" % (how, gone))
    if gone:
        return
    # The second programs may write "VORLAN.ini" too: the first one's close must write it again.
    marker = os.path.join(work, "before-close")
    open(marker, "w").close()
    had_srm = os.path.exists(srm)
    status, _ = program_check.exit_through_menu(first, main_window)
    srm_bytes = os.path.getsize(srm) if os.path.exists(srm) else None
    ini = os.path.join(work, "run", "VORLAN.ini")
    ini_written = os.path.exists(ini) and os.path.getmtime(ini) > os.path.getmtime(marker)
    report.set("CloseWritesSaveRamAndSettings",
               status == 0 and "ended normally" in runs.log("first") and not had_srm and
               srm_bytes == 8192 and ini_written,
               "first ./run.sh ended with %r, save RAM of %r bytes (there before the close: "
               "%r), VORLAN.ini written at the close: %r; its output: %r" % (
                   status, srm_bytes, had_srm, ini_written, runs.log("first")[-400:]))


def main():
    build, demo, sram_rom, work, report_path = sys.argv[1:6]
    report = display_check.Report("run")
    missing = display_check.display_missing(report, report_path)
    if missing is not None:
        return missing
    if os.path.realpath(build) != os.path.join(ROOT, "build", "windows"):
        # ./run.sh would build the tree's build/windows from the start.
        return report.write(report_path, "./run.sh builds %s, not this build %s" %
                            (os.path.join(ROOT, "build", "windows"), build))
    if not shutil.which("openbox"):
        return report.write(report_path, "no openbox: a user's ./run.sh has a window manager")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    runs = Runs(work)
    manager = settings_check.start_window_manager()
    try:
        run(runs, report, demo, sram_rom)
    finally:
        runs.end_all()
        settings_check.stop_window_manager(manager)
        # The logs stay for a look; the prefix is large.
        shutil.rmtree(runs.prefix(), ignore_errors=True)
    return report.write(report_path)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
