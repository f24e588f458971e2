// Colour math, brightness, the pseudo-hires blend and direct colour: the arithmetic as tables
// of worked values, then the composition through whole lines.
#include "ppu/private/colour_rows.h"
#include "tests/ppu/ppu_fixture.h"
#include "tests/ppu/ppu_reference.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace vorlan::tests {
namespace {

// Checks how main-screen colours are combined with a fixed colour or the sub screen, dimmed and
// widened, first by calling the row functions on small arrays and then through rendered lines. The
// array tests fill a row, let the function change it in place and compare it with worked numbers
// or with the reference arithmetic. The scene tests write registers, render one line and read its
// pixels back. In the array tests bit 0 of a depth entry lets a pixel take math, and a nonzero sub
// depth says that a sub layer drew there, which decides whether a halving operation really halves.
constexpr uint16_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(r | (g << 5) | (b << 10));
}

// Both ends are inclusive: Span(1, 1) is one pixel and Span(0, 255) is a whole 256-pixel line.
ppu::SpanList Span(int32_t start, int32_t end) {
    ppu::SpanList s;
    s.count = 1;
    s.start[0] = start;
    s.end[0] = end;
    return s;
}

// One pair of colours with its result on both paths. The two results differ only where the
// operation halves and sub_drawn is false, because the fixed colour path has no such exception.
struct MathCase {
    uint16_t main;
    uint16_t other;
    ppu::MathOp op;
    bool sub_drawn; // sub screen only: a sub layer drew under the pixel
    uint16_t fixed_result;
    uint16_t sub_result;
    const char* why;
};

TEST(ColourMath, ChannelArithmetic) {
    using ppu::MathOp;
    // Two rows pin down the order of steps. In AddHalf, 31 + 31 = 62 halves to 31; clamping first
    // would give 15. In SubtractHalf the blue pair 30 and 1 gives 15 - 0 = 15; halving the
    // difference of 29 would give 14.
    const MathCase cases[] = {
        {Rgb(10, 20, 30), Rgb(5, 5, 5), MathOp::Add, true, Rgb(15, 25, 31), Rgb(15, 25, 31),
         "add clamps each channel at 31 alone"},
        {Rgb(31, 0, 31), Rgb(31, 31, 0), MathOp::Add, true, Rgb(31, 31, 31), Rgb(31, 31, 31),
         "no carry into the next channel"},
        {Rgb(10, 21, 31), Rgb(5, 4, 31), MathOp::AddHalf, true, Rgb(7, 12, 31), Rgb(7, 12, 31),
         "halving drops the remainder"},
        {Rgb(10, 21, 31), Rgb(5, 4, 31), MathOp::AddHalf, false, Rgb(7, 12, 31), Rgb(15, 25, 31),
         "no sub layer under the pixel: the sub screen's backdrop is added whole"},
        {Rgb(10, 3, 31), Rgb(4, 5, 31), MathOp::Subtract, true, Rgb(6, 0, 0), Rgb(6, 0, 0),
         "subtract stops at 0 per channel, no borrow"},
        {Rgb(31, 31, 31), Rgb(31, 31, 31), MathOp::SubtractHalf, true, Rgb(0, 0, 0), Rgb(0, 0, 0),
         "15 - 15"},
        {Rgb(21, 9, 30), Rgb(7, 3, 1), MathOp::SubtractHalf, true, Rgb(7, 3, 15), Rgb(7, 3, 15),
         "halves taken before subtracting: 10 - 3, 4 - 1, 15 - 0"},
        {Rgb(21, 9, 30), Rgb(7, 3, 1), MathOp::SubtractHalf, false, Rgb(7, 3, 15), Rgb(14, 6, 29),
         "no sub layer: subtracted whole"},
        {Rgb(12, 13, 14), 0, MathOp::Add, true, Rgb(12, 13, 14), Rgb(12, 13, 14),
         "adding black changes nothing"},
    };
    for (const MathCase& c : cases) {
        // Pixel 0 carries the math bit but lies outside this span, so it changes only if the span
        // start is ignored.
        const ppu::SpanList span = Span(1, 1);
        uint16_t row[3] = {c.main, c.main, c.main};
        // Bit 0 is the math bit, set for the first two pixels and clear for the last; the higher
        // bits are the same in all three and must not matter.
        const uint8_t depth[3] = {0x91, 0x91, 0x90};
        ppu::MathWithFixedColour(row, depth, c.other, span, c.op);
        EXPECT_EQ(row[1], c.fixed_result) << c.why;
        EXPECT_EQ(row[0], c.main) << "outside the span: " << c.why;
        uint16_t row2[3] = {c.main, c.main, c.main};
        const uint16_t sub[3] = {c.other, c.other, c.other};
        // Only the middle pixel can have a sub layer under it, and that is the pixel whose result
        // is compared.
        const uint8_t sub_depth[3] = {0, static_cast<uint8_t>(c.sub_drawn ? 0x40 : 0), 0};
        // Here the span covers all three pixels, so the last one can stay unchanged only because
        // its depth lacks the math bit.
        const ppu::SpanList all = Span(0, 2);
        ppu::MathWithSubScreen(row2, depth, sub, sub_depth, all, c.op);
        EXPECT_EQ(row2[1], c.sub_result) << c.why;
        EXPECT_EQ(row2[2], c.main) << "a pixel without the math bit: " << c.why;
    }
}

