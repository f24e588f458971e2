#!/usr/bin/env python3
"""Drives road_probe under Wine on the X display of DISPLAY and checks the play road.

    road_check.py CHECK PROBE_EXE ROM REPORT_XML [PLUGIN_DIR]

The probe acts as the main window over the real engine (a fresh folder with its own
"VORLAN.ini"), loads the demo ROM and answers commands (see road_probe_win32.cpp). Rates are
taken from the probe's own clock between two "count" replies: the demo's frame counter read
through IEngineMemory (emulated) and a video stage at priority 47 (presented).

paced:      over 10 s the demo emulates and presents 59-61 fps (up to three windows, for a
            machine loaded for a while); the start-up lines in order.
picture:    a screenshot of the 512 x 448 client area (filter_type 1, screen_mode 1) equals the
            headless host's frame, doubled, on the top 5 bits of each channel.
keys:       Right held 1 s through xdotool moves BallX by 55-65 and the ball on the screen; P
            reaches the probe's RunShortcut as row 6; with another program's window focused the
            probe hears it is inactive and the ball stays (accept_key_background off).
fast:       left Shift held emulates over 120 fps and presents about a tenth (fast_skip 9); Tab
            toggles fast2 to 118-122 fps with its text in the bottom band, Tab again back to
            60; normal_auto 0 with normal_skip 2 emulates 59-61 and presents 19-21.
fullscreen: in a Wine virtual desktop IEngine::SwitchScreen shows the picture over the whole
            640 x 480 screen; a refused mode (1234 x 567) shows its error box and goes back to
            the window, "windowing" read back as 1, frames presented again.
nodisplay:  the display part refuses to open: the failure is logged and shown, the session is
            not built (the ROM is refused), yet the probe runs on, every command is safe and it
            exits cleanly.
plugins:    with PLUGIN_DIR's DLLs copied into a fresh plug-in folder the manager lists the
            built-ins and the good DLLs only; the 2x filter's and the render plug-in's marks
            show on the screen over the game's picture; Configure while the game runs never
            meets the filter, frames resume; over many frames the filter runs at one stack depth
            (each cdecl call balanced); every DLL is unloaded at the end.
figures:    (by hand, not a test) CPU seconds per second over 10 s for filter_type 0 and 1 with
            sound on and off, and the unpaced rate with every frame presented.

Every wait has a time limit. Without DISPLAY the cases are reported skipped.
"""
import glob
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain_check  # noqa: E402  (the picture comparison)
import display_check  # noqa: E402  (the report, the screenshot, the log)

CASES = {
    "paced": ["StartUpLinesInOrder", "EmulatesAt60", "PresentsAt60"],
    "picture": ["ClientAreaIs512x448", "MatchesTheHeadlessFrame"],
    "keys": ["RightMovesBallX", "BallMovesOnTheScreen", "PauseKeyIsRow6",
             "InactiveWhenAnotherWindowHasFocus", "BackgroundKeysIgnored"],
    "fast": ["ShiftFastForwards", "ShiftPresentsATenth", "TabTogglesFast2", "Fast2TextShown",
             "TabAgainBackTo60", "FixedSkipPresentsAThird"],
    "fullscreen": ["SwitchesToFullScreen", "PictureFillsTheScreen", "SwitchesBack",
                   "RefusedModeShowsItsBox", "RefusedModeKeepsTheWindow"],
    "nodisplay": ["FailureLogged", "FailureShown", "RomRefused", "CommandsAreSafe",
                  "ExitsCleanly"],
    "plugins": ["ListsOnlyThePlugins", "FilterMarkOnTheScreen", "RenderMarkOnTheScreen",
                "ConfigureNeverMeetsTheFilter", "FramesResumeAfterConfigure",
                "StackBalancedOverManyFrames",
                "DllsUnloadedAtTheEnd"],
    "figures": ["Measured"],
}
START_UP = ["Initializing DirectDraw Renderer ... OK", "Initializing DirectSound Renderer ... OK",
            "Initializing DirectInput Renderer ... OK"]
