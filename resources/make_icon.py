#!/usr/bin/env python3
# Draws the program's icon (a pad-shaped badge over a dark square, 32 x 32, 32 bits a pixel)
# and writes resources/vorlan.ico. Run by hand when the artwork changes; the .ico is kept.
import struct, sys

size = 32
def pixel(x, y):
    cx, cy = x - 15.5, y - 15.5
    # rounded dark tile
    if abs(cx) > 15 or abs(cy) > 15:
        return (0, 0, 0, 0)
    colour = (40, 30, 70, 255)
    # pad body: a wide rounded bar
    if abs(cy) <= 6 and abs(cx) <= 12:
        colour = (200, 200, 215, 255)
    # direction cross on the left
    if (abs(cx + 6) <= 1 and abs(cy) <= 4) or (abs(cy) <= 1 and abs(cx + 6) <= 4):
        colour = (50, 50, 60, 255)
    # four buttons on the right
    for bx, by, c in ((6, 0, (220, 40, 40)), (10, 0, (40, 160, 60)),
                      (8, -3, (40, 80, 220)), (8, 3, (230, 200, 30))):
        if (cx - bx) ** 2 + (cy - by) ** 2 <= 2.5:
            colour = c + (255,)
    return colour

rows = []
for y in range(size - 1, -1, -1):  # bottom-up
    rows.append(b"".join(struct.pack("<BBBB", b, g, r, a)
                         for (r, g, b, a) in (pixel(x, y) for x in range(size))))
xor = b"".join(rows)
and_mask = b"\0" * (size * 4)  # 32 bits a row, all opaque (alpha decides)
header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask),
                     0, 0, 0, 0)
image = header + xor + and_mask
ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32,
                                                 len(image), 22) + image
out = sys.argv[1] if len(sys.argv) > 1 else "resources/vorlan.ico"
with open(out, "wb") as f:
    f.write(ico)
