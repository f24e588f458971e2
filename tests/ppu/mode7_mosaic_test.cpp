// Mode 7 with mosaic against the reference, over every block size, the screen-over modes and
// the flips. The transparent screen-over mode has vertical mosaic only, so a block-drawing
// mistake there shows as repeated pixels where the map changes every pixel.
#include "tests/ppu/ppu_fixture.h"
#include "tests/ppu/ppu_reference.h"

#include <gtest/gtest.h>

namespace vorlan::tests {
namespace {

// Every pixel of a tile row differs from its neighbours, across tile edges too, so blocks are
// visible wherever they are drawn.
uint32_t TileAt(uint32_t col, uint32_t row) {
    return (col * 7 + row * 13) % 256;
}
uint8_t TilePixel(uint32_t t, uint32_t px, uint32_t py) {
    return static_cast<uint8_t>((t * 5 + px + 8 * py) % 255 + 1);
}

struct Case {
    int32_t size;     // mosaic block size, 1 to 16
    uint8_t m7sel;    // screen-over in bits 7-6, flips in bits 1-0
    int32_t a, c;     // matrix entries that step the map per screen pixel
    bool window;      // draw only the span [37, 180], so blocks start at 37
    bool ext;         // EXTBG: BG2 draws the plane
    const char* why;
};

const Case Cases[] = {
    {1, 0x80, 256, 0, false, false, "size 1 is no mosaic at all"},
    {2, 0x00, 256, 0, false, false, "wrap, smallest blocks"},
    {2, 0x80, 256, 0, false, false, "transparent: rows only, no blocks"},
    {3, 0xC0, 256, 0, false, false, "character 0 outside, size not dividing 256"},
    {4, 0x40, 256, 0, true, false, "wrap (mode 1), blocks from the span's first pixel"},
    {4, 0x80, 256, 0, true, false, "transparent in a window: still per pixel"},
    {5, 0x81, 256, 0, false, false, "transparent with horizontal flip"},
    {5, 0x01, 256, 0, true, false, "wrap with horizontal flip in a window"},
    {6, 0x82, 256, 0, false, false, "transparent with vertical flip"},
    {7, 0xC3, 256, 0, true, false, "character 0 with both flips"},
    {8, 0x83, 256, 0, true, false, "transparent with both flips in a window"},
    {9, 0x80, 200, 60, false, false, "transparent, rotated: the edge crosses the line"},
    {10, 0xC1, 200, 60, false, false, "character 0, rotated and flipped"},
    {11, 0x00, -300, 40, true, false, "wrap, mirrored and sheared"},
    {12, 0x82, -300, 40, false, false, "transparent, mirrored, vertical flip"},
    {13, 0x80, 256, 0, false, true, "transparent on EXTBG"},
    {14, 0xC0, 256, 0, true, true, "character 0 on EXTBG in a window"},
    {15, 0x81, 256, 0, true, false, "transparent, flipped, block wider than the gap"},
    {16, 0x80, 256, 0, false, false, "transparent, largest size"},
    {16, 0x00, 256, 0, true, false, "wrap, largest size, last block cut at the span end"},
    {16, 0xC2, 256, 0, false, false, "character 0, largest size, vertical flip"},
};

void PrintTo(const Case& k, std::ostream* os) {
    *os << "size " << k.size << " M7SEL " << int(k.m7sel) << ": " << k.why;
}

class Mode7Mosaic : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Case& k = GetParam();
        f.WriteMode7Plane(TileAt, TilePixel);
        for (uint32_t i = 0; i < 256; ++i)
            f.SetColour(i, static_cast<uint16_t>(i == 0 ? 0x7C1F : i));
        f.Write(0x2105, 0x07);
        f.Write(0x2133, k.ext ? 0x40 : 0x00);
        f.Write(0x212C, k.ext ? 0x02 : 0x01);
        f.Write(0x2106, static_cast<uint8_t>(((k.size - 1) << 4) | 0x03));
        f.Write(0x211A, k.m7sel);
        Word(0x211B, k.a);
        Word(0x211C, 0);
        Word(0x211D, k.c);
        Word(0x211E, 256);
        Word(0x211F, 128);
        Word(0x2120, 16);
        // Map x = screen x - 100 on the identity: the left 100 pixels lie outside the map.
        f.console->Latches().Set16(latch::M7hofs, static_cast<uint16_t>(-100 & 0x1FFF));
        f.console->Latches().Set16(latch::M7vofs, 0);
        if (k.window) {
            f.Write(0x2123, 0x33); // BG1 and BG2 window 1 inverted: drawn only inside
            f.Write(0x2126, 37);
            f.Write(0x2127, 180);
            f.Write(0x212E, 0x03);
        }
    }
    void Word(uint16_t address, int32_t value) {
        f.Write(address, static_cast<uint8_t>(value));
        f.Write(address, static_cast<uint8_t>(value >> 8));
    }
    // Lines before the first multiple of the size keep the parameters latched in the frame
    // before, so the second frame is the one that shows the settings on every line.
    void RenderTwice() {
        f.RenderFrame(LastLine);
        f.RenderFrame(LastLine);
    }
    static constexpr int32_t LastLine = 40;
    PpuFixture f;
};

TEST_P(Mode7Mosaic, MatchesTheReference) {
    RenderTwice();
    for (int32_t v = 1; v <= LastLine; ++v) {
        const std::vector<uint16_t> want = reference::MainLine(*f.console, v, 0, false);
        for (int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(f.Pixel(v, x), want[x]) << "line " << v << " pixel " << x;
    }
}

// The same rule told without the reference: on the straight matrix the map changes every
// pixel, so the second pixel of a block repeats the first exactly when blocks are drawn.
TEST_P(Mode7Mosaic, BlocksOnlyWhereTheScreenOverAllowsThem) {
    const Case& k = GetParam();
    if (k.a != 256 || k.c != 0 || k.size == 1)
        GTEST_SKIP() << "only the straight matrix with blocks of 2 or more";
    RenderTwice();
    const bool blocks = (k.m7sel >> 6) != 2;
    const int32_t start = k.window ? 37 : 0;
    const int32_t end = k.window ? 180 : 255;
    // A block whose first two pixels lie on the map: map x = x - 100, or 155 - x flipped, so
    // the first block from pixel 110, or the last one that starts by pixel 150 when flipped.
    const int32_t x = (k.m7sel & 1) ? start + (150 - start) / k.size * k.size
                                    : start + (110 - start + k.size - 1) / k.size * k.size;
    ASSERT_GE(x, (k.m7sel & 1) ? 0 : 100);
    ASSERT_LT(x + 1, (k.m7sel & 1) ? 155 : end);
    for (int32_t v : {1, k.size, LastLine}) {
        if (blocks)
            EXPECT_EQ(f.Pixel(v, x + 1), f.Pixel(v, x)) << "line " << v << " pixel " << x;
        else
            EXPECT_NE(f.Pixel(v, x + 1), f.Pixel(v, x)) << "line " << v << " pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Mode7Mosaic, testing::ValuesIn(Cases));

} // namespace
} // namespace vorlan::tests
