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
    // The decoded rows of the characters shown in columns 0-7 and 8-15 (the second unset for
    // the 8-pixel shape), as stored: leftmost pixel first, or rightmost first when `flip`.
    const uint8_t* left;
    const uint8_t* right;
    bool flip;
    const uint16_t* colours;
    PixelBytes depth; // the row's priority value in every lane

    uint8_t Pixel(uint32_t k) const {
        const uint32_t j = k & 7;
        return (k < 8 ? left : right)[flip ? 7 - j : j];
    }
};

// PlotRow's rule for eight pixels at once, without a jump per pixel: whether a pixel wins is
// often as good as random, and a mispredicted jump costs more than working all eight. The
// indexes are read as stored, `Flip` showing them in reverse. Always inlined: as a call, its
// set-up costs as much as its work.
template <bool Flip>
[[gnu::always_inline]] inline void PlotEight(uint16_t* line, uint8_t* depth, const uint8_t* indexes,
                                             const uint16_t* colours, PixelBytes row) {
    PixelBytes index = LoadLanes<PixelBytes>(indexes);
    if constexpr (Flip)
        index = Mirrored(index);
    const PixelBytes under = LoadLanes<PixelBytes>(depth);
    // Asked the other way round, which pixels keep what is there: the test of index 0 and the
    // unsigned comparison then need no inversion. A row where every pixel stays is written
    // back unchanged rather than tested for: it is rarer than the test costs.
    const PixelByteMask stays = (index == 0) | (under >= row);
    StoreLanes(depth, Select(std::bit_cast<PixelBytes>(stays), under, row));
    StoreLanes(line, Select(WordsOf(stays), LoadLanes<PixelWords>(line),
                            LookUpColours<Flip>(colours, indexes)));
}

// Plots every column of a row of a tile Width pixels wide at `line`/`depth`, the lanes' way.
template <int32_t Width, bool Flip>
[[gnu::always_inline]] inline void PlotWholeRow(uint16_t* line, uint8_t* depth,
                                                const TileRow& row) {
    PlotEight<Flip>(line, depth, row.left, row.colours, row.depth);
    if constexpr (Width == 16)
        PlotEight<Flip>(line + 8, depth + 8, row.right, row.colours, row.depth);
}

template <int32_t Width>
[[gnu::always_inline]] inline void PlotWholeRow(uint16_t* line, uint8_t* depth,
                                                const TileRow& row) {
    if (row.flip)
        PlotWholeRow<Width, true>(line, depth, row);
    else
        PlotWholeRow<Width, false>(line, depth, row);
}

// Plots columns k0..k1 of a row at screen x pixel by pixel: the part of a tile a span's edge
// cuts. A pixel wins only with a colour index other than 0 and a priority value above the one
// already there.
inline void PlotPartRow(const LayerContext& c, const TileRow& row, int32_t k0, int32_t k1,
                        int32_t x) {
    uint16_t* line = c.line_out + x - k0;
    uint8_t* depth = c.depth_out + x - k0;
    const uint8_t row_depth = row.depth[0];
    for (int32_t k = k0; k <= k1; ++k) {
        const uint8_t index = row.Pixel(static_cast<uint32_t>(k));
        if (index != 0 && row_depth > depth[k]) {
            line[k] = row.colours[index];
            depth[k] = row_depth;
        }
    }
}

// Plots columns k0..k1 of a row of a tile Width pixels wide at screen x: whole rows through
// the lanes, cut ones pixel by pixel.
template <int32_t Width>
inline void PlotRow(const LayerContext& c, const TileRow& row, int32_t k0, int32_t k1, int32_t x) {
    if (k0 == 0 && k1 == Width - 1)
        PlotWholeRow<Width>(c.line_out + x, c.depth_out + x, row);
    else
        PlotPartRow(c, row, k0, k1, x);
}

// Fetches the row of the tile an entry names. False when every character of the row is empty.
template <int Depth, BgShape S>
[[gnu::always_inline]] inline bool FetchRow(const LayerContext& c, uint16_t entry, uint32_t y,
                                            TileRow& row) {
    using D = TileDepth<Depth>;
    constexpr uint32_t Mask = D::Count - 1;
    const bool flip_x = (entry & EntryFlipX) != 0;
    const bool flip_y = (entry & EntryFlipY) != 0;
    // Chosen between values that stay the same along a line, which the walks work out once.
    const uint8_t* const upright_rows = c.tile_data + (y & 7) * 8;
    const uint8_t* const flipped_rows = c.tile_data + (7 - (y & 7)) * 8;
    const uint8_t* const rows = flip_y ? flipped_rows : upright_rows;
    const PixelBytes low = Broadcast(c.depth_low);
    const PixelBytes high = Broadcast(c.depth_high);
    row.depth = (entry & EntryPriority) != 0 ? high : low;
    uint32_t name = c.char_base_tile + (entry & EntryName);
    // The palette number (bits 10-12) already in place as the offset of its first colour.
    if constexpr (D::PaletteShift != 0)
        row.colours = c.palette + ((entry >> (10 - D::PaletteShift)) & (7u << D::PaletteShift));
    else
        row.colours = c.palette;
    row.flip = flip_x;
    if constexpr (Shape<S>::Width == 8) {
        const uint32_t tile = name & Mask;
        if (FetchTile<Depth>(c, tile) == 0)
            return false;
        row.left = rows + tile * 64;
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
        const uint8_t* l = rows + left * 64;
        const uint8_t* rr = rows + right * 64;
        // A horizontal flip mirrors the pair as a whole.
        row.left = flip_x ? rr : l;
        row.right = flip_x ? l : rr;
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
