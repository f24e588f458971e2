// The sprite layer's line routines: the line's sprites under the console's limits of 32
// sprites and 34 tiles per line, drawn on one screen.
#pragma once

#include "ppu/private/ppu_types.h"

namespace vorlan::ppu {

// Limits of one line.
constexpr int32_t SpritesPerLine = 32;
constexpr int32_t SpriteTilesPerLine = 34;

// Tiles of a sprite that lie at least partly on the 256-pixel line.
inline int32_t VisibleSpriteTiles(int32_t x, int32_t size) {
    if (x >= 0)
        return x + size > 256 ? (263 - x) / 8 : size / 8;
    return (x + size + 7) / 8;
}

void DrawSpriteLine(const LayerContext& c);      // a 256-pixel line
void DrawSpriteLineHires(const LayerContext& c); // a 512-pixel line: each pixel twice
void DrawSprites(const LayerContext& c);         // by the context's obj_hires

} // namespace vorlan::ppu
