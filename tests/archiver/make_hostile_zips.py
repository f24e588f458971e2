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


# Archives written record by record, for what zipfile will not write: entries that share or
# overlap their data, and stated sizes that lie.
def local_record(name, method, crc, packed, size, flags=0):
    return (b"PK\x03\x04" + (20).to_bytes(2, "little") + flags.to_bytes(2, "little")
            + method.to_bytes(2, "little")
            + bytes(4) + crc.to_bytes(4, "little") + packed.to_bytes(4, "little")
            + size.to_bytes(4, "little") + len(name).to_bytes(2, "little") + bytes(2) + name)


def central_record(name, method, crc, packed, size, local_offset, flags=0):
    return (b"PK\x01\x02" + (20).to_bytes(2, "little") * 2 + flags.to_bytes(2, "little")
            + method.to_bytes(2, "little") + bytes(4) + crc.to_bytes(4, "little")
            + packed.to_bytes(4, "little") + size.to_bytes(4, "little")
            + len(name).to_bytes(2, "little") + bytes(12) + local_offset.to_bytes(4, "little")
            + name)


def end_record(count, directory_size, directory_offset):
    return (b"PK\x05\x06" + bytes(4) + count.to_bytes(2, "little") * 2
            + directory_size.to_bytes(4, "little") + directory_offset.to_bytes(4, "little")
            + bytes(2))


def deflated(data):
    import zlib
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def write_zip(name, members, entries):
    """members: (name, method, crc, packed bytes, stated size[, flags]) written as local
    records in order; entries: (central name, index of the member whose local record it
    points at, stated size or None for the member's own)."""
    body = b""
    offsets = []
    for member_name, method, crc, packed, size, *flags in members:
        offsets.append(len(body))
        body += local_record(member_name, method, crc, len(packed), size, *flags) + packed
    directory = b""
    for entry_name, index, stated in entries:
        _, method, crc, packed, size, *flags = members[index]
        directory += central_record(entry_name, method, crc, len(packed),
                                    size if stated is None else stated, offsets[index], *flags)
    (out / name).write_bytes(body + directory + end_record(len(entries), len(directory),
                                                           len(body)))


zeros = bytes(limit)
zeros_crc = zipfile.crc32(zeros)
bomb = (b"bomb.sfc", 8, zeros_crc, deflated(zeros), limit)

# Many entries, each named apart, all pointing at one deflated 32 MB member: an archive of a
# few KB that would give the writer one image per entry.
for count in (100, 200, 65535):
    write_zip("bomb_%d.zip" % count, [bomb],
              [(b"b%05d.sfc" % i, 0, None) for i in range(count)])

# a.sfc's stored data hold b.sfc's whole record (a quoted member), and c.sfc stands apart:
# only c.sfc may be taken.
inner = local_record(b"b.sfc", 0, zipfile.crc32(rom), len(rom), len(rom)) + rom
write_zip("overlap.zip",
          [(b"a.sfc", 0, zipfile.crc32(inner), inner, len(inner)),
           (b"c.sfc", 0, zipfile.crc32(rom), rom, len(rom))],
          [(b"a.sfc", 0, None), (b"c.sfc", 1, None)])
data = bytearray((out / "overlap.zip").read_bytes())
directory_offset = int.from_bytes(data[-6:-2], "little")
directory = data[directory_offset:-22] + central_record(
    b"b.sfc", 0, zipfile.crc32(rom), len(rom), len(rom), 30 + len(b"a.sfc"))
(out / "overlap.zip").write_bytes(bytes(data[:directory_offset]) + bytes(directory)
                                  + end_record(3, len(directory), directory_offset))

# A thousand members of 1 MB each, in the reverse of their names' order: only the first name
# a folder listing would give (r0000.sfc, the last entry) is inflated.
megabyte = bytes(1 << 20)
write_zip("thousand.zip",
          [(b"r%04d.sfc" % i, 8, zipfile.crc32(megabyte), deflated(megabyte), len(megabyte))
           for i in reversed(range(1000))],
          [(b"r%04d.sfc" % i, 999 - i, None) for i in reversed(range(1000))])

# Stated sizes that lie: 1 KB stated for 32 MB of data, and 32 MB + 1 stated for 4 KB.
small = bytes(4096)
write_zip("claims_small.zip", [(b"small.sfc", 8, zeros_crc, deflated(zeros), 1024)],
          [(b"small.sfc", 0, None)])
write_zip("claims_large.zip", [(b"large.sfc", 8, zipfile.crc32(small), deflated(small), limit + 1)],
          [(b"large.sfc", 0, None)])

# Names whose order tells Windows' listing order apart from others: "A" before "_" (letters
# upper-cased), "0/0.sfc" first only once its folder is dropped.
with zipfile.ZipFile(out / "listing_order.zip", "w", zipfile.ZIP_STORED) as archive:
    for name in ("_under.sfc", "0/0.sfc", "B.sfc", "a.sfc"):
        archive.writestr(name, name.encode())

# An encrypted readme (flag bit 0: its data start with the 12-byte encryption header) beside
# the image: the readme cannot be read, the image can.
readme = b"read me first"
encrypted = bytes((i * 37 + 11) & 255 for i in range(12)) + readme
write_zip("encrypted_readme.zip",
          [(b"readme.txt", 0, zipfile.crc32(readme), encrypted, len(readme), 1),
           (b"game.sfc", 0, zipfile.crc32(rom), rom, len(rom))],
          [(b"readme.txt", 0, None), (b"game.sfc", 1, None)])
