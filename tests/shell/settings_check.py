#!/usr/bin/env python3
"""Runs vorlan.exe under Wine with the real engine and checks its settings dialog end to end.

    settings_check.py VORLAN_EXE SETTINGS_DRIVER FIXTURES_DIR DEMO_ROM REPORT_XML

The settings command opens the sheet; settings_driver (a helper run beside the program) moves
the sound page's volume and clears the options page's ch3 through their controls. Then, with a
window manager on the display where one is installed, a real click on the sheet's own area
(which drags the sheet only when the pointer moves) and one real click on OK close the sheet.
The test extension tool then reads the engine's settings with TransferSettings, and after
the exit "VORLAN.ini" must hold them, with the "param" of 0x22 written before the start kept
through the sound page's apply. While the sheet is open, after a category was picked in its
tree, a second start hands another file over: the file opens once the sheet has closed, and
the picked category is the one stored. Reuses the program check's helpers; every wait has a
limit.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import program_check  # noqa: E402
from program_check import display_check, xdotool  # noqa: E402

CHECKS = ["SheetOpens", "ControlsDriven", "KeyPairCaptured", "HandOverWaitsForSheet",
          "EngineHoldsApplied", "ShortcutSavesState", "IniHoldsApplied"]
display_check.CASES["settings"] = CHECKS

VOLUME = -350  # hundredths of a decibel, on the track bar's grid of 50
PARAM = 0x22   # linear interpolation with echo feedback across the channels
SAVE_CURRENT_SLOT = 14  # the shortcut row, also its list item's data
F1, SHIFT = 0x3B, 0x2A  # keyboard key codes: the scan codes
CAPTURE_TITLE = "^ショートカットキーの設定$"
BSX_PAGE = 6  # the category picked before the hand-over: "settings_last_page"


def ini_values(path):
    """{(section, key): text} of a UTF-16 INI file; empty when there is none."""
    if not os.path.exists(path):
        return {}
    values, section = {}, ""
    for line in open(path, "rb").read().decode("utf-16", "replace").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line:
            key, value = line.split("=", 1)
            values[(section, key)] = value
    return values


def drive(driver, folder, *action):
    """(done, what it printed or why it failed)."""
    done = subprocess.run(["wine", driver, *action], cwd=folder, capture_output=True,
                          timeout=30)
    if done.returncode == 0:
        return True, done.stdout.decode("utf-8", "replace").strip()
    return False, done.stderr.decode("utf-8", "replace")[-300:]


def capture_shift_f1(driver, folder):
    """Double-clicks the save_current_slot row, presses Shift, then F1 in the capture dialog
    and assigns; (done, the dialog's text of the pair, or why not)."""
    ok, point = drive(driver, folder, "row", str(SAVE_CURRENT_SLOT))
    if not ok:
        return False, point
    x, y = point.split()
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", "--repeat", "2", "--delay", "80", "1")
    dialog = program_check.find_window(CAPTURE_TITLE, 10)
    if not dialog:
        return False, "no capture dialog after a double click at %s, %s" % (x, y)
    # The keys go to the X focus, which may rest on any window another program left it on
    # (no window manager moves it): it is put on the dialog, which Wine has made active.
    xdotool("windowfocus", "--sync", dialog)
    time.sleep(0.3)
    xdotool("keydown", "Shift_L")
    time.sleep(0.3)
    xdotool("keydown", "F1")
    time.sleep(0.3)
    xdotool("keyup", "F1")
    xdotool("keyup", "Shift_L")
    time.sleep(0.2)
    return drive(driver, folder, "assign")


def click_at(driver, folder, action):
    """Clicks once with the mouse at the point the driver's action prints; (done, the point or
    why not)."""
    ok, point = drive(driver, folder, action)
    if not ok:
        return False, point
    x, y = point.split()
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", "1")
    return True, "%s, %s" % (x, y)


def start_window_manager():
    """Openbox on the display, where it is installed, once it has taken the display over; None
    without it. A move that the sheet asks for is the window manager's: one handed a move after
    the click that asked for it has ended keeps moving the window until the next click, which
    it takes."""
    if not shutil.which("openbox"):
        return None
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    end = time.time() + 30
    while time.time() < end and manager.poll() is None and not window_manager_running():
        time.sleep(0.1)
    return manager


def window_manager_running():
    """True when the root window names a window manager's check window that exists: a manager
    sets it once it manages the display, and its own end takes the window away."""
    root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                          text=True, timeout=20).stdout
    found = re.search(r"window id # (0x[0-9a-fA-F]+)", root)
    return found is not None and subprocess.run(
        ["xprop", "-id", found.group(1), "_NET_WM_NAME"], capture_output=True,
        timeout=20).returncode == 0


