// Small synthetic cartridge images for tests that need a loadable cartridge.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlan::tests {

struct SyntheticRom {
    uint32_t size = 0x8000;
    bool hirom = false;
    uint8_t sram_code = 0;     // header save-RAM size code
    uint16_t reset = 0x8000;   // reset vector
    uint16_t native_nmi = 0;
    uint16_t native_irq = 0;
    uint8_t fill = 0xEA;       // NOP
};

// A plain LoROM or HiROM image with a valid header (checksum and complement agree).
std::vector<uint8_t> MakeRom(const SyntheticRom& spec);

} // namespace vorlan::tests