// The seed is fixed, so a failure repeats with the same colours on the next run. Each round tries
// the four operations on one random line, with the math bit and the sub layer mixed pixel by
// pixel.
TEST(ColourMath, MatchesThePerChannelRulesOverRandomColours) {
    std::mt19937 rng(0xC010);
    const ppu::SpanList span = Span(0, 255);
    // Each operation is spelled out as the two flags the reference takes, so the expected value
    // does not depend on how MathOp is encoded.
    const struct {
        ppu::MathOp op;
        bool subtract, half;
    } ops[] = {{ppu::MathOp::Add, false, false},
               {ppu::MathOp::AddHalf, false, true},
               {ppu::MathOp::Subtract, true, false},
               {ppu::MathOp::SubtractHalf, true, true}};
    for (int round = 0; round < 200; ++round) {
        uint16_t main[256], sub[256], fixed_row[256], sub_row[256];
        uint8_t depth[256], sub_depth[256];
        // The mask keeps 15 bits, five per channel; bit 15 is never set in the inputs.
        const uint16_t fixed = static_cast<uint16_t>(rng() & 0x7FFF);
        for (int i = 0; i < 256; ++i) {
            main[i] = static_cast<uint16_t>(rng() & 0x7FFF);
            sub[i] = static_cast<uint16_t>(rng() & 0x7FFF);
            depth[i] = static_cast<uint8_t>(0x40 | (rng() & 1));
            sub_depth[i] = (rng() & 1) ? 0x20 : 0;
        }
        for (const auto& k : ops) {
            // The functions overwrite their row, so each operation needs a fresh copy of the main
            // colours; otherwise it would work on the result of the one before.
            std::copy(main, main + 256, fixed_row);
            std::copy(main, main + 256, sub_row);
            ppu::MathWithFixedColour(fixed_row, depth, fixed, span, k.op);
            ppu::MathWithSubScreen(sub_row, depth, sub, sub_depth, span, k.op);
            for (int i = 0; i < 256; ++i) {
                const bool math = depth[i] & 1;
                ASSERT_EQ(fixed_row[i],
                          math ? reference::Math(main[i], fixed, k.subtract, k.half) : main[i]);
                // Halving needs both the operation's flag and a nonzero sub depth. Without a sub
                // layer the reference is asked for the whole sum or difference.
                ASSERT_EQ(sub_row[i], math ? reference::Math(main[i], sub[i], k.subtract,
                                                             k.half && sub_depth[i])
                                           : main[i]);
            }
        }
    }
}

