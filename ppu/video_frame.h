// The frame buffer a host lends the console for one frame.
#pragma once

#include <cstdint>

namespace vorlan::ppu {

// Pixels are 16-bit colours in CGRAM order: red bits 0-4, green 5-9, blue 10-14. Line V (the
// first visible line is 1) goes to row V - 1.
struct VideoFrame {
    uint16_t* pixels = nullptr; // null when the host skips this frame
    int32_t pitch = 0;          // bytes from one row to the next
    int32_t width = 0;          // request: buffer width wanted (520); drawn: 256 or 512
    int32_t height = 0;         // request: buffer height wanted (488); drawn: visible lines
    int32_t pixel_size = 0;     // request: bits per pixel (16); answer: bytes per pixel (2)
    uint8_t interlace = 0;
    uint8_t field = 0;          // bit 7 of STAT78
};

} // namespace vorlan::ppu
