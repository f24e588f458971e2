#!/usr/bin/env python3
"""Saves and restores a state slot in vorlan.exe under Wine through the File menu's commands.

    program_states_check.py VORLAN_EXE DEMO_ROM REPORT_XML

A copy of the program in a fresh folder loads the demo ROM with "-l". Through the keyboard the
File menu saves slot 0, restores it, restores the newest history entry and saves slot 1; the
save folder and the log show what each did, and the slot files outlive the close. A second copy,
which saves the last state whenever a game is left, opens a file the cartridge reader refuses
through the open dialog while the demo runs: the demo's last state is written before the
attempt, the title says no ROM is loaded, and neither the release nor the exit writes a file of
either game afterwards. Every wait has a time limit; the report is GoogleTest-style, as
program_check.py writes it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "output"))
sys.path.insert(0, os.path.dirname(__file__))
import display_check  # noqa: E402
import program_check  # noqa: E402

CHECKS = ["RomLoads", "SaveSlotWritesTheStateFile", "RestoreSlotIsLogged",
          "RestoreHistoryIsLogged", "SecondSaveMovesTheHistory", "CloseKeepsTheFiles",
          "RefusedRomLeavesNoRom", "RefusedRomCostsNoSave"]
display_check.CASES["states"] = CHECKS

STATE_MAGIC = b"VRSF"


def state_files(folder):
    """Every state file below folder, by name: its bytes."""
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            if name.startswith("demo.") and (name.endswith(".svx") or name[-3:-1] == "sv"):
                with open(os.path.join(parent, name), "rb") as f:
                    found[name] = f.read()
    return found


def wait_for_line(log, text, seen, seconds):
    """The first line after the first `seen` lines of log that starts with text, or None."""
    end = time.time() + seconds
    while time.time() < end:
        for line in display_check.read_log(log)[seen:]:
            if line.startswith(text):
                return line
        time.sleep(0.2)
    return None


def game_files(folder):
    """Every file of the demo or the refused file below folder, by name: its bytes."""
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            if name.startswith(("demo.", "text.")) and not name.endswith(".sfc"):
                with open(os.path.join(parent, name), "rb") as f:
                    found[os.path.relpath(os.path.join(parent, name), folder)] = f.read()
    return found


def open_through_dialog(window, path):
    """Chooses File > Open and opens path (a Windows path) in the open dialog."""
    program_check.file_menu(window, "o")
    dialog = program_check.find_window("^Open$", 20)
    if not dialog:
        return False
    program_check.xdotool("windowfocus", "--sync", dialog)
    time.sleep(0.5)
    program_check.xdotool("key", "ctrl+a")
    program_check.xdotool("type", "--delay", "20", path)
    time.sleep(0.3)
    program_check.xdotool("key", "Return")
    return True


def check_refused_rom(exe, rom, report):
    """A refused file opened while the demo runs costs neither game a file."""
    folder = tempfile.mkdtemp(prefix="vorlan_refused_")
    program = None
    try:
        shutil.copy(exe, folder)
        os.makedirs(os.path.join(folder, "roms"))
        shutil.copy(rom, os.path.join(folder, "roms", "demo.sfc"))
        with open(os.path.join(folder, "roms", "text.sfc"), "w") as f:
            f.write("".join(chr(ord("a") + (i * 7919) % 26) for i in range(1000)))
        # The refused file's own battery and state files, wherever the settings put them.
        for place in ("roms", "save"):
            os.makedirs(os.path.join(folder, place), exist_ok=True)
            for extension in ("srm", "rtc", "r00.svx"):
                with open(os.path.join(folder, place, "text." + extension), "wb") as f:
                    f.write(b"the refused file's own " + extension.encode())
        text = "[save]\r\nsave_state_save_last=1\r\n"
        with open(os.path.join(folder, "VORLAN.ini"), "wb") as out:
            out.write(b"\xff\xfe" + text.encode("utf-16-le"))
        log = os.path.join(folder, "vorlan_log.txt")
        program = subprocess.Popen(["wine", "vorlan.exe", "-l", "roms\\demo.sfc"], cwd=folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        window = program_check.find_window("^VORLAN - ", 60)
        loaded = window and wait_for_line(log, "-- Load ROM Image", 0, 30)
        if not loaded:
            report.set("RefusedRomLeavesNoRom", False, "window %r, no load report" % window)
            report.skip("RefusedRomCostsNoSave", "the demo did not load")
            return
        time.sleep(1)
        before = game_files(folder)
        seen = len(display_check.read_log(log))
        refused = "Z:" + os.path.join(folder, "roms", "text.sfc").replace("/", "\\")
        opened = open_through_dialog(window, refused)
        failed = wait_for_line(log, "Invalid image.", seen, 20)
        time.sleep(1)
        boxes = program_check.answer_boxes()
        # The title changes once the box is answered.
        end = time.time() + 10
        title = program_check.window_name(window)
        while title != "VORLAN - 無題" and time.time() < end:
            time.sleep(0.3)
            title = program_check.window_name(window)
        attempt = game_files(folder)
        report.set("RefusedRomLeavesNoRom",
                   opened and failed is not None and boxes == 1 and title == "VORLAN - 無題",
                   "dialog %r, log %r, %d boxes, title %r" % (opened, failed, boxes, title))

        program_check.file_menu(window, "f")  # 解放(&F)
        time.sleep(2)
        released = game_files(folder)
        status, output = program_check.exit_through_menu(program, window)
        program = None
        after = game_files(folder)
        own = {name: data for name, data in before.items() if "text." in name}
        report.set("RefusedRomCostsNoSave",
                   status == 1 and "save/demo.r00.svx" in attempt and
                   "save/demo.r00.svx" not in before and
                   all(attempt.get(name) == data for name, data in own.items()) and
                   released == attempt and after == attempt,
                   "exit %r; before %r; after the attempt %r; changed by the release %r, "
                   "by the exit %r" %
                   (status, sorted(before), sorted(attempt),
                    sorted(n for n in set(released) | set(attempt)
                           if released.get(n) != attempt.get(n)),
                    sorted(n for n in set(after) | set(attempt)
                           if after.get(n) != attempt.get(n))))
    finally:
        if program:
            program.kill()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    exe, rom, report_path = sys.argv[1:4]
    report = display_check.Report("states")
    missing = display_check.display_missing(report, report_path)
    if missing is not None:
        return missing
    check_refused_rom(exe, rom, report)
    folder = tempfile.mkdtemp(prefix="vorlan_states_")
    shutil.copy(exe, folder)
    os.makedirs(os.path.join(folder, "roms"))
    shutil.copy(rom, os.path.join(folder, "roms", "demo.sfc"))
    log = os.path.join(folder, "vorlan_log.txt")
    program = None
    try:
        program = subprocess.Popen(["wine", "vorlan.exe", "-l", "roms\\demo.sfc"], cwd=folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        window = program_check.find_window("^VORLAN - ", 60)
        loaded = window and wait_for_line(log, "-- Load ROM Image", 0, 30)
        boxes = program_check.answer_boxes() if window else 0
        report.set("RomLoads", bool(loaded) and boxes == 0,
                   "window %r, report %r, %d boxes" % (window, loaded, boxes))
        if not loaded:
            return report.write(report_path)
        time.sleep(1)

        seen = len(display_check.read_log(log))
        program_check.file_menu(window, "s", "Return")  # 状態保存(&S), its first item: slot 0
        saved = wait_for_line(log, "Saved state to slot 0.", seen, 20)
        files = state_files(folder)
        report.set("SaveSlotWritesTheStateFile",
                   saved is not None and files.get("demo.sv0", b"")[:4] == STATE_MAGIC,
                   "log %r, files %r" % (saved, sorted(files)))

        seen = len(display_check.read_log(log))
        program_check.file_menu(window, "l", "Return")  # 状態復元(&L): slot 0
        restored = wait_for_line(log, "Restored state from slot 0", seen, 20)
        report.set("RestoreSlotIsLogged", restored == "Restored state from slot 0",
                   "log %r" % display_check.read_log(log)[seen:])

        # The slot save also wrote the newest history entry when rotation or save-last is on;
        # the menu offers only the entries that exist.
        seen = len(display_check.read_log(log))
        has_history = "demo.r00.svx" in state_files(folder)
        if has_history:
            program_check.file_menu(window, "b", "Return")  # 保存履歴から復元(&B): entry 0
            restored = wait_for_line(log, "Restored state from slot 0", seen, 20)
            report.set("RestoreHistoryIsLogged", restored == "Restored state from slot 0",
                       "log %r" % display_check.read_log(log)[seen:])
        else:
            report.skip("RestoreHistoryIsLogged", "no history entry with these settings")

        # Slot 1, a few frames later: the history moves down with the platform's file moves.
        seen = len(display_check.read_log(log))
        first = state_files(folder)
        program_check.file_menu(window, "s", "Down", "Return")
        saved = wait_for_line(log, "Saved state to slot 1.", seen, 20)
        files = state_files(folder)
        report.set("SecondSaveMovesTheHistory",
                   saved is not None and files.get("demo.sv1", b"")[:4] == STATE_MAGIC and
                   files.get("demo.sv1") != first.get("demo.sv0") and
                   files.get("demo.r00.svx") == files.get("demo.sv1") and
                   files.get("demo.r01.svx") == first.get("demo.r00.svx") and
                   files.get("demo.sv0") == first.get("demo.sv0"),
                   "log %r, files %r" % (saved, sorted(files)))

        before = state_files(folder)
        status, output = program_check.exit_through_menu(program, window)
        program = None
        after = state_files(folder)
        text = output.decode("utf-8", "replace")
        report.set("CloseKeepsTheFiles",
                   status == 1 and "wine: Unhandled" not in text and
                   all(after.get(name) == before.get(name) for name in ("demo.sv0", "demo.sv1")),
                   "exit %r, files %r, output %r" % (status, sorted(after), text[-300:]))
    finally:
        if program:
            program.kill()
        shutil.rmtree(folder, ignore_errors=True)
    return report.write(report_path)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
