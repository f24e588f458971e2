// The pieces every background line routine shares: tile shapes, tilemap entry fields, the
// fetch of one tile row in display order and the plotting of its pixels.
#pragma once

#include "ppu/private/bg_line.h"
#include "ppu/private/pixel_lanes.h"
#include "ppu/private/tile_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vorlan::ppu {

template <BgShape S> struct Shape;
template <> struct Shape<BgShape::Tile8x8> {
    static constexpr int32_t Width = 8;
    static constexpr uint32_t ColShift = 3, RowShift = 3, QuadXBit = 8, QuadYBit = 8;
    static constexpr bool Tall = false;
};
template <> struct Shape<BgShape::Tile16x16> {
    static constexpr int32_t Width = 16;
    static constexpr uint32_t ColShift = 4, RowShift = 4, QuadXBit = 9, QuadYBit = 9;
    static constexpr bool Tall = true;
};
template <> struct Shape<BgShape::Hires16x8> {
    static constexpr int32_t Width = 16;
    static constexpr uint32_t ColShift = 4, RowShift = 3, QuadXBit = 9, QuadYBit = 8;
    static constexpr bool Tall = false;
};

// Tilemap entry fields.
constexpr uint16_t EntryName = 0x03FF;
constexpr uint16_t EntryPriority = 0x2000;
constexpr uint16_t EntryFlipX = 0x4000;
constexpr uint16_t EntryFlipY = 0x8000;

// Everything a row of one tile needs to be plotted.
struct TileRow {
    const uint8_t* pixels; // colour indexes in display order (flip applied)
    const uint16_t* colours;
    uint8_t depth;
};

// PlotRow's rule for eight pixels at once, without a jump per pixel: whether a pixel wins is
// often as good as random, and a mispredicted jump costs more than working all eight.
inline void PlotEight(uint16_t* line, uint8_t* depth, const uint8_t* pixels,
                      const uint16_t* colours, uint8_t row_depth) {
    const PixelBytes index = LoadLanes<PixelBytes>(pixels);
    const PixelBytes under = LoadLanes<PixelBytes>(depth);
    const PixelByteMask wins = (index != 0) & (under < row_depth);
    if (IsNone(wins))
        return;
    const PixelBytes keep = std::bit_cast<PixelBytes>(wins);
    StoreLanes(depth, Select(keep, PixelBytes{} + row_depth, under));
    StoreLanes(line, Select(WordsOf(wins), LookUpColours(colours, index),
                            LoadLanes<PixelWords>(line)));
}

// Plots columns k0..k1 of a row at screen x. A pixel wins only with a colour index other
// than 0 and a priority value above the one already there.
inline void PlotRow(const LayerContext& c, const TileRow& row, int32_t k0, int32_t k1, int32_t x) {
    uint16_t* line = c.line_out + x;
    uint8_t* depth = c.depth_out + x;
    const uint8_t* pixels = row.pixels + k0;
    int32_t count = k1 - k0 + 1;
    for (; count >= LaneCount;
         count -= LaneCount, line += LaneCount, depth += LaneCount, pixels += LaneCount)
        PlotEight(line, depth, pixels, row.colours, row.depth);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t index = pixels[i];
        if (index != 0 && row.depth > depth[i]) {
            line[i] = row.colours[index];
            depth[i] = row.depth;
        }
    }
}

// Fetches the row of the tile an entry names, in display order, into `scratch` (or points
// straight at the decoded row). False when every character of the row is empty.
template <int Depth, BgShape S>
inline bool FetchRow(const LayerContext& c, uint16_t entry, uint32_t y, uint8_t* scratch,
                     TileRow& row) {
    using D = TileDepth<Depth>;
    constexpr uint32_t Mask = D::Count - 1;
    const bool flip_x = (entry & EntryFlipX) != 0;
    const bool flip_y = (entry & EntryFlipY) != 0;
    const uint32_t r = flip_y ? 7 - (y & 7) : (y & 7);
    uint32_t name = c.char_base_tile + (entry & EntryName);
    row.depth = (entry & EntryPriority) != 0 ? c.depth_high : c.depth_low;
    row.colours = c.palette + (D::PaletteShift != 0 ? ((entry >> 10) & 7u) << D::PaletteShift : 0);
    if constexpr (Shape<S>::Width == 8) {
        const uint32_t tile = name & Mask;
        if (FetchTile<Depth>(c, tile) == 0)
            return false;
        const uint8_t* src = c.tile_data + tile * 64 + r * 8;
        if (!flip_x) {
            row.pixels = src;
            return true;
        }
        StoreLanes(scratch, Mirrored(LoadLanes<PixelBytes>(src)));
        row.pixels = scratch;
        return true;
    } else {
        // The lower pair of characters in the lower half of a 16-high tile; a vertical flip
        // swaps the pairs.
        if constexpr (Shape<S>::Tall)
            name += 16 * (((y >> 3) & 1) ^ (flip_y ? 1 : 0));
        const uint32_t left = name & Mask;
        const uint32_t right = (name + 1) & Mask;
        if ((FetchTile<Depth>(c, left) | FetchTile<Depth>(c, right)) == 0)
            return false;
        const uint8_t* l = c.tile_data + left * 64 + r * 8;
        const uint8_t* rr = c.tile_data + right * 64 + r * 8;
        if (!flip_x) {
            std::memcpy(scratch, l, 8);
            std::memcpy(scratch + 8, rr, 8);
        } else {
            StoreLanes(scratch, Mirrored(LoadLanes<PixelBytes>(rr)));
            StoreLanes(scratch + 8, Mirrored(LoadLanes<PixelBytes>(l)));
        }
        row.pixels = scratch;
        return true;
    }
}

// The tilemap entry under map pixel (x, y) of a shape, from the quadrant the two map bits name.
template <BgShape S>
inline uint16_t EntryAt(const std::array<const uint8_t*, 4>& tilemap, uint32_t x, uint32_t y) {
    using T = Shape<S>;
    const uint32_t quadrant = ((y >> T::QuadYBit) & 1) * 2 + ((x >> T::QuadXBit) & 1);
    const uint32_t index = ((y >> T::RowShift) & 31) * 32 + ((x >> T::ColShift) & 31);
    return LoadWord(tilemap[quadrant] + index * 2);
}

// The variants of the shared walk; each is made for every depth and shape its dispatcher
// serves.
template <int Depth, BgShape S> void DrawBgTiles(const LayerContext& c);
template <int Depth, BgShape S> void DrawBgTilesOffset(const LayerContext& c);
template <int Depth, BgShape S> void DrawBgTilesMosaic(const LayerContext& c);
template <int Depth, BgShape S> void DrawBgTilesMosaicOffset(const LayerContext& c);

} // namespace vorlan::ppu
