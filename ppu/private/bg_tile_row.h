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
    // Colour indexes in display order (flip applied): columns 0-7, and 8-15 of a 16-pixel shape
    // (unset for the 8-pixel one).
    PixelBytes left;
    PixelBytes right;
    const uint16_t* colours;
    uint8_t depth;

    uint8_t Pixel(uint32_t k) const { return k < 8 ? left[k] : right[k - 8]; }
};

// PlotRow's rule for eight pixels at once, without a jump per pixel: whether a pixel wins is
// often as good as random, and a mispredicted jump costs more than working all eight.
inline void PlotEight(uint16_t* line, uint8_t* depth, PixelBytes index, const uint16_t* colours,
                      uint8_t row_depth) {
    const PixelBytes under = LoadLanes<PixelBytes>(depth);
    const PixelByteMask wins = (index != 0) & (under < row_depth);
    if (IsNone(wins))
        return;
    const PixelBytes keep = std::bit_cast<PixelBytes>(wins);
    StoreLanes(depth, Select(keep, PixelBytes{} + row_depth, under));
    StoreLanes(line, Select(WordsOf(wins), LookUpColours(colours, index),
                            LoadLanes<PixelWords>(line)));
}

// Plots columns k0..k1 of a row of a tile Width pixels wide at screen x. A pixel wins only
// with a colour index other than 0 and a priority value above the one already there. Whole
// rows go through the lanes; the part of a tile a span's edge cuts goes pixel by pixel.
template <int32_t Width>
inline void PlotRow(const LayerContext& c, const TileRow& row, int32_t k0, int32_t k1, int32_t x) {
    if (k0 == 0 && k1 == Width - 1) {
        PlotEight(c.line_out + x, c.depth_out + x, row.left, row.colours, row.depth);
        if constexpr (Width == 16)
            PlotEight(c.line_out + x + 8, c.depth_out + x + 8, row.right, row.colours, row.depth);
        return;
    }
    uint8_t pixels[Width];
    StoreLanes(pixels, row.left);
    if constexpr (Width == 16)
        StoreLanes(pixels + 8, row.right);
    uint16_t* line = c.line_out + x - k0;
    uint8_t* depth = c.depth_out + x - k0;
    for (int32_t k = k0; k <= k1; ++k) {
        const uint8_t index = pixels[k];
        if (index != 0 && row.depth > depth[k]) {
            line[k] = row.colours[index];
            depth[k] = row.depth;
        }
    }
}

// Fetches the row of the tile an entry names, in display order. False when every character
// of the row is empty.
template <int Depth, BgShape S>
inline bool FetchRow(const LayerContext& c, uint16_t entry, uint32_t y, TileRow& row) {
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
        const PixelBytes pixels = LoadLanes<PixelBytes>(c.tile_data + tile * 64 + r * 8);
        row.left = flip_x ? Mirrored(pixels) : pixels;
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
        const PixelBytes l = LoadLanes<PixelBytes>(c.tile_data + left * 64 + r * 8);
        const PixelBytes rr = LoadLanes<PixelBytes>(c.tile_data + right * 64 + r * 8);
        // A horizontal flip mirrors the pair as a whole.
        row.left = flip_x ? Mirrored(rr) : l;
        row.right = flip_x ? Mirrored(l) : rr;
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
