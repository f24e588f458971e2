// Tile decoders and the on-demand look-ups of the decoded-tile tables: an 8 x 8 character of
// VRAM in the console's planar layout becomes 64 colour indexes, decoded once and kept until
// VRAM under it changes.
#pragma once

#include "ppu/private/ppu_types.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vorlan::ppu {

static_assert(std::endian::native == std::endian::little,
              "the nibble spread tables store four pixels in one little-endian word");

// Tile geometry of one colour depth.
template <int Depth> struct TileDepth;
template <> struct TileDepth<2> {
    static constexpr uint32_t Count = 4096;
    static constexpr uint32_t BytesPerTile = 16;
    static constexpr uint32_t PaletteShift = 2; // palette number x 4 colours
};
template <> struct TileDepth<4> {
    static constexpr uint32_t Count = 2048;
    static constexpr uint32_t BytesPerTile = 32;
    static constexpr uint32_t PaletteShift = 4; // palette number x 16 colours
};
template <> struct TileDepth<8> {
    static constexpr uint32_t Count = 1024;
    static constexpr uint32_t BytesPerTile = 64;
    static constexpr uint32_t PaletteShift = 0; // the palette number is not used
};

// Spread table of bitplane p: entry v holds four pixel bytes, byte j with bit p set when
// bit 3 - j of v is set (bit 7 of a bitplane byte is the leftmost pixel).
struct NibbleSpread {
    std::array<std::array<uint32_t, 16>, 8> table{};
    constexpr NibbleSpread() {
        for (uint32_t p = 0; p < 8; ++p) {
            for (uint32_t v = 0; v < 16; ++v) {
                uint32_t word = 0;
                for (uint32_t j = 0; j < 4; ++j)
                    word |= ((v >> (3 - j)) & 1u) << p << (8 * j);
                table[p][v] = word;
            }
        }
    }
};
inline constexpr NibbleSpread Spread{};

// Decodes tile `tile` (already reduced to the table) from VRAM into `data`/`flags`; returns 2
// when the tile has a visible pixel, else 0.
template <int Depth>
inline uint8_t DecodeTile(uint32_t tile, const uint8_t* vram, uint8_t* data, uint8_t* flags) {
    const uint8_t* src = vram + tile * TileDepth<Depth>::BytesPerTile;
    uint8_t* out = data + tile * 64;
    uint32_t any = 0;
    for (uint32_t r = 0; r < 8; ++r) {
        uint32_t left = 0;
        uint32_t right = 0;
        for (uint32_t p = 0; p < static_cast<uint32_t>(Depth); ++p) {
            // Bitplanes come in pairs: planes 2q and 2q+1 are bytes 16q + 2r and 16q + 2r + 1.
            const uint32_t b = src[(p >> 1) * 16 + 2 * r + (p & 1)];
            any |= b;
            left |= Spread.table[p][b >> 4];
            right |= Spread.table[p][b & 15];
        }
        std::memcpy(out + r * 8, &left, 4);
        std::memcpy(out + r * 8 + 4, &right, 4);
    }
    flags[tile] = any != 0 ? TileVisible : TileEmpty;
    return static_cast<uint8_t>(flags[tile] & 2);
}

// Kept out of line: a stale tile is rare, and the loops that meet one stay lean without it.
template <int Depth> [[gnu::noinline]] uint8_t DecodeTile(uint32_t tile, const LayerContext& c) {
    return DecodeTile<Depth>(tile, c.vram, c.tile_data, c.tile_flags);
}

inline uint8_t DecodeTile2(uint32_t tile, const LayerContext& c) {
    return DecodeTile<2>(tile % TileDepth<2>::Count, c);
}
inline uint8_t DecodeTile4(uint32_t tile, const LayerContext& c) {
    return DecodeTile<4>(tile % TileDepth<4>::Count, c);
}
inline uint8_t DecodeTile8(uint32_t tile, const LayerContext& c) {
    return DecodeTile<8>(tile % TileDepth<8>::Count, c);
}

// 2 when tile `tile` (taken modulo the table) has a visible pixel, decoding it first when stale.
template <int Depth> inline uint8_t FetchTile(const LayerContext& c, uint32_t tile) {
    tile &= TileDepth<Depth>::Count - 1;
    const uint8_t flag = c.tile_flags[tile];
    // A decoded tile with a visible pixel is the common case: it takes one test.
    if ((flag & 2) != 0)
        return 2;
    if (flag == TileStale)
        return DecodeTile<Depth>(tile, c);
    return 0;
}

// A 16 x 16 tile: n, n+1, n+16 and n+17, each taken modulo the table.
template <int Depth> inline uint8_t FetchTileQuad(const LayerContext& c, uint32_t n) {
    return static_cast<uint8_t>(FetchTile<Depth>(c, n) | FetchTile<Depth>(c, n + 1) |
                                FetchTile<Depth>(c, n + 16) | FetchTile<Depth>(c, n + 17));
}

// A hires 16 x 8 tile: n and n+1.
template <int Depth> inline uint8_t FetchTilePair(const LayerContext& c, uint32_t n) {
    return static_cast<uint8_t>(FetchTile<Depth>(c, n) | FetchTile<Depth>(c, n + 1));
}

} // namespace vorlan::ppu
