// A small LoROM program for state tests: it waits for NMI, and each NMI adds one to WRAM $0010
// and copies the count to save RAM and to VRAM, so memories move frame by frame.
#pragma once

#include "tests/support/synthetic_image.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vorlan::tests {

inline std::vector<uint8_t> CounterRom(uint8_t sram_code) {
    std::vector<uint8_t> image(128 * 1024, 0xEA);
    const uint8_t reset[] = {
        0x78,             // SEI
        0x18, 0xFB,       // CLC; XCE: native mode
        0xA9, 0x80,       // LDA #$80
        0x8D, 0x15, 0x21, // STA $2115: VRAM steps after the high byte
        0xA9, 0x81,       // LDA #$81
        0x8D, 0x00, 0x42, // STA $4200: NMI and the automatic joypad read
        0xCB,             // loop: WAI
        0x80, 0xFD,       // BRA loop
    };
    const uint8_t nmi[] = {
        0xEE, 0x10, 0x00,       // INC $0010
        0xAD, 0x10, 0x00,       // LDA $0010
        0x8F, 0x00, 0x00, 0x70, // STA $700000
        0x8D, 0x18, 0x21,       // STA $2118
        0x8D, 0x19, 0x21,       // STA $2119
        0xAD, 0x10, 0x42,       // LDA $4210: acknowledge
        0x40,                   // RTI
    };
    std::memcpy(image.data() + 0x0000, reset, sizeof reset);
    std::memcpy(image.data() + 0x0100, nmi, sizeof nmi);
    HeaderFields f;
    f.title = "STATE ROUND TRIP";
    f.sram_size_code = sram_code;
    f.reset = 0x8000;
    f.native_nmi = 0x8100;
    f.emulation_nmi = 0x8100;
    WriteHeader(image, 0x7FC0, f);
    FixChecksum(image, 0x7FC0);
    return image;
}

} // namespace vorlan::tests
