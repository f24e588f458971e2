// Mode 7: the matrix, scroll and centre; the screen-over modes; flips; mosaic; EXTBG and
// direct colour, on a map whose every pixel tells where it came from.
#include "ppu/private/mode7_line.h"
#include "tests/ppu/ppu_fixture.h"
#include "tests/ppu/ppu_reference.h"

#include <gtest/gtest.h>

namespace vorlan::tests {
namespace {

constexpr uint16_t Backdrop = 0x7C1F;

// The map: tile (col, row) = (col * 7 + row * 13) mod 256; pixel (px, py) of tile t has colour
// index (t + px + 8 * py) mod 255 + 1, never 0. CGRAM colour i is i.
uint32_t TileAt(uint32_t col, uint32_t row) {
    return (col * 7 + row * 13) % 256;
}
uint8_t TilePixel(uint32_t t, uint32_t px, uint32_t py) {
    return static_cast<uint8_t>((t + px + 8 * py) % 255 + 1);
}
// Colour index at map pixel (x, y), both 0 to 1023.
uint16_t MapIndex(uint32_t x, uint32_t y) {
    return TilePixel(TileAt(x / 8 % 128, y / 8 % 128), x % 8, y % 8);
}

class Mode7 : public testing::Test {
protected:
    void SetUp() override {
        f.WriteMode7Plane(TileAt, TilePixel);
        for (uint32_t i = 1; i < 256; ++i)
            f.SetColour(i, static_cast<uint16_t>(i));
        f.SetColour(0, Backdrop);
        f.Write(0x2105, 0x07);
        f.Write(0x212C, 0x01);
        Matrix(256, 0, 0, 256);
    }
    void Word(uint16_t address, int32_t value) {
        f.Write(address, static_cast<uint8_t>(value));
        f.Write(address, static_cast<uint8_t>(value >> 8));
    }
    void Matrix(int32_t a, int32_t b, int32_t c, int32_t d) {
        Word(0x211B, a);
        Word(0x211C, b);
        Word(0x211D, c);
        Word(0x211E, d);
    }
    void Scroll(int32_t h, int32_t v) {
        f.console->Latches().Set16(latch::M7hofs, static_cast<uint16_t>(h & 0x1FFF));
        f.console->Latches().Set16(latch::M7vofs, static_cast<uint16_t>(v & 0x1FFF));
    }
    // A rotated plane: a homebrew game's matrix, whose picture the floored origin matches.
    void RotatedPlane() {
        Matrix(-237, -98, 98, -237);
        Word(0x211F, 152);
        Word(0x2120, 120);
        Scroll(-100, -100);
    }
    // Lines 1 to last of the main screen against the reference renderer.
    testing::AssertionResult LinesMatchTheReference(int32_t last) {
        for (int32_t v = 1; v <= last; ++v) {
            const std::vector<uint16_t> want = reference::MainLine(*f.console, v, 0, false);
            for (int32_t x = 0; x < 256; ++x) {
                if (f.Pixel(v, x) != want[x])
                    return testing::AssertionFailure() << "line " << v << " pixel " << x << ": "
                                                       << f.Pixel(v, x) << ", not " << want[x];
            }
        }
        return testing::AssertionSuccess();
    }
    PpuFixture f;
};

TEST_F(Mode7, IdentityShowsTheMapAtTheLineNumber) {
    for (int32_t v : {1, 100, 224}) {
        f.RenderLine(v);
        for (int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(f.Pixel(v, x), MapIndex(x, v)) << "line " << v << " x " << x;
    }
}

TEST_F(Mode7, ScrollCentreAndMatrix) {
    struct Case {
        int32_t a, b, c, d, h, v, cx, cy;
        int32_t x, line;
        uint32_t map_x, map_y;
        const char* why;
    };
    const Case cases[] = {
        {256, 0, 0, 256, 30, 40, 0, 0, 5, 10, 35, 50, "scroll adds"},
        {512, 0, 0, 256, 0, 0, 0, 0, 5, 10, 10, 10, "a = 2.0 doubles x"},
        {0, 256, 256, 0, 0, 0, 0, 0, 5, 10, 10, 5, "swapped axes"},
        {128, 0, 0, 128, 0, 0, 100, 100, 120, 120, 110, 110, "half scale about the centre"},
        {-256, 0, 0, 256, 0, 0, 128, 0, 100, 10, 156, 10, "mirrored about the centre"},
    };
    for (const Case& k : cases) {
        Matrix(k.a, k.b, k.c, k.d);
        Word(0x211F, k.cx);
        Word(0x2120, k.cy);
        Scroll(k.h, k.v);
        f.RenderLine(k.line);
        EXPECT_EQ(f.Pixel(k.line, k.x), MapIndex(k.map_x, k.map_y)) << k.why;
    }
}

// The line origin worked by hand: each of the six products floored to a multiple of 64 (toward
// minus infinity for a negative one) before the centre is added.
TEST(Mode7Origin, LineStartProductsRoundDownToMultiplesOf64) {
    struct Case {
        int32_t a, b, c, d, scroll_x, scroll_y, centre_x, centre_y, y;
        int32_t x0, y0;
        const char* why;
    } cases[] = {
        {256, 0, 0, 256, 0, 0, 0, 0, 10, 0, 2560, "identity: multiples of 64 stay"},
        {100, 0, 0, 100, 3, 0, 0, 0, 5, 256, 448, "A*h = 300 -> 256, D*y = 500 -> 448"},
        {-237, -98, 98, -237, -100, -100, 152, 120, 10, 119104, 55680,
         "rotated: A*h = 59724 -> 59712, B*v = 21560 -> 21504, B*y = -980 -> -1024; "
         "C*h = -24696 -> -24704, D*v = 52140 -> 52096, D*y = -2370 -> -2432"},
        {-1, 0, 0, -1, 1, 1, 0, 0, 1, -64, -128, "-1 floors to -64, not 0"},
        {63, 63, 63, 63, 1, 1, 0, 0, 1, 0, 0, "63 floors to 0"},
    };
    for (const Case& k : cases) {
        ppu::Mode7Params m;
        m.matrix_a = k.a;
        m.matrix_b = k.b;
        m.matrix_c = k.c;
        m.matrix_d = k.d;
        m.scroll_x = k.scroll_x;
        m.scroll_y = k.scroll_y;
        m.centre_x = k.centre_x;
        m.centre_y = k.centre_y;
        const ppu::Mode7Origin o = ppu::LineOrigin(m, k.y);
        EXPECT_EQ(o.x0, k.x0) << k.why;
        EXPECT_EQ(o.y0, k.y0) << k.why;
    }
}

// The rotated plane drawn straight, flipped, with mosaic and as EXTBG, against the reference
// renderer.
TEST_F(Mode7, RotatedPlaneMatchesTheReferenceInEveryVariant) {
    struct Variant {
        uint8_t m7sel, mosaic, setini, tm;
        const char* why;
    } variants[] = {
        {0x00, 0x00, 0x00, 0x01, "straight"},
        {0x03, 0x00, 0x00, 0x01, "flipped both ways"},
        {0x00, 0x31, 0x00, 0x01, "mosaic blocks of 4"},
        {0xC0, 0x00, 0x00, 0x01, "character 0 outside the map"},
        {0x00, 0x00, 0x40, 0x02, "EXTBG"},
    };
    RotatedPlane();
    for (const Variant& k : variants) {
        f.Write(0x211A, k.m7sel);
        f.Write(0x2106, k.mosaic);
        f.Write(0x2133, k.setini);
        f.Write(0x212C, k.tm);
        f.RenderFrame(120);
        f.RenderFrame(120);
        ASSERT_TRUE(LinesMatchTheReference(120)) << k.why;
    }
}

// The group of eight starts from the line's first pixel and the step split into whole pixels
// and fraction: the largest steps either way, flipped or not, against the reference.
TEST_F(Mode7, LargestStepsMatchTheReference) {
    const struct {
        int32_t a, c;
        uint8_t m7sel;
        const char* why;
    } cases[] = {
        {-32768, 32767, 0x00, "the largest steps, x backwards"},
        {-32768, -32768, 0x01, "flipped: the step -(-32768) leaves 16 bits"},
        {32767, -255, 0x03, "flipped both ways, a fraction of 0xFF downwards"},
        {-1, 1, 0x00, "steps of one 256th each way"},
    };
    Word(0x211F, 77);
    Word(0x2120, 300);
    Scroll(-333, 41);
    for (const auto& k : cases) {
        Matrix(k.a, 91, k.c, -130);
        f.Write(0x211A, k.m7sel);
        f.RenderFrame(20);
        ASSERT_TRUE(LinesMatchTheReference(20)) << k.why;
    }
}

// The plane is read through the renderer's table of each map entry's character, so it must
// follow VRAM however VRAM changes: through writes, and loaded by the console without them.
TEST_F(Mode7, PlaneFollowsEveryChangeOfVram) {
    enum class Change { Written, LoadedWithBlock, LoadedWithoutBlock };
    const struct {
        Change change;
        uint32_t seed;
        const char* why;
    } cases[] = {
        {Change::Written, 1, "map entries and characters written after lines were drawn"},
        {Change::LoadedWithBlock, 2, "a state load: VRAM loaded, then the renderer's block"},
        {Change::LoadedWithoutBlock, 3, "a state load whose renderer block is unusable"},
    };
    RotatedPlane();
    core::StateImage saved;
    f.ppu->SaveState(saved);
    std::vector<uint8_t> block;
    saved.CollectBytes(block);
    for (const auto& k : cases) {
        f.RenderFrame(60);
        const auto tile_at = [&k](uint32_t col, uint32_t row) {
            return static_cast<uint8_t>((col * 3 + row * 5 + k.seed * 17) % 256);
        };
        const auto pixel = [&k](uint32_t t, uint32_t px, uint32_t py) {
            return static_cast<uint8_t>((t * 7 + px * 3 + py + k.seed) % 255 + 1);
        };
        if (k.change == Change::Written) {
            f.WriteMode7Plane(tile_at, pixel);
        } else {
            PpuFixture source;
            source.WriteMode7Plane(tile_at, pixel);
            std::copy_n(source.console->Vram(), core::VramBytes, f.console->Vram());
            const std::vector<uint8_t> bytes =
                k.change == Change::LoadedWithBlock ? block : std::vector<uint8_t>{};
            core::StateImage image;
            image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
            f.ppu->LoadState(image);
        }
        f.RenderFrame(60);
        ASSERT_TRUE(LinesMatchTheReference(60)) << k.why;
    }
}

TEST_F(Mode7, ScreenOverModes) {
    Scroll(-100, 0); // map x = screen x - 100: the left 100 pixels lie outside the map
    struct Case {
        uint8_t m7sel;
        const char* why;
    };
    for (const Case& k : {Case{0x00, "wrap"}, Case{0x40, "wrap too"}, Case{0x80, "transparent"},
                          Case{0xC0, "character 0"}}) {
        f.Write(0x211A, k.m7sel);
        f.RenderLine(20);
        for (int32_t x : {0, 50, 99, 100, 200}) {
            uint16_t want = MapIndex(static_cast<uint32_t>(x - 100 + 1024) % 1024, 20);
            if (x < 100 && k.m7sel == 0x80)
                want = Backdrop;
            if (x < 100 && k.m7sel == 0xC0)
                want = TilePixel(0, static_cast<uint32_t>(x - 100) & 7, 20 & 7);
            EXPECT_EQ(f.Pixel(20, x), want) << k.why << " at " << x;
        }
    }
}

TEST_F(Mode7, FlipsMirrorTheScreen) {
    // Horizontal flip with a window span [100, 150]: the pixels show the source columns they
    // would on a full line.
    f.Write(0x211A, 0x01);
    f.Write(0x2123, 0x03); // BG1 window 1 inverted: drawn only inside
    f.Write(0x2126, 100);
    f.Write(0x2127, 150);
    f.Write(0x212E, 0x01);
    f.RenderLine(10);
    EXPECT_EQ(f.Pixel(10, 100), MapIndex(155, 10));
    EXPECT_EQ(f.Pixel(10, 150), MapIndex(105, 10));
    EXPECT_EQ(f.Pixel(10, 99), Backdrop);
    f.Write(0x211A, 0x02);
    f.Write(0x212E, 0x00);
    f.RenderLine(10);
    EXPECT_EQ(f.Pixel(10, 7), MapIndex(7, 251)) << "line V samples row 261 - V";
}

TEST_F(Mode7, MosaicBlocksAndLatchedLines) {
    f.Write(0x2106, 0x31); // size 4 on BG1
    f.RenderLine(4);
    f.RenderLine(5);
    EXPECT_EQ(f.Pixel(5, 0), MapIndex(0, 4)) << "the row rounds down to a multiple of 4";
    EXPECT_EQ(f.Pixel(5, 3), MapIndex(0, 4));
    EXPECT_EQ(f.Pixel(5, 4), MapIndex(4, 4));
    // A span of six pixels: one block of 4 and one of 2, from the span's first pixel.
    f.Write(0x2123, 0x03);
    f.Write(0x2126, 10);
    f.Write(0x2127, 15);
    f.Write(0x212E, 0x01);
    f.RenderLine(8);
    EXPECT_EQ(f.Pixel(8, 13), MapIndex(10, 8));
    EXPECT_EQ(f.Pixel(8, 14), MapIndex(14, 8));
    EXPECT_EQ(f.Pixel(8, 15), MapIndex(14, 8));
    // The parameters are latched only on lines that are multiples of the size.
    Scroll(64, 0);
    f.RenderLine(9);
    EXPECT_EQ(f.Pixel(9, 10), MapIndex(10, 8)) << "line 9 keeps line 8's scroll";
    f.RenderLine(12);
    EXPECT_EQ(f.Pixel(12, 10), MapIndex(74, 12));
}

TEST_F(Mode7, ExtBgPriorityBitPerPixel) {
    // EXTBG: BG2 shows the plane with colour index bits 6-0 and the priority in bit 7. A
    // priority 1 sprite sits between its two levels.
    f.WriteMode7Plane([](uint32_t, uint32_t) { return 1; },
                      [](uint32_t t, uint32_t px, uint32_t py) {
                          if (t != 1)
                              return TilePixel(t, px, py);
                          return static_cast<uint8_t>(px < 4 ? 0x85 : px < 6 ? 0x05 : 0x80);
                      });
    f.Write(0x2133, 0x40);
    f.Write(0x212C, 0x13);
    f.Write(0x2101, 0x02); // sprite characters at word 0x4000
    f.WriteSolid4(0x4000, 3);
    for (uint32_t n = 1; n < 128; ++n)
        f.SetSprite(n, 0, 0xE0, 0, 0, false);
    f.SetSprite(0, 0, 9, 0, 0x10, false); // priority 1, covering pixels 0-7 of line 10
    f.RenderLine(9);
    f.RenderLine(10);
    EXPECT_EQ(f.Pixel(10, 0), 5) << "bit 7 set: in front of the priority 1 sprite";
    EXPECT_EQ(f.Pixel(10, 4), 0x83) << "bit 7 clear: behind the sprite";
    EXPECT_EQ(f.Pixel(10, 6), 0x83) << "0x80 draws nothing";
    EXPECT_EQ(f.Pixel(10, 8 + 6), Backdrop) << "and BG1 is hidden while BG2 is on";
    f.Write(0x212C, 0x01);
    f.RenderLine(10);
    EXPECT_EQ(f.Pixel(10, 14), Backdrop)
        << "BG1 with EXTBG draws the 7-bit plane too: 0x80 is empty";
    EXPECT_EQ(f.Pixel(10, 12), 5);
}

TEST_F(Mode7, DirectColourByIndex) {
    f.Write(0x2130, 0x01);
    f.RenderLine(3);
    const uint32_t i = MapIndex(9, 3);
    const uint16_t want =
        static_cast<uint16_t>(((i & 7) << 2) | ((i & 0x38) << 4) | ((i & 0xC0) << 7));
    EXPECT_EQ(f.Pixel(3, 9), want);
}

} // namespace
} // namespace vorlan::tests
