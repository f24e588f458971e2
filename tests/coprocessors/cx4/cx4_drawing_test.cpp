// The Cx4's pictures: tile packing against a reference encoder, the sprite functions and the
// wireframe at their largest sizes and counts (bounded by RAM, ended in time), and hostile
// values that once ran forever or left the integer range.
#include "coprocessors/cx4/private/cx4_tiles.h"
#include "tests/coprocessors/cx4/cx4_bench.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vorlan::coprocessors {
namespace {

// The console's tile format written out plainly: pixel (x, y) of tile t contributes bit k of
// its value to byte 16 (k / 2) + 2 (y % 8) + k % 2, at bit 7 - x % 8.
std::vector<uint8_t> ReferenceTiles(const std::vector<uint8_t>& picture, uint32_t w, uint32_t h,
                                    uint32_t bits) {
    // Sizes round up to whole tiles: 13 x 10 gives 2 x 2 tiles, which at 4 bits are 32 bytes each,
    // 128 in all. The zero fill makes 0 the expected value for pixels of a tile that lie outside
    // the picture.
    const uint32_t tiles_x = (w + 7) / 8, tiles_y = (h + 7) / 8, tile_bytes = bits * 8;
    std::vector<uint8_t> out(tiles_x * tiles_y * tile_bytes, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Tiles run left to right, then down. In a picture 13 wide, pixel (9, 8) is in tile 1
            // x 2 + 1 = 3; at 4 bits its bit 2 goes to byte 3 x 32 + 16 = 112, mask 0x40.
            const uint32_t tile = (y / 8) * tiles_x + x / 8;
            for (uint32_t k = 0; k < bits; ++k) {
                if ((picture[y * w + x] >> k) & 1)
                    out[tile * tile_bytes + 16 * (k / 2) + 2 * (y % 8) + k % 2] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return out;
}

TEST(Cx4Tiles, PackAndUnpackAgainstAReference) {
    // A fixed seed gives the same pictures on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    struct Size {
        uint32_t w, h, bits;
    };
    // The first two sizes fill their tiles; 13 x 10 and 8 x 3 leave part of a tile over, which
    // must be packed as zeros.
    for (Size s : {Size{16, 16, 2}, Size{24, 8, 4}, Size{13, 10, 4}, Size{8, 3, 2}}) {
        std::vector<uint8_t> picture(s.w * s.h);
        // Values are cut to the picture's depth, 0 to 3 at 2 bits. A higher bit has no plane to go
        // to, and the round trip below could not give it back.
        for (uint8_t& p : picture)
            p = static_cast<uint8_t>(rng() & ((1u << s.bits) - 1));
        const std::vector<uint8_t> expected = ReferenceTiles(picture, s.w, s.h, s.bits);
        // The non-zero fill shows both a padding bit that packing leaves unwritten and a store
        // outside the target range.
        std::vector<uint8_t> ram(Cx4RamBytes, 0xEE);
        PackTiles(picture.data(), s.w, s.h, s.bits, ram.data(), Cx4RamBytes, 0x100);
        EXPECT_EQ(std::vector<uint8_t>(ram.begin() + 0x100, ram.begin() + 0x100 + expected.size()),
                  expected)
            << s.w << "x" << s.h;
        // The bytes just before and just after the packed tiles must keep the fill.
        EXPECT_EQ(ram[0xFF], 0xEE);
        EXPECT_EQ(ram[0x100 + expected.size()], 0xEE);
        // Only 16 x 16 and 24 x 8 are unpacked again, the two sizes made of whole tiles.
        if (s.w % 8 == 0 && s.h % 8 == 0) {
            std::vector<uint8_t> back(s.w * s.h);
            UnpackTiles(ram.data(), Cx4RamBytes, 0x100, s.w, s.h, s.bits, back.data());
            EXPECT_EQ(back, picture);
        }
    }
    // 64 x 64 at 4 bits needs 64 tiles of 32 bytes, 2048 in all, but only 40 bytes remain after
    // the start address: one tile and 8 bytes of the next. Pixel value 3 sets planes 0 and 1, so
    // the first byte is 0xFF.
    std::vector<uint8_t> picture(64 * 64, 3);
    std::vector<uint8_t> ram(Cx4RamBytes, 0);
    PackTiles(picture.data(), 64, 64, 4, ram.data(), Cx4RamBytes, Cx4RamBytes - 40);
    EXPECT_EQ(ram[Cx4RamBytes - 40], 0xFF) << "the part inside RAM is written, the rest dropped";
}

TEST(Cx4Tiles, SaturatingConversion) {
    EXPECT_EQ(SaturatingTrunc(1e300), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would have
    // a wider type.
    EXPECT_EQ(SaturatingTrunc(-1e300), -2147483647 - 1);
    // NaN needs a rule of its own: it compares false with both limits, and a plain cast of it to
    // an integer is undefined.
    EXPECT_EQ(SaturatingTrunc(std::nan("")), 0);
    // Truncation goes toward zero; rounding down would give -3.
    EXPECT_EQ(SaturatingTrunc(-2.9), -2);
}

// Function 11 at 1:1 copies the source bitmap; the same picture packed by the reference.
TEST(Cx4Functions, ScaleAtOneToOneCopiesTheBitmap) {
    tests::Cx4Bench b;
    std::vector<uint8_t> picture(16 * 8);
    for (uint32_t i = 0; i < picture.size(); ++i) {
        // 7 is odd, so each row of 16 pixels runs through all sixteen values and every plane gets
        // both set and clear bits.
        picture[i] = static_cast<uint8_t>((i * 7 + 3) & 15);
        // Two pixels share a source byte, the left one in the low nibble, so the store waits for
        // the odd pixel. Pixels 0 and 1 are 3 and 10, which makes 0xA3 at 0x6600.
        if (i % 2 == 1)
            b.Byte(static_cast<uint16_t>(0x6600 + i / 2),
                   static_cast<uint8_t>(picture[i - 1] | (picture[i] << 4)));
    }
    b.Long(0x7F80, 0);
    b.Long(0x7F83, 0);
    b.Word(0x7F86, 256);
    b.Word(0x7F8F, 256);
    b.Byte(0x7F89, 16);
    b.Byte(0x7F8C, 8);
    b.Function(11);
    const std::vector<uint8_t> expected = ReferenceTiles(picture, 16, 8, 4);
    for (uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(b.cx4.Read(static_cast<uint16_t>(0x6000 + i)), expected[i]) << i;
}

TEST(Cx4Functions, ScaleWithEndlessScalesEnds) {
    // 256 is one to one, so these are a scale of nothing, 0xFFFF after the cast to a word, and
    // 1/256. The function has to return for each of them.
    for (int32_t scale : {0, -1, 1}) {
        tests::Cx4Bench b;
        // Both nibbles of 0x5A are non-zero, so whichever source pixel is fetched sets at least
        // one plane.
        for (uint32_t i = 0x600; i < Cx4RamBytes; ++i)
            b.Byte(static_cast<uint16_t>(0x6000 + i), 0x5A);
        b.Long(0x7F80, 0);
        b.Long(0x7F83, 0);
        b.Word(0x7F86, static_cast<uint16_t>(scale));
        b.Word(0x7F8F, static_cast<uint16_t>(scale));
        // 255 is the most a size byte holds. It rounds up to 32 x 32 tiles of 32 bytes, 32768
        // bytes against 3072 of RAM, so most of the picture has nowhere to go.
        b.Byte(0x7F89, 255);
        b.Byte(0x7F8C, 255);
        b.Function(11);
        // The OR over the 32 bytes of tile 0 is non-zero if any plane of any pixel is set, so the
        // check does not depend on which source nibble was drawn.
        uint32_t first_tile = 0;
        for (uint16_t i = 0; i < 32; ++i)
            first_tile |= b.cx4.Read(0x6000 + i);
        EXPECT_NE(first_tile, 0u) << "scale " << scale << " drew pixel (0, 0)";
    }
    tests::Cx4Bench empty;
    empty.Byte(0x6000, 0x77);
    empty.Byte(0x7F89, 0);
    empty.Byte(0x7F8C, 255);
    empty.Function(11);
    EXPECT_EQ(empty.cx4.Read(0x6000), 0x77) << "w = 0 draws nothing";
}

TEST(Cx4Functions, ScaleRotateAtTheLargestSize) {
    for (uint8_t function : {uint8_t{3}, uint8_t{7}}) {
        tests::Cx4Bench b;
        // Every source pixel is 1, so wherever the transform lands inside the source the value is
        // known.
        for (uint32_t i = 0x600; i < Cx4RamBytes; ++i)
            b.Byte(static_cast<uint16_t>(0x6000 + i), 0x11);
        b.Long(0x7F83, 0x800000); // centre far outside: every product needs 64 bits
        b.Long(0x7F86, 0x7FFFFF);
        b.Byte(0x7F89, 255);
        b.Byte(0x7F8C, 255);
        b.Word(0x7F80, 77);
        // The two ends of a signed word. A centre of 2^23 times a scale near 2^15 is already about
        // 2^38. This bench only has to finish; the values are checked on the second one.
        b.Word(0x7F8F, 0x7FFF);
        b.Word(0x7F92, 0x8000);
        b.Function(function);
        tests::Cx4Bench identity;
        for (uint32_t i = 0x600; i < Cx4RamBytes; ++i)
            identity.Byte(static_cast<uint16_t>(0x6000 + i), 0x11);
        identity.Byte(0x7F89, 8);
        identity.Byte(0x7F8C, 8);
        identity.Word(0x7F8F, 0x100); // A = D = 256 x 16: one source pixel per pixel
        identity.Word(0x7F92, 0x100);
        identity.Function(function);
        EXPECT_EQ(identity.cx4.Read(0x6000), 0xFF) << "pixel value 1 in plane 0 of row 0";
        // Byte 16 is plane 2 of row 0, which pixel value 1 leaves clear.
        EXPECT_EQ(identity.cx4.Read(0x6010), 0x00);
        // An 8 x 8 picture at 4 bits ends at 0x601F, so 0x6020 is the first byte after its only
        // tile.
        if (function == 7) {
            EXPECT_EQ(identity.cx4.Read(0x6020), 0x00) << "the 16 padding pixels are 0";
        }
    }
}

TEST(Cx4Functions, ScaleRotateWithoutWidth) {
    for (uint8_t function : {uint8_t{3}, uint8_t{7}}) {
        tests::Cx4Bench b;
        // The marker sits on the first output byte: function 3 must leave it, function 7
        // overwrites it with zero padding.
        b.Byte(0x6000, 0x5A);
        b.Byte(0x7F89, 0);
        b.Byte(0x7F8C, 8);
        b.Function(function);
        EXPECT_EQ(b.cx4.Read(0x6000), function == 3 ? 0x5A : 0x00)
            << "function 7 still stores its 16 padding pixels";
    }
}

TEST(Cx4Functions, SpriteTableFromTheLargestRecordCount) {
    tests::Cx4Bench b;
    b.Byte(0x6626, 0);
    // 255 records of 16 bytes from offset 0x220 would end at 0x1210, while RAM ends at 0xC00.
    b.Byte(0x6620, 255); // 255 records run far past RAM
    // Record 64 would start at 0x6620, on top of the record count, so only 64 are filled in.
    for (uint32_t r = 0; r < 64; ++r) {
        const uint16_t record = static_cast<uint16_t>(0x6220 + 16 * r);
        if (record + 10 > 0x6C00)
            break;
        // A record holds x at +0, y at +2, the attributes at +4, a tile number at +5 and the
        // 24-bit address of its group list at +7.
        b.Word(record, 100);
        b.Word(static_cast<uint16_t>(record + 2), 50);
        b.Byte(static_cast<uint16_t>(record + 4), 0x30);
        b.Byte(static_cast<uint16_t>(record + 5), static_cast<uint8_t>(r));
        // Record 0 points at address 0, where the group count is 0, and so yields a single sprite.
        // The others share the list at 0xFFFFFE, whose groups start at 0xFFFFFF and cross the end
        // after one byte.
        b.Long(static_cast<uint16_t>(record + 7), r == 0 ? 0 : 0xFFFFFE);
    }
    b.bus.bytes[0xFFFFFE] = 255; // 255 groups, read across the end of the address space
    b.Function(0);
    EXPECT_EQ(b.cx4.Read(0x6000), 100);
    EXPECT_EQ(b.cx4.Read(0x6001), 50);
    EXPECT_EQ(b.cx4.Read(0x6003), 0x30);
    // Each sprite has two bits in this table, x bit 8 and then the size, so the mask picks out
    // sprite 0.
    EXPECT_EQ(b.cx4.Read(0x6200) & 3, 2) << "large, x bit 8 clear";
    EXPECT_EQ(b.cx4.Read(0x6004), 100) << "groups of zeros add one sprite at (x, y) each";
    EXPECT_EQ(b.cx4.Read(0x6005), 50);
    EXPECT_EQ(b.cx4.Read(0x6006), 1) << "tile 0 + record+5";
}

TEST(Cx4Functions, ProjectAVertexAtTheEye) {
    tests::Cx4Bench b;
    b.Word(0x7F80, 3);
    b.Byte(0x7F8C, 1);
    // Vertices are 16 bytes apart, with x at +1, y at +5 and z at +9. The three cover 0 / 0, 5 / 0
    // and an ordinary division.
    b.Word(0x6000 + 1, 0); // at z = 0 with no rotation Z + 149 is 0
    b.Word(0x6010 + 1, 5);
    b.Word(0x6020 + 1, 10);
    b.Word(0x6020 + 9, 100);
    // One line, given by the two vertex numbers that follow.
    b.Word(0x6B00, 1);
    b.Byte(0x6B02, 2);
    b.Byte(0x6B03, 0);
    b.Function(5);
    EXPECT_EQ(b.ReadWord(0x6001), 0u) << "0 x infinity is NaN, which converts to 0";
    EXPECT_EQ(b.ReadWord(0x6011), 0xFFFFu) << "saturated to 2^31 - 1, its low word";
    EXPECT_EQ(b.ReadWord(0x6021), 128u) << "10 x 149 / (100 x 144) + 128, toward zero";
    EXPECT_EQ(b.ReadWord(0x6025), 80u);
    // The count is the longer side plus one, 128 + 1. Vertex 0 projects to (0, 0) because its NaN
    // results become 0, hence the differences from (128, 80).
    EXPECT_EQ(b.ReadWord(0x6600), 129u) << "line 0 from vertex 2 to 0: dx = -128, dy = -80";
    EXPECT_EQ(b.ReadWord(0x6602), 0xFF00u) << "x step -256";
    // Steps carry 8 fraction bits: x moves one pixel to the left each time, and y moves -80 x 256
    // / 128 = -160, stored as 0xFF60.
    EXPECT_EQ(b.ReadWord(0x6605), static_cast<uint16_t>(-80 * 256 / 128)) << "y step";
}

// 65535 vertices and 65535 lines: the stores stop at the end of RAM, and the bytes that no
// vertex word and no line record covers (offsets 4 and 7 of each line record) stay.
TEST(Cx4Functions, ProjectAtTheLargestCounts) {
    tests::Cx4Bench b;
    std::mt19937 rng(3);
    std::vector<uint8_t> before(Cx4RamBytes);
    // Random contents are kept in a copy, so an untouched byte can be told from a written one.
    for (uint32_t i = 0; i < Cx4RamBytes; ++i) {
        before[i] = static_cast<uint8_t>(rng());
        b.Byte(static_cast<uint16_t>(0x6000 + i), before[i]);
    }
    b.Word(0x7F80, 0xFFFF);
    b.Byte(0x7F8C, 0xFF);
    b.Word(0x6B00, 0xFFFF);
    b.Function(5);
    // Offset 0x600 is a multiple of 16, so i % 16 is the place within a vertex record and also
    // within a pair of 8-byte line records. Lines write +0 to +3, +5 and +6; vertices write +1,
    // +2, +5 and +6.
    for (uint32_t i = 0x600; i < Cx4RamBytes; ++i) {
        const uint32_t in_record = i % 16;
        if (in_record == 4 || in_record == 7 || in_record == 12 || in_record == 15) {
            EXPECT_EQ(b.cx4.Read(static_cast<uint16_t>(0x6000 + i)), before[i]) << std::hex << i;
        }
    }
    EXPECT_EQ(b.cx4.Read(0x6000), before[0]) << "byte 0 of a vertex record is not written";
}

TEST(Cx4Functions, WireframeDrawsAndStaysInThePicture) {
    tests::Cx4Bench b;
    // Vertices at $12:1000 (0, 0, 0) and $12:1006 (40, 0, 0); one line of colour 3.
    const uint8_t vertices[12] = {0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0};
    // A vertex is three words, high byte first, so the pair 0, 40 is x = 40.
    for (uint32_t i = 0; i < 12; ++i)
        b.bus.bytes[0x121000 + i] = vertices[i];
    // A line is two vertex addresses, high byte first, and a colour. The addresses are 16 bits
    // wide; the vertices lie in the same bank as the line list, $12.
    const uint8_t line[5] = {0x10, 0x00, 0x10, 0x06, 0x03};
    for (uint32_t i = 0; i < 5; ++i)
        b.bus.bytes[0x122000 + i] = line[i];
    b.Long(0x7F80, 0x122000);
    b.Byte(0x7F90, 0xFF);
    b.Byte(0x6295, 1);
    b.Command(0x01);
    // (48, 48) to (87, 48): row 48 is tile row 6, pixel 48 starts tile column 6.
    const uint16_t tile = static_cast<uint16_t>(0x6300 + (6 * 12 + 6) * 16);
    // The picture has 12 tiles to a row at 16 bytes each, so this tile starts at 0x67E0. Pixels 48
    // to 55 are all on the line, and colour 3 sets both planes.
    EXPECT_EQ(b.cx4.Read(tile), 0xFF) << "plane 0 of the line's row";
    EXPECT_EQ(b.cx4.Read(tile + 1), 0xFF) << "plane 1";
    EXPECT_EQ(b.cx4.Read(tile + 2), 0x00) << "the row below";

    tests::Cx4Bench many;
    for (uint32_t i = 0; i < 255 * 5; ++i)
        many.bus.bytes[0x30FC00 + i] = static_cast<uint8_t>(i * 37); // runs into bank $31
    for (uint16_t i = 0; i < 0x300; ++i)
        many.Byte(0x6000 + i, 0xC3);
    many.Long(0x7F80, 0x30FC00);
    many.Byte(0x7F90, 0xFF);
    // This must come after the fill, because the line count lies inside the guarded range.
    many.Byte(0x6295, 255);
    many.Function(8);
    for (uint16_t i = 0; i < 0x300; ++i) {
        if (i != 0x295) { // the line count
            ASSERT_EQ(many.cx4.Read(0x6000 + i), 0xC3) << "255 lines stay in the picture at $6300";
        }
    }
}

TEST(Cx4Functions, WaveDrawsBelowTheCurve) {
    tests::Cx4Bench b;
    for (uint32_t i = 0; i < 128; ++i)
        b.Byte(static_cast<uint16_t>(0x6B00 + i), 0); // flat at y = 0: row 24
    b.Function(12);
    // Row 39 (y = 15 > 0) is colour 2: plane 1 set in tile row 4, row 7.
    const uint16_t tile = static_cast<uint16_t>(0x6000 + (4 * 32) * 16);
    // Row 7 of a 2-bit tile is bytes 14 and 15, planes 0 and 1. Tile row 4 starts 4 x 32 x 16 =
    // 0x800 bytes into the picture.
    EXPECT_EQ(b.cx4.Read(tile + 14), 0x00);
    EXPECT_EQ(b.cx4.Read(tile + 15), 0xFF);
    EXPECT_EQ(b.cx4.Read(0x6000), 0x00) << "above the wave";
}

} // namespace
} // namespace vorlan::coprocessors
