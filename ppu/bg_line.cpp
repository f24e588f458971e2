// Background line drawing: the shared walk over spans and tiles, the three tile shapes and
// the three colour depths.
#include "ppu/private/bg_line.h"

#include "ppu/private/bg_tile_row.h"

namespace vorlan::ppu {

// The plain variant: every tile of every span, with the layer's own scroll. A span is walked
// as the tile it starts in when it starts or ends within that tile, then its whole tiles, then
// the tile it ends in, so that the loop over the whole tiles tests no edge.
template <int Depth, BgShape S> void DrawBgTiles(const LayerContext& layer) {
    using T = Shape<S>;
    // A copy the stores to the line cannot reach, so that its fields stay in registers
    // instead of being read again for every tile.
    const LayerContext c = layer;
    const SpanList& spans = *c.spans;
    const uint32_t y = static_cast<uint32_t>(c.line + c.v_scroll);
    const uint32_t map_row = (y >> T::RowShift) & 31;
    const uint32_t quad_y = (y >> T::QuadYBit) & 1;
    for (int32_t s = 0; s < spans.count; ++s) {
        const int32_t x0 = spans.start[s];
        const int32_t x1 = spans.end[s];
        const uint32_t map_x = static_cast<uint32_t>(x0 + c.h_scroll);
        const uint32_t quad_x = (map_x >> T::QuadXBit) & 1;
        // This screen's row and the same row of the horizontally adjacent screen: columns
        // 32-63 of the walk read the second, which is the tilemap's wrap at 32 columns.
        const uint8_t* const near_row = c.tilemap[quad_y * 2 + quad_x] + map_row * 64;
        const uint8_t* const far_row = c.tilemap[quad_y * 2 + (quad_x ^ 1)] + map_row * 64;
        const auto entry_at = [&](uint32_t column) {
            return LoadWord(((column & 32) != 0 ? far_row : near_row) + (column & 31) * 2);
        };
        uint32_t column = (map_x >> T::ColShift) & 31;
        int32_t x = x0;
        const int32_t k0 = static_cast<int32_t>(map_x & (T::Width - 1));
        TileRow row;
        if (k0 != 0 || x1 - x0 < T::Width - 1) {
            const int32_t k1 = std::min(T::Width - 1, k0 + (x1 - x0));
            if (FetchRow<Depth, S>(c, entry_at(column), y, row))
                PlotPartRow(c, row, k0, k1, x);
            x += k1 - k0 + 1;
            ++column;
        }
        // The whole tiles, a run within one screen at a time, where the entries lie side by side.
        while (x1 - x >= T::Width - 1) {
            const int32_t tiles =
                std::min(static_cast<int32_t>(32 - (column & 31)), (x1 - x + 1) / T::Width);
            const uint8_t* entry = ((column & 32) != 0 ? far_row : near_row) + (column & 31) * 2;
            for (const uint8_t* const last = entry + 2 * tiles; entry != last; entry += 2) {
                if (FetchRow<Depth, S>(c, LoadWord(entry), y, row))
                    PlotWholeRow<T::Width>(c.line_out + x, c.depth_out + x, row);
                x += T::Width;
            }
            column += static_cast<uint32_t>(tiles);
        }
        if (x <= x1 && FetchRow<Depth, S>(c, entry_at(column), y, row))
            PlotPartRow(c, row, 0, x1 - x, x);
    }
}

namespace {

// Mosaic with offset-per-tile, mosaic, plain, offset-per-tile: in this order of the flags.
template <int Depth, BgShape S> void DrawBgLineVariants(const LayerContext& c) {
    if (c.mosaic_on && c.opt_on) {
        DrawBgTilesMosaicOffset<Depth, S>(c);
        return;
    }
    if (c.mosaic_on) {
        DrawBgTilesMosaic<Depth, S>(c);
        return;
    }
    if (!c.opt_on) {
        DrawBgTiles<Depth, S>(c);
        return;
    }
    DrawBgTilesOffset<Depth, S>(c);
}

template <int Depth> void DrawBgLine8x8(const LayerContext& c) {
    DrawBgLineVariants<Depth, BgShape::Tile8x8>(c);
}

template <int Depth> void DrawBgLine16x16(const LayerContext& c) {
    DrawBgLineVariants<Depth, BgShape::Tile16x16>(c);
}

// The hires shape has no offset-per-tile form.
template <int Depth> void DrawBgLineHires(const LayerContext& c) {
    if (c.mosaic_on)
        DrawBgTilesMosaic<Depth, BgShape::Hires16x8>(c);
    else
        DrawBgTiles<Depth, BgShape::Hires16x8>(c);
}

} // namespace

BgLineRoutine BgLineRoutineFor(int depth, BgShape shape) {
    switch (shape) {
    case BgShape::Tile8x8:
        return depth == 2 ? DrawBgLine8x8<2> : depth == 4 ? DrawBgLine8x8<4> : DrawBgLine8x8<8>;
    case BgShape::Tile16x16:
        return depth == 2   ? DrawBgLine16x16<2>
               : depth == 4 ? DrawBgLine16x16<4>
                            : DrawBgLine16x16<8>;
    case BgShape::Hires16x8: return depth == 2 ? DrawBgLineHires<2> : DrawBgLineHires<4>;
    }
    return DrawBgLine8x8<2>;
}

template void DrawBgTiles<2, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTiles<4, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTiles<8, BgShape::Tile8x8>(const LayerContext&);
template void DrawBgTiles<2, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTiles<4, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTiles<8, BgShape::Tile16x16>(const LayerContext&);
template void DrawBgTiles<2, BgShape::Hires16x8>(const LayerContext&);
template void DrawBgTiles<4, BgShape::Hires16x8>(const LayerContext&);

} // namespace vorlan::ppu
