// vorlan-pack-tiles: writes the data of the decompressor test ROMs as ca65 source, built at
// build time from the test encoders: random tiles packed for the S-DD1 or the SPC7110, and the
// same tiles unpacked, each in the ROM segment where the test ROM expects it.
//
//   vorlan-pack-tiles sdd1|spc7110 OUT.s
#include "tests/coprocessors/sdd1/sdd1_test_encoder.h"
#include "tests/coprocessors/spc7110/spc7110_test_encoder.h"
#include "tests/coprocessors/tile_data.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// One labelled block of bytes in a segment, with its length as an exported constant.
void Emit(std::string& out, const char* segment, const char* label, const Bytes& bytes) {
    out += ".segment \"" + std::string(segment) + "\"\n.export " + label + ", " + label +
           "Bytes\n" + label + "Bytes = " + std::to_string(bytes.size()) + "\n" + label + ":\n";
    for (size_t i = 0; i < bytes.size(); i += 16) {
        out += "    .byte ";
        for (size_t j = i; j < bytes.size() && j < i + 16; ++j) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%s$%02X", j == i ? "" : ", ", bytes[j]);
            out += hex;
        }
        out += "\n";
    }
}

Bytes BigEndian24(uint32_t mode, uint32_t offset) {
    return {static_cast<uint8_t>(mode), static_cast<uint8_t>(offset >> 16),
            static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

// The S-DD1 ROM: 4-bit tiles in bitplane layout 2 behind LoROM bank $01 and 2-bit tiles in
// layout 0 in the first megabyte (bank $02:8000 = $C1:0000), both with their plain copies.
std::string Sdd1Data() {
    std::string out;
    const Bytes tiles4 = vorlan::tests::RandomTiles(48, 4, 2701, 12); // 1536 bytes
    const Bytes tiles2 = vorlan::tests::RandomTiles(64, 2, 2702, 20); // 1024 bytes
    Emit(out, "BANK1", "PackedA", vorlan::tests::Sdd1TestEncoder::Encode(tiles4, 2, 1));
    Emit(out, "BANK2", "PackedB", vorlan::tests::Sdd1TestEncoder::Encode(tiles2, 0, 3));
    Emit(out, "BANK3", "PlainA", tiles4);
    Emit(out, "BANK3", "PlainB", tiles2);
    return out;
}

// The SPC7110 ROM: the data ROM (bank $D0 of the file, from 1 MB) starts with a table of three
// entries (mode 2, 1 and 0) and then their streams; the plain copies lie in bank $C1.
std::string Spc7110Data() {
    std::string out;
    const Bytes tiles4 = vorlan::tests::RandomTiles(40, 4, 7101, 15); // 1280 bytes, mode 2
    const Bytes tiles2 = vorlan::tests::RandomTiles(24, 2, 7102, 25); // 384 bytes, mode 1
    const Bytes bytes0 = vorlan::tests::RandomTiles(16, 2, 7103, 8);  // 256 bytes, mode 0
    const Bytes packed[3] = {vorlan::tests::Spc7110TestEncoder::Encode(tiles4, 2),
                             vorlan::tests::Spc7110TestEncoder::Encode(tiles2, 1),
                             vorlan::tests::Spc7110TestEncoder::Encode(bytes0, 0)};
    Bytes data_rom;
    uint32_t at = 0x100; // the streams follow the table
    const uint32_t modes[3] = {2, 1, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        const Bytes entry = BigEndian24(modes[i], at);
        data_rom.insert(data_rom.end(), entry.begin(), entry.end());
        at += static_cast<uint32_t>(packed[i].size());
    }
    data_rom.resize(0x100, 0);
    for (const Bytes& p : packed)
        data_rom.insert(data_rom.end(), p.begin(), p.end());
    Emit(out, "BANK16", "DataRom", data_rom);
    Emit(out, "BANK1", "PlainMode2", tiles4);
    Emit(out, "BANK1", "PlainMode1", tiles2);
    Emit(out, "BANK1", "PlainMode0", bytes0);
    return out;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "sdd1") != 0 && std::strcmp(argv[1], "spc7110") != 0)) {
        std::fprintf(stderr, "usage: vorlan-pack-tiles sdd1|spc7110 OUT.s\n");
        return 2;
    }
    const std::string text = std::strcmp(argv[1], "sdd1") == 0 ? Sdd1Data() : Spc7110Data();
    const std::string temporary = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "vorlan-pack-tiles: cannot write %s\n", temporary.c_str());
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "vorlan-pack-tiles: cannot write %s\n", argv[2]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
