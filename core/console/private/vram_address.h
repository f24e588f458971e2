// VMAIN's address step and address translation, shared by VRAM reads and writes.
#pragma once

#include <cstdint>

namespace vorlan::core {

// Words stepped after each access: 1, 32, 128, 128 by VMAIN bits 1-0.
constexpr uint16_t VramIncrement(uint8_t vmain) {
    constexpr uint16_t Steps[4] = {1, 32, 128, 128};
    return Steps[vmain & 3];
}

constexpr bool IsVramTranslated(uint8_t vmain) {
    return (vmain & 0x0C) != 0;
}

// VMAIN bits 3-2 rotate the low bits of the word address, for bitplane-ordered uploads.
constexpr uint16_t TranslateVramAddress(uint8_t vmain, uint16_t w) {
    switch ((vmain >> 2) & 3) {
    case 1: return static_cast<uint16_t>((w & 0xFF00) | ((w & 0x1F) << 3) | ((w >> 5) & 7));
    case 2: return static_cast<uint16_t>((w & 0xFE00) | ((w & 0x3F) << 3) | ((w >> 6) & 7));
    case 3: return static_cast<uint16_t>((w & 0xFC00) | ((w & 0x7F) << 3) | ((w >> 7) & 7));
    default: return w;
    }
}

} // namespace vorlan::core
