// Mode 7: one layer drawn from the 1024 x 1024 map through the latched matrix, per screen
// pixel, straight from VRAM (the map in the low bytes of its words, the characters in the
// high bytes).
#pragma once

#include "ppu/private/ppu_types.h"

#include <array>
#include <cstdint>

namespace vorlan::ppu {

// For each of the 128 x 128 map entries, where the pixels of its character start in VRAM (the
// high byte of the character's first word), kept as VRAM is written: a pixel is then one read
// at its offset from its entry's pointer. One entry past the map is character 0, for the
// screen-over mode that shows it off the map.
class Mode7Characters {
public:
    static constexpr uint32_t MapEntries = 128 * 128;
    static constexpr uint16_t OffMapEntry = MapEntries;

    // The table is read from VRAM by the first Rebuild.
    explicit Mode7Characters(const uint8_t* vram) : m_vram(vram) {}

    // Reads every map entry again, after VRAM changed without a write (a reset, a state load).
    void Rebuild();

    // Before `value` is stored at `byte_address`: the map is the low bytes of the first 16K
    // words.
    void OnVramWrite(uint16_t byte_address, uint8_t value) {
        if ((byte_address & 0x8001) == 0)
            m_first_pixel[byte_address >> 1] = FirstPixel(value);
    }

    const uint8_t* const* Table() const { return m_first_pixel.data(); }

private:
    const uint8_t* FirstPixel(uint8_t character) const { return m_vram + character * 128 + 1; }

    const uint8_t* m_vram;
    std::array<const uint8_t*, MapEntries + 1> m_first_pixel{};
};

// Where screen pixel 0 of a line falls on the map, in 8.8 fixed point. The chip rounds each of
// the six products down to a multiple of 64 before it adds the centre, then adds A and C per
// pixel exactly:
//   x0 = (A*h & ~63) + (B*v & ~63) + (B*y & ~63) + (centreX << 8), y0 likewise with C and D,
// where h and v are the scrolls less the centre and y the (flipped, mosaic) line.
struct Mode7Origin {
    int32_t x0 = 0;
    int32_t y0 = 0;
};
Mode7Origin LineOrigin(const Mode7Params& m, int32_t y);

// Draws the context's spans of the line with the parameters its `mode7` latched, reading the
// map through `characters`; as EXTBG (7-bit colours with a priority bit per pixel) when the
// latched parameters say so.
void DrawMode7(const LayerContext& c, const Mode7Characters& characters);

} // namespace vorlan::ppu
