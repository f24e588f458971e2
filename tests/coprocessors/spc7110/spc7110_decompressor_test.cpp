// The SPC7110 decompressor against a byte worked out by hand from the chip's model, and in
// round trips through the independent test encoder in all three modes; its skip count, idle
// modes and saved state.
#include "coprocessors/spc7110/spc7110_decompressor.h"
#include "tests/coprocessors/spc7110/spc7110_test_encoder.h"
#include "tests/coprocessors/tile_data.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using Buffer = std::vector<uint8_t>;

Buffer Read(Spc7110Decompressor& d, uint32_t count) {
    Buffer out(count);
    for (uint8_t& byte : out)
        byte = d.NextByte();
    return out;
}

// Mode 0 over the data bytes $FF, $00, ...: value $FF, input $00, span $FF; every context in
// state 0 (p = 90, toggling). Bit i uses context k = m + ((inverts ^ lps) & m), m = 2^(i & 3) - 1,
// plus 15 from bit 4 on; the bit is bit 15 of the history (0 here) ^ invert ^ LPS flag.
//  i=0 k=0:  255 > 255-90: LPS, value 255-166 = 89, span 89; shift: span 179, value 178 -> 1
//  i=1 k=2:  178 > 89: LPS, value 88, span 89; shift: 179, 176 -> 1
//  i=2 k=6:  176 > 89: LPS, 86; shift: 179, 172 -> 1
//  i=3 k=14: LPS, 82; 179, 164 -> 1         i=4 k=15: LPS, 74; 179, 148 -> 1
//  i=5 k=17: LPS, 58; 179, 116 -> 1         i=6 k=21: LPS, 26; 179, 52 -> 1
//  i=7 k=29: 52 <= 89: MPS, span 89; shift: 179, 104 -> 0
// The first byte is 11111110 = $FE.
TEST(Spc7110Decompressor, DecodesAMode0ByteWorkedByHand) {
    Buffer rom(64, 0);
    rom[0] = 0xFF;
    Spc7110Decompressor d;
    d.SetDataRom({rom.data(), static_cast<uint32_t>(rom.size())});
    d.Start(0, 0, 0);
    EXPECT_EQ(d.NextByte(), 0xFE);
}

// Mode 1 over $C0, $5A, 0, ...: one row of eight 2-bit pixels. Per pixel: a = (out >> 2) & 3,
// b = (out >> 14) & 3, c = (out >> 16) & 3 give con; the list is the order list with a moved to
// its front, then c, b, a moved to the front of a copy; bit 1 of the list index comes from
// context con, bit 0 from 5 + 2 con + bit 1 (a coded bit is invert ^ LPS flag).
//  0: con 0 [0 1 2 3]  ctx 0 LPS (inv 0) -> 1, ctx 6 MPS -> 0: index 2, pixel 2 (ctx 0 inverts)
//  1: con 0 [0 1 2 3]  ctx 0 MPS (inv 1) -> 1, ctx 6 MPS -> 0: index 2, pixel 2
//  2: a 2  con 2 [2 0 1 3]  ctx 2 LPS -> 1, ctx 10 LPS -> 1: index 3, pixel 3
//  3: con 2 [2 0 1 3]  ctx 2 LPS (inv 1) -> 0, ctx 9 LPS -> 1: index 1, pixel 0
//  4: a 3  con 2 [3 0 2 1]  ctx 2 LPS (inv 1) -> 0, ctx 9 MPS (inv 1) -> 1: pixel 0
//  5: con 0 [0 3 2 1]  ctx 0 MPS (inv 1) -> 1, ctx 6 LPS -> 1: index 3, pixel 1
//  6: con 0 [0 3 2 1]  ctx 0 MPS -> 1, ctx 6 LPS -> 1: pixel 1
//  7: a 1  con 2 [1 0 3 2]  ctx 2 MPS (inv 0) -> 0, ctx 9 MPS (inv 1) -> 1: pixel 0
// Pixels 2 2 3 0 0 1 1 0: their high bits 11100000 = $E0 come first, the low bits 00100110 = $26.
TEST(Spc7110Decompressor, DecodesAMode1RowWorkedByHand) {
    Buffer rom(64, 0);
    rom[0] = 0xC0;
    rom[1] = 0x5A;
    Spc7110Decompressor d;
    d.SetDataRom({rom.data(), static_cast<uint32_t>(rom.size())});
    d.Start(1, 0, 0);
    EXPECT_EQ(d.NextByte(), 0xE0);
    EXPECT_EQ(d.NextByte(), 0x26);
}

