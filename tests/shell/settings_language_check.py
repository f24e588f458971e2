#!/usr/bin/env python3
"""Runs vorlan.exe under Wine with a language DLL that lacks the settings pages and checks that
its settings sheet shows the program's own pages and closes every way a user closes it.

    settings_language_check.py VORLAN_EXE SETTINGS_DRIVER FIXTURES_DIR REPORT_XML

The English fixture DLL (a menu, the log dialog and a few strings) lies in the plug-in folder,
where the first start picks it as the language. The settings command opens the sheet four
times, with a window manager on the display where one is installed; it is closed by a real
click on OK, a real click on Cancel, Esc typed, and Alt+F4 (the close box's command). A
screenshot of the first sheet is kept beside the report, named after it with ".png". Then
File > Exit ends the program. Reuses the program and settings checks' helpers; every wait has
a limit.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import program_check  # noqa: E402
import settings_check  # noqa: E402
from program_check import display_check, xdotool  # noqa: E402

WAYS_OUT = ["OkCloses", "CancelCloses", "EscCloses", "AltF4Closes"]
CHECKS = ["EnglishMenu", "SheetShowsOwnPages"] + WAYS_OUT + ["ProgramExits"]
display_check.CASES["settings_language"] = CHECKS

SHEET_TITLE = "設定"
PAGE_TITLES = "画面,サウンド,速度,コントローラー,ショートカットキー,ディレクトリ,BS-X 設定,詳細"


def press_keys(sheet_window, *keys):
    """Types the keys into the sheet: the window manager, where one runs, activates it as a
    click would; without one the X focus is put on it."""
    xdotool("windowactivate", "--sync", sheet_window)
    xdotool("windowfocus", "--sync", sheet_window)
    time.sleep(0.3)
    xdotool("key", *keys)


def close_sheet(way, driver, folder):
    """Closes the open sheet one way; (done, why not)."""
    if way in ("OkCloses", "CancelCloses"):
        clicked, at = settings_check.click_at(driver, folder,
                                              "okpoint" if way == "OkCloses" else "cancelpoint")
        if not clicked:
            return False, at
    else:
        sheet_window = program_check.find_window("^%s$" % SHEET_TITLE, 10)
        if not sheet_window:
            return False, "no X window named %r" % SHEET_TITLE
        press_keys(sheet_window, "Escape" if way == "EscCloses" else "alt+F4")
    closed, why = settings_check.drive(driver, folder, "closed")
    return closed, why


def main():
    exe, driver, fixtures, report_path = sys.argv[1:5]
    report = display_check.Report("settings_language")
    missing = display_check.display_missing(report, report_path)
    if missing is not None:
        return missing
    screenshot = os.path.splitext(report_path)[0] + ".png"
    folder = tempfile.mkdtemp(prefix="vorlan_settings_language_")
    shutil.copy(exe, folder)
    shutil.copy(driver, folder)
    os.makedirs(os.path.join(folder, "plugin"))
    shutil.copy(os.path.join(fixtures, "lang_english.dll"),
                os.path.join(folder, "plugin", "english.dll"))
    driver_name = os.path.basename(driver)
    program = None
    manager = settings_check.start_window_manager()
    try:
        program = subprocess.Popen(["wine", "vorlan.exe"], cwd=folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # The DLL's own "Untitled" (string 138) names the window without a game.
        main_window = program_check.find_window("^VORLAN - Untitled$", 60)
        report.set("EnglishMenu", main_window is not None,
                   "no main window named in English within 60 s")
        if not main_window:
            return report.write(report_path)
        time.sleep(1)
        for index, way in enumerate(WAYS_OUT):
            opened, why = settings_check.drive(driver_name, folder, "open")
            if not opened:
                report.set(way, False, "the sheet did not open: " + why)
                continue
            time.sleep(0.5)
            if index == 0:
                described, text = settings_check.drive(driver_name, folder, "describe")
                subprocess.run(["import", "-window", "root", screenshot], timeout=30,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wanted = [SHEET_TITLE, PAGE_TITLES, "page"]
                report.set("SheetShowsOwnPages", described and text.splitlines() == wanted,
                           "the sheet showed %r, wanted %r" % (text, wanted))
            closed, why = close_sheet(way, driver_name, folder)
            report.set(way, closed, why)
            if not closed:
                break
        status, _ = program_check.exit_through_menu(program, main_window, 30)
        program = None
        report.set("ProgramExits", status is not None, "File > Exit did not end the program")
    finally:
        if program:
            program.kill()
            program.communicate()
        settings_check.stop_window_manager(manager)
        shutil.rmtree(folder, ignore_errors=True)
    return report.write(report_path)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