// The row is worked sixteen pixels at a time, with shortcuts where all or none of them take
// math, then eight, then one by one: runs of the math bit against spans whose ends fall
// within those groups.
TEST(ColourMath, RunsOfTheMathBitAcrossSpanEdges) {
    // Only the first count entries of start and end are used; the rest are zero from the
    // initialiser and are never read.
    struct SpanCase {
        int32_t count;
        int32_t start[3];
        int32_t end[3];
        const char* why;
    };
    // Ends are inclusive, so 16 to 39 is 24 pixels, 16 + 8, and 5 to 11 is 7, too few for a group
    // of eight. The three spans of the last case hold 21, 114 and 56 pixels, with gaps between
    // them that must stay untouched.
    const SpanCase spans[] = {
        {1, {0}, {255}, "the whole line: groups of sixteen only"},
        {1, {3}, {250}, "starts and ends within groups"},
        {1, {16}, {39}, "sixteen, then eight"},
        {1, {5}, {11}, "fewer than eight"},
        {3, {0, 37, 200}, {20, 150, 255}, "three spans, each cut differently"},
    };
    std::mt19937 rng(0xC011);
    const ppu::MathOp ops[] = {ppu::MathOp::Add, ppu::MathOp::AddHalf, ppu::MathOp::Subtract,
                               ppu::MathOp::SubtractHalf};
    for (const SpanCase& k : spans) {
        ppu::SpanList list;
        list.count = k.count;
        for (int32_t s = 0; s < k.count; ++s) {
            list.start[s] = k.start[s];
            list.end[s] = k.end[s];
        }
        for (int round = 0; round < 50; ++round) {
            uint16_t main[256], row[256];
            uint8_t depth[256];
            const uint16_t fixed = static_cast<uint16_t>(rng() & 0x7FFF);
            // Each group of sixteen has the bit everywhere, nowhere or here and there.
            for (int group = 0; group < 16; ++group) {
                // 0 sets the bit on the whole group, 1 clears it on the whole group and 2 draws it
                // per pixel. Groups start at multiples of 16, so a span that starts at 3 or 37
                // cuts across them.
                const uint32_t kind = rng() % 3;
                for (int i = group * 16; i < group * 16 + 16; ++i) {
                    const uint32_t bit = kind == 2 ? rng() & 1 : kind == 0 ? 1 : 0;
                    depth[i] = static_cast<uint8_t>(0x30 | bit);
                    main[i] = static_cast<uint16_t>(rng() & 0x7FFF);
                }
            }
            for (const ppu::MathOp op : ops) {
                const bool subtract =
                    op == ppu::MathOp::Subtract || op == ppu::MathOp::SubtractHalf;
                const bool half = op == ppu::MathOp::AddHalf || op == ppu::MathOp::SubtractHalf;
                std::copy(main, main + 256, row);
                ppu::MathWithFixedColour(row, depth, fixed, list, op);
                // The whole line is compared, not just the spans, so a group that writes past the
                // end of a span shows up as a changed pixel outside it.
                for (int32_t x = 0; x < 256; ++x) {
                    bool in_span = false;
                    for (int32_t s = 0; s < k.count; ++s)
                        in_span = in_span || (x >= k.start[s] && x <= k.end[s]);
                    const bool math = in_span && (depth[x] & 1) != 0;
                    ASSERT_EQ(row[x],
                              math ? reference::Math(main[x], fixed, subtract, half) : main[x])
                        << k.why << ", pixel " << x;
                }
            }
        }
    }
}

// The chip scales a channel x at level b to x * (b + 1) / 16 (b = 8, x = 15 gives 8), and
// level 0 is black; every channel value at every level, in each channel's place.
TEST(ColourMath, BrightnessLevels) {
    for (uint32_t level = 0; level < 16; ++level) {
        // Each pass puts x in one channel and 31 - x in the next, wrapping from blue back to red:
        // shift 10 gives (10 + 5) % 15 = 0. The two values differ for every x, so bits that leak
        // between channels or swapped channels show.
        for (uint32_t shift : {0u, 5u, 10u}) {
            uint16_t row[32];
            for (uint32_t x = 0; x < 32; ++x)
                row[x] = static_cast<uint16_t>(x << shift | (31 - x) << ((shift + 5) % 15));
            ppu::ScaleBrightness(row, 32, level);
            for (uint32_t x = 0; x < 32; ++x) {
                // Level 15 gives x * 16 / 16 = x, no change. Level 0 needs its own case, since the
                // formula would still leave 1 for x of 16 and above.
                const uint32_t want = level == 0 ? 0 : x * (level + 1) / 16;
                const uint32_t other = level == 0 ? 0 : (31 - x) * (level + 1) / 16;
                EXPECT_EQ(row[x], want << shift | other << ((shift + 5) % 15))
                    << "level " << level << " x " << x << " shift " << shift;
            }
        }
    }
    // Each call covers a single pixel. If the first ran on into the second, 31 would become 17 at
    // level 8 and then 2 at level 1 instead of 3.
    uint16_t examples[2] = {15, 31};
    ppu::ScaleBrightness(examples, 1, 8);
    ppu::ScaleBrightness(examples + 1, 1, 1);
    EXPECT_EQ(examples[0], 8) << "level 8: 15 * 9 / 16";
    EXPECT_EQ(examples[1], 3) << "level 1: x >> 3";
}

