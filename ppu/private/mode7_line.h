// Mode 7: one layer drawn from the 1024 x 1024 map through the latched matrix, per screen
// pixel, straight from VRAM (the map in the low bytes of its words, the characters in the
// high bytes).
#pragma once

#include "ppu/private/ppu_types.h"

namespace vorlan::ppu {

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

// Draws the context's spans of the line with the parameters its `mode7` latched; as EXTBG
// (7-bit colours with a priority bit per pixel) when the latched parameters say so.
void DrawMode7(const LayerContext& c);

} // namespace vorlan::ppu
