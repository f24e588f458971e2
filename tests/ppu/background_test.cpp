// Background drawing compared with the per-pixel reference over random VRAM, palettes,
// scrolls, tilemap sizes, character bases, flips and depths, one harness for every tile
// shape; then the edge cases of the line walk.
#include "ppu/private/bg_line.h"
#include "tests/ppu/ppu_fixture.h"
#include "tests/ppu/ppu_reference.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace vorlan::tests {
namespace {

struct ShapeCase {
    const char* name;
    uint8_t bgmode;
    uint8_t cgwsel;
    const char* why;
};

const ShapeCase ShapeCases[] = {
    {"Mode0", 0x00, 0, "four 2-bit 8x8 layers, each with its own 32 colours"},
    {"Mode0Big", 0xF0, 0, "four 2-bit 16x16 layers: quad characters and 64-column maps at 512"},
    {"Mode1", 0x01, 0, "4-bit BG1 and BG2 over a 2-bit BG3"},
    {"Mode1Bg3Front", 0x09, 0, "BG3's priority tiles in front of everything"},
    {"Mode1MixedSizes", 0x51, 0, "16x16 BG1 and BG3 beside an 8x8 BG2"},
    {"Mode2", 0x02, 0, "two 4-bit layers in the modes 2-7 priority order"},
    {"Mode2Big", 0x32, 0, "two 4-bit 16x16 layers"},
    {"Mode3", 0x03, 0, "an 8-bit layer through CGRAM"},
    {"Mode3Direct", 0x03, 1, "an 8-bit layer in direct colour, palette bits ignored"},
    {"Mode3Big", 0x13, 0, "an 8-bit 16x16 layer: 1024-tile wrap of n+1, n+16, n+17"},
    {"Mode4", 0x04, 0, "an 8-bit layer over a 2-bit one"},
    {"Mode4BigDirect", 0x34, 1, "8-bit 16x16 in direct colour beside a 2-bit 16x16"},
    {"Mode5", 0x05, 0, "hires 16x8 tiles drawn on a 512-pixel line"},
    {"Mode5Big", 0x35, 0, "hires 16x16 tiles"},
    {"Mode6", 0x06, 0, "the one hires layer of mode 6"},
    {"Mode6Big", 0x16, 0, "mode 6 with 16x16 tiles"},
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class BackgroundShapes : public testing::TestWithParam<ShapeCase> {};

// Random VRAM in which about a quarter of the characters are empty, so that the empty-tile
// skip is exercised beside visible tiles.
void FillVram(PpuFixture& f, std::mt19937& rng) {
    for (uint32_t block = 0; block < 65536 / 64; ++block) {
        const bool empty = (rng() & 3) == 0;
        for (uint32_t i = 0; i < 64; ++i)
            f.WriteVram(block * 64 + i, empty ? 0 : static_cast<uint8_t>(rng()));
    }
}

// Compares every visible line of the second frame (the first may switch the frame's width)
// and stops at the first differing pixel.
void CompareFrame(PpuFixture& f, int trial) {
    f.RenderFrame(224);
    f.RenderFrame(224);
    const bool wide = f.ppu->FrameWidth() == 512;
    for (int32_t v = 1; v <= 224; ++v) {
        const std::vector<uint16_t> want = reference::MainLine(*f.console, v, 0, wide);
        for (int32_t x = 0; x < static_cast<int32_t>(want.size()); ++x) {
            if (f.Pixel(v, x) != want[x]) {
                ADD_FAILURE() << "trial " << trial << " line " << v << " pixel " << x << ": got "
                              << std::hex << f.Pixel(v, x) << ", want " << want[x];
                return;
            }
        }
    }
}

TEST_P(BackgroundShapes, MatchReferenceOverRandomState) {
    const ShapeCase& c = GetParam();
    SCOPED_TRACE(c.why);
    std::mt19937 rng(0x5EED0000u + c.bgmode * 7 + c.cgwsel);
    for (int trial = 0; trial < 6; ++trial) {
        PpuFixture f;
        FillVram(f, rng);
        for (uint32_t i = 0; i < 256; ++i)
            f.SetColour(i, static_cast<uint16_t>(rng() & 0x7FFF));
        f.Write(0x2105, c.bgmode);
        f.Write(0x2130, c.cgwsel);
        for (uint16_t sc = 0x2107; sc <= 0x210A; ++sc)
            f.Write(sc, static_cast<uint8_t>(rng()));
        f.Write(0x210B, static_cast<uint8_t>(rng()));
        f.Write(0x210C, static_cast<uint8_t>(rng()));
        for (uint32_t layer = 0; layer < 4; ++layer) {
            // Mostly within the 10 bits games use; sometimes the whole register.
            const uint16_t mask = (rng() & 3) == 0 ? 0xFFFF : 0x03FF;
            f.SetScroll(layer, static_cast<uint16_t>(rng() & mask),
                        static_cast<uint16_t>(rng() & mask));
        }
        f.Write(0x212C, static_cast<uint8_t>(trial == 0 ? 0x0F : (rng() & 0x0F) | 1));
        CompareFrame(f, trial);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShape, BackgroundShapes, testing::ValuesIn(ShapeCases),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

// The line walk cuts a span into the tile it starts in, its whole tiles and the tile it ends
// in; a window that gives BG1 one or two spans puts those cuts at chosen places in the tiles,
// for every depth and tile shape, over random characters, maps, flips and priorities.
TEST(BackgroundSpans, EdgesWithinTilesMatchReference) {
    struct EdgeCase {
        uint16_t h_scroll;
        uint8_t left;
        uint8_t right;
        bool inside; // BG1 shown inside the window (one span) or outside it (two)
        const char* why;
    };
    const EdgeCase cases[] = {
        {3, 10, 12, true, "starts and ends within one tile"},
        {0, 8, 15, true, "exactly one whole tile"},
        {0, 8, 20, true, "starts on a tile's first column, ends within the next tile"},
        {2, 7, 8, true, "two pixels across a tile edge"},
        {5, 100, 100, true, "one pixel"},
        {200, 50, 70, true, "crosses from column 31 into the adjacent screen within a tile"},
        {4, 120, 140, false, "from the line's start and to its end, both cut within tiles"},
        {1, 250, 255, true, "ends at the line's last pixel within a tile"},
        {0, 0, 6, true, "starts at pixel 0 and ends within the first tile"},
        {7, 1, 254, false, "two spans of one pixel each at the line's ends"},
    };
    const struct {
        uint8_t bgmode;
        const char* name;
    } shapes[] = {{0x00, "2-bit 8x8"},  {0x01, "4-bit 8x8"},   {0x11, "4-bit 16x16"},
                  {0x03, "8-bit 8x8"},  {0x13, "8-bit 16x16"}, {0x05, "hires 16x8"},
                  {0x15, "hires 16x16"}};
    std::mt19937 rng(0xED6E5000u);
    int trial = 0;
    for (const EdgeCase& k : cases) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(k.why) + ", " + shape.name);
            PpuFixture f;
            FillVram(f, rng);
            for (uint32_t i = 0; i < 256; ++i)
                f.SetColour(i, static_cast<uint16_t>(rng() & 0x7FFF));
            f.Write(0x2105, shape.bgmode);
            f.Write(0x2107, 0x05); // 64x32, so that the walk crosses into the adjacent screen
            f.Write(0x2108, static_cast<uint8_t>(rng()));
            f.Write(0x210B, static_cast<uint8_t>(rng()));
            f.SetScroll(0, k.h_scroll, static_cast<uint16_t>(rng() & 0x3FF));
            f.SetScroll(1, static_cast<uint16_t>(rng() & 0x3FF),
                        static_cast<uint16_t>(rng() & 0x3FF));
            f.Write(0x2123, k.inside ? 0x03 : 0x02); // BG1 masked outside or inside window 1
            f.Write(0x2126, k.left);
            f.Write(0x2127, k.right);
            f.Write(0x212E, 0x01);
            f.Write(0x212C, 0x03);
            CompareFrame(f, trial++);
        }
    }
}

// A fixture with one 2-bit layer (mode 0 BG1) whose map and characters the test writes.
class OneLayer : public testing::Test {
protected:
    void SetUp() override {
        f.Write(0x2105, 0x00);
        f.Write(0x2107, 0x04); // map at word 0x0400, 32x32
        f.Write(0x210B, 0x01); // characters at word 0x1000
        f.Write(0x212C, 0x01);
        f.SetColour(0, 0x1111);
        for (uint32_t i = 1; i < 32; ++i)
            f.SetColour(i, static_cast<uint16_t>(0x100 + i));
    }
    // Character n of the 2-bit layer: each row's pixels take the colour indexes given.
    void SetCharacterRow(uint32_t n, uint32_t row, const uint8_t (&indexes)[8]) {
        uint8_t low = 0, high = 0;
        for (int px = 0; px < 8; ++px) {
            low = static_cast<uint8_t>(low | ((indexes[px] & 1) << (7 - px)));
            high = static_cast<uint8_t>(high | (((indexes[px] >> 1) & 1) << (7 - px)));
        }
        const uint32_t word = 0x1000 + n * 8 + row;
        f.WriteVramWord(word, static_cast<uint16_t>(low | (high << 8)));
    }
    void SetEntry(uint32_t col, uint32_t row, uint16_t entry) {
        f.WriteVramWord(0x0400 + row * 32 + col, entry);
    }
    PpuFixture f;
};

TEST_F(OneLayer, ColumnsFollowTheHorizontalScroll) {
    const uint8_t ramp[8] = {1, 2, 3, 1, 2, 3, 1, 2};
    for (uint32_t r = 0; r < 8; ++r)
        SetCharacterRow(1, r, ramp);
    for (uint32_t col = 0; col < 32; ++col)
        SetEntry(col, 0, 1);
    f.SetScroll(0, 3, 0xFFFF); // V scroll -1: line 1 shows map row 0
    f.RenderLine(0);
    f.RenderLine(1);
    // Pixel 0 shows column 3 of its tile; pixel 253 the last column of the first tile
    // column to the right of the scroll; pixel 255 column 2 of the last tile.
    EXPECT_EQ(f.Pixel(1, 0), 0x100 + ramp[3]);
    EXPECT_EQ(f.Pixel(1, 4), 0x100 + ramp[7]);
    EXPECT_EQ(f.Pixel(1, 5), 0x100 + ramp[0]);
    EXPECT_EQ(f.Pixel(1, 253), 0x100 + ramp[0]);
    EXPECT_EQ(f.Pixel(1, 255), 0x100 + ramp[2]);
}

TEST_F(OneLayer, LineOneShowsMapRowOne) {
    const uint8_t solid[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    SetCharacterRow(2, 1, solid);
    SetEntry(0, 0, 2);
    f.RenderLine(0);
    f.RenderLine(1);
    f.RenderLine(2);
    EXPECT_EQ(f.Pixel(1, 0), 0x101) << "map y is the line number plus the scroll";
    EXPECT_EQ(f.Pixel(2, 0), 0x1111) << "row 2 of the character is empty";
}

TEST_F(OneLayer, IndexZeroIsTransparentWhateverItsPriority) {
    const uint8_t half[8] = {0, 0, 0, 0, 3, 3, 3, 3};
    SetCharacterRow(1, 1, half);
    SetEntry(0, 0, 0x2001); // priority bit set
    f.RenderLine(0);
    f.RenderLine(1);
    EXPECT_EQ(f.Pixel(1, 0), 0x1111);
    EXPECT_EQ(f.Pixel(1, 4), 0x103);
}

TEST_F(OneLayer, FlipsMirrorTheCharacter) {
    const uint8_t ramp[8] = {1, 2, 3, 0, 0, 0, 0, 0};
    const uint8_t solid[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    SetCharacterRow(1, 1, ramp);
    SetCharacterRow(1, 6, solid);
    SetEntry(0, 0, 0x4001); // horizontal flip
    SetEntry(1, 0, 0x8001); // vertical flip: line 1 shows character row 6
    f.RenderLine(0);
    f.RenderLine(1);
    EXPECT_EQ(f.Pixel(1, 7), 0x101);
    EXPECT_EQ(f.Pixel(1, 5), 0x103);
    EXPECT_EQ(f.Pixel(1, 0), 0x1111);
    EXPECT_EQ(f.Pixel(1, 8), 0x102);
}

TEST_F(OneLayer, EmptyTilesAreDecodedOnceAndSkipped) {
    SetEntry(0, 0, 5); // character 5 is all zero
    f.RenderLine(0);
    f.RenderLine(1);
    const uint32_t tile = 0x1000 / 8 + 5;
    EXPECT_EQ(f.ppu->TileFlags(2)[tile], ppu::TileEmpty);
    EXPECT_EQ(f.Pixel(1, 0), 0x1111);
    const uint8_t solid[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    SetCharacterRow(5, 1, solid);
    EXPECT_EQ(f.ppu->TileFlags(2)[tile], ppu::TileStale) << "a changed byte invalidates";
    f.RenderLine(1);
    EXPECT_EQ(f.ppu->TileFlags(2)[tile], ppu::TileVisible);
    EXPECT_EQ(f.Pixel(1, 0), 0x101);
}

TEST_F(OneLayer, MapWrapsIntoTheAdjacentScreen) {
    f.Write(0x2107, 0x05); // 64x32: the right screen follows at word 0x0800
    const uint8_t solid1[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const uint8_t solid2[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    SetCharacterRow(1, 1, solid1);
    SetCharacterRow(2, 1, solid2);
    SetEntry(31, 0, 1);
    f.WriteVramWord(0x0800, 2); // right screen, column 0
    f.SetScroll(0, 248, 0);
    f.RenderLine(0);
    f.RenderLine(1);
    EXPECT_EQ(f.Pixel(1, 0), 0x101);
    EXPECT_EQ(f.Pixel(1, 8), 0x102) << "map x 256 lies in the upper-right screen";
    f.Write(0x2107, 0x04); // 32x32: every quadrant is the same screen
    f.RenderLine(1);
    EXPECT_EQ(f.Pixel(1, 8), 0x1111) << "map x 256 repeats column 0 of the one screen";
}

// The line routine alone: a pixel wins only with a priority value above the one present.
TEST(BackgroundLineRoutine, EqualPriorityDoesNotReplace) {
    std::vector<uint8_t> vram(65536, 0);
    auto table = std::make_unique<ppu::TileTable2>();
    // Character 0: every pixel index 1; the map (at byte 0x800) names it everywhere.
    for (uint32_t r = 0; r < 8; ++r)
        vram[2 * r] = 0xFF;
    std::array<uint16_t, 256> palette{};
    palette[1] = 0x0042;
    ppu::SpanList spans;
    spans.count = 1;
    spans.start[0] = 0;
    spans.end[0] = 255;
    std::array<uint16_t, 512> line{};
    std::array<uint8_t, 512> depth{};
    ppu::LayerContext c;
    c.vram = vram.data();
    c.tile_data = table->data.data();
    c.tile_flags = table->flags.data();
    c.tilemap.fill(vram.data() + 0x800);
    c.palette = palette.data();
    c.spans = &spans;
    c.line_out = line.data();
    c.depth_out = depth.data();
    c.line = 1;
    const ppu::BgLineRoutine draw = ppu::BgLineRoutineFor(2, ppu::BgShape::Tile8x8);
    struct Case {
        uint8_t present;
        uint8_t drawn;
        bool replaces;
        const char* why;
    };
    const Case cases[] = {
        {0x90, 0x90, false, "an equal value does not win"},
        {0x90, 0x91, true, "the colour-math bit makes it greater"},
        {0x91, 0x90, false, "lower by the colour-math bit"},
        {0xA2, 0xC0, true, "a higher level covers a sprite pixel"},
        {0x01, 0x20, true, "any layer covers the backdrop"},
    };
    for (const Case& k : cases) {
        line.fill(0x1234);
        depth.fill(k.present);
        c.depth_low = c.depth_high = k.drawn;
        draw(c);
        EXPECT_EQ(line[100], k.replaces ? 0x0042 : 0x1234) << k.why;
        EXPECT_EQ(depth[100], k.replaces ? k.drawn : k.present) << k.why;
    }
    spans.count = 0;
    line.fill(0x1234);
    depth.fill(0);
    draw(c);
    EXPECT_EQ(line[0], 0x1234) << "a span count of 0 draws nothing";
}

} // namespace
} // namespace vorlan::tests