// Mode 2 over $E1, $33, $9C, 0, ...: the first row. a = out & 15, b = out >> 28, c = prev & 15;
// four coded bits walk the tree from node 0 (node 1 adds con), each with the node as context,
// and give the list index from its top bit down.
//  0: con 0  nodes 0 2 14 29: 1 1 0 1 -> index 13, pixel 13 (contexts 0, 2, 29 invert)
//  1: a 13 con 2 [13 0 1 2 ..]  0 2 14 29: MPS with inverts 1 1 0 1 -> 13, pixel 12
//  2: a 12 [12 0 13 1 ..]  0 2 13 27: 1 0 0 1 -> 9, pixel 7
//  3: a 7  [7 0 12 13 ..]  1 1 0 1 -> 13, pixel 11
//  4: a 11 [11 0 7 12 ..]  1 0 0 1 -> 9, pixel 5
//  5: a 5  [5 0 11 7 ..]   0 2 14 30: 1 1 1 0 -> 14, pixel 14
//  6: a 14 [14 0 5 11 ..]  1 1 1 0 -> 14, pixel 10
//  7: a 10 [10 0 14 5 ..]  0 2 13 27: 1 0 0 1 -> 9, pixel 2
// Pixels 13 12 7 11 5 14 10 2: plane 3 11010110 = $D6 and plane 2 11101100 = $EC come first;
// planes 1 ($37) and 0 ($B8) wait in the side buffer until the tile's eight rows are done.
TEST(Spc7110Decompressor, DecodesAMode2RowWorkedByHand) {
    Buffer rom(96, 0);
    rom[0] = 0xE1;
    rom[1] = 0x33;
    rom[2] = 0x9C;
    Spc7110Decompressor d;
    d.SetDataRom({rom.data(), static_cast<uint32_t>(rom.size())});
    d.Start(2, 0, 0);
    const Buffer out = Read(d, 18);
    EXPECT_EQ(out[0], 0xD6);
    EXPECT_EQ(out[1], 0xEC);
    EXPECT_EQ(out[16], 0x37);
    EXPECT_EQ(out[17], 0xB8);
}

struct RoundTripCase {
    uint32_t mode;
    uint32_t tiles;
    uint32_t bits_per_pixel;
    uint32_t read_bytes; // 0: all of it
    const char* why;
};

constexpr RoundTripCase RoundTripCases[] = {
    {0, 8, 2, 0, "mode 0, 128 bytes: twice round the ring"},
    {0, 1, 2, 5, "mode 0, a few bytes"},
    {1, 12, 2, 0, "mode 1, 2 bits per pixel across the ring"},
    {1, 1, 2, 3, "mode 1, ending inside a row"},
    {2, 10, 4, 0, "mode 2, 4 bits per pixel, tiles across the ring"},
    {2, 2, 4, 24, "mode 2, ending inside a tile's side buffer"},
    {2, 3, 4, 17, "mode 2, one past the first half of a tile"},
};

TEST(Spc7110Decompressor, RoundTripsTilesInEveryMode) {
    for (const RoundTripCase& c : RoundTripCases) {
        for (uint32_t noise : {2u, 20u, 100u}) {
            const Buffer data =
                tests::RandomTiles(c.tiles, c.bits_per_pixel, c.tiles * 31 + noise, noise);
            Buffer rom = {0xAA, 0xBB, 0xCC}; // the stream need not start at 0
            const Buffer stream = tests::Spc7110TestEncoder::Encode(data, c.mode);
            rom.insert(rom.end(), stream.begin(), stream.end());
            Spc7110Decompressor d;
            d.SetDataRom({rom.data(), static_cast<uint32_t>(rom.size())});
            d.Start(c.mode, 3, 0);
            const uint32_t n =
                c.read_bytes != 0 ? c.read_bytes : static_cast<uint32_t>(data.size());
            EXPECT_EQ(Read(d, n), Buffer(data.begin(), data.begin() + n))
                << c.why << ", noise " << noise;
        }
    }
}

