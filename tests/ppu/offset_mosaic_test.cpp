// Offset-per-tile and mosaic: which tilemap column, row and pixel each screen pixel shows,
// as tables of cases on maps whose pixels tell where they came from.
#include "tests/ppu/ppu_fixture.h"

#include <gtest/gtest.h>

namespace vorlan::tests {
namespace {

// An 8-bit character at word `word` whose every pixel has colour index `index`.
void WriteSolid8(PpuFixture& f, uint32_t word, uint32_t index) {
    // The character is four plane pairs of eight words each, the even plane in the low byte and
    // the odd one in the high byte. A solid colour makes each plane all ones or all zeros: index 5
    // has bits 0 and 2 set, so pairs 0 and 1 hold 0x00FF and pairs 2 and 3 hold 0.
    for (uint32_t pair = 0; pair < 4; ++pair) {
        for (uint32_t r = 0; r < 8; ++r) {
            const uint8_t low = (index >> (2 * pair)) & 1 ? 0xFF : 0;
            const uint8_t high = (index >> (2 * pair + 1)) & 1 ? 0xFF : 0;
            f.WriteVramWord(word + 8 * pair + r, static_cast<uint16_t>(low | (high << 8)));
        }
    }
}

// One word of BG3's map, by its place in the table; the test wraps columns at 64 and rows at 32
// when it stores it.
struct OffsetEntry {
    uint32_t column;
    uint32_t row;
    uint16_t value;
};

struct OffsetCase {
    uint8_t bgmode;
    uint8_t tm;
    uint16_t h, h3, v3;
    std::vector<OffsetEntry> entries;
    int32_t x;
    uint32_t column; // tilemap column the pixel shows
    uint32_t row;    // tilemap row
    const char* why;
};

// BG1 and BG2 share a 64x32 map at word 0x400 whose entry (c, r) names a solid character
// that encodes c mod 15 and r mod 8; BG3's map (the offset table) is 64x32 at word 0xC00.
void BuildOffsetScene(PpuFixture& f, uint8_t bgmode) {
    f.Write(0x2105, bgmode);
    // The upper bits give the map's place (0x04 is word 0x400, 0x0C word 0xC00) and a low 1 makes
    // it 64 columns wide.
    f.Write(0x2107, 0x05);
    f.Write(0x2108, 0x05);
    f.Write(0x2109, 0x0D);
    f.Write(0x210B, 0x22);
    // BG1 has 8-bit characters in mode 4 and 4-bit ones in mode 2, so size, numbering and palette
    // all depend on this.
    const bool eight_bit = (bgmode & 7) == 4;
    for (uint32_t n = 1; n <= 128; ++n) {
        if (eight_bit)
            WriteSolid8(f, 0x2000 + 32 * n, n);
        else
            f.WriteSolid4(0x2000 + 16 * n, (n - 1) % 15 + 1);
    }
    // Both depths give the same colour for a place. Column 3, row 2 is character 4 in palette 2 at
    // 4 bits, 2 * 16 + 4 = 36, and character 1 + 3 + 32 = 36 in its own colour at 8 bits.
    for (uint32_t r = 0; r < 32; ++r) {
        for (uint32_t c = 0; c < 64; ++c) {
            const uint32_t name = 1 + c % 15 + (eight_bit ? 16 * (r % 8) : 0);
            const uint32_t palette = eight_bit ? 0 : r % 8;
            // Columns 32 to 63 lie in a second 32x32 screen, 0x400 words after the first.
            f.WriteVramWord(0x400 + 0x400 * (c / 32) + r * 32 + c % 32,
                            static_cast<uint16_t>(name | (palette << 10)));
        }
    }
    // With colour i equal to i, a frame pixel read back is its CGRAM index.
    for (uint32_t i = 0; i < 256; ++i)
        f.SetColour(i, static_cast<uint16_t>(i));
}

TEST(OffsetPerTile, TableOfCases) {
    const OffsetCase cases[] = {
        {0x02, 0x01, 0, 0, 0, {{0, 0, 0x2010}}, 4, 0, 0, "H = 0: the tile at 0-7 takes no offset"},
        {0x02,
         0x01,
         0,
         0,
         0,
         {{0, 0, 0x2010}},
         12,
         3,
         0,
         "the tile at 8-15 takes table column H3 / 8"},
        {0x02,
         0x01,
         0,
         16,
         0,
         {{2, 0, 0x2008}, {0, 0, 0x2018}},
         12,
         2,
         0,
         "H3 = 16 moves to table column 2"},
        {0x02,
         0x01,
         5,
         0,
         0,
         {{0, 0, 0x2010}},
         1,
         0,
         0,
         "H = 5: pixels 0-2 are the leftmost column"},
        {0x02, 0x01, 5, 0, 0, {{0, 0, 0x2010}}, 3, 3, 0, "the tile at 3-10 uses column H3 / 8"},
        {0x02, 0x01, 5, 0, 0, {{0, 0, 0x2010}}, 10, 3, 0, "its last pixel too"},
        {0x02, 0x01, 5, 0, 0, {{0, 0, 0x2010}}, 11, 2, 0, "the next tile's entry is not enabled"},
        {0x02, 0x02, 0, 0, 0, {{0, 0, 0x2010}}, 12, 1, 0, "BG2 ignores an entry for BG1 only"},
        {0x02, 0x02, 0, 0, 0, {{0, 0, 0x6010}}, 12, 3, 0, "bit 14 enables it for BG2"},
        {0x02,
         0x01,
         0,
         0,
         0,
         {{0, 0, 0x2017}},
         12,
         3,
         0,
         "bits 0-2 of a horizontal entry do nothing"},
        {0x02,
         0x01,
         0,
         0,
         0,
         {{0, 1, 0x2009}},
         12,
         1,
         1,
         "vertical entry one row below: map y 1 + 9"},
        {0x02,
         0x01,
         0,
         0,
         0,
         {{0, 1, 0x2001}},
         12,
         1,
         0,
         "bits 0-2 of a vertical entry count: 1 + 1"},
        {0x02,
         0x01,
         0,
         0,
         8,
         {{0, 1, 0x2010}, {0, 2, 0x2008}},
         12,
         3,
         1,
         "V3 = 8: horizontal row 1, vertical row 2"},
        {0x04, 0x01, 0, 0, 0, {{0, 0, 0xA010}}, 12, 1, 2, "mode 4: bit 15 makes it vertical only"},
        {0x04, 0x01, 0, 0, 0, {{0, 0, 0x2010}}, 12, 3, 0, "mode 4: bit 15 clear, horizontal only"},
        {0x04, 0x01, 0, 0, 0, {{0, 1, 0xA010}}, 12, 1, 0, "mode 4 reads no second row"},
    };
    for (const OffsetCase& c : cases) {
        // A new machine for each case keeps one case's table entries out of the next.
        PpuFixture f;
        BuildOffsetScene(f, c.bgmode);
        f.Write(0x212C, c.tm);
        const uint32_t layer = c.tm == 0x02 ? 1 : 0;
        f.SetScroll(layer, c.h, 0);
        f.SetScroll(2, c.h3, c.v3);
        for (const OffsetEntry& e : c.entries)
            f.WriteVramWord(0xC00 + 0x400 * (e.column / 32 % 2) + (e.row % 32) * 32 + e.column % 32,
                            e.value);
        f.RenderLine(1);
        // The column (mod 15) and row (mod 8) that the pixel shows.
        const uint16_t colour = f.Pixel(1, c.x);
        const bool eight_bit = (c.bgmode & 7) == 4;
        // A backdrop pixel, colour 0, cannot pass: the unsigned subtraction wraps, giving 15 at 8
        // bits and 0xFFFFFFFF at 4, while the columns in the map's code are 0 to 14.
        const uint32_t column = eight_bit ? (colour - 1u) % 16 : colour % 16 - 1u;
        const uint32_t row = eight_bit ? (colour - 1u) / 16 : colour / 16u;
        EXPECT_EQ(column, c.column) << c.why;
        EXPECT_EQ(row, c.row) << c.why;
    }
}

// A one-layer mosaic scene (mode 1 BG1): character 1 has row r in colour r + 1, character 2
// column k in colour k + 1 and character 3 column k in colour k + 9.
class Mosaic : public testing::Test {
protected:
    void SetUp() override {
        f.Write(0x2105, 0x01);
        f.Write(0x2107, 0x04);
        f.Write(0x210B, 0x02);
        f.Write(0x212C, 0x01);
        for (uint32_t r = 0; r < 8; ++r) {
            Row4(1, r, [r](uint32_t) { return r + 1; });
            Row4(2, r, [](uint32_t k) { return k + 1; });
            Row4(3, r, [](uint32_t k) { return k + 9; });
        }
        for (uint32_t i = 0; i < 16; ++i)
            f.SetColour(i, static_cast<uint16_t>(i));
    }
    // Packs one row from index(k), the colour of pixel k counted from the left, which is bit 7 of
    // each plane. Planes 0 and 1 share word r of the character, planes 2 and 3 word 8 + r.
    template <class Index> void Row4(uint32_t n, uint32_t r, Index index) {
        uint8_t planes[4] = {};
        for (uint32_t k = 0; k < 8; ++k)
            for (uint32_t p = 0; p < 4; ++p)
                planes[p] = static_cast<uint8_t>(planes[p] | (((index(k) >> p) & 1) << (7 - k)));
        f.WriteVramWord(0x2000 + 16 * n + r, static_cast<uint16_t>(planes[0] | (planes[1] << 8)));
        f.WriteVramWord(0x2000 + 16 * n + 8 + r,
                        static_cast<uint16_t>(planes[2] | (planes[3] << 8)));
    }
    // Fills the whole 32x32 map, so the colour depends only on the position inside a tile.
    void FillMap(uint16_t entry) {
        for (uint32_t i = 0; i < 1024; ++i)
            f.WriteVramWord(0x400 + i, entry);
    }
    PpuFixture f;
};

TEST_F(Mosaic, LinesShowTheRowOfTheirBlockPlusOne) {
    FillMap(1);
    struct Case {
        uint8_t mosaic;
        int32_t line;
        uint32_t map_row;
    };
    const Case cases[] = {{0x11, 1, 1}, {0x11, 2, 3}, {0x11, 3, 3}, {0x11, 4, 5}, {0x11, 5, 5},
                          {0x31, 1, 1}, {0x31, 3, 1}, {0x31, 4, 5}, {0x31, 7, 5}};
    for (const Case& c : cases) {
        f.Write(0x2106, c.mosaic);
        f.RenderLine(c.line);
        EXPECT_EQ(f.Pixel(c.line, 0), c.map_row % 8 + 1)
            << "size " << (c.mosaic >> 4) + 1 << " line " << c.line;
    }
}

TEST_F(Mosaic, BlocksAlignToTheScreen) {
    struct Case {
        uint8_t mosaic;
        uint8_t bgmode;
        uint16_t h;
        uint16_t entries[2]; // tilemap columns 0 and 1
        int32_t x;
        uint16_t colour;
        const char* why;
    };
    // Size 3 with H 2 tells tile from column. Pixel 7 is in the block from 6, at map x 8, which
    // rounds down to 6. With 8x8 tiles the tile comes from 8 and the column from 6: character 3,
    // colour 6 + 9 = 15. With 16x16 tiles both come from 6: character 2, colour 7.
    const Case cases[] = {
        {0x31, 0x01, 0, {2, 2}, 0, 1, "size 4: block 0 shows map pixel 0"},
        {0x31, 0x01, 0, {2, 2}, 7, 5, "block 1 shows map pixel 4"},
        {0x41, 0x01, 0, {2, 2}, 254, 3, "size 5: pixel 254 is in the block of 250 (column 2)"},
        {0x41, 0x01, 0, {2, 2}, 255, 8, "the last block is pixel 255 alone"},
        {0x21, 0x01, 2, {2, 3}, 7, 15, "size 3, H 2, 8x8: column 6 of the tile at column 1"},
        {0x21, 0x11, 2, {2, 3}, 7, 7, "size 3, H 2, 16x16: column 6 of the tile at column 0"},
        {0x31, 0x01, 0, {0, 0}, 2, 0x1F, "a transparent sample leaves the block"},
    };
    for (const Case& c : cases) {
        f.Write(0x2105, c.bgmode);
        f.Write(0x2106, c.mosaic);
        // 0x1F is outside the characters' colours 1 to 15, so a backdrop pixel is unmistakable.
        f.SetColour(0, 0x1F);
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t col = 0; col < 32; ++col)
                f.WriteVramWord(0x400 + r * 32 + col, col < 2 ? c.entries[col] : 2);
        f.SetScroll(0, c.h, 0xFFFF);
        f.RenderLine(1);
        EXPECT_EQ(f.Pixel(1, c.x), c.colour) << c.why;
    }
}

// The block of 16 would start at 96, but the span starts at 100, so the sample is taken there and
// its column is then rounded down.
TEST_F(Mosaic, FirstBlockOfASpanSamplesTheSpanStart) {
    FillMap(2);
    f.Write(0x2106, 0xF1); // size 16
    // The value enables window 1 and inverts it, so the masked region is everything outside;
    // 0x212E applies it to BG1 on the main screen. Both edges belong to the window.
    f.Write(0x2123, 0x03); // BG1 drawn only inside window 1
    f.Write(0x2126, 100);
    f.Write(0x2127, 101);
    f.Write(0x212E, 0x01);
    f.SetColour(0, 0x1F);
    f.RenderLine(1);
    // Pixel 100's block samples map x 100, aligned to 96: column 0 of its tile.
    EXPECT_EQ(f.Pixel(1, 100), 1);
    // Without mosaic pixels 100 and 101 would show colours 5 and 6.
    EXPECT_EQ(f.Pixel(1, 101), 1);
    EXPECT_EQ(f.Pixel(1, 99), 0x1F);
    EXPECT_EQ(f.Pixel(1, 102), 0x1F);
}

} // namespace
} // namespace vorlan::tests