TEST(ColourMath, PseudoHiresBlend) {
    // The blend widens the row in place: 256 main pixels go in and 512 come out, so the array must
    // have room for 512.
    uint16_t row[512];
    uint16_t sub[513];
    for (int i = 0; i < 256; ++i) {
        row[i] = 0x7FFF;
        sub[i] = 0;
    }
    // White with black halves each channel from 31 to 15, and 15 in all three channels is 0x3DEF.
    ppu::BlendPseudoHires(sub, row);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(row[i], 0x3DEF) << i;
    // The first blend overwrote the row, so it is filled again. Main colours use only red and sub
    // colours only blue, so each output pixel shows which main and which sub pixel went into it.
    // Red is even, so halving it loses nothing.
    for (int i = 0; i < 256; ++i) {
        row[i] = Rgb(2 * static_cast<uint32_t>(i % 16), 0, 0);
        sub[i] = Rgb(0, 0, static_cast<uint32_t>(i % 32));
    }
    ppu::BlendPseudoHires(sub, row);
    EXPECT_EQ(row[20], Rgb(20 / 2, 0, 10 / 2)) << "pixel 2i: main i with sub i";
    EXPECT_EQ(row[21], Rgb(20 / 2, 0, 11 / 2)) << "pixel 2i + 1: main i with sub i + 1";
    // Main 255 has red 2 * 15 = 30 and sub 255 has blue 31. There is no sub pixel 256 to pair
    // with, and the entries from there on were not filled by the test.
    EXPECT_EQ(row[511], Rgb(30 / 2, 0, 31 / 2)) << "the last pixel pairs with the last sub pixel";
}

// A scene with BG1 (mode 1, 4 bits) solid in colour 1 on its left half and BG2 solid in
// colour 2 everywhere, for the composition through whole lines.
class Composition : public testing::Test {
protected:
    static constexpr uint16_t Backdrop = Rgb(1, 2, 3);
    // Together with BG2's colour the blue sum is 30 + 2 = 32, one over the limit, so a halved
    // addition that clamps too early gives 15 instead of 16.
    static constexpr uint16_t Bg1Colour = Rgb(20, 10, 30);
    static constexpr uint16_t Bg2Colour = Rgb(8, 12, 2);
    // BG1 uses character 1 in columns 0 to 15, pixels 0 to 127, and character 0 elsewhere.
    // Character 0 is not written here and has to be blank for the backdrop to show through on the
    // right half of the main screen.
    void SetUp() override {
        f.Write(0x2105, 0x01);
        f.Write(0x2107, 0x04); // BG1 map at word 0x400
        f.Write(0x2108, 0x08); // BG2 map at word 0x800
        f.Write(0x210B, 0x22); // characters at word 0x2000
        // A 4-bit character takes 16 words, so characters 1 and 2 start 16 and 32 words after the
        // base.
        f.WriteSolid4(0x2000 + 16 * 1, 1);
        f.WriteSolid4(0x2000 + 16 * 2, 2);
        for (uint32_t row = 0; row < 32; ++row) {
            for (uint32_t col = 0; col < 32; ++col) {
                f.WriteVramWord(0x400 + row * 32 + col, col < 16 ? 1 : 0);
                f.WriteVramWord(0x800 + row * 32 + col, 2);
            }
        }
        f.SetColour(0, Backdrop);
        f.SetColour(1, Bg1Colour);
        f.SetColour(2, Bg2Colour);
    }
    void Line() { f.RenderLine(10); }
    // One register takes all three channels: bits 5, 6 and 7 pick red, green or blue and the low
    // five bits carry the value. Arguments must stay within 0 to 31, or they would spill into the
    // picking bits.
    void FixedColour(uint32_t r, uint32_t g, uint32_t b) {
        f.Write(0x2132, static_cast<uint8_t>(0x20 | r));
        f.Write(0x2132, static_cast<uint8_t>(0x40 | g));
        f.Write(0x2132, static_cast<uint8_t>(0x80 | b));
    }
    PpuFixture f;
};

