#!/usr/bin/env python3
"""Opens a zipped ROM in vorlan.exe under Wine through the open dialog, as a player would.

    program_archive_check.py VORLAN_EXE UNZIP_DLL DEMO_ROM REPORT_XML

A copy of the program and of our archiver UnZip32.dll in a fresh folder starts on the demo ROM
with "-l". Through the keyboard, File > 読み込み opens the open dialog, the zipped demo ROM's
path is typed into it, and the log's load report must equal the plain image's (name, sizes,
map, checksum), with no error box and the same title; the window then shows the game's
picture. The same dialog with a ".7z" gives the box that names the missing archiver, since
ours reads zip alone. The close through the menu ends with exit code 1. Every wait has a time
limit; the report is GoogleTest-style, as program_check.py writes it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "output"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import display_check  # noqa: E402
import program_check  # noqa: E402

CHECKS = ["PlainRomLoads", "ZipOpensThroughTheDialog", "ZippedGameIsDrawn",
          "SevenZipNamesItsMissingArchiver", "CloseEndsWithOne"]
display_check.CASES["archive"] = CHECKS

LOAD_REPORT = program_check.LOAD_REPORT
REPORT_LINES = 10  # the report's lines from its heading to the image format


def load_reports(log):
    """Every load report of the log, as its lines."""
    lines = display_check.read_log(log)
    return [lines[i:i + REPORT_LINES] for i, line in enumerate(lines) if line == LOAD_REPORT]


def wait_reports(log, count, seconds):
    end = time.time() + seconds
    while time.time() < end:
        reports = load_reports(log)
        if len(reports) >= count and len(reports[count - 1]) == REPORT_LINES:
            return reports
        time.sleep(0.3)
    return load_reports(log)


def open_dialog():
    """The open dialog's window once File > 読み込み has opened it, or None."""
    for _ in range(3):
        dialog = program_check.find_window("^(Open|開く|ファイルを開く)$", 10)
        if dialog:
            return dialog
        program_check.xdotool("key", "Escape")
    return None


def open_through_dialog(window, path):
    """File > 読み込み, the path typed into the dialog's file name and Return; False when no
    dialog came."""
    program_check.file_menu(window, "o")
    dialog = open_dialog()
    if not dialog:
        return False
    program_check.xdotool("windowfocus", "--sync", dialog)
    time.sleep(0.5)
    # The name field has the focus and holds the last ROM's path: replaced whole.
    program_check.xdotool("key", "ctrl+a")
    program_check.xdotool("type", "--delay", "20", path)
    time.sleep(0.3)
    program_check.xdotool("key", "Return")
    return True


def distinct_colours(folder, window):
    """The number of distinct colours in the middle of the window's client area."""
    screen, _, _ = display_check.screenshot(folder)
    geometry = program_check.xdotool("getwindowgeometry", "--shell", window)
    values = dict(item.split("=", 1) for item in geometry if "=" in item)
    x, y = int(values["X"]), int(values["Y"])
    width, height = int(values["WIDTH"]), int(values["HEIGHT"])
    return len({screen(x + width * i // 20, y + height * j // 20)
                for i in range(4, 17) for j in range(4, 17)})


def main():
    exe, unzip, rom, report_path = sys.argv[1:5]
    report = display_check.Report("archive")
    missing = display_check.display_missing(report, report_path)
    if missing is not None:
        return missing
    folder = tempfile.mkdtemp(prefix="vorlan_archive_")
    shutil.copy(exe, folder)
    shutil.copy(unzip, folder)
    roms = os.path.join(folder, "roms")
    os.makedirs(roms)
    shutil.copy(rom, os.path.join(roms, "demo.sfc"))
    with zipfile.ZipFile(os.path.join(roms, "zipped.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.write(rom, "demo.sfc")
    shutil.copy(os.path.join(roms, "zipped.zip"), os.path.join(roms, "zipped.7z"))
    log = os.path.join(folder, "vorlan_log.txt")
    program = None
    try:
        program = subprocess.Popen(["wine", "vorlan.exe", "-l", "roms\\demo.sfc"], cwd=folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        window = program_check.find_window("^VORLAN - ", 60)
        reports = wait_reports(log, 1, 30) if window else []
        boxes = program_check.answer_boxes() if window else 0
        title = program_check.window_name(window) if window else ""
        report.set("PlainRomLoads", len(reports) == 1 and boxes == 0,
                   "window %r, reports %r, %d boxes" % (window, reports, boxes))
        if len(reports) != 1:
            return report.write(report_path)
        time.sleep(1)

        zipped = display_check.windows_path(os.path.join(roms, "zipped.zip"))
        opened = open_through_dialog(window, zipped)
        zipped_reports = wait_reports(log, 2, 30)
        time.sleep(1)
        boxes = program_check.answer_boxes()
        lines = display_check.read_log(log)
        report.set("ZipOpensThroughTheDialog",
                   opened and len(zipped_reports) == 2 and zipped_reports[1] == reports[0] and
                   boxes == 0 and program_check.window_name(window) == title and
                   not any("Load error" in line for line in lines),
                   "dialog %r, reports %r, %d boxes, title %r (was %r), log %r" %
                   (opened, zipped_reports, boxes, program_check.window_name(window), title,
                    lines[-12:]))

        time.sleep(2)
        colours = distinct_colours(folder, window)
        report.set("ZippedGameIsDrawn", colours >= 2,
                   "%d colours in the client area" % colours)

        seen = len(display_check.read_log(log))
        seven = display_check.windows_path(os.path.join(roms, "zipped.7z"))
        opened = open_through_dialog(window, seven)
        box = program_check.find_window("^Error$", 20) if opened else None
        time.sleep(1)
        later = display_check.read_log(log)[seen:]
        program_check.answer_boxes()
        report.set("SevenZipNamesItsMissingArchiver",
                   box is not None and '"7-zip32.dll" is not found.' in later,
                   "dialog %r, box %r, log %r" % (opened, box, later))

        status, output = program_check.exit_through_menu(program, window)
        program = None
        text = output.decode("utf-8", "replace")
        report.set("CloseEndsWithOne", status == 1 and "wine: Unhandled" not in text,
                   "exit %r, output %r" % (status, text[-300:]))
    finally:
        if program:
            program.kill()
        shutil.rmtree(folder, ignore_errors=True)
    return report.write(report_path)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
