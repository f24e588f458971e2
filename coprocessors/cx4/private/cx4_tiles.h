// Console tiles from a one-byte-per-pixel picture and back: 2 bits per pixel in 16 bytes per
// tile (planes 0 and 1 interleaved by row), 4 bits in 32 (planes 2 and 3 from byte 16). The
// chip's RAM is the other side: bytes outside it are dropped on packing and read as 0.
#pragma once

#include <cstdint>

namespace vorlan::coprocessors {

// Packs a width x height picture (rows `width` apart) into whole tiles from RAM offset `at`;
// pixels of a partial tile outside the picture are 0.
void PackTiles(const uint8_t* picture, uint32_t width, uint32_t height, uint32_t bits, uint8_t* ram,
               uint32_t ram_bytes, uint32_t at);
// Unpacks width x height pixels (multiples of 8) from the tiles at RAM offset `at`.
void UnpackTiles(const uint8_t* ram, uint32_t ram_bytes, uint32_t at, uint32_t width,
                 uint32_t height, uint32_t bits, uint8_t* picture);
// A double as a 32-bit integer toward zero, saturated, and 0 for NaN.
int32_t SaturatingTrunc(double v);

} // namespace vorlan::coprocessors
