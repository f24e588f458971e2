// Drawing one screen's sprites for a line: the range list, the tile budget and the pixels.
#include "ppu/private/sprite_line.h"

#include "ppu/private/pixel_lanes.h"
#include "ppu/private/tile_cache.h"

#include <algorithm>
#include <bit>

namespace vorlan::ppu {
namespace {

constexpr uint8_t AttrFlipY = 0x80;
constexpr uint8_t AttrFlipX = 0x40;

// Writes a sprite pixel unless a sprite already drew there or the layer below is in front.
inline void PlotSpritePixel(const LayerContext& c, int32_t x, uint16_t colour, uint8_t priority) {
    uint8_t& depth = c.depth_out[x];
    if ((depth & PrioritySpriteBit) != 0 || (priority & PriorityLevelMask) <= depth)
        return;
    c.line_out[x] = colour;
    depth = static_cast<uint8_t>(priority | PrioritySpriteBit);
}

// PlotSpritePixel's rule for a whole row of a sprite tile at screen x, without a jump per
// pixel: `indexes` the row's colour indexes as stored, shown in reverse when `Flip`.
template <bool Flip>
inline void PlotSpriteEight(const LayerContext& c, int32_t x, const uint8_t* indexes,
                            const uint16_t* palette, uint8_t priority) {
    PixelBytes index = LoadLanes<PixelBytes>(indexes);
    if constexpr (Flip)
        index = Mirrored(index);
    const PixelBytes under = LoadLanes<PixelBytes>(c.depth_out + x);
    const PixelByteMask wins = (index != 0) & ((under & PrioritySpriteBit) == 0) &
                               (under < static_cast<uint8_t>(priority & PriorityLevelMask));
    if (IsNone(wins))
        return;
    const uint8_t drawn = static_cast<uint8_t>(priority | PrioritySpriteBit);
    StoreLanes(c.depth_out + x, Select(std::bit_cast<PixelBytes>(wins), PixelBytes{} + drawn, under));
    StoreLanes(c.line_out + x, Select(WordsOf(wins), LookUpColours<Flip>(palette, indexes),
                                      LoadLanes<PixelWords>(c.line_out + x)));
}

template <bool Hires> void DrawSpriteLineImpl(const LayerContext& c) {
    SpanList spans = *c.spans;
    if constexpr (Hires) {
        // Sprites are placed in 256-pixel coordinates; each pixel covers two of the line.
        for (int32_t s = 0; s < spans.count; ++s) {
            spans.start[s] /= 2;
            spans.end[s] /= 2;
        }
    }
    const int32_t line = c.line;
    const SpriteEntry* table = c.sprite_table;
    const uint8_t* in_range = c.line_sprites->drawn.data();
    const int32_t count = c.line_sprites->drawn_count;

    // The tile budget is spent from the last sprite of the line backwards, so the sprites
    // first in rotation order lose their tiles when the line holds more than 34.
    int32_t total = 0;
    int32_t first_kept = count;
    while (first_kept > 0) {
        --first_kept;
        const SpriteEntry& s = table[in_range[first_kept]];
        total += VisibleSpriteTiles(s.x, s.width);
        if (total > SpriteTilesPerLine)
            break;
    }

    int32_t counter = total;
    for (int32_t i = first_kept; i < count; ++i) {
        const SpriteEntry& s = table[in_range[i]];
        const int32_t d = line - s.y * (1 << c.obj_line_shift);
        const bool flip_y = (s.attributes & AttrFlipY) != 0;
        const bool flip_x = (s.attributes & AttrFlipX) != 0;
        const int32_t dy = flip_y ? s.height - 1 - d : d;
        const uint32_t tile_row = static_cast<uint32_t>(dy) / 8;
        const uint32_t fine_y = static_cast<uint32_t>(dy) & 7;
        const int32_t columns = s.width / 8;
        // From the rightmost column to the leftmost, as the console fetches them.
        for (int32_t j = columns - 1; j >= 0; --j) {
            const int32_t sx = s.x + 8 * j;
            // Only tiles on the line count against the budget, as they did when it was spent.
            if (sx <= -8 || sx >= 256)
                continue;
            --counter;
            if (counter >= SpriteTilesPerLine)
                continue;
            const uint32_t column = static_cast<uint32_t>(flip_x ? columns - 1 - j : j);
            const uint32_t tile = (s.tile_base + 16 * (((s.tile >> 4) + tile_row) & 15) +
                                   (((s.tile & 15) + column) & 15)) &
                                  (TileDepth<4>::Count - 1);
            if (FetchTile<4>(c, tile) == 0)
                continue;
            const uint8_t* row = c.tile_data + tile * 64 + fine_y * 8;
            for (int32_t sp = 0; sp < spans.count; ++sp) {
                const int32_t from = std::max(sx, spans.start[sp]);
                const int32_t to = std::min(sx + 7, spans.end[sp]);
                if (!Hires && from == sx && to == sx + 7) {
                    if (flip_x)
                        PlotSpriteEight<true>(c, sx, row, s.palette, s.priority);
                    else
                        PlotSpriteEight<false>(c, sx, row, s.palette, s.priority);
                    continue;
                }
                for (int32_t x = from; x <= to; ++x) {
                    const int32_t k = x - sx;
                    const uint8_t index = row[flip_x ? 7 - k : k];
                    if (index == 0)
                        continue;
                    const uint16_t colour = s.palette[index];
                    if constexpr (Hires) {
                        PlotSpritePixel(c, 2 * x, colour, s.priority);
                        PlotSpritePixel(c, 2 * x + 1, colour, s.priority);
                    } else {
                        PlotSpritePixel(c, x, colour, s.priority);
                    }
                }
            }
        }
    }
}

} // namespace

void FindLineSprites(const uint8_t* list, const SpriteEntry* table, int32_t line, int32_t shift,
                     LineSprites& out) {
    out.drawn_count = 0;
    out.in_range = 0;
    out.tiles = 0;
    for (const uint8_t* p = list; *p != SpriteListEnd; ++p) {
        const SpriteEntry& s = table[*p];
        const int32_t d = line - s.y * (1 << shift);
        if (d < 0 || d >= s.height)
            continue;
        // Sprites after the first 32 in rotation order are left out of the picture.
        if (out.in_range < SpritesPerLine)
            out.drawn[out.drawn_count++] = *p;
        ++out.in_range;
        out.tiles += s.width / 8;
    }
}

void DrawSpriteLine(const LayerContext& c) {
    DrawSpriteLineImpl<false>(c);
}

void DrawSpriteLineHires(const LayerContext& c) {
    DrawSpriteLineImpl<true>(c);
}

void DrawSprites(const LayerContext& c) {
    if (c.obj_hires)
        DrawSpriteLineHires(c);
    else
        DrawSpriteLine(c);
}

} // namespace vorlan::ppu
