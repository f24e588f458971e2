// The sprite layer's line routines: the line's sprites under the console's limits of 32
// sprites and 34 tiles per line, drawn on one screen.
#pragma once

#include "ppu/private/ppu_types.h"

namespace vorlan::ppu {

// The tile limit of one line (the sprite limit is SpritesPerLine).
constexpr int32_t SpriteTilesPerLine = 34;

// Tiles of a sprite row `width` pixels wide that lie at least partly on the 256-pixel line.
inline int32_t VisibleSpriteTiles(int32_t x, int32_t width) {
    if (x >= 0)
        return x + width > 256 ? (263 - x) / 8 : width / 8;
    return (x + width + 7) / 8;
}

// Range evaluation of a sprite list (ending in SpriteListEnd) for one line: a sprite is on it
// when line - (y << shift) lies within its height.
void FindLineSprites(const uint8_t* list, const SpriteEntry* table, int32_t line, int32_t shift,
                     LineSprites& out);

// The sprites of the context's line_sprites on one screen.
void DrawSpriteLine(const LayerContext& c);      // a 256-pixel line
void DrawSpriteLineHires(const LayerContext& c); // a 512-pixel line: each pixel twice
void DrawSprites(const LayerContext& c);         // by the context's obj_hires

} // namespace vorlan::ppu
