// Sprites: the fast layer against the reference over random OAM, then tables of the cases
// that matter: sizes per OBSEL, the X wrap, the 32-sprite and 34-tile limits with their
// flags, priority rotation and the vertical wrap.
#include "tests/ppu/ppu_fixture.h"
#include "tests/ppu/ppu_reference.h"

#include <gtest/gtest.h>
#include <random>

namespace vorlan::tests {
namespace {

constexpr uint16_t Backdrop = 0x0421;

// Every 4-bit character of the first name table is solid: character t has colour index
// (t % 15) + 1, so a pixel's colour tells which tile drew it.
void FillSolidCharacters(PpuFixture& f, uint32_t base_word) {
    for (uint32_t t = 0; t < 512; ++t)
        f.WriteSolid4(base_word + 16 * t, (t % 15) + 1);
}

class SpriteScene : public testing::Test {
protected:
    void SetUp() override {
        f.Write(0x2101, 0x00); // 8/16 sizes, names at word 0
        f.Write(0x2105, 0x01);
        f.Write(0x212C, 0x10);
        f.SetColour(0, Backdrop);
        for (uint32_t i = 0; i < 128; ++i)
            f.SetColour(128 + i, static_cast<uint16_t>(0x1000 + i));
        // Park every sprite off the line map (y = 240 - 256: above the screen for 8-pixel
        // sprites of every size select used below).
        for (uint32_t n = 0; n < 128; ++n)
            f.SetSprite(n, 0, 0xE0, 0, 0, false);
        FillSolidCharacters(f, 0);
    }
    void Line(int32_t v) {
        f.console->Registers()[reg::Stat77] = 0;
        f.RenderLine(v);
    }
    uint8_t Stat77() const { return f.console->Registers()[reg::Stat77]; }
    // The colour of tile t of the first name table with palette 0.
    static uint16_t TileColour(uint32_t t) { return static_cast<uint16_t>(0x1000 + (t % 15) + 1); }
    PpuFixture f;
};

TEST_F(SpriteScene, MatchReferenceOverRandomOam) {
    std::mt19937 rng(0x0B1EC75u);
    for (int trial = 0; trial < 12; ++trial) {
        PpuFixture g;
        for (uint32_t i = 0; i < 65536; ++i)
            g.WriteVram(i, (rng() & 7) == 0 ? 0 : static_cast<uint8_t>(rng()));
        for (uint32_t i = 0; i < 256; ++i)
            g.SetColour(i, static_cast<uint16_t>(rng() & 0x7FFF));
        g.Write(0x2101, static_cast<uint8_t>(rng()));
        g.Write(0x2105, static_cast<uint8_t>(trial % 3 == 0 ? 0x01 : trial % 3 == 1 ? 0x09 : 0x03));
        g.Write(0x212C, 0x10);
        // Crowd the sprites onto the upper lines, so that many lines pass both limits.
        for (uint32_t n = 0; n < 128; ++n) {
            const int32_t x = static_cast<int32_t>(rng() % 512) - 256;
            const uint8_t y = static_cast<uint8_t>(trial % 2 == 0 ? rng() % 64 : rng());
            g.SetSprite(n, x, y, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                        (rng() & 1) != 0);
        }
        uint32_t first = 0;
        if (trial % 4 != 0) {
            first = rng() % 128;
            g.Write(0x2102, static_cast<uint8_t>(2 * first));
            g.Write(0x2103, 0x80);
        }
        g.RenderLine(0);
        for (int32_t v = 1; v <= 120; ++v) {
            g.console->Registers()[reg::Stat77] = 0;
            g.RenderLine(v);
            const reference::SpriteLine sprites = reference::Sprites(*g.console, v, first);
            const std::vector<uint16_t> want = reference::MainLine(*g.console, v, first, false);
            const uint8_t stat77 = g.console->Registers()[reg::Stat77];
            ASSERT_EQ((stat77 & 0x40) != 0, sprites.range_over)
                << "trial " << trial << " line " << v;
            ASSERT_EQ((stat77 & 0x80) != 0, sprites.time_over)
                << "trial " << trial << " line " << v;
            for (int32_t x = 0; x < 256; ++x)
                ASSERT_EQ(g.Pixel(v, x), want[x])
                    << "trial " << trial << " line " << v << " x " << x;
        }
    }
}

struct SizeCase {
    uint8_t obsel;
    bool large;
    int32_t width;
    int32_t height;
    const char* why;
};

TEST_F(SpriteScene, SizesFollowObsel) {
    const SizeCase cases[] = {
        {0x00, false, 8, 8, "0: 8 / 16"},        {0x00, true, 16, 16, "0: 8 / 16"},
        {0x20, false, 8, 8, "1: 8 / 32"},        {0x20, true, 32, 32, "1: 8 / 32"},
        {0x40, false, 8, 8, "2: 8 / 64"},        {0x40, true, 64, 64, "2: 8 / 64"},
        {0x60, false, 16, 16, "3: 16 / 32"},     {0x60, true, 32, 32, "3: 16 / 32"},
        {0x80, false, 16, 16, "4: 16 / 64"},     {0x80, true, 64, 64, "4: 16 / 64"},
        {0xA0, false, 32, 32, "5: 32 / 64"},     {0xA0, true, 64, 64, "5: 32 / 64"},
        {0xC0, false, 16, 32, "6: 16x32 small"}, {0xC0, true, 32, 64, "6: 32x64 large"},
        {0xE0, false, 16, 32, "7: 16x32 small"}, {0xE0, true, 32, 32, "7: 32x32 large"},
    };
    for (const SizeCase& c : cases) {
        f.Write(0x2101, c.obsel);
        f.SetSprite(0, 16, 9, 0, 0, c.large); // first line 10
        f.RenderLine(0);
        for (int32_t v = 1; v <= 10 + c.height; ++v)
            Line(v);
        EXPECT_NE(f.Pixel(10, 16), Backdrop) << c.why;
        EXPECT_NE(f.Pixel(10, 16 + c.width - 1), Backdrop) << c.why;
        EXPECT_EQ(f.Pixel(10, 16 + c.width), Backdrop) << c.why;
        EXPECT_EQ(f.Pixel(9, 16), Backdrop) << c.why;
        EXPECT_NE(f.Pixel(9 + c.height, 16), Backdrop) << c.why;
        EXPECT_EQ(f.Pixel(10 + c.height, 16), Backdrop) << c.why;
        EXPECT_EQ(f.Pixel(9 + c.height, 16), TileColour(16 * ((c.height - 1) / 8)))
            << c.why << ": the last line shows the last tile row";
    }
}

struct RectangleCase {
    uint8_t obsel;
    bool large;
    uint8_t attributes;
    int32_t line; // of a sprite whose first line is 20, at x 50
    int32_t x;
    uint32_t tile; // the tile drawn there; ~0u: nothing
    const char* why;
};

// Sizes 6 and 7 are not square: the flips mirror the width and the height apart.
TEST_F(SpriteScene, NonSquareSizesFlipTheirWidthAndHeightApart) {
    const RectangleCase cases[] = {
        {0xC0, false, 0x00, 20, 58, 0x01, "16x32: two tile columns"},
        {0xC0, false, 0x00, 20, 66, ~0u, "16x32: no third column"},
        {0xC0, false, 0x00, 51, 50, 0x30, "16x32: the last line is in tile row 3"},
        {0xC0, false, 0x40, 20, 50, 0x01, "16x32 flipped across: column 1 on the left"},
        {0xC0, false, 0x80, 20, 50, 0x30, "16x32 flipped down: row 3 on top"},
        {0xC0, true, 0xC0, 20, 50, 0x73, "32x64 flipped both ways: row 7, column 3"},
        {0xE0, true, 0x80, 20, 50, 0x30, "size 7 large is 32x32: flipped down, row 3 on top"},
        {0xE0, true, 0x00, 52, 50, ~0u, "size 7 large ends after 32 lines"},
    };
    for (const RectangleCase& c : cases) {
        SetUp();
        f.Write(0x2101, c.obsel);
        f.SetSprite(0, 50, 19, 0x00, c.attributes, c.large);
        f.RenderLine(0);
        Line(c.line);
        const uint16_t want = c.tile == ~0u ? Backdrop : TileColour(c.tile);
        EXPECT_EQ(f.Pixel(c.line, c.x), want) << c.why;
    }
}

struct WrapCase {
    int32_t x; // 9-bit OAM X, bit 8 included
    bool large;
    int32_t first_drawn; // -1: nothing drawn
    int32_t last_drawn;
    uint32_t first_tile; // tile at the first drawn pixel
    const char* why;
};

TEST_F(SpriteScene, XWrapsThroughItsNinthBit) {
    const WrapCase cases[] = {
        {0x1F8, false, -1, -1, 0, "x = -8: an 8-pixel sprite lies wholly off the left"},
        {0x1F8, true, 0, 7, 1, "x = -8: a 16-pixel sprite shows its right half"},
        {0x0F8, true, 248, 255, 0, "x = 248: cut at the right edge, no wrap to the left"},
        {0x100, true, -1, -1, 0, "x = -256 is off the line"},
        {0x1FF, false, 0, 6, 0, "x = -1: seven pixels"},
    };
    for (const WrapCase& c : cases) {
        f.SetSprite(0, c.x, 19, 0, 0, c.large);
        f.RenderLine(0);
        Line(20);
        for (int32_t x = 0; x < 256; ++x) {
            const bool drawn = c.first_drawn >= 0 && x >= c.first_drawn && x <= c.last_drawn;
            if (drawn)
                EXPECT_NE(f.Pixel(20, x), Backdrop) << c.why << " at " << x;
            else
                EXPECT_EQ(f.Pixel(20, x), Backdrop) << c.why << " at " << x;
        }
        if (c.first_drawn >= 0) {
            EXPECT_EQ(f.Pixel(20, c.first_drawn), TileColour(c.first_tile)) << c.why;
        }
    }
}

struct LimitCase {
    int32_t count;       // sprites on the line
    uint8_t obsel;       // their (small) size
    int32_t x_step;      // pixels between sprites
    uint8_t flags;       // STAT77 bits 7-6
    int32_t tiles_drawn; // 8-pixel columns that show a sprite; -1 when they overlap
    const char* why;
};

// Counts the 8-pixel columns of line 20 that show a sprite.
int32_t DrawnTiles(const PpuFixture& f) {
    int32_t tiles = 0;
    for (int32_t x = 0; x < 256; x += 8)
        tiles += f.Pixel(20, x) != Backdrop ? 1 : 0;
    return tiles;
}

TEST_F(SpriteScene, LineLimitsAndTheirFlags) {
    const LimitCase cases[] = {
        {32, 0x00, 8, 0x00, 32, "32 sprites of one tile: all drawn, no flag"},
        {33, 0x00, 7, 0x40, -1, "a 33rd sprite in range sets range over"},
        {8, 0xA0, 32, 0x00, 32, "32 tiles of 32-pixel sprites"},
        {9, 0xA0, 28, 0x80, -1, "36 tiles set time over"},
        {34, 0x00, 7, 0x40, -1, "34 one-tile sprites: range over without time over"},
        {18, 0x60, 14, 0x80, -1, "36 tiles of 16-pixel sprites"},
        {17, 0xC0, 14, 0x00, -1, "17 16x32 sprites (size 6): 34 tiles, counted by the width"},
        {18, 0xC0, 14, 0x80, -1, "18 16x32 sprites: 36 tiles"},
    };
    for (const LimitCase& c : cases) {
        SetUp();
        f.Write(0x2101, c.obsel);
        for (int32_t n = 0; n < c.count; ++n)
            f.SetSprite(static_cast<uint32_t>(n), n * c.x_step, 19, 0, 0, false);
        f.RenderLine(0);
        Line(20);
        EXPECT_EQ(Stat77() & 0xC0, c.flags) << c.why;
        if (c.tiles_drawn >= 0) {
            EXPECT_EQ(DrawnTiles(f), c.tiles_drawn) << c.why;
        }
    }
}

TEST_F(SpriteScene, FlagsAreSetOnSkippedFramesAndInForcedBlank) {
    for (uint32_t n = 0; n < 33; ++n)
        f.SetSprite(n, 0, 19, 0, 0, false);
    f.ppu->SetFrame(nullptr);
    Line(20);
    EXPECT_EQ(Stat77() & 0x40, 0x40) << "skipped frame";
    f.ppu->SetFrame(&f.frame);
    f.Write(0x2100, 0x8F);
    Line(20);
    EXPECT_EQ(Stat77() & 0x40, 0x40) << "forced blank";
}

TEST_F(SpriteScene, ThirtyThirdSpriteIsLeftOut) {
    for (uint32_t n = 0; n < 33; ++n)
        f.SetSprite(n, static_cast<int32_t>(n) * 7, 19, static_cast<uint8_t>(n), 0, false);
    f.RenderLine(0);
    Line(20);
    // Sprite 32 at x 224 stands alone on pixels 231-231+; sprite 31 ends at 224.
    EXPECT_EQ(f.Pixel(20, 230), Backdrop);
    EXPECT_EQ(f.Pixel(20, 224), TileColour(31));
}

TEST_F(SpriteScene, TimeOverDropsTheFirstFetchedTiles) {
    f.Write(0x2101, 0xA0); // 32 / 64
    for (uint32_t n = 0; n < 9; ++n)
        f.SetSprite(n, static_cast<int32_t>(n) * 28, 19, 0, 0, false);
    f.RenderLine(0);
    Line(20);
    // Sprite 0 (first in rotation) lost its two rightmost tiles (pixels 16-31), but sprite
    // 1 covers 28-31; pixels 16-27 show nothing.
    EXPECT_EQ(f.Pixel(20, 15), TileColour(1));
    EXPECT_EQ(f.Pixel(20, 16), Backdrop);
    EXPECT_EQ(f.Pixel(20, 27), Backdrop);
    EXPECT_EQ(f.Pixel(20, 28), TileColour(0));
}

// The budget counts only tiles on the line; a sprite reaching past the right edge loses its
// visible tiles first when it is the one that overflows it.
TEST_F(SpriteScene, TimeOverCountsOnlyTilesOnTheLine) {
    f.Write(0x2101, 0x20);               // 8 / 32
    f.SetSprite(0, 240, 19, 5, 0, true); // tiles at 240 and 248 on the line, two past it
    for (uint32_t n = 1; n <= 8; ++n)
        f.SetSprite(n, static_cast<int32_t>(n - 1) * 32, 19, 0, 0, true);
    f.SetSprite(9, 100, 19, 0, 0, false); // 2 + 32 + 1 = 35 tiles on the line
    f.RenderLine(0);
    Line(20);
    EXPECT_EQ(Stat77() & 0x80, 0x80);
    EXPECT_EQ(f.Pixel(20, 240), TileColour(5)) << "sprite 0 keeps one tile";
    EXPECT_EQ(f.Pixel(20, 248), TileColour(3)) << "its first fetched tile is dropped";
}

TEST_F(SpriteScene, EarlierInRotationWinsWhateverThePriority) {
    f.SetSprite(9, 40, 19, 1, 0x30, false);  // priority 3
    f.SetSprite(10, 40, 19, 2, 0x00, false); // priority 0
    f.RenderLine(0);
    Line(20);
    EXPECT_EQ(f.Pixel(20, 40), TileColour(1)) << "sprite 9 comes first without rotation";
    f.Write(0x2102, 20); // word 20: sprite 10
    f.Write(0x2103, 0x80);
    EXPECT_EQ(f.ppu->FirstSprite(), 10u);
    Line(20);
    EXPECT_EQ(f.Pixel(20, 40), TileColour(2)) << "with rotation sprite 10 comes first";
}

TEST_F(SpriteScene, RotationIsReadBackAtTheLastVisibleLine) {
    f.Write(0x2102, 20);
    f.Write(0x2103, 0x80);
    f.console->Registers().Set16(reg::OamAddress, 40); // moved without a notification
    f.RenderLine(223);
    EXPECT_EQ(f.ppu->FirstSprite(), 10u);
    f.RenderLine(224);
    EXPECT_EQ(f.ppu->FirstSprite(), 20u);
}

TEST_F(SpriteScene, YWrapsAboveTheScreen) {
    f.Write(0x2101, 0x20);                 // 8 / 32
    f.SetSprite(0, 0, 239, 0, 0, true);    // y = -16, 32 lines: rows 17-31 on lines 1-15
    f.SetSprite(1, 100, 239, 0, 0, false); // y = -16, 8 lines: invisible
    f.RenderLine(0);
    Line(1);
    Line(15);
    Line(16);
    EXPECT_EQ(f.ppu->Sprite(0).y, -16);
    EXPECT_NE(f.Pixel(1, 0), Backdrop);
    EXPECT_EQ(f.Pixel(1, 0), TileColour(0x20)) << "row 17 lies in tile row 2";
    EXPECT_NE(f.Pixel(15, 0), Backdrop);
    EXPECT_EQ(f.Pixel(16, 0), Backdrop);
    EXPECT_EQ(f.Pixel(1, 100), Backdrop);
}

TEST_F(SpriteScene, TileNumbersWrapWithinTheirRowAndColumn) {
    f.SetSprite(0, 50, 19, 0x0F, 0, true); // 16x16: tiles 0x0F, 0x00, 0x1F, 0x10
    f.RenderLine(0);
    Line(20);
    Line(28);
    EXPECT_EQ(f.Pixel(20, 50), TileColour(0x0F));
    EXPECT_EQ(f.Pixel(20, 58), TileColour(0x00));
    EXPECT_EQ(f.Pixel(28, 50), TileColour(0x1F));
    EXPECT_EQ(f.Pixel(28, 58), TileColour(0x10));
}

TEST_F(SpriteScene, FlipsMirrorTheWholeSprite) {
    f.SetSprite(0, 50, 19, 0x00, 0xC0, true); // both flips: tile 0x11 at the top left
    f.RenderLine(0);
    Line(20);
    EXPECT_EQ(f.Pixel(20, 50), TileColour(0x11));
    EXPECT_EQ(f.Pixel(20, 58), TileColour(0x10));
}

TEST_F(SpriteScene, SecondNameTableFollowsTheGap) {
    f.Write(0x2101, 0x08); // gap of one 4K-word step: table 2 at word 0x2000
    f.WriteSolid4(0x2000 + 16 * 3, 9);
    f.SetSprite(0, 50, 19, 3, 0x01, false);
    f.RenderLine(0);
    Line(20);
    EXPECT_EQ(f.Pixel(20, 50), 0x1009);
}

TEST_F(SpriteScene, ColourMathBitOnlyForTheUpperPalettes) {
    f.Write(0x2131, 0x10);
    f.SetSprite(0, 0, 0, 0, 0x06, false); // palette 3
    f.SetSprite(1, 0, 0, 0, 0x08, false); // palette 4
    f.RenderLine(1);
    EXPECT_EQ(f.ppu->Sprite(0).priority & 1, 0);
    EXPECT_EQ(f.ppu->Sprite(1).priority & 1, 1);
}

TEST_F(SpriteScene, HiresModeDoublesEverySpritePixel) {
    f.Write(0x2105, 0x05);
    f.SetSprite(0, 10, 19, 0, 0, false);
    f.RenderFrame(224); // the first mode 5 frame widens
    f.RenderFrame(224);
    ASSERT_EQ(f.ppu->FrameWidth(), 512);
    EXPECT_EQ(f.Pixel(20, 19), Backdrop);
    EXPECT_NE(f.Pixel(20, 20), Backdrop);
    EXPECT_NE(f.Pixel(20, 35), Backdrop);
    EXPECT_EQ(f.Pixel(20, 36), Backdrop);
}

TEST_F(SpriteScene, OamWritesDecodeAtOnceOnlyOutsideVblank) {
    f.RenderLine(1); // decodes what SetUp left
    f.SetVCounter(100);
    f.WriteOam(4 * 5, 77);
    EXPECT_EQ(f.ppu->Sprite(5).x, 77) << "a visible-line write decodes at once";
    EXPECT_FALSE(f.ppu->AreSpritesDirty());
    f.SetVCounter(230);
    f.WriteOam(4 * 6, 99);
    EXPECT_NE(f.ppu->Sprite(6).x, 99) << "a V-blank write only marks the table";
    EXPECT_TRUE(f.ppu->AreSpritesDirty());
    f.RenderLine(1);
    EXPECT_EQ(f.ppu->Sprite(6).x, 99);
    f.SetVCounter(100);
    f.WriteOam(512 + 2, 0x55); // X bit 8 of sprites 8 to 11
    for (uint32_t n = 8; n < 12; ++n)
        EXPECT_EQ(f.ppu->Sprite(n).x, -256) << "a high-table byte decodes its four sprites";
}

} // namespace
} // namespace vorlan::tests
