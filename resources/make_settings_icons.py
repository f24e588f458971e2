#!/usr/bin/env python3
# Draws the settings sheet's page and heading icons (16 x 16 and 32 x 32, 32 bits a pixel) and
# writes them to resources/icons/. Run by hand when the artwork changes; the .ico files are kept.
# Each picture is a function of the pixel's centre in [0, 1) x [0, 1), y downwards.
import math, os, struct, sys

def box(x, y, x0, y0, x1, y1):
    return x0 <= x < x1 and y0 <= y < y1

def ring(x, y, cx, cy, r_out, r_in):
    d = math.hypot(x - cx, y - cy)
    return r_in <= d <= r_out

def screen(x, y):  # a monitor on its foot
    if box(x, y, 0.06, 0.12, 0.94, 0.72):
        return (60, 120, 220) if box(x, y, 0.14, 0.2, 0.86, 0.64) else (70, 70, 80)
    if box(x, y, 0.42, 0.72, 0.58, 0.84) or box(x, y, 0.25, 0.84, 0.75, 0.92):
        return (70, 70, 80)

def sound(x, y):  # a loudspeaker with two waves
    if box(x, y, 0.08, 0.36, 0.3, 0.64):
        return (60, 60, 70)
    if 0.3 <= x < 0.52 and abs(y - 0.5) <= 0.14 + (x - 0.3) * 1.2:
        return (60, 60, 70)
    for r in (0.2, 0.34):
        if x > 0.56 and ring(x, y, 0.5, 0.5, r + 0.05, r - 0.02):
            return (40, 150, 60)

def speed(x, y):  # a dial with its needle
    if ring(x, y, 0.5, 0.6, 0.46, 0.36) and y < 0.62:
        return (70, 70, 80)
    t = 0.25  # the needle leans right
    px, py = 0.5 + (x - 0.5), 0.6 - y
    along = px * math.cos(t) + py * math.sin(t)
    across = -px * math.sin(t) + py * math.cos(t)
    if abs(along) < 0.06 and 0 <= across < 0.38:
        return (220, 50, 40)
    if math.hypot(x - 0.5, y - 0.6) < 0.08:
        return (70, 70, 80)

def controller(x, y):  # a pad: body, cross and two buttons
    if (x - 0.5) ** 2 / 0.2 + (y - 0.55) ** 2 / 0.06 <= 1:
        if (abs(x - 0.3) < 0.04 and abs(y - 0.55) < 0.14) or (abs(y - 0.55) < 0.04 and abs(x - 0.3) < 0.14):
            return (40, 40, 50)
        if math.hypot(x - 0.66, y - 0.6) < 0.06:
            return (220, 40, 40)
        if math.hypot(x - 0.78, y - 0.5) < 0.06:
            return (40, 80, 220)
        return (190, 190, 205)

def shortcut(x, y):  # a key cap with a letter bar
    if box(x, y, 0.12, 0.16, 0.88, 0.84):
        if box(x, y, 0.2, 0.22, 0.8, 0.7):
            return (245, 245, 245) if not box(x, y, 0.42, 0.32, 0.58, 0.6) else (40, 40, 50)
        return (120, 120, 130)

def directory(x, y):  # a folder
    if box(x, y, 0.08, 0.2, 0.45, 0.3) or box(x, y, 0.08, 0.3, 0.92, 0.82):
        return (230, 180, 60) if y > 0.34 else (200, 150, 40)

def bsx(x, y):  # a dish with its feed
    if ring(x, y, 0.38, 0.38, 0.42, 0.3) and x + y > 0.7:
        return (200, 200, 210)
    if abs((x - 0.38) - (y - 0.38)) < 0.05 and 0.38 < x < 0.78:
        return (90, 90, 100)
    if math.hypot(x - 0.8, y - 0.8) < 0.08:
        return (220, 60, 40)

def options(x, y):  # a gear
    d = math.hypot(x - 0.5, y - 0.5)
    a = math.atan2(y - 0.5, x - 0.5)
    teeth = 0.42 if math.cos(8 * a) > 0.2 else 0.33
    if 0.14 < d <= teeth:
        return (110, 110, 125)

def state_save(x, y):  # a floppy disk
    if box(x, y, 0.1, 0.1, 0.9, 0.9):
        if box(x, y, 0.28, 0.1, 0.72, 0.36):
            return (220, 220, 230)
        if box(x, y, 0.22, 0.52, 0.78, 0.9):
            return (245, 245, 245)
        return (50, 80, 170)

def user_interface(x, y):  # a window with a title bar
    if box(x, y, 0.08, 0.14, 0.92, 0.86):
        if y < 0.3:
            return (40, 90, 200)
        return (245, 245, 245) if box(x, y, 0.14, 0.3, 0.86, 0.8) else (120, 120, 130)

def start_exit(x, y):  # a power sign
    if ring(x, y, 0.5, 0.54, 0.36, 0.26) and not (abs(x - 0.5) < 0.12 and y < 0.5):
        return (40, 150, 60)
    if abs(x - 0.5) < 0.05 and 0.1 < y < 0.52:
        return (40, 150, 60)

def background(x, y):  # two windows, the back one behind
    if box(x, y, 0.36, 0.08, 0.92, 0.56):
        return (150, 150, 160) if box(x, y, 0.4, 0.18, 0.88, 0.52) else (100, 100, 110)
    if box(x, y, 0.08, 0.4, 0.64, 0.9):
        return (245, 245, 245) if box(x, y, 0.12, 0.5, 0.6, 0.86) else (40, 90, 200)

ICONS = {
    "page_screen": screen, "page_sound": sound, "page_speed": speed,
    "page_controller": controller, "page_shortcut": shortcut, "page_directory": directory,
    "page_bsx": bsx, "page_options": options, "heading_state_save": state_save,
    "heading_user_interface": user_interface, "heading_start_exit": start_exit,
    "heading_background": background,
}

def image(draw, size):
    rows = []
    for row in range(size - 1, -1, -1):  # bottom-up
        line = b""
        for col in range(size):
            c = draw((col + 0.5) / size, (row + 0.5) / size)
            line += struct.pack("<BBBB", c[2], c[1], c[0], 255) if c else b"\0\0\0\0"
        rows.append(line)
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * size)  # alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    return header + xor + and_mask

def ico(draw):
    images = [image(draw, s) for s in (16, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)

folder = sys.argv[1] if len(sys.argv) > 1 else "resources/icons"
os.makedirs(folder, exist_ok=True)
for name, draw in ICONS.items():
    with open(os.path.join(folder, name + ".ico"), "wb") as f:
        f.write(ico(draw))
