// Tile packing of the Cx4's pictures, and the one conversion of its doubles to integers.
#include "coprocessors/cx4/private/cx4_tiles.h"

#include <cmath>

namespace vorlan::coprocessors {
namespace {
// Converts between a linear picture and planar tiles, where each pixel's bits are spread over one
// byte per plane. Packing and unpacking share TileBytes and PlaneByte, so both sides agree on the
// layout, with tiles stored in row-major order. The bits argument must be 2 or 4: other values
// take the 32-byte size, and more than 4 would overrun the plane buffer.
uint32_t TileBytes(uint32_t bits) {
    return bits == 2 ? 16 : 32;
}

// Byte of plane k of row r within a tile.
uint32_t PlaneByte(uint32_t r, uint32_t k) {
    // Row 3 of plane 2 is byte 16 + 6 + 0 = 22, and of plane 3 byte 23.
    return (k >> 1) * 16 + 2 * r + (k & 1);
}
} // namespace

void PackTiles(const uint8_t* picture, uint32_t width, uint32_t height, uint32_t bits, uint8_t* ram,
               uint32_t ram_bytes, uint32_t at) {
    // Rounded up so a partial tile is still stored: width 271 takes 34 tiles.
    const uint32_t tiles_x = (width + 7) / 8;
    const uint32_t tiles_y = (height + 7) / 8;
    const uint32_t tile_bytes = TileBytes(bits);
    for (uint32_t ty = 0; ty < tiles_y; ++ty) {
        for (uint32_t tx = 0; tx < tiles_x; ++tx) {
            const uint32_t base = at + (ty * tiles_x + tx) * tile_bytes;
            if (base >= ram_bytes)
                return; // every later tile lies past RAM too
            for (uint32_t r = 0; r < 8; ++r) {
                uint8_t planes[4] = {};
                const uint32_t y = ty * 8 + r;
                for (uint32_t px = 0; px < 8; ++px) {
                    const uint32_t x = tx * 8 + px;
                    // The bounds test must come before the read, since the padding of a partial
                    // tile has no bytes in the picture.
                    const uint32_t pixel = (x < width && y < height) ? picture[y * width + x] : 0;
                    for (uint32_t k = 0; k < bits; ++k)
                        planes[k] |= static_cast<uint8_t>(((pixel >> k) & 1) << (7 - px));
                }
                for (uint32_t k = 0; k < bits; ++k) {
                    const uint32_t offset = base + PlaneByte(r, k);
                    // Tested per byte because a tile can begin inside RAM and end past it.
                    if (offset < ram_bytes)
                        ram[offset] = planes[k];
                }
            }
        }
    }
}

void UnpackTiles(const uint8_t* ram, uint32_t ram_bytes, uint32_t at, uint32_t width,
                 uint32_t height, uint32_t bits, uint8_t* picture) {
    // Rounds down, which is why the width must be a multiple of 8.
    const uint32_t tiles_x = width / 8;
    const uint32_t tile_bytes = TileBytes(bits);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t base = at + ((y / 8) * tiles_x + x / 8) * tile_bytes;
            uint32_t pixel = 0;
            for (uint32_t k = 0; k < bits; ++k) {
                const uint32_t offset = base + PlaneByte(y & 7, k);
                const uint32_t byte = offset < ram_bytes ? ram[offset] : 0;
                pixel |= ((byte >> (7 - (x & 7))) & 1) << k;
            }
            picture[y * width + x] = static_cast<uint8_t>(pixel);
        }
    }
}

int32_t SaturatingTrunc(double v) {
    // NaN fails both comparisons below, and converting it or an out-of-range double to an integer
    // is undefined in C++, so all three cases return before the cast. -3.7 gives -3.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

} // namespace vorlan::coprocessors
