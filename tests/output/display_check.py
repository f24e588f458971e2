#!/usr/bin/env python3
"""Drives display_probe under Wine on the X display of DISPLAY and checks what it shows.

    display_check.py window|fullscreen|keys PROBE_EXE REPORT_XML

window: the known picture through the DirectDraw device in a window with screen mode 1, checked
in a screenshot of the whole display (ImageMagick `import -window root`) at its place.
fullscreen: in a Wine virtual desktop, a refused mode is reported in the error box and the
program goes on to a full-screen mode that shows the same picture.
keys: keys sent with xdotool to the focused window appear as the expected KeyCode values.

Writes a GoogleTest-style XML report (one case per check) that test.sh counts; without DISPLAY
every case is reported skipped, or the run fails when VORLAN_REQUIRE_DISPLAY says a display
was started for it. Never waits for a person: every wait has a time limit.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import quoteattr

CASES = {
    "window": ["ProbeStartsAndPresents", "PictureAtItsPlace", "WholeMultiplePlacement",
               "BordersCleared"],
    "fullscreen": ["RefusedModeIsReported", "ProgramKeepsRunning", "FullScreenPicture"],
    "keys": ["ProbeOpensInput", "LetterKey", "RightControl", "ExtendedArrowKey",
             "CapsLockNeverReported"],
}


class Report:
    def __init__(self, check):
        self.check = check
        self.results = {name: None for name in CASES[check]}  # None: not run

    def set(self, name, ok, message=""):
        self.results[name] = (ok, message)
        print(("ok      " + name) if ok else ("FAILED  " + name + ": " + message))

    def skip(self, name, message):
        self.results[name] = ("skip", message)
        print("skipped " + name + ": " + message)

    def write(self, path, skipped_reason=None):
        suite = "Display" + self.check.capitalize()
        lines = []
        failures = 0
        for name, result in self.results.items():
            attrs = 'name="%s" classname="%s" time="0"' % (name, suite)
            if skipped_reason is not None or (result is not None and result[0] == "skip"):
                reason = skipped_reason if skipped_reason is not None else result[1]
                lines.append('    <testcase %s status="run" result="skipped"><skipped message=%s/>'
                             '</testcase>' % (attrs, quoteattr(reason)))
            elif result is None or not result[0]:
                failures += 1
                message = "not run" if result is None else result[1]
                lines.append('    <testcase %s status="run" result="completed"><failure message=%s/>'
                             '</testcase>' % (attrs, quoteattr(message)))
            else:
                lines.append('    <testcase %s status="run" result="completed"/>' % attrs)
        count = len(self.results)
        with open(path, "w") as out:
            out.write('<?xml version="1.0" encoding="UTF-8"?>\n')
            out.write('<testsuites tests="%d" failures="%d" disabled="0" errors="0" '
                      'name="AllTests">\n' % (count, failures))
            out.write('  <testsuite name="%s" tests="%d" failures="%d" disabled="0" errors="0">\n'
                      % (suite, count, failures))
            out.write("\n".join(lines) + "\n  </testsuite>\n</testsuites>\n")
        return failures


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read_log(path):
    try:
        with open(path, errors="replace") as f:
            return [line.rstrip("\n") for line in f]
    except OSError:
        return []


def wait_for(log, prefix, seconds):
    end = time.time() + seconds
    while time.time() < end:
        for line in read_log(log):
            if line.startswith(prefix):
                return line
        time.sleep(0.1)
    return None


def read_ppm(path):
    """A binary PPM file as (pixel(x, y) -> (r, g, b), width, height)."""
    with open(path, "rb") as f:
        data = f.read()
    # P6 header: magic, width, height, maximum, each separated by white space.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:]

    def pixel(x, y):
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])

    return pixel, width, height


def screenshot(folder):
    path = os.path.join(folder, "screen.ppm")
    subprocess.run(["import", "-window", "root", "-depth", "8", path], check=True, timeout=60)
    return read_ppm(path)


COLOURS = {"red": (1, 0, 0), "green": (0, 1, 0), "blue": (0, 0, 1), "white": (1, 1, 1),
           "black": (0, 0, 0)}


def looks_like(rgb, colour):
    want = COLOURS[colour]
    return all((c > 200) if w else (c < 60) for c, w in zip(rgb, want))


def check_quadrants(pixel, dest, report, case):
    left, top, right, bottom = dest
    w, h = right - left, bottom - top
    spots = [("red", left + w // 4, top + h // 4), ("green", left + 3 * w // 4, top + h // 4),
             ("blue", left + w // 4, top + 3 * h // 4), ("white", left + 3 * w // 4, top + 3 * h // 4),
             # just inside each edge: the picture reaches its whole rectangle
             ("red", left + 1, top + 1), ("white", right - 2, bottom - 2)]
    wrong = ["%s at %d,%d is %s" % (c, x, y, pixel(x, y)) for c, x, y in spots
             if not looks_like(pixel(x, y), c)]
    report.set(case, not wrong, "; ".join(wrong))


def end_probe(process, output, seconds):
    """Waits for a probe that was told to end, killing it after the limit, and closes the file
    its output went to: its exit code, and whether Wine reported a crash in that output."""
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    output.close()
    with open(output.name, errors="replace") as f:
        crashed = "wine: Unhandled" in f.read()
    return process.returncode, crashed


class Probe:
    def __init__(self, folder, args):
        self.log = os.path.join(folder, "probe.log")
        self.stop = os.path.join(folder, "stop")
        self.output = open(os.path.join(folder, "wine.out"), "w")
        command = ["wine"] + args[:1] + args[1:] + [windows_path(self.log), windows_path(self.stop)]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT)

    def finish(self):
        open(self.stop, "w").close()
        end_probe(self.process, self.output, 20)

    def lines(self):
        return read_log(self.log)


def numbers(line, count):
    return tuple(int(v) for v in line.split()[1:1 + count])


def run_window(probe_exe, folder, report):
    probe = Probe(folder, [probe_exe, "window"])
    try:
        ready = wait_for(probe.log, "READY", 90)
        report.set("ProbeStartsAndPresents", ready is not None, "\n".join(probe.lines()))
        if not ready:
            return
        client = numbers(wait_for(probe.log, "CLIENT", 1), 4)
        dest = numbers(ready, 4)
        time.sleep(0.5)
        pixel, _, _ = screenshot(folder)
        check_quadrants(pixel, dest, report, "PictureAtItsPlace")
        expected = (client[0] + 44, client[1] + 26, client[0] + 44 + 512, client[1] + 26 + 448)
        report.set("WholeMultiplePlacement", dest == expected,
                   "dest %s, expected %s for client %s" % (dest, expected, client))
        corner = pixel(client[0] + 10, client[1] + 10)
        report.set("BordersCleared", looks_like(corner, "black"),
                   "client corner is %s" % (corner,))
    finally:
        probe.finish()


def desktop_origin():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Wine desktop"],
                           capture_output=True, text=True, timeout=20).stdout.split()
    for window in found:
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True, timeout=20).stdout
        values = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
        if "X" in values and "Y" in values:
            return (int(values["X"]), int(values["Y"]))
    return None


def run_fullscreen(probe_exe, folder, report):
    probe = Probe(folder, ["explorer", "/desktop=vorlanprobe,1024x768", probe_exe, "fullscreen"])
    try:
        ready = wait_for(probe.log, "READY", 90)
        lines = probe.lines()
        boxes = [l for l in lines if l.startswith("ERRORBOX ")]
        reported = ("REFUSED failed" in lines and len(boxes) == 1 and
                    boxes[0].startswith("ERRORBOX file : dd_renderer|line : 395|DDERR_"))
        report.set("RefusedModeIsReported", reported, "\n".join(lines))
        report.set("ProgramKeepsRunning",
                   "BLIT AFTER REFUSAL skipped" in lines and ready is not None and
                   "FULLSCREEN 0 0 640 480" in lines, "\n".join(lines))
        if not ready:
            return
        origin = desktop_origin()
        if origin is None:
            report.set("FullScreenPicture", False, "no Wine desktop window found")
            return
        time.sleep(0.5)
        pixel, _, _ = screenshot(folder)
        left, top, right, bottom = numbers(ready, 4)
        check_quadrants(pixel, (origin[0] + left, origin[1] + top, origin[0] + right,
                                origin[1] + bottom), report, "FullScreenPicture")
    finally:
        probe.finish()


def run_keys(probe_exe, folder, report):
    probe = Probe(folder, [probe_exe, "keys"])
    try:
        ready = wait_for(probe.log, "READY", 90)
        report.set("ProbeOpensInput", ready is not None, "\n".join(probe.lines()))
        if not ready:
            return
        windows = subprocess.run(["xdotool", "search", "--name", "VORLAN input probe"],
                                 capture_output=True, text=True, timeout=20).stdout.split()
        for window in windows:
            subprocess.run(["xdotool", "windowfocus", window], capture_output=True, timeout=20)

        def held_codes_seen(code, seconds):
            end = time.time() + seconds
            while time.time() < end:
                for line in probe.lines():
                    if line.startswith("KEYS") and code in line.split()[1:]:
                        return True
                time.sleep(0.05)
            return False

        for case, key, code in [("LetterKey", "a", "1e"), ("RightControl", "Control_R", "9d"),
                                ("ExtendedArrowKey", "Up", "c8")]:
            subprocess.run(["xdotool", "keydown", key], timeout=20)
            seen = held_codes_seen(code, 5)
            subprocess.run(["xdotool", "keyup", key], timeout=20)
            time.sleep(0.3)
            report.set(case, seen, "KeyCode %s of %s never seen:\n%s" %
                       (code, key, "\n".join(probe.lines())))

        for _ in range(2):  # twice, so the lock state ends as it began
            subprocess.run(["xdotool", "keydown", "Caps_Lock"], timeout=20)
            time.sleep(0.4)
            subprocess.run(["xdotool", "keyup", "Caps_Lock"], timeout=20)
            time.sleep(0.2)
        reported = [l for l in probe.lines() if l.startswith("KEYS") and "3a" in l.split()[1:]]
        report.set("CapsLockNeverReported", not reported, "\n".join(reported))
    finally:
        probe.finish()


def display_missing(report, report_path):
    """None when there is an X display. Without one the cases are reported skipped and the exit
    code is 0, or 1 when VORLAN_REQUIRE_DISPLAY says the run started a display."""
    if os.environ.get("DISPLAY"):
        return None
    if os.environ.get("VORLAN_REQUIRE_DISPLAY", "0") not in ("", "0"):
        print("error: no DISPLAY, although the run started one")
        return 1
    report.write(report_path, "no DISPLAY: the display tests need an X display")
    print("skipped: no DISPLAY")
    return 0


def run_report(report, report_path, prefix, body, logs=("probe.log",)):
    """Runs body(folder) in a fresh folder and writes the report; 0 when every case passed.

    Without DISPLAY the cases are reported skipped, unless VORLAN_REQUIRE_DISPLAY says the run
    started a display. A failing run prints the logs (names in the folder) and keeps the
    folder; an exception in body (a broken tool) is a failed check, never a hang."""
    missing = display_missing(report, report_path)
    if missing is not None:
        return missing
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        body(folder)
    except Exception as error:
        print("error: %r" % (error,))
    failures = report.write(report_path)
    if failures:
        for log in logs:
            print(log + ":\n" + "\n".join(read_log(os.path.join(folder, log))))
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failures else 0


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    check, probe_exe, report_path = sys.argv[1:]
    report = Report(check)
    run_check = {"window": run_window, "fullscreen": run_fullscreen, "keys": run_keys}[check]
    return run_report(report, report_path, "vorlan-display-",
                      lambda folder: run_check(probe_exe, folder, report))


if __name__ == "__main__":
    sys.exit(main())
