// The offset-per-tile and mosaic variants of the background walk. Offsets come from BG3's
// tilemap, looked up once per drawn tile (or mosaic block); mosaic blocks are aligned to the
// screen and filled with one sampled pixel each.
#include "ppu/private/bg_tile_row.h"

namespace vorlan::ppu {
namespace {

constexpr uint16_t OffsetVertical = 0x8000; // mode 4: the one entry is a vertical offset
constexpr uint16_t OffsetHorizontalBits = 0x03F8;
constexpr uint16_t OffsetVerticalBits = 0x03FF;

struct TileOrigin {
    uint32_t map_x;
    uint32_t map_y;
};

// Entry (column, row) of the offset table in BG3's screens.
inline uint16_t OffsetEntry(const LayerContext& c, uint32_t column, uint32_t row) {
    const uint32_t screen = ((row >> 5) & 1) * 2 + ((column >> 5) & 1);
    return LoadWord(c.opt_tilemap[screen] + ((row & 31) * 32 + (column & 31)) * 2);
}

// The map position of the tile whose first drawn pixel is screen pixel x, with the offsets
// that apply to its column; `base_y` is the line (or the mosaic block's line).
inline TileOrigin OffsetOrigin(const LayerContext& c, int32_t x, uint32_t base_y) {
    const uint32_t h = static_cast<uint32_t>(c.h_scroll);
    const uint32_t v = static_cast<uint32_t>(c.v_scroll);
    const uint32_t ux = static_cast<uint32_t>(x);
    // The leftmost, partly shown column of the screen takes no offset.
    if ((h & 7) + ux < 8)
        return {ux + h, base_y + v};
    const uint32_t h3 = static_cast<uint32_t>(c.opt_h_scroll);
    const uint32_t v3 = static_cast<uint32_t>(c.opt_v_scroll);
    const uint32_t column = ((((h3 & ~7u) | (h & 7)) + ux - 8) / 8) & 63;
    const bool one_row = c.bg_mode == 4;
    const uint32_t h_row = (v3 / 8) & 63;
    const uint16_t h_entry = OffsetEntry(c, column, h_row);
    const uint16_t v_entry = one_row ? h_entry : OffsetEntry(c, column, ((v3 + 8) / 8) & 63);
    const uint16_t enable = static_cast<uint16_t>(1u << (13 + c.layer));
    const bool h_applies = (h_entry & enable) != 0 && (!one_row || (h_entry & OffsetVertical) == 0);
    const bool v_applies = (v_entry & enable) != 0 && (!one_row || (v_entry & OffsetVertical) != 0);
    TileOrigin o;
    o.map_x = h_applies ? ux + (h_entry & OffsetHorizontalBits) + (h & 7) : ux + h;
    o.map_y = base_y + (v_applies ? (v_entry & OffsetVerticalBits) : v);
    return o;
}

// Lines are grouped from line 0 in blocks of the mosaic size; each shows the row of its first
// line plus one.
inline uint32_t MosaicLine(const LayerContext& c) {
    return static_cast<uint32_t>(c.line - c.line % c.mosaic_size + 1);
}

// Fills the block [x0, x1] with one colour index under the priority rule.
inline void PlotBlock(const LayerContext& c, uint8_t index, const uint16_t* colours, uint8_t depth,
                      int32_t x0, int32_t x1) {
    if (index == 0)
        return;
    for (int32_t x = x0; x <= x1; ++x) {
        if (depth > c.depth_out[x]) {
            c.line_out[x] = colours[index];
            c.depth_out[x] = depth;
        }
    }
}

// Walks a span in screen-aligned mosaic blocks: the first one is cut at the span's start,
// the last at its end.
template <class Block> inline void ForEachMosaicBlock(const LayerContext& c, Block block) {
    const SpanList& spans = *c.spans;
    const int32_t size = c.mosaic_size;
    for (int32_t s = 0; s < spans.count; ++s) {
        const int32_t x1 = spans.end[s];
        for (int32_t start = spans.start[s]; start <= x1;) {
            const int32_t end = std::min(x1, start - start % size + size - 1);
            block(start, end);
            start = end + 1;
        }
    }
}

} // namespace

template <int Depth, BgShape S> void DrawBgTilesOffset(const LayerContext& c) {
    using T = Shape<S>;
    const SpanList& spans = *c.spans;
    const uint32_t line = static_cast<uint32_t>(c.line);
    for (int32_t s = 0; s < spans.count; ++s) {
        const int32_t x1 = spans.end[s];
        // The columns drawn are those the tile has without offset.
        int32_t k0 = static_cast<int32_t>(static_cast<uint32_t>(spans.start[s] + c.h_scroll) &
                                          (T::Width - 1));
        for (int32_t x = spans.start[s]; x <= x1;) {
            const int32_t k1 = std::min(T::Width - 1, k0 + (x1 - x));
            const TileOrigin o = OffsetOrigin(c, x, line);
            const uint16_t entry = EntryAt<S>(c.tilemap, o.map_x, o.map_y);
            TileRow row;
            if (FetchRow<Depth, S>(c, entry, o.map_y, row))
                PlotRow<T::Width>(c, row, k0, k1, x);
            x += k1 - k0 + 1;
            k0 = 0;
        }
    }
}

template <int Depth, BgShape S> void DrawBgTilesMosaic(const LayerContext& c) {
    using T = Shape<S>;
    const uint32_t y = MosaicLine(c) + static_cast<uint32_t>(c.v_scroll);
    const uint32_t size = static_cast<uint32_t>(c.mosaic_size);
    ForEachMosaicBlock(c, [&](int32_t x0, int32_t x1) {
        const uint32_t p = static_cast<uint32_t>(x0 + c.h_scroll);
        const uint32_t aligned = p - p % size;
        // The 8-pixel shape takes its tile from the block's own map x, the 16-pixel shapes
        // from the aligned one; both take the pixel column of the aligned one.
        const uint32_t tile_x = T::Width == 8 ? p : aligned;
        const uint16_t entry = EntryAt<S>(c.tilemap, tile_x, y);
        TileRow row;
        if (FetchRow<Depth, S>(c, entry, y, row))
            PlotBlock(c, row.Pixel(aligned & (T::Width - 1)), row.colours, row.depth[0], x0, x1);
    });
}

template <int Depth, BgShape S> void DrawBgTilesMosaicOffset(const LayerContext& c) {
    using T = Shape<S>;
    const uint32_t base_y = MosaicLine(c);
    const uint32_t size = static_cast<uint32_t>(c.mosaic_size);
    ForEachMosaicBlock(c, [&](int32_t x0, int32_t x1) {
        const TileOrigin o = OffsetOrigin(c, x0, base_y);
        const uint32_t p = static_cast<uint32_t>(x0 + c.h_scroll);
        const uint32_t aligned = p - p % size;
        const uint16_t entry = EntryAt<S>(c.tilemap, o.map_x, o.map_y);
        TileRow row;
        if (FetchRow<Depth, S>(c, entry, o.map_y, row))
            PlotBlock(c, row.Pixel(aligned & (T::Width - 1)), row.colours, row.depth[0], x0, x1);
    });
}

template void DrawBgTilesOffset<2, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesOffset<4, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesOffset<8, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesOffset<2, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTilesOffset<4, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTilesOffset<8, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTilesMosaic<2, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesMosaic<4, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesMosaic<8, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesMosaic<2, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTilesMosaic<4, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTilesMosaic<8, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTilesMosaic<2, BgShape::Hires16x8>(const LayerContext&);
template void DrawBgTilesMosaic<4, BgShape::Hires16x8>(const LayerContext&);
template void DrawBgTilesMosaicOffset<2, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesMosaicOffset<4, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesMosaicOffset<8, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTilesMosaicOffset<2, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTilesMosaicOffset<4, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTilesMosaicOffset<8, BgShape::Tile16x16>(const LayerContext&);

} // namespace vorlan::ppu