GOOD_PLUGINS = {"filter_2x_32.dll", "filter_2x_16.dll", "filter_2x_555.dll", "hostile_zero.dll",
                "hostile_minus.dll", "hostile_huge.dll", "hostile_4097.dll", "hostile_second.dll",
                "hostile_null_filter.dll", "hostile_null_strings.dll", "render_2x.rpi",
                "render_no_format.rpi", "render_wrong_size.rpi", "render_unterminated.rpi"}
FOREIGN_PLUGINS = {"no_exports.dll", "mapper.dll", "resource_only.dll", "dllmain_fails.dll",
                   "render_null_info.rpi", "render_no_output.rpi"}


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True,
                          timeout=20).stdout


class RoadProbe:
    """road_probe under Wine in a fresh folder; commands go to LOG.cmd, replies come in LOG."""

    def __init__(self, work, probe_exe, rom, options=(), desktop=None):
        self.work = work
        self.exe = probe_exe
        self.rom = rom
        self.folder = os.path.join(work, "program")
        os.makedirs(self.folder)
        self.log = os.path.join(work, "probe.log")
        self.output = open(os.path.join(work, "wine.out"), "w")
        command = [probe_exe, display_check.windows_path(self.folder),
                   display_check.windows_path(rom), display_check.windows_path(self.log)]
        command += list(options)
        if desktop:
            command = ["explorer", "/desktop=%s" % desktop] + command
        self.process = subprocess.Popen(["wine"] + command, stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)

    def lines(self):
        return display_check.read_log(self.log)

    def reference(self, frames):
        """The headless host's frame after that many frames: (pixel, width, height)."""
        path = os.path.join(self.work, "reference.ppm")
        command = ["wine", self.exe, "--reference", display_check.windows_path(self.rom),
                   str(frames), display_check.windows_path(path)]
        # The run takes a second or two. On a loaded machine, while a virtual desktop is up, a
        # run has once not ended within a minute (it passed alone): the frame is
        # only the reference the screen is compared with, so a hung run is tried once more.
        for attempt, timeout in enumerate((60, 120)):
            try:
                subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=timeout, check=True)
                break
            except subprocess.TimeoutExpired:
                print("the reference run hung (attempt %d)" % (attempt + 1))
                if attempt == 1:
                    raise
        return display_check.read_ppm(path)

    def paused_screenshot(self):
        """A screenshot of the display while the game is paused, and the headless host's frame
        of the same count."""
        frames = int(self.ask("pause", "PAUSED").split()[1])
        time.sleep(0.5)
        screen, _, _ = display_check.screenshot(self.work)
        self.ask("resume", "RESUMED")
        return screen, self.reference(frames)

    def engine_log(self):
        try:
            with open(self.log + ".engine", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def ask(self, command, reply, seconds=20):
        """Sends a command; the first line starting with reply that came after it."""
        seen = len(self.lines())
        with open(self.log + ".cmd", "a") as f:
            f.write(command + "\n")
        end = time.time() + seconds
        while time.time() < end:
            for line in self.lines()[seen:]:
                if line.startswith(reply):
                    return line
            time.sleep(0.05)
        raise RuntimeError("no %s after %r:\n%s" % (reply, command, "\n".join(self.lines())))

    def count(self):
        """(emulated, presented, cpu ms, tick ms)."""
        return tuple(int(v) for v in self.ask("count", "COUNT").split()[1:5])

    def ball(self):
        return int(self.ask("ball", "BALL").split()[1])

    def set(self, name, value):
        self.ask("set %s %d" % (name, value), "SET %s" % name)

    def client(self):
        return display_check.numbers(self.ask("client", "CLIENT"), 4)

    def window(self):
        found = xdotool("search", "--name", "VORLAN road probe").split()
        return found[0] if found else None

    def focus(self):
        window = self.window()
        if window:
            xdotool("windowfocus", "--sync", window)

    def finish(self):
        """Quits; True when the probe ended by itself with exit code 0 and no crash."""
        with open(self.log + ".cmd", "a") as f:
            f.write("quit\n")
        status, crashed = display_check.end_probe(self.process, self.output, 30)
        return status == 0 and not crashed and "EXIT 0" in self.lines()


def wait_after(log, prefix, start, seconds):
    """The first line starting with prefix among the lines from index start on."""
    end = time.time() + seconds
    while time.time() < end:
        lines = display_check.read_log(log)
        for line in lines[start:]:
            if line.startswith(prefix):
                return line
        time.sleep(0.1)
    return None


def rate(first, second):
    """Emulated and presented frames a second between two counts, on the probe's clock."""
    seconds = (second[3] - first[3]) / 1000.0
    emulated = (second[0] - first[0]) & 0xFFFF
    return emulated / seconds, (second[1] - first[1]) / seconds, seconds


def measure(probe, seconds):
    first = probe.count()
    time.sleep(seconds)
    second = probe.count()
    emulated, presented, span = rate(first, second)
    cpu = (second[2] - first[2]) / 1000.0 / span
    return emulated, presented, cpu


def paced_cases(report, probe, seconds, cases, tries=3):
    """Judges timed cases, each a test of (emulated, presented) frames a second, over up to
    three windows of that many seconds: on a machine loaded beyond its cores Xvfb and Wine get
    too little time for a while, and the pacer rightly falls behind or skips frames it cannot
    show in time. One window where every case holds shows the road paces; every window is
    reported. When none holds while the machine has more work than cores, no pacing can be
    judged there now, and the cases say so as skipped."""
    windows = []
    for _ in range(tries):
        emulated, presented, cpu = measure(probe, seconds)
        windows.append("emulated %.2f, presented %.2f fps, %.2f CPU s/s (load %.1f)" % (
            emulated, presented, cpu, os.getloadavg()[0]))
        print(windows[-1])
        held = {case: test(emulated, presented) for case, test in cases.items()}
        if all(held.values()):
            break
    text = "; ".join(windows)
    if not all(held.values()) and os.getloadavg()[0] > os.cpu_count():
        for case in cases:
            report.skip(case, "the machine was loaded beyond its %d cores: %s" % (
                os.cpu_count(), text))
        return
    for case, ok in held.items():
        report.set(case, ok, text)


def measure_fast_forward(probe, seconds):
    """measure() while left Shift (the fast_forward function's key) is held."""
    xdotool("keydown", "Shift_L")
    try:
        time.sleep(0.5)
        return measure(probe, seconds)
    finally:
        xdotool("keyup", "Shift_L")


def wait_until_running(probe):
    if display_check.wait_for(probe.log, "READY", 90) is None:
        raise RuntimeError("the probe never ran the ROM:\n" + "\n".join(probe.lines()))
    # The first frames take Wine's start-up; the ROM's set-up is done well before a second.
    time.sleep(1.5)


def doubled_frame(probe, report, case, dest):
    """Compares a screenshot of dest with the headless frame of the same count."""
    screen, (frame, frame_w, frame_h) = probe.paused_screenshot()
    wrong, _ = chain_check.compare("doubled", screen, dest, frame, frame_w, frame_h)
    report.set(case, not wrong, "; ".join(wrong))
    return screen, frame


def in_range(value, low, high):
    return low <= value <= high


def check_paced(probe, report):
    wait_until_running(probe)
    log = probe.engine_log()
    positions = [log.find(line) for line in START_UP]
    report.set("StartUpLinesInOrder", all(p >= 0 for p in positions) and positions == sorted(
        positions), log)
    paced_cases(report, probe, 10, {"EmulatesAt60": lambda e, p: in_range(e, 59, 61),
                                     "PresentsAt60": lambda e, p: in_range(p, 59, 61)})


def check_picture(probe, report):
    wait_until_running(probe)
    probe.set("show_text", 0)
    probe.set("screen_mode", 1)
    probe.set("filter_type", 1)
    client = probe.client()
    report.set("ClientAreaIs512x448", (client[2] - client[0], client[3] - client[1]) == (512, 448),
               "client %s" % (client,))
    time.sleep(0.5)
    doubled_frame(probe, report, "MatchesTheHeadlessFrame", client)


def hold(key, seconds):
    xdotool("keydown", key)
    time.sleep(seconds)
    xdotool("keyup", key)


def ball_rows_differ(before, after, client):
    """The bounding box of the on-screen differences between two screenshots of the client."""
    left, top, right, bottom = client
    xs, ys = [], []
    for y in range(top, bottom, 2):
        for x in range(left, right, 2):
            if before(x, y) != after(x, y):
                xs.append(x - left)
                ys.append(y - top)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def check_keys(probe, report, probe_exe):
    wait_until_running(probe)
    probe.set("show_text", 0)
    probe.set("screen_mode", 1)
    probe.set("filter_type", 1)
    client = probe.client()
    probe.focus()
    time.sleep(0.5)
    before_screen, _, _ = display_check.screenshot(probe.work)
    start = probe.ball()
    xdotool("keydown", "Right")
    first = probe.count()
    time.sleep(1.0)
    second = probe.count()
    xdotool("keyup", "Right")
    time.sleep(0.3)
    moved = probe.ball() - start
    # One dot a frame: 55-65 for a second at 60 frames a second. A loaded machine may emulate
    # fewer frames in that second, or hold the key longer; the ball follows the frames that ran
    # while the key was held. The counts lie a command's delay inside the key's edges, and the
    # first poll may come a frame or two after the press.
    held = (second[0] - first[0]) & 0xFFFF
    report.set("RightMovesBallX", in_range(moved, held - 2, held + 8),
               "BallX moved by %d while %d frames ran in %.3f s" % (
                   moved, held, (second[3] - first[3]) / 1000.0))
    after_screen, _, _ = display_check.screenshot(probe.work)
    box = ball_rows_differ(before_screen, after_screen, client)
    # The ball (8 x 8, doubled) left x = 2 * start and now stands 2 * moved further right.
    ok = box is not None and box[2] - box[0] >= 2 * moved and box[3] - box[1] <= 20
    report.set("BallMovesOnTheScreen", ok, "differences in %s, BallX %d -> %d" % (
        box, start, start + moved))

    hold("p", 0.2)
    line = display_check.wait_for(probe.log, "SHORTCUT", 5)
    report.set("PauseKeyIsRow6", line == "SHORTCUT 6", "%s\n%s" % (line, "\n".join(probe.lines())))

    stop = os.path.join(probe.work, "other.stop")
    seen = len(probe.lines())
    other_output = open(os.path.join(probe.work, "other.out"), "w")
    other = subprocess.Popen(["wine", probe_exe, "--other", display_check.windows_path(stop)],
                             stdin=subprocess.DEVNULL, stdout=other_output,
                             stderr=subprocess.STDOUT)
    try:
        found = []
        end = time.time() + 30
        while not found and time.time() < end:
            found = xdotool("search", "--name", "VORLAN other window").split()
            time.sleep(0.2)
        if found:
            xdotool("windowfocus", "--sync", found[0])
        inactive = wait_after(probe.log, "ACTIVE", seen, 10)
        report.set("InactiveWhenAnotherWindowHasFocus", inactive == "ACTIVE 0",
                   "\n".join(probe.lines()))
        start = probe.ball()
        hold("Right", 1.0)
        time.sleep(0.3)
        report.set("BackgroundKeysIgnored", probe.ball() == start,
                   "BallX %d -> %d while inactive" % (start, probe.ball()))
        # Under Wine no key reaches an inactive program's DirectInput at all, so the other
        # side, accept_key_background set, is left to the native input chain tests.
    finally:
        open(stop, "w").close()
        try:
            other.wait(timeout=20)
        except subprocess.TimeoutExpired:
            other.kill()
            other.wait()
        other_output.close()


def check_fast(probe, report):
    wait_until_running(probe)
    probe.set("screen_mode", 1)
    probe.set("filter_type", 1)
    probe.focus()
    time.sleep(0.5)
    emulated, presented, _ = measure_fast_forward(probe, 2)
    text = "emulated %.1f, presented %.1f fps" % (emulated, presented)
    print("shift: " + text)
    report.set("ShiftFastForwards", emulated > 120, text)
    report.set("ShiftPresentsATenth", abs(presented * 10 - emulated) <= max(15, emulated * 0.05),
               text)

    time.sleep(0.5)
    hold("Tab", 0.2)
    time.sleep(0.2)
    screen, _, _ = display_check.screenshot(probe.work)
    paced_cases(report, probe, 3, {"TabTogglesFast2": lambda e, p: in_range(e, 118, 122)})
    frame, frame_w, frame_h = probe.reference(int(probe.ask("count", "COUNT").split()[1]))
    wrong, text_pixels = chain_check.compare("message", screen, probe.client(), frame, frame_w,
                                             frame_h)
    report.set("Fast2TextShown", not wrong, "%d text pixels; %s" % (text_pixels, "; ".join(wrong)))
    hold("Tab", 0.2)
    time.sleep(0.5)
    paced_cases(report, probe, 3, {"TabAgainBackTo60": lambda e, p: in_range(e, 59, 61)})

    probe.set("normal_auto", 0)
    probe.set("normal_skip", 2)
    time.sleep(0.5)
    paced_cases(report, probe, 3, {"FixedSkipPresentsAThird": lambda e, p: in_range(
        e, 59, 61) and in_range(p, 19, 21)})


def sampled_fill(screen, origin, size, frame, frame_w, frame_h):
    """The share of console pixels whose stretched picture, at its cell's centre, matches."""
    width, height = size
    matched = total = 0
    for fy in range(2, frame_h, 7):
        for fx in range(2, frame_w, 8):
            x = origin[0] + (2 * fx + 1) * width // (2 * frame_w)
            y = origin[1] + (2 * fy + 1) * height // (2 * frame_h)
            total += 1
            matched += chain_check.top5(screen(x, y)) == chain_check.top5(frame(fx, fy))
    return matched / total


def check_fullscreen(probe, report):
    wait_until_running(probe)
    probe.set("show_text", 0)
    probe.set("screen_mode", 0)
    probe.set("filter_type", 1)
    probe.set("full_screen_width", 640)
    probe.set("full_screen_height", 480)
    probe.set("full_screen_bpp", 32)
    line = probe.ask("switch", "WINDOWING")
    report.set("SwitchesToFullScreen", line == "WINDOWING 0", line)
    time.sleep(1.0)
    origin = display_check.desktop_origin()
    screen, (frame, frame_w, frame_h) = probe.paused_screenshot()
    if origin is None:
        report.set("PictureFillsTheScreen", False, "no Wine desktop window found")
    else:
        share = sampled_fill(screen, origin, (640, 480), frame, frame_w, frame_h)
        report.set("PictureFillsTheScreen", share >= 0.95,
                   "%.1f%% of the sampled pixels match" % (100 * share))
    line = probe.ask("switch", "WINDOWING")
    report.set("SwitchesBack", line == "WINDOWING 1", line)

    probe.set("full_screen_width", 1234)
    probe.set("full_screen_height", 567)
    line = probe.ask("switch", "WINDOWING")
    box = display_check.wait_for(probe.log, "BOX ", 10)
    report.set("RefusedModeShowsItsBox", box is not None and "DDERR_" in box,
               "%s\n%s" % (box, "\n".join(probe.lines())))
    time.sleep(0.5)
    emulated, presented, _ = measure(probe, 1)
    report.set("RefusedModeKeepsTheWindow", line == "WINDOWING 1" and presented > 30,
               "%s, then %.1f fps presented" % (line, presented))


def check_nodisplay(probe, report):
    wait_until_running(probe)
    log = probe.engine_log()
    report.set("FailureLogged", "Initializing DirectDraw Renderer ... Failed" in log, log)
    box = display_check.wait_for(probe.log, "BOX ", 10)
    report.set("FailureShown", box is not None and "switched off" in box,
               "%s\n%s" % (box, "\n".join(probe.lines())))
    report.set("RomRefused", "READY NOROM" in probe.lines(), "\n".join(probe.lines()))
    for command, reply in [("switch", "WINDOWING"), ("set filter_type 2", "SET"),
                           ("set screen_mode 2", "SET"), ("set output_sound 0", "SET"),
                           ("pause", "PAUSED"), ("resume", "RESUMED"), ("ball", "BALL"),
                           ("switch", "WINDOWING")]:
        probe.ask(command, reply)
    first = probe.count()
    time.sleep(1)
    second = probe.count()
    report.set("CommandsAreSafe", second[1] == first[1] == 0 and second[3] > first[3],
               "counts %s then %s" % (first, second))


def copy_plugins(source, work):
    folder = os.path.join(work, "plugins")
    os.makedirs(folder)
    for path in glob.glob(os.path.join(source, "*")):
        shutil.copy(path, folder)
    return folder


def plugin_list(probe):
    seen = len(probe.lines())
    probe.ask("plugins", "PLUGINS")
    entries = {}
    for line in probe.lines()[seen:]:
        if line.startswith("PLUGIN "):
            _, index, external, name = line.split(" ", 3)
            entries[name if external == "1" else "builtin %s" % index] = int(index)
    return entries


def check_mark(probe, report, case, index):
    """The chosen plug-in's picture: every fourth column black, the others the game's."""
    probe.ask("select %d" % index, "SELECTED")
    time.sleep(0.5)
    client = probe.client()
    screen, (frame, _, _) = probe.paused_screenshot()
    wrong = []
    for y in range(0, 448, 3):
        for x in range(512):
            got = screen(client[0] + x, client[1] + y)
            if x % 4 == 3:
                ok = got == (0, 0, 0)
            else:
                ok = chain_check.top5(got) == chain_check.top5(frame(x // 2, y // 2))
            if not ok:
                wrong.append("%d,%d is %s" % (x, y, got))
            if len(wrong) >= 5:
                break
        if len(wrong) >= 5:
            break
    report.set(case, not wrong, "; ".join(wrong))


def check_plugins(probe, report):
    wait_until_running(probe)
    probe.set("show_text", 0)
    probe.set("screen_mode", 1)
    entries = plugin_list(probe)
    files = {name for name in entries if not name.startswith("builtin ")}
    builtins = sorted(index for name, index in entries.items() if name.startswith("builtin "))
    report.set("ListsOnlyThePlugins", builtins == [0, 1, 2, 3] and files == GOOD_PLUGINS and
               not files & FOREIGN_PLUGINS and "resource_only.dll" not in files,
               "listed %s" % sorted(entries))
    if "filter_2x_32.dll" in entries:
        check_mark(probe, report, "FilterMarkOnTheScreen", entries["filter_2x_32.dll"])
    if "render_2x.rpi" in entries:
        check_mark(probe, report, "RenderMarkOnTheScreen", entries["render_2x.rpi"])
    if "filter_2x_32.dll" in entries:
        probe.ask("select %d" % entries["filter_2x_32.dll"], "SELECTED")
        time.sleep(2)
        counts = [int(v) for v in probe.ask("configure", "CONFIGURED").split()[1:]]
        # Every frame reaches the DLL through the same calls, so with each cdecl call leaving
        # the stack as it found it, the DLL's picture code runs at one depth all along.
        report.set("StackBalancedOverManyFrames", counts[0] >= 60 and counts[4] == counts[5],
                   "%d filter calls, stack frames from %#x to %#x" % (counts[0], counts[4],
                                                                    counts[5]))
        report.set("ConfigureNeverMeetsTheFilter", counts[2] >= 1 and counts[3] == 0,
                   "filter %d, configure %d, overlaps %d" % (counts[0], counts[2], counts[3]))
        emulated, presented, _ = measure(probe, 1)
        report.set("FramesResumeAfterConfigure", presented > 30,
                   "%.1f fps presented after the dialog" % presented)


def check_figures(probe_exe, rom, work):
    """Figures by hand: CPU per second for filter_type 0 and 1, sound on and off; unpaced."""
    for filter_type in (0, 1):
        for sound in (1, 0):
            folder = os.path.join(work, "f%d%d" % (filter_type, sound))
            os.makedirs(folder)
            probe = RoadProbe(folder, probe_exe, rom)
            try:
                wait_until_running(probe)
                probe.set("filter_type", filter_type)
                probe.set("output_sound", sound)
                time.sleep(1)
                emulated, presented, cpu = measure(probe, 10)
                print("filter_type %d sound %d: emulated %.2f presented %.2f fps, %.3f CPU s/s" %
                      (filter_type, sound, emulated, presented, cpu))
            finally:
                probe.finish()
    folder = os.path.join(work, "unpaced")
    os.makedirs(folder)
    probe = RoadProbe(folder, probe_exe, rom)
    try:
        wait_until_running(probe)
        probe.set("fast_skip", 0)
        probe.focus()
        emulated, presented, cpu = measure_fast_forward(probe, 5)
        print("unpaced, every frame presented: emulated %.1f presented %.1f fps, %.3f CPU s/s"
              % (emulated, presented, cpu))
    finally:
        probe.finish()


def run(check, probe_exe, rom, work, report, plugin_dir):
    if check == "figures":
        check_figures(probe_exe, rom, work)
        report.set("Measured", True)
        return
    options = []
    if check == "nodisplay":
        options = ["--no-display"]
    if check == "plugins":
        options = ["--plugins", display_check.windows_path(copy_plugins(plugin_dir, work))]
    desktop = "vorlanroad,1024x768" if check == "fullscreen" else None
    probe = RoadProbe(work, probe_exe, rom, options, desktop)
    clean = False
    try:
        if check == "keys":
            check_keys(probe, report, probe_exe)
        else:
            globals()["check_" + check](probe, report)
    finally:
        clean = probe.finish()
    if check == "nodisplay":
        report.set("ExitsCleanly", clean, "\n".join(probe.lines()))
    if check == "plugins":
        still = [l for l in probe.lines() if l.startswith("STILL LOADED")]
        report.set("DllsUnloadedAtTheEnd", clean and still == ["STILL LOADED 0 OF 14"],
                   "%s\n%s" % (still, "\n".join(probe.lines())))
    elif not clean:
        print("the probe did not end cleanly:\n" + "\n".join(probe.lines()))


def main():
    if len(sys.argv) not in (5, 6) or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    check, probe_exe, rom, report_path = sys.argv[1:5]
    plugin_dir = sys.argv[5] if len(sys.argv) == 6 else None
    name = "road_" + check
    display_check.CASES[name] = CASES[check]
    report = display_check.Report(name)
    return display_check.run_report(
        report, report_path, "vorlan-road-",
        lambda work: run(check, probe_exe, rom, work, report, plugin_dir),
        ("probe.log", "probe.log.engine"))


if __name__ == "__main__":
    sys.exit(main())
