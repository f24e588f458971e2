#!/usr/bin/env python3
"""Writes the internal header's checksum and complement into a linked test ROM image.

Usage: fix_checksum.py IN OUT lorom|hirom

Checks that the image is a whole number of banks, that its size is a power of two, and that
the header's map mode and ROM size code agree with the image, then writes OUT (through a
temporary file, so a failure leaves no half-written image behind).
"""
import os
import sys

HEADER_AT = {"lorom": 0x7FC0, "hirom": 0xFFC0}
MAP_MODE = {"lorom": 0x20, "hirom": 0x21}
BANK_BYTES = {"lorom": 0x8000, "hirom": 0x10000}


def fail(message):
    sys.exit(f"fix_checksum: {message}")


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in HEADER_AT:
        fail("usage: fix_checksum.py IN OUT lorom|hirom")
    source, target, layout = sys.argv[1:]
    with open(source, "rb") as f:
        image = bytearray(f.read())
    size = len(image)
    if size == 0 or size % BANK_BYTES[layout] or size & (size - 1):
        fail(f"{source}: {size} bytes is not a power-of-two number of {layout} banks")
    header = HEADER_AT[layout]
    if image[header + 0x15] & 0xEF != MAP_MODE[layout]:
        fail(f"{source}: map mode ${image[header + 0x15]:02X} is not {layout}")
    size_code = image[header + 0x17]
    if size_code > 13 or 1024 << size_code != size:
        fail(f"{source}: ROM size code {size_code} does not give {size} bytes")
    # The checksum is the 16-bit sum of every byte; a complement and checksum that add up to
    # $FFFF contribute $1FE to it whatever their value, so set such a pair first.
    image[header + 0x1C : header + 0x20] = b"\xff\xff\x00\x00"
    checksum = sum(image) & 0xFFFF
    complement = checksum ^ 0xFFFF
    image[header + 0x1C : header + 0x20] = bytes(
        [complement & 0xFF, complement >> 8, checksum & 0xFF, checksum >> 8])
    temporary = target + ".tmp"
    with open(temporary, "wb") as f:
        f.write(image)
    os.replace(temporary, target)


if __name__ == "__main__":
    main()
