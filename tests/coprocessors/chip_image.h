// A synthetic cartridge image for a coprocessor board: a recognisable byte pattern with the
// header bytes that select the board.
#pragma once

#include "tests/support/synthetic_image.h"

#include <cstdint>
#include <vector>

namespace vorlan::tests {

struct ChipHeader {
    uint32_t header_at; // $7FC0 (LoROM) or $FFC0 (HiROM)
    uint8_t map_mode;
    uint8_t cartridge_type;
};

constexpr ChipHeader Sdd1Header = {0x7FC0, 0x32, 0x43};
constexpr ChipHeader Spc7110Header = {0xFFC0, 0x3A, 0xF5};

inline std::vector<uint8_t> ChipImage(uint32_t size, const ChipHeader& chip, uint8_t sram_code = 0,
                                      uint32_t seed = 7) {
    std::vector<uint8_t> image = PatternImage(size, seed);
    HeaderFields f;
    f.map_mode = chip.map_mode;
    f.cartridge_type = chip.cartridge_type;
    f.rom_size_code = 0x0B;
    f.sram_size_code = sram_code;
    WriteHeader(image, chip.header_at, f);
    return image;
}

} // namespace vorlan::tests
