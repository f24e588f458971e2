// The readable report of a loaded cartridge: country, maker and memory-map texts, sizes, the
// board flags and the raw header fields. The engine prints it, and mapper plug-ins receive it,
// so its fields are fixed-width and in a fixed order.
#pragma once

#include <cstdint>

namespace vorlan::core {

struct CartridgeInfo {
    char country[64];
    char maker[64];
    char memory_map[32];
    uint32_t rom_bytes;
    uint32_t rom_megabits;
    uint32_t sram_kilobits;
    uint32_t expansion_ram_bytes;
    uint32_t flags;
    uint32_t maker_code;         // the word at $FFB0
    uint32_t game_code;          // the four bytes at $FFB2, little-endian
    uint32_t expansion_ram_size; // $FFBD
    uint32_t special_version;    // $FFBE
    uint32_t cartridge_sub_type; // $FFBF
    char title[32];
    uint32_t map_mode;
    uint32_t cartridge_type;
    uint32_t rom_size_code;
    uint32_t sram_size_code; // as stored in the header
    uint32_t region;
    uint32_t version;
    uint32_t checksum;
    uint8_t hirom;
    uint8_t fastrom;
    uint8_t interleaved;
    uint8_t checksum_ok;
    uint8_t ntsc;
};

// The country text of a region byte ("unknown" from 14 on).
const char* CountryText(uint32_t region);
// The maker table's text of a licensee byte, such as "$18 : HUDSON".
const char* MakerTableText(uint8_t licensee);
// The maker text of a header: the table text of the licensee, and for licensee 0x33 also the
// maker named by the two-character extended maker code. Writes at most `size` - 1 characters
// and a terminator.
void FormatMakerText(uint8_t licensee, const char extended_code[2], char* out, uint32_t size);
// The name that the report gives a board flag bit from 2 to 17, or null for other bits.
const char* FlagName(uint32_t bit);

} // namespace vorlan::core