TEST(Spc7110Decompressor, SkipsWholeUnitsOfTheMode) {
    const Buffer data = tests::RandomTiles(6, 4, 9, 25);
    for (uint32_t mode = 0; mode < 3; ++mode) {
        const Buffer rom = tests::Spc7110TestEncoder::Encode(data, mode);
        Spc7110Decompressor d;
        d.SetDataRom({rom.data(), static_cast<uint32_t>(rom.size())});
        for (uint32_t skip : {1u, 7u, 40u}) {
            d.Start(mode, 0, skip);
            EXPECT_EQ(Read(d, 20), Buffer(data.begin() + skip, data.begin() + skip + 20))
                << "mode " << mode << ", skip " << skip;
        }
    }
}

TEST(Spc7110Decompressor, GivesZerosWhenIdleOrWithoutDataRom) {
    Buffer rom(256);
    std::mt19937 rng(5);
    for (uint8_t& byte : rom)
        byte = static_cast<uint8_t>(rng());
    Spc7110Decompressor d;
    d.SetDataRom({rom.data(), static_cast<uint32_t>(rom.size())});
    d.Reset();
    EXPECT_EQ(Read(d, 80), Buffer(80, 0)) << "idle after reset";
    d.Start(7, 0, 3);
    EXPECT_EQ(Read(d, 80), Buffer(80, 0)) << "a mode above 2";
    d.SetDataRom({});
    d.Start(0, 123, 2);
    EXPECT_EQ(Read(d, 80), Buffer(80, 0)) << "mode 0 over a missing data ROM reads zeros";
}

TEST(Spc7110Decompressor, ResumesASavedStreamExactly) {
    const Buffer data = tests::RandomTiles(8, 4, 77, 30);
    for (uint32_t mode = 0; mode < 3; ++mode) {
        const Buffer rom = tests::Spc7110TestEncoder::Encode(data, mode);
        Spc7110Decompressor d;
        d.SetDataRom({rom.data(), static_cast<uint32_t>(rom.size())});
        d.Start(mode, 0, 0);
        Read(d, 37); // part-way through the ring and, in mode 2, the side buffer
        Buffer saved(Spc7110Decompressor::StateBytes);
        d.SaveState(saved.data());
        const Buffer first = Read(d, 100);
        Spc7110Decompressor fresh;
        fresh.SetDataRom({rom.data(), static_cast<uint32_t>(rom.size())});
        ASSERT_TRUE(fresh.LoadState(saved.data()));
        EXPECT_EQ(Read(fresh, 100), first) << "mode " << mode;
        EXPECT_EQ(first, Buffer(data.begin() + 37, data.begin() + 137)) << "mode " << mode;
    }
}

TEST(Spc7110Decompressor, RefusesAStateItCouldNotHaveSaved) {
    Spc7110Decompressor d;
    Buffer good(Spc7110Decompressor::StateBytes);
    d.SaveState(good.data());
    struct Case {
        uint32_t at;
        uint8_t value;
        const char* why;
    };
    // Offsets: mode 0, offset 1-4, ring 5-68, indices 69-71, contexts 72-135, then three coders
    // of 53 bytes (order list at 20, side count at 52).
    for (const Case& c :
         {Case{69, 64, "read index past the ring"}, Case{71, 65, "more bytes than the ring holds"},
          Case{72, 53, "a probability state past the table"}, Case{73, 2, "an invert bit of 2"},
          Case{139, 0, "no input bits left"},
          Case{136 + 53 + 20, 4, "a mode-1 order list that is no permutation"},
          Case{136 + 52, 16, "a full side buffer"}}) {
        Buffer bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(d.LoadState(bad.data())) << c.why;
    }
    EXPECT_TRUE(d.LoadState(good.data()));
}

} // namespace
} // namespace vorlan::coprocessors
