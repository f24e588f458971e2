#!/usr/bin/env python3
"""Runs copies of vorlan.exe under Wine on the X display of DISPLAY and checks them end to end.

    program_check.py VORLAN_EXE DEMO_ROM REPORT_XML CLIENT_EXE FIXTURES_DIR [HEADLESS]

Each scenario runs in fresh folders with the real engine and the demo ROM:
- main: start-up with "-l" (the log's lines in order, the title, the log window showing the same
  lines, and the program still answering after the log window opened 20 times more while the
  game runs), hostile hand-over payloads from the client ignored and a good one loaded, a second
  instance started from another folder with a relative path that hands the file over, brings the
  first to the front and ends, one without a file that ends unseen and leaves it in the back,
  slot 0 saved and restored by command, Ctrl+3 then F5 through the keyboard saving slot 30 and
  F5 ignored while another program's window has the focus, Esc closing a menu without hiding the
  menu bar (it does so when pressed again in front), the test extension tool seeing the pause
  and the released ROM, and a close by WM_CLOSE that ends with exit code 1 and writes
  "VORLAN.ini";
- run_one_only 0: two instances run, and the latest receives the next hand-over;
- picture: with "screen_mode" 1 and the doubling filter the client area shows the headless
  host's frame (HEADLESS, the native build's; skipped without it), doubled and centred;
- a language DLL with code in the plug-in folder (the default folder of the language, filter
  and mapper DLLs alike): a first start picks it as the language (its strings show) and loads
  the ROM twice, and its start-up code never runs (it leaves a marker file in the current
  folder when it does);
- a failed hand-over: a second instance handing over a file that fails to load ends at once
  while the first shows its error box (whose title is already the untitled one), the first
  then loads a good file handed after it, and after a client that holds DirectInput's devices
  as a second instance does is ended by TerminateProcess, the arrow keys still move the demo's
  ball;
- full screen in a Wine virtual desktop: the picture fills the desktop, the window comes back,
  twenty toggles and size commands never hang, and a close in full screen under
  "save_screen_mode" starts in full screen again, also with "-f".
CLIENT_EXE (program_client) posts commands, reads the window's state, tells whether the window
is in front, brings it there (as a click would: with no window manager nothing else does) and
sends payloads. Another program's window is an xmessage of its own. Writes
a GoogleTest-style report like the display tests (whose report and helpers it reuses); every
wait has a time limit.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "output"))
import display_check  # noqa: E402

CHECKS = ["StartupLog", "Title", "LogWindowShowsTheLog", "LogWindowReopensWhileRunning",
          "HostilePayloadsIgnored",
          "SecondInstanceHandsOver", "SecondInstanceWithoutFileEnds", "SlotSaveAndRestore",
          "ShortcutKeysSaveSlot30", "ShortcutIgnoredInBackground", "EscapeClosingAMenuKeepsTheBar",
          "ToolSeesThePause",
          "ReleaseGivesTheUntitledTitle", "CloseEndsWithOne", "LatestInstanceReceives",
          "LanguageDllIsStillTheLanguage", "LanguageDllInThePluginFolderRunsNoCode",
          "PictureMatchesTheHeadlessFrame", "FullScreenFillsTheDesktop", "FullScreenBackToWindow",
          "TogglesNeverHang", "FullScreenRestoredOnce", "FullScreenWithArgument",
          "FailedHandOverEndsAtOnce", "FailedLoadShowsTheUntitledTitle",
          "HandOverAfterAFailedOneLoads", "KeysSurviveAnInstanceEndedFromOutside"]
display_check.CASES["program"] = CHECKS

WINMAIN = ["Initializing ATL/WTL.", "CoInitialize(NULL) ... OK",
           "Initializing Rich Edit Control ... OK", "Initializing ATL::_Module ... OK"]
PHASES = ["Initializing MainFrame.", "Parsing command line ... OK",
          "Initializing VORLAN-COM ... ", "OK", "Initializing sharing manager ... OK",
          "Initializing resource manager ... OK", "Initializing remaining section ... ",
          "All initialization phases are completed."]
LOAD_REPORT = "-- Load ROM Image"
TOOL_XML = ('<?xml version="1.0"?>\n<repository>\n  <comclass file="test_tools.dll" '
            'clsid="{a1b2c3d4-0001-4000-8000-000000000001}"/>\n</repository>\n')


class Program:
    """The paths every scenario needs and the client's commands."""

    def __init__(self, exe, rom, client, fixtures, folder):
        self.exe, self.rom, self.client, self.fixtures = exe, rom, client, fixtures
        self.folder = folder
        self.desktop = None  # the Wine virtual desktop's name the program runs in

    def make_folder(self, name, ini=None, tool=False):
        path = os.path.join(self.folder, name)
        os.makedirs(path)
        shutil.copy(self.exe, path)
        if ini:
            text = "".join("[%s]\r\n" % section +
                           "".join("%s=%s\r\n" % item for item in keys.items())
                           for section, keys in ini.items())
            with open(os.path.join(path, "VORLAN.ini"), "wb") as out:
                out.write(b"\xff\xfe" + text.encode("utf-16-le"))
        if tool:
            os.makedirs(os.path.join(path, "plugin", "vrcom", "bin"))
            os.makedirs(os.path.join(path, "plugin", "vrcom", "rps"))
            shutil.copy(os.path.join(self.fixtures, "test_tools.dll"),
                        os.path.join(path, "plugin", "vrcom", "bin"))
            with open(os.path.join(path, "plugin", "vrcom", "rps", "tools.xml"), "w") as out:
                out.write(TOOL_XML)
        return path

    def start(self, folder, args, desktop=None):
        command = ["wine"]
        if desktop:
            command += ["explorer", "/desktop=%s" % desktop]
            self.desktop = desktop.split(",")[0]
        command += ["vorlan.exe"] + args
        # Into a file: Wine's helper processes may inherit the output and keep a pipe open.
        output = open(os.path.join(folder, "wine.out"), "ab")
        try:
            return subprocess.Popen(command, cwd=folder, stdout=output,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        finally:
            output.close()

    def ask(self, *args):
        """The client's output; in a virtual desktop (self.desktop) it looks there."""
        command = ["wine", self.client]
        if self.desktop:
            command += ["--desktop", self.desktop]
        try:
            done = subprocess.run(command + [str(a) for a in args], capture_output=True,
                                  timeout=60)
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout.decode("utf-8", "replace")

    def front(self):
        """True when the main window is the foreground window, None when the client failed."""
        words = self.ask("front").split()
        return words[1] == "1" if len(words) == 2 and words[0] == "FRONT" else None

    def wait_front(self, wanted, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if self.front() == wanted:
                return True
            time.sleep(0.3)
        return False

    def bring_to_front(self, window):
        """The main window in front with the keyboard's focus, as a click on it gives."""
        self.ask("activate")
        xdotool("windowfocus", "--sync", window)
        return self.wait_front(True, 10)

    def count(self):
        """The number of main windows; 0 also when the virtual desktop has ended with them."""
        words = self.ask("count").split()
        if words == ["NODESKTOP"]:
            return 0
        return int(words[1]) if len(words) == 2 and words[0] == "COUNT" else -1

    def wait_count(self, wanted, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if self.count() == wanted:
                return True
            time.sleep(0.5)
        return False

    def state(self):
        """The main window's state as a dict: caption, menu, topmost, zoomed, window, client,
        title."""
        line = self.ask("state").strip()
        if not line.startswith("STATE "):
            return None
        head, _, title = line.partition(" title=")
        values = dict(item.split("=", 1) for item in head.split()[1:])
        state = {key: int(values[key]) for key in ("caption", "menu", "topmost", "zoomed")}
        for key in ("window", "client"):
            state[key] = tuple(int(v) for v in values[key].split(","))
        state["title"] = title
        return state

    def wait_state(self, test, seconds):
        end = time.time() + seconds
        state = None
        while time.time() < end:
            state = self.state()
            if state and test(state):
                return state, True
            time.sleep(0.5)
        return state, False

    def close_all(self, seconds=60):
        end = time.time() + seconds
        while time.time() < end and self.count() > 0:
            self.ask("post", 40004)
            time.sleep(2)
        return self.count() == 0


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
    # Only the line's end goes: a title's own spaces are part of it.
    return done.stdout.decode("utf-8", "replace").rstrip("\r\n")


def close_log_window():
    """Closes the log window, so that the keys pressed next are the main window's."""
    for log_window in xdotool("search", "--name", "^VORLAN Log$"):
        xdotool("windowfocus", "--sync", log_window)
        xdotool("key", "Escape")


def hold(keys, seconds=0.2):
    """Holds the keys, pressed in order, for longer than a frame: the engine polls the keyboard
    once a frame and would miss a press as short as xdotool's own."""
    for key in keys:
        xdotool("keydown", key)
        time.sleep(0.1)
    time.sleep(seconds)
    for key in reversed(keys):
        xdotool("keyup", key)
        time.sleep(0.05)


class OtherProgram:
    """Another program's window (an xmessage) to take the focus from the main window."""

    TITLE = "VORLAN other program"

    def __init__(self):
        self.process = subprocess.Popen(["xmessage", "-title", self.TITLE, "other program"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = find_window("^%s$" % self.TITLE, 20)

    def focus(self, program, main_window):
        """True once the main window has left the front. Wine lets its foreground window go
        when that window loses the X focus, so the focus passes through it on the way."""
        if not self.window:
            return False
        xdotool("windowfocus", "--sync", main_window)
        xdotool("windowfocus", "--sync", self.window)
        return program.wait_front(False, 10)

    def close(self):
        self.process.kill()
        self.process.wait()


def file_menu(window, *keys):
    """Opens the File menu of window and presses keys in turn."""
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "alt+f")
    for key in keys:
        time.sleep(0.5)
        xdotool("key", key)


def wait_menu_mode(program, wanted, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if program.ask("menumode").strip() == "MENUMODE %d" % wanted:
            return True
        time.sleep(0.3)
    return False


def exit_through_menu(process, window, seconds=60):
    """Chooses File > Exit and waits for the program: its exit status and output, or None and
    b"" when it did not end in time (it is killed then). A busy machine may open the menu
    after its key has gone by, so the choice is made again every 10 s (a menu left open
    closes at the next Alt+F, and the round after opens it again)."""
    end = time.time() + seconds
    while True:
        file_menu(window, "x")
        try:
            output, _ = process.communicate(timeout=max(1, min(10, end - time.time())))
            return process.returncode, output or b""
        except subprocess.TimeoutExpired:
            if time.time() >= end:
                break
    process.kill()
    process.communicate()
    return None, b""


def saved_count(log_path, slot):
    return display_check.read_log(log_path).count("Saved state to slot %d." % slot)


def wait_saved(log_path, slot, count, seconds):
    """True once the log reports the slot saved count times."""
    end = time.time() + seconds
    while time.time() < end:
        if saved_count(log_path, slot) >= count:
            return True
        time.sleep(0.3)
    return False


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


def text_lines(text):
    return [line.rstrip() for line in text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
            if line.strip()]


def wait_tool_line(folder, count, seconds):
    """The tool's report lines once there are count "well:execute" lines."""
    end = time.time() + seconds
    while time.time() < end:
        lines = display_check.read_log(os.path.join(folder, "extension_tool_report.txt"))
        executed = [line for line in lines if line.startswith("well:execute")]
        if len(executed) >= count:
            return executed[count - 1]
        time.sleep(0.3)
    return ""


def wait_for_file(folder, names, seconds):
    """The first of the names that appears in the folder within the time, or None."""
    end = time.time() + seconds
    while time.time() < end:
        for name in names:
            if os.path.exists(os.path.join(folder, name)):
                return name
        time.sleep(0.3)
    return None


def tool_value(line, key):
    for word in line.split():
        if word.startswith(key + "="):
            return word[len(key) + 1:]
    return None


def run_main(program, report):
    # The window may be inactive without a window manager: the game still runs.
    first = program.make_folder("a", {"renderer": {"run_background": "1"}}, tool=True)
    second = program.make_folder("b")
    third = program.make_folder("c")
    os.makedirs(os.path.join(second, "roms"))
    shutil.copy(program.rom, os.path.join(second, "roms", "demo.sfc"))
    log_path = os.path.join(first, "vorlan_log.txt")
    rom = display_check.windows_path(program.rom)
    process = program.start(first, ["-l", rom])
    other = OtherProgram()
    try:
        main_window = find_window("^VORLAN - ", 60)
        if not main_window:
            report.set("StartupLog", False, "no main window within 60 s")
            return
        time.sleep(2)
        boxes = answer_boxes()
        time.sleep(1)
        title = window_name(main_window)
        # The ROM's header title once it loads, without the spaces that pad it to 21 bytes;
        # while it cannot (its box was shown) the untitled one.
        wanted = "VORLAN - 無題" if boxes else "VORLAN - VORLAN DEMO"
        report.set("Title", title == wanted, "title %r after %d boxes" % (title, boxes))

        # 40009: the log window shows the frame's lines as the file has them, from its banner
        # on (WinMain's own lines come before the frame exists and go to the file only).
        program.ask("post", 40009)
        time.sleep(2)
        shown = text_lines(program.ask("logtext"))
        written = text_lines("\n".join(display_check.read_log(log_path)))
        close_log_window()
        report.set("LogWindowShowsTheLog",
                   len(shown) > 10 and shown[0].startswith("VORLAN Ver") and
                   "All initialization phases are completed." in shown and
                   written[-len(shown):] == shown,
                   "window %r, file %r" % (shown[-6:], written[-6:]))

        # A window shown while the game draws its frames leaves the program answering: under
        # Wine, a renderer drawing from another thread on the window thread's X connection
        # froze it for good, most often at the log window's first openings.
        answered = 0
        for _ in range(20):
            program.ask("post", 40009)
            time.sleep(0.4)
            if "ALIVE 1" not in program.ask("ping"):
                break
            answered += 1
            close_log_window()
        report.set("LogWindowReopensWhileRunning", answered == 20,
                   "answered after %d of 20 openings" % answered)

        # Hostile payloads load nothing; then a good one loads, so the channel works.
        before = display_check.read_log(log_path).count(LOAD_REPORT)
        hostile = [("1", "auto", rom), ("0", "16", "@none"), ("0", "auto", "@1024"),
                   ("0", "0", rom), ("0", "auto", "")]
        sent = [program.ask("copydata", *payload).strip() for payload in hostile]
        time.sleep(1)
        refused_boxes = answer_boxes()
        after_hostile = display_check.read_log(log_path).count(LOAD_REPORT)
        program.ask("copydata", "0", "auto", rom)
        time.sleep(2)
        after_good = display_check.read_log(log_path).count(LOAD_REPORT)
        report.set("HostilePayloadsIgnored",
                   all(s == "COPYDATA 1" for s in sent) and refused_boxes == 0 and
                   after_hostile == before and after_good == before + 1 and
                   "ALIVE 1" in program.ask("ping"),
                   "sent %r, boxes %d, loads %d -> %d -> %d" %
                   (sent, refused_boxes, before, after_hostile, after_good))

        # B from another folder with a relative path: it hands the file over, brings A to the
        # front and ends.
        behind = other.focus(program, main_window)
        before = len(display_check.read_log(log_path))
        b = subprocess.Popen(["wine", "vorlan.exe", "roms\\demo.sfc"], cwd=second,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # B ends once A has the path; a box of A's load may still be open then.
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
        after = display_check.read_log(log_path)
        b_window_left = [w for w in xdotool("search", "--name", "^VORLAN - ") if w != main_window]
        raised = program.wait_front(True, 10)
        report.set("SecondInstanceHandsOver",
                   b_status is not None and not b_window_left and
                   (answered > 0 or len(after) > before) and behind and raised,
                   "B ended with %r, windows left %r, A answered %d boxes, A behind %r, "
                   "in front after %r" % (b_status, b_window_left, answered, behind, raised))

        # C without a file ends without a window; A loads nothing and stays behind.
        behind = other.focus(program, main_window)
        before = display_check.read_log(log_path).count(LOAD_REPORT)
        c = program.start(third, [])
        try:
            c_status = c.wait(timeout=60)
        except subprocess.TimeoutExpired:
            c.kill()
            c_status = None
        time.sleep(1)
        front = program.front()
        report.set("SecondInstanceWithoutFileEnds",
                   c_status is not None and program.count() == 1 and
                   display_check.read_log(log_path).count(LOAD_REPORT) == before and
                   behind and front is False,
                   "C ended with %r, %d windows, A behind %r, in front after %r" %
                   (c_status, program.count(), behind, front))

        # Slot 0 by command: the state file appears, and the restore reads it back.
        save = os.path.join(first, "save")
        program.ask("post", 40043)
        saved = wait_for_file(save, ("demo.s00.svx", "demo.sv0"), 20)
        program.ask("post", 40053)
        restored = display_check.wait_for(log_path, "Restored state from slot 0", 20)
        report.set("SlotSaveAndRestore", saved is not None and restored is not None,
                   "state file %r, restore %r, log %r" %
                   (saved, restored, display_check.read_log(log_path)[-4:]))

        # The keyboard: Ctrl+3 selects the slots 30 to 39 with the current index 0 kept, F5
        # saves the current slot.
        front = program.bring_to_front(main_window)
        hold(["Control_L", "3"])
        time.sleep(0.3)
        hold(["F5"])
        by_key = wait_for_file(save, ("demo.s30.svx",), 20)
        report.set("ShortcutKeysSaveSlot30", front and by_key is not None,
                   "in front %r, state file %r, log %r" %
                   (front, by_key, display_check.read_log(log_path)[-3:]))

        # F5 while another program has the focus saves nothing; back in front it saves again,
        # so the keys themselves still arrive.
        saves = saved_count(log_path, 30)
        behind = other.focus(program, main_window)
        hold(["F5"])
        time.sleep(3)
        in_background = saved_count(log_path, 30)
        front = program.bring_to_front(main_window)
        hold(["F5"])
        again = wait_saved(log_path, 30, saves + 1, 20)
        report.set("ShortcutIgnoredInBackground",
                   behind and in_background == saves and front and again,
                   "behind %r, saves %d -> %d in the back, in front %r, saved again %r" %
                   (behind, saves, in_background, front, again))

        # Esc closes a menu and is also the menu bar's shortcut (switch_menu). Its press began
        # in the menu, so the bar stays; pressed again in front it hides the bar, and once more
        # shows it, so the key itself arrives.
        front = program.bring_to_front(main_window)
        state = program.state() or {"client": (0, 0, 0, 0)}
        xdotool("mousemove", "--sync", str(state["client"][0] + 20), str(state["client"][1] - 8))
        xdotool("click", "1")
        opened = wait_menu_mode(program, True, 10)
        # The first Esc closes the drop-down and may leave the bar's item selected; the
        # next one ends the menu.
        closed, escapes = False, 0
        while opened and not closed and escapes < 3:
            hold(["Escape"])
            escapes += 1
            closed = wait_menu_mode(program, False, 3)
        time.sleep(1)
        kept = program.state()
        hold(["Escape"])
        _, hidden = program.wait_state(lambda s: s["menu"] == 0, 10)
        hold(["Escape"])
        _, shown = program.wait_state(lambda s: s["menu"] == 1, 10)
        report.set("EscapeClosingAMenuKeepsTheBar",
                   front and opened and closed and kept is not None and kept["menu"] == 1 and
                   hidden and shown,
                   "in front %r, menu opened %r, closed by %d Esc %r, bar after %r, hidden by "
                   "Esc in front %r, shown again %r" %
                   (front, opened, escapes, closed, kept and kept["menu"], hidden, shown))

        # The tool sees the game paused (40093), then running again; IsRunning is S_OK (0)
        # while it runs.
        program.ask("post", 40093, 40097)
        paused = wait_tool_line(first, 1, 20)
        program.ask("post", 40093, 40097)
        running = wait_tool_line(first, 2, 20)
        report.set("ToolSeesThePause",
                   tool_value(paused, "running") not in (None, "0") and
                   tool_value(running, "running") == "0" and tool_value(paused, "loaded") == "0",
                   "paused %r, running %r" % (paused, running))

        program.ask("post", 40003, 40097)
        released = wait_tool_line(first, 3, 20)
        state, _ = program.wait_state(lambda s: s["title"] == "VORLAN - 無題", 10)
        report.set("ReleaseGivesTheUntitledTitle",
                   state is not None and state["title"] == "VORLAN - 無題" and
                   tool_value(released, "loaded") not in (None, "0"),
                   "state %r, tool %r" % (state, released))

        # A setting changed through the menu (always on top) must reach "VORLAN.ini" at the end.
        program.ask("post", 40181)
        program.ask("post", 40004)  # WM_CLOSE
        try:
            status = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            status = None
        process = None
        with open(os.path.join(first, "wine.out"), "rb") as f:
            text = f.read().decode("utf-8", "replace")
        lines = display_check.read_log(log_path)
        banner_ok = len(lines) > 3 and lines[2].startswith("VORLAN Ver")
        report.set("StartupLog", banner_ok and in_order(lines, WINMAIN + PHASES),
                   "log: %r" % lines[-12:])
        ini = os.path.join(first, "VORLAN.ini")
        ini_text = open(ini, "rb").read().decode("utf-16", "replace") if os.path.exists(ini) else ""
        top_most = re.search(r"^window_top_most=(\S*)", ini_text, re.MULTILINE)
        report.set("CloseEndsWithOne",
                   status == 1 and "wine: Unhandled" not in text and
                   "[window_positon_main_frame]" in ini_text and
                   top_most is not None and top_most.group(1) == "1",
                   "exit %r, ini %d characters, window_top_most %r, output %r" %
                   (status, len(ini_text), top_most and top_most.group(1), text[-300:]))
    finally:
        other.close()
        if process:
            process.kill()
        program.close_all(20)


def run_latest_receives(program, report):
    alone = {"user_interface": {"run_one_only": "0"}}
    first = program.make_folder("one", alone)
    second = program.make_folder("two", alone)
    third = program.make_folder("three")
    processes = []
    try:
        processes.append(program.start(first, ["-l"]))
        one = program.wait_count(1, 60)
        processes.append(program.start(second, ["-l"]))
        ok = one and program.wait_count(2, 60)
        time.sleep(2)
        handing = program.start(third, [display_check.windows_path(program.rom)])
        try:
            status = handing.wait(timeout=60)
        except subprocess.TimeoutExpired:
            handing.kill()
            status = None
        time.sleep(2)
        loads = [display_check.read_log(os.path.join(f, "vorlan_log.txt")).count(LOAD_REPORT)
                 for f in (first, second)]
        report.set("LatestInstanceReceives",
                   ok and status is not None and program.count() == 2 and loads == [0, 1],
                   "first up %r, both up %r, hand-over ended %r, loads %r" %
                   (one, ok, status, loads))
    finally:
        program.close_all()
        for process in processes:
            if process.poll() is None:
                process.kill()


def run_language_dll(program, report):
    folder = program.make_folder("language")
    os.makedirs(os.path.join(folder, "plugin"))
    shutil.copy(os.path.join(program.fixtures, "lang_code.dll"),
                os.path.join(folder, "plugin", "code.dll"))
    os.makedirs(os.path.join(folder, "roms"))
    rom = os.path.join(folder, "roms", "demo.sfc")
    shutil.copy(program.rom, rom)
    log_path = os.path.join(folder, "vorlan_log.txt")
    # A first start: the language is probed from the plug-in folder, where the video plug-ins
    # are scanned at start and the mapper plug-ins at each ROM load.
    process = program.start(folder, ["-l"])
    try:
        main_window = find_window("^VORLAN - ", 60)
        time.sleep(1)
        # The DLL has no string 138, the untitled name, so as the language it leaves it empty
        # (the window's name comes without its trailing space).
        title = window_name(main_window) if main_window else None
        report.set("LanguageDllIsStillTheLanguage", title is not None and title.rstrip() == "VORLAN -",
                   "title %r (our own language gives %r)" % (title, "VORLAN - 無題"))
        loads = 0
        for wanted in (1, 2):
            program.ask("copydata", "0", "auto", display_check.windows_path(rom))
            end = time.time() + 30
            while time.time() < end and loads < wanted:
                answer_boxes()
                loads = display_check.read_log(log_path).count(LOAD_REPORT)
                time.sleep(0.5)
        markers = glob.glob(os.path.join(folder, "**", "lang_code_marker.txt"), recursive=True)
        report.set("LanguageDllInThePluginFolderRunsNoCode", loads == 2 and not markers,
                   "loads %d, markers %r" % (loads, markers))
    finally:
        program.close_all()
        if process.poll() is None:
            process.kill()


def changed_pixels(folder, window, key):
    """The pixels of the window's picture that holding key for a second changes (the pictures
    go to folder)."""
    def grab(name):
        path = os.path.join(folder, name)
        subprocess.run(["import", "-window", window, path + ".ppm"], check=True, timeout=60)
        return display_check.read_ppm(path + ".ppm")
    before, width, height = grab("keys_before")
    hold([key], 1.0)
    time.sleep(0.3)
    after, _, _ = grab("keys_after")
    return sum(1 for y in range(height) for x in range(width) if before(x, y) != after(x, y))


def run_failed_hand_over(program, report):
    folder = program.make_folder("failing")
    second = program.make_folder("failing2")
    bad = os.path.join(folder, "not_a_rom.sfc")
    with open(bad, "wb") as out:
        out.write(bytes(range(256)) * 12)
    rom = display_check.windows_path(program.rom)
    process = program.start(folder, [rom])
    try:
        main_window = find_window("^VORLAN - V", 60)
        if not main_window:
            report.set("FailedHandOverEndsAtOnce", False, "no main window within 60 s")
            return
        time.sleep(2)
        # The sender is answered once the path is in: it ends while the load's box shows,
        # not when the box is answered. Timed from the box, since its own start-up (the
        # engine, as every start has) takes a second or two under Wine.
        begun = time.time()
        handing = program.start(second, [display_check.windows_path(bad)])
        box, box_at, status = None, None, None
        while time.time() - begun < 30 and (status is None or box is None):
            status = handing.poll()
            if box is None:
                found = xdotool("search", "--name", "^Error$")
                box, box_at = (found[0], time.time()) if found else (None, None)
            time.sleep(0.1)
        ended_at = time.time() if status is not None else None
        if status is None:
            handing.kill()
            handing.wait()
        after_box = ended_at - box_at if box and ended_at else None
        title = window_name(main_window)
        report.set("FailedHandOverEndsAtOnce",
                   status is not None and box is not None and after_box < 5.0,
                   "second start ended with %r %s s after the box %r appeared (%.1f s after "
                   "its start)" % (status, after_box and round(after_box, 2), box,
                                   time.time() - begun))
        report.set("FailedLoadShowsTheUntitledTitle", box and title == "VORLAN - 無題",
                   "title %r while the box %r shows" % (title, box))
        answer_boxes()
        program.ask("copydata", "0", "auto", rom)
        _, loaded = program.wait_state(lambda s: s["title"] == "VORLAN - VORLAN DEMO", 20)
        report.set("HandOverAfterAFailedOneLoads", loaded, "title %r" % window_name(main_window))

        # A process that ends from outside while it holds DirectInput's devices, as a second
        # start does while it hands over, leaves Wine's low-level hooks dead: the running
        # program's devices must hear the keys again.
        front = program.bring_to_front(main_window)
        moved_before = changed_pixels(program.folder, main_window, "Right")
        deafened = program.ask("deafen").strip()
        time.sleep(1)
        front = front and program.bring_to_front(main_window)
        moved = [changed_pixels(program.folder, main_window, key) for key in ("Left", "Right")]
        report.set("KeysSurviveAnInstanceEndedFromOutside",
                   front and moved_before > 0 and deafened == "DEAFEN 1" and all(moved),
                   "in front %r, pixels moved before %d, client %r, after %r" %
                   (front, moved_before, deafened, moved))
    finally:
        program.close_all()
        if process.poll() is None:
            process.kill()


def top5(rgb):
    return tuple(c >> 3 for c in rgb)


def headless_frames(headless, rom, folder):
    """The headless host's frames 300 to 600 as PPM readers, and the pixels they share."""
    frames_dir = os.path.join(folder, "frames")
    os.makedirs(frames_dir)
    subprocess.run([headless, rom, "--frames", "600", "--png-every", "100", "--png-dir",
                    frames_dir, "--quiet"], check=True, timeout=120)
    frames = []
    for png in sorted(glob.glob(os.path.join(frames_dir, "frame_*.png")))[2:]:
        ppm = png[:-4] + ".ppm"
        subprocess.run(["convert", png, ppm], check=True, timeout=60)
        frames.append(display_check.read_ppm(ppm))
    return frames


def run_picture(program, report, headless):
    if not headless or not os.path.exists(headless):
        report.skip("PictureMatchesTheHeadlessFrame",
                    "no headless host at %r (the native build makes it)" % headless)
        return
    # The built-in doubling filter (1): with no filter (0) the device's stretch blends the last
    # column into the border under Wine.
    folder = program.make_folder("picture", {"renderer": {"screen_mode": "1",
                                                          "filter_type": "1"}})
    frames = headless_frames(headless, program.rom, program.folder)
    frame, width, height = frames[-1]
    process = program.start(folder, [display_check.windows_path(program.rom)])
    try:
        program.wait_state(lambda s: s["title"].startswith("VORLAN - V"), 60)
        time.sleep(2)
        program.ask("post", 40013)  # x2: a doubled frame fits once, centred
        state, up = program.wait_state(
            lambda s: (s["client"][2] - s["client"][0], s["client"][3] - s["client"][1]) ==
            (2 * width + 128, 2 * height + 32), 20)
        time.sleep(1)
        subprocess.run(["xdotool", "mousemove", "1270", "1010"], timeout=20)
        screen, _, _ = display_check.screenshot(program.folder)
        if not up:
            report.set("PictureMatchesTheHeadlessFrame", False, "state %r" % (state,))
            return
        left, top, right, bottom = state["client"]
        x0 = left + (right - left - 2 * width) // 2
        y0 = top + (bottom - top - 2 * height) // 2
        wrong = []
        for y in range(2 * height):
            for x in range(2 * width):
                want = [f(x // 2, y // 2) for f, _, _ in frames]
                if len(set(want)) != 1:
                    continue  # a pixel the game changes between frames
                got = screen(x0 + x, y0 + y)
                if top5(got) != top5(want[0]):
                    wrong.append("%d,%d is %s, console %s" % (x, y, got, want[0]))
                if len(wrong) >= 5:
                    break
            if len(wrong) >= 5:
                break
        border = [screen(left + 2, top + 2), screen(right - 3, bottom - 3)]
        report.set("PictureMatchesTheHeadlessFrame",
                   not wrong and all(top5(c) == (0, 0, 0) for c in border),
                   "state %r; %s; border %r" % (state, "; ".join(wrong), border))
    finally:
        program.close_all()
        if process.poll() is None:
            process.kill()


def desktop_geometry():
    """The Wine desktop's X window as (x, y, width, height), or None."""
    for window in xdotool("search", "--onlyvisible", "--name", "Wine desktop"):
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True, timeout=20).stdout
        values = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
        if all(k in values for k in ("X", "Y", "WIDTH", "HEIGHT")):
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return None


def full_screen(state):
    return state["caption"] == 0 and state["menu"] == 0 and state["window"][:2] == (0, 0)


def window_mode(state):
    return state["caption"] == 1 and state["menu"] == 1


def run_full_screen(program, report):
    settings = {"user_interface": {"save_screen_mode": "1"},
                "renderer": {"screen_mode": "0", "windowing": "1"}}
    folder = program.make_folder("full", settings)
    rom = display_check.windows_path(program.rom)
    # The size the other virtual-desktop tests use: Wine keeps the last desktop size as the
    # display mode for the programs that follow in the same session.
    desktop = "vorlanfull,1024x768"

    def start(args):
        process = program.start(folder, args, desktop)
        program.wait_state(lambda s: s["title"].startswith("VORLAN - V"), 60)
        time.sleep(3)  # a start-up toggle is posted, then runs
        return process

    def stop(process):
        closed = program.close_all()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
        return closed

    process = start([rom])
    try:
        program.ask("post", 40006)
        state, ok = program.wait_state(full_screen, 20)
        time.sleep(1)
        geometry = desktop_geometry()
        filled = False
        if ok and geometry:
            screen, _, _ = display_check.screenshot(program.folder)
            x, y, width, height = geometry
            # The stretched picture reaches every edge: no black row or column at the borders.
            edges = [screen(x + width // 2, y + 1), screen(x + width // 2, y + height - 2),
                     screen(x + 1, y + height // 2), screen(x + width - 2, y + height // 2)]
            filled = all(top5(c) != (0, 0, 0) for c in edges)
            size = (state["window"][2], state["window"][3])
            filled = filled and size == (width, height)
        report.set("FullScreenFillsTheDesktop", ok and filled,
                   "state %r, desktop %r" % (state, geometry))

        program.ask("post", 40006)
        state, ok = program.wait_state(window_mode, 20)
        report.set("FullScreenBackToWindow", ok, "state %r" % (state,))

        # Twenty toggles, each back in a window with a size command (those are grayed in full
        # screen), while the game runs: every step answers within its limit.
        slow = []
        for step in range(20):
            begun = time.time()
            program.ask("post", 40006, 40006, 40012 + step % 3)
            alive = "ALIVE 1" in program.ask("ping")
            if not alive or time.time() - begun > 15:
                slow.append((step, alive, round(time.time() - begun, 1)))
        state, settled = program.wait_state(window_mode, 20)
        report.set("TogglesNeverHang", not slow and settled,
                   "slow or hung steps %r, state %r" % (slow, state))

        # Closed in full screen: the next start is in full screen, switched once.
        program.ask("post", 40006)
        program.wait_state(full_screen, 20)
        stop(process)
        process = start([rom])
        state = program.state()
        report.set("FullScreenRestoredOnce", state is not None and full_screen(state),
                   "state %r" % (state,))
        stop(process)
        process = start(["-f", rom])
        state = program.state()
        report.set("FullScreenWithArgument", state is not None and full_screen(state),
                   "state %r" % (state,))
    finally:
        stop(process)
        program.desktop = None


def main():
    exe, rom, report_path, client, fixtures = sys.argv[1:6]
    headless = sys.argv[6] if len(sys.argv) > 6 else None
    report = display_check.Report("program")
    missing = display_check.display_missing(report, report_path)
    if missing is not None:
        return missing
    folder = tempfile.mkdtemp(prefix="vorlan_program_")
    program = Program(exe, rom, client, fixtures, folder)
    try:
        for scenario in (lambda: run_main(program, report),
                         lambda: run_latest_receives(program, report),
                         lambda: run_language_dll(program, report),
                         lambda: run_failed_hand_over(program, report),
                         lambda: run_picture(program, report, headless),
                         lambda: run_full_screen(program, report)):
            scenario()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return report.write(report_path)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
