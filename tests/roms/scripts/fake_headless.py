#!/usr/bin/env python3
"""Stands in for vorlan-headless in the ROM-check self-test (check_rom_selftest.cmake).

Takes the options that check_rom.cmake passes. The WRAM dump it writes holds byte i & $FF at
offset i, except at $1F000: the frame count (32-bit, little-endian), then 1 if an --input
file was given and exists. A ROM named "broken.sfc" fails to load, as a bad image would.
"""
import os
import sys


def main():
    args = sys.argv[1:]
    rom = args.pop(0)
    frames, wram, input_given = 600, None, 0
    while args:
        option = args.pop(0)
        if option == "--frames":
            frames = int(args.pop(0))
        elif option == "--dump-wram":
            wram = args.pop(0)
        elif option == "--input":
            input_given = 1 if os.path.isfile(args.pop(0)) else 0
        elif option != "--quiet":
            sys.exit(f"fake_headless: unexpected option {option}")
    if os.path.basename(rom) == "broken.sfc":
        sys.exit(f"vorlan-headless: {rom}: not a cartridge image")
    memory = bytearray(i & 0xFF for i in range(0x20000))
    memory[0x1F000:0x1F005] = frames.to_bytes(4, "little") + bytes([input_given])
    with open(wram, "wb") as f:
        f.write(memory)
    print(f"frames={frames} seconds=0.001 fps=1000.0")


if __name__ == "__main__":
    main()
