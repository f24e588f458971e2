#!/usr/bin/env python3
"""Stands in for vorlan-headless in the ROM-check self-test (check_rom_selftest.cmake).

Takes the options that check_rom.cmake passes. The WRAM dump it writes holds byte i & $FF at
offset i, except at $1F000: the frame count (32-bit, little-endian), then 1 if an --input
file was given and exists, then the byte of a --fake-mark HEX option (an `option` line's). The
VRAM dump holds byte i >> 8 at offset i, the save-RAM dump 8 KiB of $FF - (i & $FF). A ROM
named "broken.sfc" fails to load, as a bad image would.
"""
import os
import sys


def main():
    args = sys.argv[1:]
    rom = args.pop(0)
    frames, input_given, mark = 600, 0, 0
    dumps = {}
    while args:
        option = args.pop(0)
        if option == "--frames":
            frames = int(args.pop(0))
        elif option in ("--dump-wram", "--dump-vram", "--dump-sram"):
            dumps[option[7:]] = args.pop(0)
        elif option == "--fake-mark":
            mark = int(args.pop(0), 16)
        elif option == "--input":
            input_given = 1 if os.path.isfile(args.pop(0)) else 0
        elif option != "--quiet":
            sys.exit(f"fake_headless: unexpected option {option}")
    if os.path.basename(rom) == "broken.sfc":
        sys.exit(f"vorlan-headless: {rom}: not a cartridge image")
    wram = bytearray(i & 0xFF for i in range(0x20000))
    wram[0x1F000:0x1F006] = frames.to_bytes(4, "little") + bytes([input_given, mark])
    memories = {
        "wram": wram,
        "vram": bytes(i >> 8 for i in range(0x10000)),
        "sram": bytes(0xFF - (i & 0xFF) for i in range(0x2000)),
    }
    for kind, path in dumps.items():
        with open(path, "wb") as f:
            f.write(memories[kind])
    print(f"frames={frames} seconds=0.001 fps=1000.0")


if __name__ == "__main__":
    main()