TEST_F(Composition, WithoutMathOnlyClipAndBrightnessApply) {
    f.Write(0x212C, 0x01);
    f.Write(0x2130, 0xC0); // clip to black everywhere
    // No layer takes math, so the black pixel below comes from the clip alone.
    f.Write(0x2131, 0x00);
    Line();
    EXPECT_EQ(f.Pixel(10, 0), 0);
    f.Write(0x2130, 0x00);
    f.Write(0x2100, 0x08);
    Line();
    // 20 * 9 / 16 = 11, 10 * 9 / 16 = 5 and 30 * 9 / 16 = 16, each rounded down.
    EXPECT_EQ(f.Pixel(10, 0), Rgb(11, 5, 16)) << "each channel x * 9 / 16";
    EXPECT_EQ(f.Pixel(10, 200), Rgb(0, 1, 1)) << "the backdrop is dimmed too";
    f.Write(0x2100, 0x00);
    Line();
    EXPECT_EQ(f.Pixel(10, 0), 0);
}

TEST_F(Composition, HalvedAdditionOfTheSubScreen) {
    // BG1 on the main screen, BG2 on the sub screen only where BG1 is (a window hides it on
    // the right half), math on BG1 and the backdrop.
    f.Write(0x212C, 0x01);
    f.Write(0x212D, 0x02);
    f.Write(0x2123, 0x20); // BG2 window 1 enabled
    // The window covers 128 to 255, exactly the half where BG1 is absent, so a sub layer lies
    // under BG1 pixels and none under the backdrop.
    f.Write(0x2126, 128);
    f.Write(0x2127, 255);
    // The window masks BG2 on the sub screen only; without this write BG2 would also lie under the
    // backdrop on the right half.
    f.Write(0x212F, 0x02);
    f.Write(0x2130, 0x02); // math with the sub screen
    f.Write(0x2131, 0x61); // add, halve, BG1 and backdrop
    FixedColour(3, 3, 3);
    Line();
    EXPECT_EQ(f.Pixel(10, 10), Rgb(14, 11, 16)) << "(main + sub) / 2 where a sub layer drew";
    // With no sub layer there, the fixed colour stands in as the sub screen's backdrop and halving
    // is dropped: 1 + 3, 2 + 3, 3 + 3. Halved, it would be 2, 2, 3.
    EXPECT_EQ(f.Pixel(10, 200), Rgb(4, 5, 6)) << "backdrop + fixed colour, not halved";
}

TEST_F(Composition, HalvedSubtractionOfTheFixedColour) {
    f.SetColour(1, 0x7FFF);
    f.Write(0x212C, 0x01);
    f.Write(0x2130, 0x00);
    // Bit 7 subtracts, bit 6 halves and bit 0 picks BG1. White minus white is 15 - 15 = 0 in each
    // channel. Bit 5, the backdrop, is clear.
    f.Write(0x2131, 0xC1);
    FixedColour(31, 31, 31);
    Line();
    for (int32_t x = 0; x < 128; ++x)
        ASSERT_EQ(f.Pixel(10, x), 0) << x;
    EXPECT_EQ(f.Pixel(10, 200), Backdrop) << "the backdrop takes no math here";
}

TEST_F(Composition, ClipEverywhereShowsTheSubScreenThroughAddition) {
    f.Write(0x212C, 0x01);
    f.Write(0x212D, 0x02);
    f.Write(0x2130, 0xC2); // clip always, math with the sub screen
    // Adds without halving on BG1 and the backdrop. The clipped main colour is black, so 0 plus
    // the sub colour leaves BG2's colour unchanged on both halves of the line.
    f.Write(0x2131, 0x21);
    Line();
    EXPECT_EQ(f.Pixel(10, 10), Bg2Colour);
    EXPECT_EQ(f.Pixel(10, 200), Bg2Colour);
}

TEST_F(Composition, MathOnlyWhereTheColourWindowAllows) {
    f.Write(0x212C, 0x01);
    f.Write(0x2125, 0x20); // colour window 1
    f.Write(0x2126, 20);
    f.Write(0x2127, 29);
    f.Write(0x2130, 0x10); // math only inside the window
    f.Write(0x2131, 0x01);
    FixedColour(1, 1, 1);
    Line();
    // Pixels 19 and 30 sit just outside the window's inclusive edges and 20 and 29 just inside, so
    // an edge that is off by one fails here.
    EXPECT_EQ(f.Pixel(10, 19), Bg1Colour);
    EXPECT_EQ(f.Pixel(10, 20), Rgb(21, 11, 31));
    EXPECT_EQ(f.Pixel(10, 29), Rgb(21, 11, 31));
    EXPECT_EQ(f.Pixel(10, 30), Bg1Colour);
}

