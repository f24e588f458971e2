// files-bench (windows build, run under Wine): times what the user-interface thread waits for
// in the game files: the load of a 4 MB ROM, plain and zipped (through the stand-in archiver
// whose folder is the argument), and SaveBatteryFiles with 512 KB of save RAM.
#include "bench/game_files_bench.h"
#include "core/machine/machine.h"
#include "engine/engine_interfaces.h"
#include "engine/files/archive_extractor.h"
#include "engine/files/archiver_loader_win32.h"
#include "engine/files/game_file_manager.h"
#include "engine/files/game_file_system_win32.h"
#include "engine/files/whole_file.h"
#include "engine/settings/settings_block.h"
#include "platform/win32/windows_win32.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

using namespace vorlan;

namespace {

// A 4 MB LoROM image with a valid header and the largest save RAM (code 10 is capped at 512 KB).
std::vector<std::uint8_t> MakeImage() {
    std::vector<std::uint8_t> rom(4 << 20);
    // The second term goes up by one every 8 KB; without it the same 256 bytes would repeat
    // through the whole image. The header has to be written after this fill, which would otherwise
    // overwrite it.
    for (std::size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<std::uint8_t>(i * 31 + (i >> 13));
    const std::size_t header = 0x7FC0;
    for (int i = 0; i < 21; ++i)
        rom[header + i] = 'B';
    rom[header + 0x15] = 0x20; // LoROM
    rom[header + 0x16] = 0x02; // ROM and save RAM
    // The ROM size code counts as 1 KB << 12 = 4 MB, the size of the vector.
    rom[header + 0x17] = 0x0C;
    rom[header + 0x18] = 10;
    rom[header + 0x1C] = 0xFF; // checksum complement and checksum agree
    rom[header + 0x1D] = 0xFF;
    rom[header + 0x1E] = 0x00;
    rom[header + 0x1F] = 0x00;
    // The reset vector, low byte first: $8000, where the ROM half of a LoROM bank begins.
    rom[0x7FFC] = 0x00;
    rom[0x7FFD] = 0x80;
    return rom;
}

// Low byte first, as zip wants its fields: 0x04034b50 goes out as 50 4B 03 04, which begins with
// the letters PK.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A zip of one deflated member "bench.sfc".
std::vector<std::uint8_t> MakeZip(const std::vector<std::uint8_t>& rom) {
    // Room for the worst case, so that one deflate call with Z_FINISH can take all the input and
    // end the stream.
    uLongf packed_size = compressBound(static_cast<uLong>(rom.size()));
    std::vector<std::uint8_t> packed(packed_size);
    z_stream stream{};
    // Negative window bits give a raw deflate stream; a zip member must not carry the zlib header
    // and trailer.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = const_cast<Bytef*>(rom.data());
    stream.avail_in = static_cast<uInt>(rom.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    // This has to come before the headers are written, since they record packed.size() as the
    // compressed size.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    // Zip keeps the CRC of the unpacked bytes, so it is taken over rom and not over packed.
    const std::uint32_t crc = crc32(0, rom.data(), static_cast<uInt>(rom.size()));
    const char name[] = "bench.sfc";
    std::vector<std::uint8_t> zip;
    // Writes the local header or the central directory entry, which share their middle fields; the
    // central one adds a second version field near the front and five more fields before the name.
    // The name's terminating zero is left out, so its length is 9.
    auto header = [&](bool central) {
        Put32(zip, central ? 0x02014b50 : 0x04034b50);
        if (central)
            Put16(zip, 20);
        Put16(zip, 20);
        Put16(zip, 0);
        Put16(zip, 8);
        Put32(zip, 0);
        Put32(zip, crc);
        Put32(zip, static_cast<std::uint32_t>(packed.size()));
        Put32(zip, static_cast<std::uint32_t>(rom.size()));
        Put16(zip, sizeof(name) - 1);
        Put16(zip, 0);
        if (central) {
            Put16(zip, 0);
            Put16(zip, 0);
            Put16(zip, 0);
            Put32(zip, 0);
            Put32(zip, 0); // local header offset
        }
        zip.insert(zip.end(), name, name + sizeof(name) - 1);
    };
    header(false);
    zip.insert(zip.end(), packed.begin(), packed.end());
    // The offset is taken before the central entry is appended and the size after it. The local
    // header is 30 + 9 bytes, so the offset is 39 + packed.size().
    const std::uint32_t central_offset = static_cast<std::uint32_t>(zip.size());
    header(true);
    const std::uint32_t central_size = static_cast<std::uint32_t>(zip.size()) - central_offset;
    // The end record gives the entry count twice, for this disk and for the whole archive; both
    // are 1.
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, central_size);
    Put32(zip, central_offset);
    Put16(zip, 0);
    return zip;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: files-bench STAND_IN_FOLDER (with 7-zip32.dll)\n");
        return 2;
    }
    const std::string stand_in(argv[1]);
    engine::GameFileSystemWin32 files;
    const std::u16string folder = files.MakePrivateFolder();
    const std::u16string save = folder + u"save\\";
    CreateDirectoryW(platform::Wide(save), nullptr);
    const std::vector<std::uint8_t> rom = MakeImage();
    const std::vector<std::uint8_t> zip = MakeZip(rom);
    engine::WriteWholeFile(files, rom.data(), rom.size(), folder + u"bench.sfc");
    engine::WriteWholeFile(files, zip.data(), zip.size(), folder + u"bench.zip");

    auto settings = std::make_unique<engine::SettingsBlock>();
    engine::ApplyDefaults(*settings, folder);
    // Must follow ApplyDefaults, which fills the whole settings block and could replace the folder
    // set here.
    engine::CopySettingsText(settings->save_dir, save);
    bench::SilentSink sink;
    // No host is passed: the benchmark loads and saves but runs no frames.
    core::Machine machine(nullptr);
    engine::ArchiverLoaderWin32 loader(std::u16string(stand_in.begin(), stand_in.end()));
    engine::ArchiveExtractor archives(files, loader);
    // The manager is given references and pointers to the objects above, so it is declared last
    // and destroyed first.
    engine::GameFileManager manager(machine, *settings, &sink, files, &archives);
    bool ok = true;
    // The load stands before && ok, so it still runs after an earlier failure; the other way
    // round, one failure would skip the remaining loads and shorten the time.
    const double plain =
        bench::Milliseconds(20, [&] { ok = manager.LoadRom(folder + u"bench.sfc") && ok; });
    const double zipped =
        bench::Milliseconds(20, [&] { ok = manager.LoadRom(folder + u"bench.zip") && ok; });
    // Works on the cartridge that the zipped loads left in the machine, so it has to come after
    // them.
    const double save_ms = bench::Milliseconds(20, [&] { ok = manager.SaveBatteryFiles() && ok; });
    std::printf("4 MB ROM load, plain:  %8.2f ms\n", plain);
    std::printf("4 MB ROM load, zipped: %8.2f ms\n", zipped);
    std::printf("SaveBatteryFiles, 512 KB save RAM: %8.2f ms\n", save_ms);
    // Done before ok is looked at, so the folder is removed on the failure path too.
    files.RemoveFolderTree(folder);
    if (!ok) {
        std::fprintf(stderr, "a load or save failed\n");
        return 1;
    }
    return 0;
}
