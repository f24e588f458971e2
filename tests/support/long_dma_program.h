// The start of a program for tests of a frame's end inside a general DMA: in forced blank it
// waits for V-blank and sends 32 KB from $00:0000 to VRAM on channel 0, a transfer of about 190
// lines that runs past the frame's end. What follows the MDMAEN write is the test's own.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlan::tests {

// Emulation mode, from the reset. Leaves A = 1 (channel 0's MDMAEN bit) and X = $80 (the
// size's high byte), so that a test can start the same transfer again.
inline std::vector<uint8_t> LongDmaProgramStart() {
    return {
        0xA9, 0x80, 0x8D, 0x00, 0x21,                         // forced blank
        0xA9, 0x80, 0x8D, 0x15, 0x21,                         // VRAM steps after the high byte
        0xAD, 0x12, 0x42, 0x10, 0xFB,                         // until V-blank
        0xA9, 0x01, 0x8D, 0x00, 0x43,                         // channel 0: two registers, A to B
        0xA9, 0x18, 0x8D, 0x01, 0x43,                         // the VRAM port
        0x9C, 0x02, 0x43, 0x9C, 0x03, 0x43, 0x9C, 0x04, 0x43, // from $00:0000
        0xA2, 0x80,                   // X = $80: 32 KB a transfer, about 190 lines
        0x9C, 0x05, 0x43, 0x8E, 0x06, 0x43, 0xA9, 0x01, 0x8D, 0x0B, 0x42, // go
    };
}

} // namespace vorlan::tests
