#!/usr/bin/env python3
"""Full screen and back with right Alt+Enter under Wine with a window manager, then the mouse.

    program_fullscreen_mouse_check.py VORLAN_EXE DEMO_ROM CLIENT_EXE REPORT_XML

vorlan.exe runs on the demo ROM with openbox on the display (not in a Wine virtual desktop, where
Wine never confines the pointer) and a full-screen mode of the display's own size, so that only
the depth changes. For each row of ROWS: right Alt+Enter into full screen (with a click on the
picture there in some rows), right Alt+Enter back, then
- NothingCovers: no mapped window of the display lies over the main window's frame;
- PointerFree: another program (xdotool selectwindow) can take the pointer and sees the click;
- MenuOpensWhereClicked: a click on the File item opens the File menu under it, a second one
  closes it;
- WindowAndModeBack: the window has its style, extended style and place back, and the display
  its mode.
It runs in a Wine session of its own, on a copy of the prefix. Every wait has a limit; without
openbox the cases are reported skipped.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_check  # noqa: E402
import settings_check  # noqa: E402
from program_check import display_check, xdotool  # noqa: E402

# name, full-screen depth, click on the picture in full screen, why
ROWS = [
    ("Depth16", 16, False, "the way back changes the display's mode (Wine emulates 16 bpp on a "
                           "24-bit server) while the window still covers the screen"),
    ("Depth32Clicked", 32, True, "a click on the full-screen picture, in the desktop's own mode"),
    ("Depth16Clicked", 16, True, "both"),
]
CHECKS = ["NothingCovers", "PointerFree", "MenuOpensWhereClicked", "WindowAndModeBack"]
display_check.CASES["fullscreenmouse"] = [row[0] + check for row in ROWS for check in CHECKS]


def screen_size():
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True,
                          timeout=20).stdout
    values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return int(values["Width"]), int(values["Height"])


def frame(program):
    """(style, extended style, (width, height, bpp) of the display mode), or None."""
    words = program.ask("frame").split()
    if len(words) != 4 or words[0] != "FRAME":
        return None
    values = dict(word.split("=", 1) for word in words[1:])
    return (int(values["style"], 16), int(values["exstyle"], 16),
            tuple(int(v) for v in values["mode"].split(",")))


def switch(program, window, wanted):
    """Right Alt+Enter to the main window once it is in front; the state once it is wanted, and
    whether. The shortcut counts only in front, and X's focus reaches Wine's foreground a moment
    after xdotool has it (longer in a session just started): a press that found the window not
    yet in front, so that nothing changed, is made once more."""
    for _ in range(2):
        xdotool("windowactivate", "--sync", window)
        if not program.wait_front(True, 10):
            program.bring_to_front(window)
        time.sleep(0.3)
        before = program.state()
        program_check.hold(["Alt_R", "Return"])
        state, reached = program.wait_state(wanted, 10)
        if reached or not before or state != before:
            return state, reached
    return program.wait_state(wanted, 10)


def intersects(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def covers(window, rect):
    """The mapped top-level windows stacked over the one that holds window (an X id) and
    overlapping rect (left, top, right, bottom): [(id, geometry)]."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                          timeout=20).stdout.splitlines()
    wanted = "0x%x" % int(window)
    above, current, found = [], None, False
    for line in tree:
        words = line.split()
        if not words or not words[0].startswith("0x"):
            continue
        if line.startswith("     0x"):  # a child of the root: xwininfo lists the top one first
            if current is not None:
                above.append(current)
            current = (words[0], words[-2])
        if words[0] == wanted:
            found = True
            break
    if not found:
        return [("main window not found", wanted)]
    hits = []
    for xid, geometry in above:
        size, _, place = geometry.partition("+")
        width, height = (int(v) for v in size.split("x"))
        x, y = (int(v) for v in place.split("+")[:2])
        if width * height <= 1 or not intersects((x, y, x + width, y + height), rect):
            continue
        info = subprocess.run(["xwininfo", "-id", xid], capture_output=True, text=True,
                              timeout=20).stdout
        if "IsViewable" in info:
            kind = "InputOnly" if "InputOnly" in info else "InputOutput"
            hits.append((xid, "%s %s" % (geometry, kind)))
    return hits