TEST_F(Composition, PseudoHiresInterleavesTheSubScreen) {
    f.SetColour(1, 0x7FFF);
    f.SetColour(2, 0x0000);
    f.Write(0x212C, 0x01);
    f.Write(0x212D, 0x02);
    f.Write(0x2133, 0x08);
    f.RenderLine(0);
    Line();
    // In a 512-pixel row the first 256 entries are screen pixels 0 to 127, BG1's half: white
    // blended with BG2's black.
    EXPECT_EQ(f.ppu->FrameWidth(), 512);
    for (int32_t x = 0; x < 256; ++x)
        ASSERT_EQ(f.Pixel(10, x), 0x3DEF) << x;
    EXPECT_EQ(f.Pixel(10, 256), Rgb(0, 1, 1)) << "backdrop blended with BG2's colour 0";
}

TEST_F(Composition, FixedColourMathFromResetOn) {
    // CGWSEL has never been written: bit 1 clear means math with the fixed colour, halved
    // here, and not the sub screen's backdrop added whole.
    f.Write(0x212C, 0x01);
    // Add, halve, BG1 only: (20 + 10) / 2, (10 + 10) / 2 and (30 + 10) / 2 give 15, 10, 20. The
    // sub screen's backdrop added whole would give 30, 20, 31.
    f.Write(0x2131, 0x41);
    FixedColour(10, 10, 10);
    Line();
    EXPECT_EQ(f.Pixel(10, 0), Rgb(15, 10, 20));
}

TEST_F(Composition, StateLoadRestoresFixedColourMath) {
    f.Write(0x212C, 0x01);
    f.Write(0x2130, 0x02); // the sub screen
    f.Write(0x2131, 0x41);
    FixedColour(10, 10, 10);
    core::StateImage saved;
    // The state is saved while sub screen math is selected, so after loading the edited bytes the
    // renderer has to switch over from its present setting.
    f.ppu->SaveState(saved);
    std::vector<uint8_t> bytes;
    saved.CollectBytes(bytes);
    bytes[8 + 0x30] = 0x00; // the saved CGWSEL: fixed colour
    // The console's register gets the same value as the edited state, and no write goes through
    // the port after the load. The change therefore has to come from LoadState.
    f.console->Registers()[reg::Cgwsel] = 0x00;
    core::StateImage image;
    image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    f.ppu->LoadState(image);
    Line();
    EXPECT_EQ(f.Pixel(10, 0), Rgb(15, 10, 20));
}

TEST(DirectColour, TableFromTheIndexBits) {
    // Mode 3 in direct colour: an 8-bit index shows its own colour whatever the palette bits.
    PpuFixture f;
    f.Write(0x2105, 0x03);
    f.Write(0x2107, 0x04);
    f.Write(0x2130, 0x01);
    f.Write(0x212C, 0x01);
    struct Case {
        uint8_t index;
        uint16_t colour;
        const char* why;
    };
    // Bits 7-6 are blue, 5-3 green and 2-0 red, each placed at the top of its 5-bit channel: red 7
    // becomes 7 * 4 = 28 and blue 3 becomes 3 * 8 = 24.
    const Case cases[] = {
        {0xFF, Rgb(28, 28, 24), "all bits: red 28, green 28, blue 24"},
        {0x40, Rgb(0, 0, 8), "bit 6 is the low blue bit"},
        {0x07, Rgb(28, 0, 0), "bits 2-0 red"},
        {0x38, Rgb(0, 28, 0), "bits 5-3 green"},
    };
    for (const Case& c : cases) {
        // Character 0 at word 0: every pixel index c.index; the entry's palette bits are set.
        for (uint32_t r = 0; r < 8; ++r) {
            // An 8-bit character row is four words, eight words apart, each holding two bit
            // planes. Index 0x40 has only bit 6, so pair 3 gets 0x00FF and the other pairs 0.
            for (uint32_t pair = 0; pair < 4; ++pair) {
                const uint8_t low = (c.index >> (2 * pair)) & 1 ? 0xFF : 0;
                const uint8_t high = (c.index >> (2 * pair + 1)) & 1 ? 0xFF : 0;
                f.WriteVramWord(pair * 8 + r, static_cast<uint16_t>(low | (high << 8)));
            }
        }
        // Character 0 with bits 12-10 set, palette 7. Only this first map entry is written, so the
        // pixel compared has to lie within the first eight.
        f.WriteVramWord(0x400, 0x1C00);
        f.RenderLine(1);
        EXPECT_EQ(f.Pixel(1, 3), c.colour) << c.why;
    }
}

} // namespace
} // namespace vorlan::tests
