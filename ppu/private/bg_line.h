// Background line routines: one layer, one line, one screen, drawn from the decoded-tile
// tables over the layer's open spans. Each depth, tile shape and variant is its own routine,
// chosen once per layer and line, so the pixel loops test nothing but the pixel.
#pragma once

#include "ppu/private/ppu_types.h"

namespace vorlan::ppu {

enum class BgShape { Tile8x8, Tile16x16, Hires16x8 };

using BgLineRoutine = void (*)(const LayerContext&);

// The dispatcher for a depth (2, 4 or 8 bits) and shape; it picks the variant from the
// context's mosaic and offset-per-tile flags. The hires shape exists for 2 and 4 bits only.
BgLineRoutine BgLineRoutineFor(int depth, BgShape shape);

} // namespace vorlan::ppu