def stop_window_manager(manager):
    if not manager:
        return
    manager.terminate()
    try:
        manager.wait(timeout=10)
    except subprocess.TimeoutExpired:
        manager.kill()
        manager.wait()


def press_ok_once(driver, folder):
    """Clicks the sheet's own area once, then its OK button once; (done, why not)."""
    clicked, own = click_at(driver, folder, "ownpoint")
    if not clicked:
        return False, own
    time.sleep(0.5)
    clicked, at = click_at(driver, folder, "okpoint")
    if not clicked:
        return False, at
    closed, why = drive(driver, folder, "closed")
    return closed, "" if closed else "a click at %s, then one on OK at %s: %s" % (own, at, why)


def hand_over(exe, folder, rom):
    """A second start in a folder of its own with rom: it hands the file over and ends (the
    send returns once the running one has taken the file); its exit code, or None when it was
    still running after 60 s."""
    shutil.copy(exe, folder)
    second = subprocess.Popen(["wine", "vorlan.exe", display_check.windows_path(rom)],
                              cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return second.wait(timeout=60)
    except subprocess.TimeoutExpired:
        second.kill()
        second.wait()
        return None


def new_files(folder, before):
    return sorted(set(all_files(folder)) - before)


def all_files(folder):
    return [os.path.relpath(os.path.join(top, name), folder)
            for top, _, names in os.walk(folder) for name in names]


def main():
    exe, driver, fixtures, rom, report_path = sys.argv[1:6]
    report = display_check.Report("settings")
    missing = display_check.display_missing(report, report_path)
    if missing is not None:
        return missing
    folder = tempfile.mkdtemp(prefix="vorlan_settings_")
    shutil.copy(exe, folder)
    shutil.copy(driver, folder)
    tools = os.path.join(folder, "plugin", "vrcom")
    os.makedirs(os.path.join(tools, "bin"))
    os.makedirs(os.path.join(tools, "rps"))
    shutil.copy(os.path.join(fixtures, "test_tools.dll"), os.path.join(tools, "bin"))
    shutil.copy(os.path.join(fixtures, "extension_tools.xml"), os.path.join(tools, "rps"))
    ini = os.path.join(folder, "VORLAN.ini")
    with open(ini, "wb") as out:
        out.write(("\ufeff[spc]\r\nparam=%d\r\n" % PARAM).encode("utf-16-le"))
    driver_name = os.path.basename(driver)
    program = None
    manager = start_window_manager()
    try:
        program = subprocess.Popen(["wine", "vorlan.exe", display_check.windows_path(rom)],
                                   cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        main_window = program_check.find_window("^VORLAN - ", 60)
        if not main_window:
            report.set("SheetOpens", False, "no main window within 60 s")
            return report.write(report_path)
        time.sleep(1)
        program_check.answer_boxes()

        opened, why = drive(driver_name, folder, "open")
        report.set("SheetOpens", opened, why)
        if not opened:
            return report.write(report_path)
        failed = []
        for step in [("volume", str(VOLUME)), ("ch3",)]:
            ok, why = drive(driver_name, folder, *step)
            if not ok:
                failed.append("%s: %s" % (step[0], why))
        captured, text = capture_shift_f1(driver_name, folder)
        # The engine's key names: "L-Shft" for the left Shift.
        report.set("KeyPairCaptured", captured and text.endswith(" + F1") and "Shft" in text,
                   "the capture dialog showed %r" % text)
        # A category picked in the tree, then a second start hands a file over while the
        # sheet is open.
        picked, why = drive(driver_name, folder, "category", str(BSX_PAGE))
        if not picked:
            failed.append("category: " + why)
        second_folder = os.path.join(folder, "second")
        os.makedirs(second_folder)
        handed = os.path.join(second_folder, "handed.sfc")
        shutil.copy(rom, handed)
        second_status = hand_over(exe, second_folder, handed)
        still_open = drive(driver_name, folder, "ownpoint")[0]
        # One real click on OK closes the sheet, after changes on three pages and a click on
        # the sheet's own area.
        ok, why = press_ok_once(driver_name, folder)
        if not ok:
            failed.append("ok: " + why)
        report.set("ControlsDriven", not failed, "; ".join(failed))

        settings_file = os.path.join(folder, "extension_tool_settings.txt")
        drive(driver_name, folder, "tool")
        end = time.time() + 20
        while not os.path.exists(settings_file) and time.time() < end:
            time.sleep(0.2)
        time.sleep(0.3)
        read = open(settings_file).read().strip() if os.path.exists(settings_file) else ""
        wanted = "sound_volume=%d ch3_enabled=0 param=0x%02x save_current_slot=0x%x,0x%x" % (
            VOLUME, PARAM, F1, SHIFT)
        report.set("EngineHoldsApplied", read == wanted, "tool read %r, wanted %r" % (read, wanted))

        # In the main window Shift alone writes nothing; Shift held, then F1, writes the
        # current slot's state file.
        before = set(all_files(folder))
        # The window manager, where one runs, brings the window to the front as a click would.
        xdotool("windowactivate" if manager else "windowfocus", "--sync", main_window)
        time.sleep(0.3)
        xdotool("key", "Shift_L")
        time.sleep(1)
        early = new_files(folder, before)
        xdotool("keydown", "Shift_L")
        time.sleep(0.3)
        xdotool("key", "F1")
        xdotool("keyup", "Shift_L")
        end = time.time() + 10
        written = []
        while not written and time.time() < end:
            time.sleep(0.2)
            written = [f for f in new_files(folder, before) if f.startswith("save")]
        report.set("ShortcutSavesState", not early and bool(written),
                   "after Shift alone %r, after Shift+F1 %r" % (early, new_files(folder, before)))

        status, _ = program_check.exit_through_menu(program, main_window, 30)
        program = None
        values = ini_values(ini)
        # The hand-over loads once the sheet is closed, and the load takes none of the sheet's
        # edits back: the picked category stays the stored one.
        last_page = values.get(("window_position_settings", "settings_last_page"))
        newest = values.get(("recent", "load_rom0"), "")
        report.set("HandOverWaitsForSheet",
                   second_status is not None and still_open and last_page == str(BSX_PAGE) and
                   newest.lower() == display_check.windows_path(handed).lower(),
                   "second start ended %r, sheet open after it %r, settings_last_page %r, "
                   "newest recent file %r" % (second_status, still_open, last_page, newest))
        held = (values.get(("renderer", "sound_volume")), values.get(("spc", "ch3_enabled")),
                values.get(("spc", "param")))
        report.set("IniHoldsApplied", status == 1 and held == (str(VOLUME), "0", str(PARAM)),
                   "exit %r, ini holds volume, ch3, param %r" % (status, held))
    finally:
        if program:
            program.kill()
        stop_window_manager(manager)
        shutil.rmtree(folder, ignore_errors=True)
    return report.write(report_path)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