def pointer_taken():
    """(taken, what happened): xdotool selectwindow grabs the pointer and reports the window of
    the next click, which it only gets when no other program holds the pointer."""
    select = subprocess.Popen(["xdotool", "selectwindow"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
    time.sleep(1)
    xdotool("click", "1")
    try:
        output, _ = select.communicate(timeout=5)
    except subprocess.TimeoutExpired:
        select.kill()
        output, _ = select.communicate()
        return False, "no click reached it"
    text = output.decode("utf-8", "replace").strip()
    return select.returncode == 0 and text.isdigit(), text[-200:]


def light(rgb):
    """A menu's background, not the game's picture."""
    return min(rgb) >= 0xC0


def menu_opens(program, folder, client):
    """(opened and closed, why): a click on the File item, then on it again."""
    x, y = client[0] + 25, client[1] - 10  # on the first item of the menu bar
    below = (client[0] + 25, client[1] + 40)  # inside that item's drop-down
    xdotool("mousemove", "--sync", str(x), str(y))
    time.sleep(0.3)
    xdotool("click", "1")
    opened = program_check.wait_menu_mode(program, 1, 5)
    time.sleep(0.5)
    screen, _, _ = display_check.screenshot(folder)
    shown = screen(*below)
    xdotool("click", "1")
    closed = program_check.wait_menu_mode(program, 0, 5)
    if not closed:
        xdotool("key", "Escape")
    ok = opened and light(shown) and closed
    return ok, "menu mode after the click %r, pixel under the item %r, closed again %r" % (
        opened, shown, closed)


def run_row(program, report, row, size):
    name, bpp, click, _ = row
    folder = program.make_folder(name, {"renderer": {
        "full_screen_width": str(size[0]), "full_screen_height": str(size[1]),
        "full_screen_bpp": str(bpp), "full_screen_refresh_rate": "0", "windowing": "1"}})
    process = program.start(folder, [display_check.windows_path(program.rom)])
    try:
        window = program_check.find_window("^VORLAN - V", 60)
        before, _ = program.wait_state(program_check.window_mode, 30)
        first = frame(program)
        if not window or not before or not first:
            for check in CHECKS:
                report.set(name + check, False, "no main window within 60 s")
            return
        time.sleep(2)  # the game runs
        _, entered = switch(program, window, program_check.full_screen)
        if click:
            xdotool("mousemove", "--sync", str(size[0] // 2), str(size[1] * 2 // 3))
            xdotool("click", "1")
        time.sleep(2)
        state, back = switch(program, window, program_check.window_mode)
        time.sleep(2)  # what the way back sets off has settled
        state = program.state() or state
        how = "into full screen %r, back %r" % (entered, back)

        hits = covers(window, state["window"])
        report.set(name + "NothingCovers", entered and back and not hits,
                   "%s; over the main window %r" % (how, hits))
        taken, why = pointer_taken()
        report.set(name + "PointerFree", taken, why)
        xdotool("windowactivate", "--sync", window)
        ok, why = menu_opens(program, folder, state["client"])
        report.set(name + "MenuOpensWhereClicked", ok, why)
        last = frame(program)
        same = (last == first and state["window"] == before["window"] and
                state["topmost"] == before["topmost"])
        report.set(name + "WindowAndModeBack", entered and back and same,
                   "%s; style, extended style, mode before %r after %r; window before %r "
                   "after %r" % (how, first, last, before["window"], state["window"]))
    finally:
        program.close_all(30)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_own_session(folder):
    """Points WINEPREFIX at a copy of the prefix and starts a server of its own there: in the
    shared session a Wine virtual desktop of an earlier test leaves its size as the display's
    mode, and full screen in the display's real size is then refused."""
    prefix = os.path.join(folder, "prefix")
    shutil.copytree(os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine"), prefix,
                    symlinks=True, ignore=shutil.ignore_patterns("wineserver"))
    os.environ["WINEPREFIX"] = prefix
    # Started first, so that Wine's services hang on to /dev/null and not to ctest's pipe.
    subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def end_own_session():
    subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def main():
    exe, rom, client, report_path = sys.argv[1:5]
    report = display_check.Report("fullscreenmouse")
    missing = display_check.display_missing(report, report_path)
    if missing is not None:
        return missing
    if not shutil.which("openbox"):
        return report.write(report_path, "no openbox: the check needs a window manager")
    folder = tempfile.mkdtemp(prefix="vorlan_fullscreen_mouse_")
    program = program_check.Program(exe, rom, client, None, folder)
    manager = settings_check.start_window_manager()
    try:
        start_own_session(folder)
        size = screen_size()
        for row in ROWS:
            run_row(program, report, row, size)
    finally:
        end_own_session()
        settings_check.stop_window_manager(manager)
        shutil.rmtree(folder, ignore_errors=True)
    return report.write(report_path)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
