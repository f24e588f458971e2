"""Writes the test image game.sfc and the hostile zip fixtures of the archive tests into the
folder given (the plain zips come from cmake's own zip writer)."""
import sys
import zipfile
from pathlib import Path

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
rom = bytes((i * 7 + i // 251) & 255 for i in range(65536))
(out / "game.sfc").write_bytes(rom)

with zipfile.ZipFile(out / "hostile.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    for name in ("../x.sfc", "C:/x.sfc", "/x.sfc", "..\\y.sfc"):
        info = zipfile.ZipInfo("placeholder.sfc")
        info.filename = name  # zipfile would clean these names up otherwise
        archive.writestr(info, b"hostile")

with zipfile.ZipFile(out / "in_folder.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("game/inner.sfc", rom)

with zipfile.ZipFile(out / "no_rom.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("readme.txt", b"no image here")

with zipfile.ZipFile(out / "two_roms.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("a.sfc", b"A" * 4096)
    archive.writestr("b.smc", rom)

# A member whose stored CRC is wrong: written right, then its CRC bytes changed in both
# headers.
with zipfile.ZipFile(out / "bad_crc.zip", "w", zipfile.ZIP_STORED) as archive:
    archive.writestr("bad.sfc", rom)
data = bytearray((out / "bad_crc.zip").read_bytes())
crc = zipfile.crc32(rom).to_bytes(4, "little")
bad = ((zipfile.crc32(rom) ^ 0xFFFFFFFF) & 0xFFFFFFFF).to_bytes(4, "little")
data = data.replace(crc, bad)
(out / "bad_crc.zip").write_bytes(bytes(data))

# Members at and one byte beyond the 32 MB image limit (zeros deflate to a few KB): the one
# beyond is never inflated.
limit = 32 * 1024 * 1024
for name, size in (("at_limit", limit), ("too_large", limit + 1)):
    with zipfile.ZipFile(out / (name + ".zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(name + ".sfc", bytes(size))
