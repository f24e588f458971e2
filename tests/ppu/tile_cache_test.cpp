// Tile decoders against a plain bit-by-bit reading of the planar characters, the visible
// flag, invalidation by VRAM writes and the wrap of tile numbers.
#include "ppu/private/tile_cache.h"
#include "tests/ppu/ppu_fixture.h"
#include "tests/ppu/ppu_reference.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace vorlan::tests {
namespace {

// The seed fixes the 64 KiB of random VRAM, so a failure comes back with the same tile and pixel.
// Decoder and reference read the same bytes and are compared pixel by pixel.
template <int Depth> void CheckRandomTiles(uint32_t seed) {
    std::vector<uint8_t> vram(65536);
    std::mt19937 rng(seed);
    for (uint8_t& b : vram)
        b = static_cast<uint8_t>(rng());
    constexpr uint32_t count = ppu::TileDepth<Depth>::Count;
    auto table = std::make_unique<ppu::TileTable<count>>();
    // A step of 7 shares no factor with a power-of-two tile count, so the low bits of the tile
    // number still take every value.
    for (uint32_t t = 0; t < count; t += 7) {
        ppu::DecodeTile<Depth>(t, vram.data(), table->data.data(), table->flags.data());
        for (uint32_t py = 0; py < 8; ++py) {
            for (uint32_t px = 0; px < 8; ++px) {
                const uint32_t want = reference::CharacterPixel(
                    vram.data(), t * ppu::TileDepth<Depth>::BytesPerTile, Depth, px, py);
                // The table holds one byte per pixel and 64 per tile: tile 7, row 2, column 3 is
                // at 448 + 16 + 3 = 467. A mismatch leaves this helper at once, but the calling
                // test still goes on to the next depth.
                ASSERT_EQ(table->data[t * 64 + py * 8 + px], want)
                    << "depth " << Depth << " tile " << t << " pixel " << px << "," << py;
            }
        }
    }
}

TEST(TileDecoder, MatchesThePlanarLayoutAtEveryDepth) {
    CheckRandomTiles<2>(2);
    CheckRandomTiles<4>(4);
    CheckRandomTiles<8>(8);
}

TEST(TileDecoder, LeftmostPixelIsBitSeven) {
    struct Case {
        int depth;
        uint32_t byte; // offset within the tile
        uint8_t value;
        uint32_t pixel; // row * 8 + column
        uint8_t index;
        const char* why;
    };
    // Planes lie in pairs of 16 bytes with two bytes per row. The last case, 48 + 14 + 1, is the
    // fourth pair, row 7, second byte: plane 7. Its value 0x02 is bit 1, hence column 6, and plane
    // 7 alone gives index 128.
    const Case cases[] = {
        {2, 0, 0x80, 0, 1, "2-bit plane 0, bit 7: pixel 0 of row 0"},
        {2, 1, 0x01, 7, 2, "2-bit plane 1, bit 0: pixel 7"},
        {4, 16 + 6, 0x10, 3 * 8 + 3, 4, "4-bit plane 2 of row 3"},
        {4, 17, 0x80, 0, 8, "4-bit plane 3"},
        {8, 48 + 14 + 1, 0x02, 7 * 8 + 6, 128, "8-bit plane 7 of row 7"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> vram(65536, 0);
        vram[c.byte] = c.value;
        auto table = std::make_unique<ppu::TileTable<4096>>();
        uint8_t visible = 0;
        switch (c.depth) {
        case 2:
            visible = ppu::DecodeTile<2>(0, vram.data(), table->data.data(), table->flags.data());
            break;
        case 4:
            visible = ppu::DecodeTile<4>(0, vram.data(), table->data.data(), table->flags.data());
            break;
        default:
            visible = ppu::DecodeTile<8>(0, vram.data(), table->data.data(), table->flags.data());
            break;
        }
        EXPECT_EQ(visible, 2) << c.why;
        EXPECT_EQ(table->flags[0], ppu::TileVisible) << c.why;
        for (uint32_t p = 0; p < 64; ++p)
            EXPECT_EQ(table->data[p], p == c.pixel ? c.index : 0) << c.why << " pixel " << p;
    }
}

TEST(TileDecoder, EveryByteOfATileCountsForItsFlag) {
    for (uint32_t byte = 0; byte < 64; ++byte) {
        std::vector<uint8_t> vram(65536, 0);
        auto table = std::make_unique<ppu::TileTable<1024>>();
        // The tile is first decoded as empty. The second call below decodes it again, so it has to
        // replace the TileEmpty flag left here.
        EXPECT_EQ(ppu::DecodeTile<8>(1, vram.data(), table->data.data(), table->flags.data()), 0);
        EXPECT_EQ(table->flags[1], ppu::TileEmpty);
        // Tile 1 of an 8-bit table starts at byte 64. A single set bit makes one pixel, so a byte
        // that the visible test left out would fail in its own round.
        vram[64 + byte] = 0x01;
        EXPECT_EQ(ppu::DecodeTile<8>(1, vram.data(), table->data.data(), table->flags.data()), 2)
            << byte;
        EXPECT_EQ(table->flags[1], ppu::TileVisible) << byte;
    }
}

TEST(TileCache, ChangedVramByteInvalidatesOneTileOfEachDepth) {
    PpuFixture f;
    // Decode everything once through the fetch path.
    ppu::LayerContext c;
    c.vram = f.console->Vram();
    // The fetches update the PPU's own flags, hence the const_cast, while the pixels go to a
    // vector that lives for one depth only. The context must not fetch again once the lambda has
    // returned.
    auto decode_all = [&] {
        for (int depth : {2, 4, 8}) {
            const uint32_t count = depth == 2 ? 4096 : depth == 4 ? 2048 : 1024;
            c.tile_flags = const_cast<uint8_t*>(f.ppu->TileFlags(depth));
            std::vector<uint8_t> data(count * 64);
            c.tile_data = data.data();
            for (uint32_t t = 0; t < count; ++t) {
                if (depth == 2)
                    ppu::FetchTile<2>(c, t);
                else if (depth == 4)
                    ppu::FetchTile<4>(c, t);
                else
                    ppu::FetchTile<8>(c, t);
            }
        }
    };
    decode_all();
    f.WriteVram(0x1234, 0x00); // VRAM already holds 0: nothing changes
    // A tile takes 16, 32 or 64 bytes, so shifts of 4, 5 and 6 turn the address into a tile
    // number.
    for (int depth : {2, 4, 8})
        EXPECT_NE(f.ppu->TileFlags(depth)[0x1234 >> (depth == 2   ? 4
                                                     : depth == 4 ? 5
                                                                  : 6)],
                  ppu::TileStale);
    f.WriteVram(0x1234, 0x5A);
    struct Case {
        int depth;
        uint32_t tile;
        uint32_t count;
    };
    // 0x1234 shifted by 4, 5 and 6 gives 0x123, 0x91 and 0x48. Walking the whole table catches a
    // stale flag too many as well as one missing.
    for (const Case& k : {Case{2, 0x123, 4096}, Case{4, 0x91, 2048}, Case{8, 0x48, 1024}}) {
        const uint8_t* flags = f.ppu->TileFlags(k.depth);
        for (uint32_t t = 0; t < k.count; ++t)
            ASSERT_EQ(flags[t] == ppu::TileStale, t == k.tile)
                << "depth " << k.depth << " tile " << t;
    }
}

TEST(TileCache, QuadAndPairNeighboursWrapInTheirTable) {
    std::vector<uint8_t> vram(65536, 0);
    auto table = std::make_unique<ppu::TileTable<1024>>();
    ppu::LayerContext c;
    c.vram = vram.data();
    c.tile_data = table->data.data();
    c.tile_flags = table->flags.data();
    vram[0] = 1; // only tile 0 has a pixel
    // A quad from tile 1023 also takes 1024, 1039 and 1040, which wrap to 0, 15 and 16 in a table
    // of 1024.
    EXPECT_EQ(ppu::FetchTileQuad<8>(c, 1023), 2) << "1023 + 1 is tile 0";
    for (uint32_t t : {1023u, 0u, 15u, 16u})
        EXPECT_NE(table->flags[t], ppu::TileStale) << t;
    EXPECT_EQ(ppu::FetchTilePair<8>(c, 1021), 0) << "1021 and 1022 are empty";
}

} // namespace
} // namespace vorlan::tests
