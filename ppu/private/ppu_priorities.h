// Priority levels of the layers by BG mode: the byte a pixel of each layer leaves in its
// screen's priority row (before its colour-math bit), so that drawing order never decides the
// picture.
#pragma once

#include <cstdint>

namespace vorlan::ppu {

struct PriorityLevels {
    uint8_t bg_low[4];  // BG1-BG4, tile priority bit 0
    uint8_t bg_high[4]; // BG1-BG4, tile priority bit 1
    uint8_t sprite[4];  // OAM priority 0-3
};

// 0: modes 0 and 1; 1: mode 1 with BG3 in front (BGMODE bit 3); 2: modes 2 to 7.
constexpr PriorityLevels LevelTables[3] = {
    {{0x90, 0x80, 0x30, 0x20}, {0xC0, 0xB0, 0x60, 0x50}, {0x40, 0x70, 0xA0, 0xD0}},
    {{0x80, 0x70, 0x30, 0x20}, {0xB0, 0xA0, 0xD0, 0x50}, {0x40, 0x60, 0x90, 0xC0}},
    {{0x40, 0x20, 0x30, 0x20}, {0x80, 0x60, 0x60, 0x50}, {0x30, 0x50, 0x70, 0x90}},
};

inline const PriorityLevels& LevelsFor(uint8_t bgmode) {
    const uint32_t mode = bgmode & 7;
    if (mode >= 2)
        return LevelTables[2];
    if (mode == 1 && (bgmode & 0x08) != 0)
        return LevelTables[1];
    return LevelTables[0];
}

} // namespace vorlan::ppu
