// Mode 7: one layer drawn from the 1024 x 1024 map through the latched matrix, per screen
// pixel, straight from VRAM (the map in the low bytes of its words, the characters in the
// high bytes).
#pragma once

#include "ppu/private/ppu_types.h"

namespace vorlan::ppu {

// Draws the context's spans of the line with the parameters its `mode7` latched; as EXTBG
// (7-bit colours with a priority bit per pixel) when the latched parameters say so.
void DrawMode7(const LayerContext& c);

} // namespace vorlan::ppu
