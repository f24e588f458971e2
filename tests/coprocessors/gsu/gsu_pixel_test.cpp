// The GSU's pixel unit: every pixel of every depth, height and the OBJ layout against a slow
// reference built from the tile-layout rule, the transparency and dither cases, and the colour
// merge of COLOR and GETC.
#include "coprocessors/gsu/gsu_core.h"
#include "tests/coprocessors/gsu/gsu_bench.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorlan::coprocessors::tests {
namespace {

// Where the reference puts bitplane `plane` of pixel (x, y): tiles of 8 x 8 pixels, each row of
// a tile two bytes per pair of planes (planes 0 and 1 first, planes 2 and 3 16 bytes on, ...);
// tiles run down columns of the screen's height, or in the OBJ layout fill four 128 x 128
// blocks of 16 x 16 tiles.
struct ReferenceScreen {
    uint32_t planes;
    uint32_t height; // 128, 160, 192, or 256 for the OBJ layout
    bool obj;
    // Byte offset in RAM of tile 0. The plane offsets below are added to it.
    uint32_t base;

    // Example with 4 planes, height 128 and base 0: pixel (9, 3) lies in tile 1 * 16 + 0 = 16, a
    // tile takes 32 bytes, so plane 3 is at 16 * 32 + 3 * 2 + 16 + 1 = 535.
    uint32_t PlaneByte(uint32_t x, uint32_t y, uint32_t plane) const {
        const uint32_t tile_bytes = planes * 8;
        uint32_t tile = 0;
        if (obj) {
            const uint32_t block = (x >= 128 ? 1 : 0) + (y >= 128 ? 2 : 0);
            tile = block * 256 + ((y % 128) / 8) * 16 + (x % 128) / 8;
        } else {
            // The height sets how many tiles a column holds: with 160 lines it is 20, so the pixel
            // at (8, 0) opens tile 20.
            tile = (x / 8) * (height / 8) + y / 8;
        }
        return base + tile * tile_bytes + (y % 8) * 2 + (plane / 2) * 16 + plane % 2;
    }
    // Writes every plane's bit, clearing as well as setting, so colour 0 is drawn like the others.
    // The core does the same with PlotZero set.
    void Plot(std::vector<uint8_t>& ram, uint32_t x, uint32_t y, uint32_t color) const {
        for (uint32_t p = 0; p < planes; ++p) {
            uint8_t& byte = ram[PlaneByte(x, y, p)];
            // The leftmost pixel of a tile is bit 7: x = 9 gives 0x80 >> 1 = 0x40.
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            byte = static_cast<uint8_t>(((color >> p) & 1) ? (byte | bit) : (byte & ~bit));
        }
    }
};

TEST(GsuPixelUnit, EveryPixelOfEveryLayoutMatchesTheReference) {
    struct Depth {
        uint8_t scmr_bits;
        uint32_t planes;
    };
    // Depth value 2 is left out because it plots nothing; TransparencyAndDither has a row for it.
    const Depth depths[] = {{0, 2}, {1, 4}, {3, 8}};
    struct Height {
        uint8_t scmr_bits;
        uint16_t por;
        uint32_t lines;
        bool obj;
    };
    // The OBJ row sets both height bits in SCMR and the layout bit in POR.
    const Height heights[] = {{0x00, 0, 128, false},
                              {0x04, 0, 160, false},
                              {0x20, 0, 192, false},
                              {0x24, gsu_por::ObjLayout, 256, true}};
    Lcg lcg;
    for (const Depth& d : depths) {
        for (const Height& h : heights) {
            GsuBench bench;
            GsuRegisters& r = bench.regs();
            r.scmr = static_cast<uint8_t>(d.scmr_bits | h.scmr_bits);
            // Without PlotZero the core would skip the random pixels of colour 0, while the
            // reference writes them, and the two images would part.
            r.por = static_cast<uint16_t>(h.por | gsu_por::PlotZero);
            r.scbr = 5; // 5 KB into the RAM
            const ReferenceScreen ref{d.planes, h.lines, h.obj, 5 * 1024};
            // Copied before the first plot, so the comparison of the whole RAM also catches a
            // write that lands outside the screen.
            std::vector<uint8_t> want = bench.ram;
            std::vector<uint16_t> colors(256 * h.lines);
            for (uint32_t y = 0; y < h.lines; ++y) {
                for (uint32_t x = 0; x < 256; ++x) {
                    // The mask keeps the colour within the depth, so the value read back can equal
                    // it: 4 planes give 16 - 1 = 15.
                    const uint16_t color =
                        static_cast<uint16_t>(lcg.Next() & ((1u << d.planes) - 1));
                    colors[y * 256 + x] = color;
                    r.colr = color;
                    bench.core.PlotPixel(x, y);
                    ref.Plot(want, x, y, color);
                }
            }
            const std::string why = std::to_string(d.planes) + " planes, " +
                                    std::to_string(h.lines) + (h.obj ? " (OBJ)" : " lines");
            // Comparing inside ASSERT_TRUE reports the layout rather than the contents of both
            // vectors, and a failure ends the test before the read-back.
            ASSERT_TRUE(bench.ram == want) << why;
            // Reading starts after the last plot, so a pixel damaged by a later neighbour in the
            // same byte is noticed.
            for (uint32_t y = 0; y < h.lines; ++y) {
                for (uint32_t x = 0; x < 256; ++x)
                    ASSERT_EQ(bench.core.ReadPixel(x, y), colors[y * 256 + x])
                        << why << " at " << x << "," << y;
            }
        }
    }
}

// PLOT and RPIX as instructions: the worked example, and R1 moving on.
TEST(GsuPixelUnit, PlotSetsTheBitsOfTheTileRowAndMovesR1On) {
    GsuBench bench;
    // The 0x3D prefix turns the second 0x4C into RPIX. PLOT draws at (9, 3): tile 16 of 16 bytes
    // each, row 3, so plane 0 is byte 262 and plane 1 byte 263.
    bench.Program({0x4C, 0x3D, 0x4C}); // PLOT, RPIX (at x = 10 now)
    bench.core.SetReg(1, 9);
    bench.core.SetReg(2, 3);
    bench.regs().colr = 2;
    // Colour 2 has plane 0 clear, which shows only if that byte starts with its bits set. RPIX at
    // x = 10 then finds bit 5 still set here and clear in byte 263, hence 1.
    bench.ram[262] = 0xFF;
    bench.Run(0);
    EXPECT_EQ(bench.ram[263], 0x40) << "plane 1: bit 6 of byte 16 x 16 + 6 + 1";
    EXPECT_EQ(bench.ram[262], 0xBF) << "plane 0: bit 6 cleared";
    EXPECT_EQ(bench.regs().r[1], 10);
    EXPECT_EQ(bench.regs().r[0], 1) << "RPIX at (10, 3): plane 0 untouched and set, plane 1 clear";

    GsuBench clear;
    clear.Program({0x4C}); // PLOT of colour 0
    clear.ram[0] = 0xFF;
    clear.Run(0);
    EXPECT_EQ(clear.ram[0], 0xFF) << "colour 0 is transparent";
    EXPECT_EQ(clear.regs().r[1], 1) << "R1 moves on anyway";
}

TEST(GsuPixelUnit, TransparencyAndDither) {
    struct PixelCase {
        uint8_t scmr;
        uint16_t por;
        uint16_t colr;
        uint32_t x, y;
        uint16_t pixel; // read back; every pixel starts at all planes set
        const char* why;
    };
    // Dither picks a nibble by the parity of x XOR y: (2, 4) gives 6, even, so $21 plots 1; (3, 4)
    // gives 7, odd, so it plots 2. The transparency test looks at the nibble picked, which is why
    // $03 at (3, 4) leaves the pixel alone.
    const PixelCase cases[] = {
        {0, 0, 0x00, 0, 0, 0x3, "2 planes: colour 0 is transparent"},
        {0, gsu_por::PlotZero, 0x00, 0, 0, 0x0, "POR bit 0 plots colour 0"},
        {0, 0, 0x06, 0, 0, 0x2, "2 planes take the low two bits"},
        {1, 0, 0x10, 0, 0, 0xF, "4 planes: a low nibble of 0 is transparent"},
        {1, 0, 0x1A, 0, 0, 0xA, "4 planes"},
        {3, 0, 0x100, 0, 0, 0x00, "8 planes: COLR $100 is not transparent (colour 0)"},
        {3, gsu_por::FreezeHigh, 0x100, 0, 0, 0xFF, "with POR bit 3 the same is transparent"},
        {3, 0, 0x00, 0, 0, 0xFF, "8 planes: 0 is transparent"},
        {3, 0, 0xF0, 0, 0, 0xF0, "8 planes: the whole value counts"},
        {3, gsu_por::FreezeHigh, 0xF0, 0, 0, 0xFF, "POR bit 3: the low nibble counts"},
        {1, gsu_por::Dither, 0x21, 2, 4, 0x1, "dither: (x XOR y) even, the low nibble"},
        {1, gsu_por::Dither, 0x21, 3, 4, 0x2, "dither: odd, the high nibble"},
        {1, gsu_por::Dither, 0x03, 3, 4, 0xF, "dither: a high nibble of 0 is transparent"},
        {3, gsu_por::Dither, 0x21, 3, 4, 0x21, "no dither in 8 planes"},
        {2, gsu_por::PlotZero, 0x05, 0, 0, 0x0, "depth 2 plots nothing and reads 0"},
    };
    for (const PixelCase& c : cases) {
        GsuBench bench;
        // With all bits set beforehand, a transparent plot reads back as all ones and cannot be
        // mistaken for a plotted 0.
        std::fill(bench.ram.begin(), bench.ram.begin() + 0x10000, 0xFF);
        GsuRegisters& r = bench.regs();
        r.scmr = c.scmr;
        r.por = c.por;
        r.colr = c.colr;
        bench.core.PlotPixel(c.x, c.y);
        EXPECT_EQ(bench.core.ReadPixel(c.x, c.y), c.pixel) << c.why;
    }
}

TEST(GsuPixelUnit, ColorAndGetcMergeByPlotOptions) {
    struct MergeCase {
        uint16_t por;
        uint16_t value;
        uint16_t colr;
        const char* why;
    };
    // COLR starts at $A5 in each row. From the value $3C, HighNibble puts the 3 in COLR's low
    // nibble for $A3, and FreezeHigh puts the C there for $AC.
    const MergeCase cases[] = {
        {0, 0x1234, 0x1234, "no merge: COLOR keeps all 16 bits"},
        {gsu_por::HighNibble, 0x003C, 0x00A3, "POR bit 2: the value's high nibble below COLR's"},
        {gsu_por::FreezeHigh, 0x003C, 0x00AC, "POR bit 3: the value's low nibble"},
        {gsu_por::HighNibble | gsu_por::FreezeHigh, 0x003C, 0x00A3, "bit 2 comes first"},
    };
    for (const MergeCase& c : cases) {
        GsuBench color;
        color.Program({0x4E}); // COLOR from R0
        color.core.SetReg(0, c.value);
        color.regs().por = c.por;
        color.regs().colr = 0x00A5;
        color.Run(0);
        EXPECT_EQ(color.regs().colr, c.colr) << "COLOR: " << c.why;

        GsuBench getc;
        getc.Program({0xFE, 0x10, 0x00, 0xDF}); // IWT R14, #$0010; GETC
        // A ROM byte holds only the low half of the value, so the first row feeds GETC $34 rather
        // than $1234.
        getc.rom[0x10] = static_cast<uint8_t>(c.value);
        getc.regs().por = c.por;
        getc.regs().colr = 0x00A5;
        getc.Run(0);
        // The unmerged row is the one where GETC and COLOR differ. The merged rows use values
        // below $100, so both instructions share the expected result.
        EXPECT_EQ(getc.regs().colr, c.por == 0 ? (c.value & 0xFF) : c.colr) << "GETC: " << c.why;
    }
}

} // namespace
} // namespace vorlan::coprocessors::tests
