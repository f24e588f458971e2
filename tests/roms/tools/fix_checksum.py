#!/usr/bin/env python3
"""Writes the header bytes a board needs and the checksum into a linked test ROM image.

Usage: fix_checksum.py IN OUT lorom|hirom [--size BYTES] [--map-mode M] [--cart-type T]
                       [--sram-code C] [--expansion E] [--licensee L] [--title TEXT]
                       [--zero-padded-title]

Writes the given header bytes (map mode $FFD5, cartridge type $FFD6, save-RAM size code $FFD8,
licensee $FFDA, the extended header's $FFBD byte, the title, padded with spaces or with zeros)
over what the source put there, checks that the
image has the size asked for (a power-of-two number of banks when no size is given, else a
multiple of 8 KiB), that the map mode fits the layout (unless it was given) and that the ROM
size code covers the image, then writes the checksum as the console computes it and OUT
(through a temporary file, so a failure leaves no half-written image behind).
"""
import argparse
import os
import sys

HEADER_AT = {"lorom": 0x7FC0, "hirom": 0xFFC0}
MAP_MODE = {"lorom": 0x20, "hirom": 0x21}
BANK_BYTES = {"lorom": 0x8000, "hirom": 0x10000}
TITLE_BYTES = 21


def fail(message):
    sys.exit(f"fix_checksum: {message}")


def byte_value(text):
    value = int(text, 0)
    if not 0 <= value <= 0xFF:
        raise ValueError(text)
    return value


def checksum_of(image):
    """The 16-bit sum as the console takes it: a remainder beyond the largest power of two
    counts as often as mirroring repeats it in the next power of two."""
    size = len(image)
    power = 1 << (size.bit_length() - 1)
    low = sum(image[:power])
    if power == size:
        return low & 0xFFFF
    return (low + sum(image[power:]) * (power // (size - power))) & 0xFFFF


def main():
    parser = argparse.ArgumentParser(prog="fix_checksum.py")
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("layout", choices=sorted(HEADER_AT))
    parser.add_argument("--size", type=int)
    parser.add_argument("--map-mode", type=byte_value)
    parser.add_argument("--cart-type", type=byte_value)
    parser.add_argument("--sram-code", type=byte_value)
    parser.add_argument("--expansion", type=byte_value)
    parser.add_argument("--licensee", type=byte_value)
    parser.add_argument("--title")
    parser.add_argument("--zero-padded-title", action="store_true")
    args = parser.parse_args()
    layout = args.layout

    with open(args.source, "rb") as f:
        image = bytearray(f.read())
    size = len(image)
    banks = BANK_BYTES[layout]
    if args.size is None:
        if size == 0 or size % banks or size & (size - 1):
            fail(f"{args.source}: {size} bytes is not a power-of-two number of {layout} banks")
    elif size != args.size or size % 0x2000 or size < banks:
        fail(f"{args.source}: {size} bytes, not {args.size} (a multiple of 8 KiB, one bank or more)")

    header = HEADER_AT[layout]
    if args.title is not None or args.zero_padded_title:
        if args.title is not None:
            title = args.title.encode("ascii")
        else:
            title = bytes(image[header : header + TITLE_BYTES]).rstrip(b" ")
        if len(title) > TITLE_BYTES:
            fail(f"the title {args.title!r} is longer than {TITLE_BYTES} characters")
        fill = b"\0" if args.zero_padded_title else b" "
        image[header : header + TITLE_BYTES] = title.ljust(TITLE_BYTES, fill)
    for at, value in ((0x15, args.map_mode), (0x16, args.cart_type), (0x18, args.sram_code),
                      (0x1A, args.licensee), (-3, args.expansion)):
        if value is not None:
            image[header + at] = value
    if args.map_mode is None and image[header + 0x15] & 0xEF != MAP_MODE[layout]:
        fail(f"{args.source}: map mode ${image[header + 0x15]:02X} is not {layout}")
    size_code = image[header + 0x17]
    if size_code > 13 or 1024 << size_code < size or (size_code and 512 << size_code >= size):
        fail(f"{args.source}: ROM size code {size_code} does not give {size} bytes")
    # A complement and checksum that add up to $FFFF contribute $1FE to the sum whatever their
    # value (the header lies in the first bank, never in a mirrored remainder), so set such a
    # pair first.
    image[header + 0x1C : header + 0x20] = b"\xff\xff\x00\x00"
    checksum = checksum_of(image)
    complement = checksum ^ 0xFFFF
    image[header + 0x1C : header + 0x20] = bytes(
        [complement & 0xFF, complement >> 8, checksum & 0xFF, checksum >> 8])
    temporary = args.target + ".tmp"
    with open(temporary, "wb") as f:
        f.write(image)
    os.replace(temporary, args.target)


if __name__ == "__main__":
    main()
