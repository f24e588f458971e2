#!/usr/bin/env python3
"""Drives chain_probe under Wine on the X display of DISPLAY and checks the picture it shows.

    chain_check.py doubled|nearest|scanlines|message|counter|sixteen PROBE_EXE ROM REPORT_XML

The probe runs ROM through the video chain into a window (screen mode 1, a 600 x 500 client
area, so a doubled 256 x 224 frame lands once, centred, pixel for pixel) and writes the console's
own frame next to its log. Each check compares the screenshot at the picture's place with that
frame, on the top 5 bits of each channel (the converters widen to 0-255 or 0-248 by path):
doubled (filter_type 1) and nearest (2) show every console pixel as a 2 x 2 block; scanlines (3)
darken every odd row; message and counter differ from the doubled frame only in the bottom 30
rows or the top-left 33 x 25, where the outlined text is white edged in red (smoothed between
the two) or see-through.
sixteen shows the doubled frame full screen at 16 bits per pixel in a Wine virtual desktop, where
the console's frame is converted where it lies. The screenshot of the picture is kept as
test-results/chain_CHECK.png.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import display_check  # noqa: E402  (the report, the screenshot and the probe runner)

CHECKS = {
    # check: (filter_type argument, message, counter)
    "doubled": ("1", 0, 0),
    "nearest": ("2", 0, 0),
    "scanlines": ("3", 0, 0),
    "message": ("1", 1, 0),
    "counter": ("1", 0, 1),
    "sixteen": ("1@16", 0, 0),
}
SIXTEEN_BIT_FORMATS = ("3", "4")  # the device's RGB555 and RGB565
CASES = ["ProbeShowsTheChain", "PictureWhereThePlacementPutsIt", "MatchesTheConsoleFrame"]


def top5(rgb):
    return tuple(c >> 3 for c in rgb)


def dark(c):
    return c - (c >> 2)


def compare(check, screen, dest, frame, frame_w, frame_h):
    """The first few differences from what the check expects, and the count of text pixels."""
    left, top, right, bottom = dest
    width, height = right - left, bottom - top
    if (width, height) != (2 * frame_w, 2 * frame_h):
        return ["picture is %dx%d, not %dx%d" % (width, height, 2 * frame_w, 2 * frame_h)], 0
    wrong, text_pixels = [], 0
    for y in range(height):
        for x in range(width):
            got = screen(left + x, top + y)
            want = frame(x // 2, y // 2)
            if check == "scanlines" and y % 2 == 1:
                above = screen(left + x, top + y - 1)
                if any(abs(g - dark(a)) > 1 for g, a in zip(got, above)):
                    wrong.append("row %d at %d: %s is not dark of %s" % (y, x, got, above))
            elif top5(got) != top5(want):
                in_band = check == "message" and y >= height - 30
                in_box = check == "counter" and x < 33 and y < 25
                # White glyphs edged in red; the font's smoothing mixes the two and black.
                outlined = got[1] == got[2] and got[0] >= got[1] and got[0] >= 64
                if (in_band or in_box) and outlined:
                    text_pixels += 1
                else:
                    wrong.append("%d,%d is %s, console %s" % (x, y, got, want))
            if len(wrong) >= 5:
                return wrong, text_pixels
    if check in ("message", "counter") and text_pixels < 20:
        wrong.append("only %d text pixels" % text_pixels)
    return wrong, text_pixels


def keep_picture(folder, dest, report_path, check):
    left, top, right, bottom = dest
    target = os.path.join(os.path.dirname(report_path), "chain_%s.png" % check)
    subprocess.run(["convert", os.path.join(folder, "screen.ppm"), "-crop",
                    "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", target],
                   timeout=60)


def run(check, probe_exe, rom, folder, report, report_path):
    filter_type, message, counter = CHECKS[check]
    full_screen = "@" in filter_type
    args = [probe_exe, display_check.windows_path(rom), filter_type, str(message), str(counter)]
    if full_screen:
        args = ["explorer", "/desktop=vorlanchain,1024x768"] + args
    probe = display_check.Probe(folder, args)
    try:
        ready = display_check.wait_for(probe.log, "READY", 120)
        shows = ready is not None
        if shows and full_screen:
            shows = display_check.wait_for(probe.log, "FORMAT", 1).split()[1] in SIXTEEN_BIT_FORMATS
        report.set("ProbeShowsTheChain", shows, "\n".join(probe.lines()))
        if not ready:
            return
        client = display_check.numbers(display_check.wait_for(probe.log, "CLIENT", 1), 4)
        dest = display_check.numbers(ready, 4)
        # Screen mode 1: the doubled 512 x 448 frame once, centred in the client area.
        left = client[0] + (client[2] - client[0] - 512) // 2
        top = client[1] + (client[3] - client[1] - 448) // 2
        expected = (left, top, left + 512, top + 448)
        report.set("PictureWhereThePlacementPutsIt", dest == expected,
                   "dest %s, expected %s for client %s" % (dest, expected, client))
        if full_screen:
            origin = display_check.desktop_origin()
            if origin is None:
                report.set("MatchesTheConsoleFrame", False, "no Wine desktop window found")
                return
            dest = (dest[0] + origin[0], dest[1] + origin[1], dest[2] + origin[0],
                    dest[3] + origin[1])
        time.sleep(1.0)
        screen, _, _ = display_check.screenshot(folder)
        keep_picture(folder, dest, report_path, check)
        frame, frame_w, frame_h = display_check.read_ppm(probe.log + ".ppm")
        wrong, _ = compare(check, screen, dest, frame, frame_w, frame_h)
        report.set("MatchesTheConsoleFrame", not wrong, "; ".join(wrong))
    finally:
        probe.finish()


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in CHECKS:
        print(__doc__)
        return 2
    check, probe_exe, rom, report_path = sys.argv[1:]
    name = "chain_" + check
    display_check.CASES[name] = CASES
    report = display_check.Report(name)
    return display_check.run_report(
        report, report_path, "vorlan-chain-",
        lambda folder: run(check, probe_exe, rom, folder, report, report_path))


if __name__ == "__main__":
    sys.exit(main())
