// The DSP-1's helpers against values worked by hand from their definitions, and the generated
// tables against every value the chip's description lists.
#include "coprocessors/dsp1/dsp1_math.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace vorlan::coprocessors::dsp1 {
namespace {

// A full turn is 65536 angle units, and 32767 stands for one.
struct AngleCase {
    int16_t angle;
    int16_t sin;
    int16_t cos;
    const char* why;
};

TEST(Dsp1Math, SineAndCosineSteps) {
    // Both results near zero depend on rounding down. For -1, the sine of 1 is 3 x 32767 >> 15 =
    // 2, not 3, and is then negated. For 0x7FFF, 801 x -32758 / 32768 is -800.76, which becomes
    // -801, and 804 - 801 = 3.
    constexpr AngleCase cases[] = {
        {0, 0, 32767, "table entry 0 and 64"},
        {0x4000, 32767, 0, "a quarter turn"},
        {0x7FFF, 3, -32767, "804 - (801 x 32758 >> 15); the cosine passes -32768 and is limited"},
        {-1, -2, 32767, "a negative angle: minus the sine, the cosine of its negation"},
        {-32768, 0, -32768, "the half turn given by its own rule"},
    };
    for (const AngleCase& c : cases) {
        EXPECT_EQ(Sin(c.angle), c.sin) << c.why;
        EXPECT_EQ(Cos(c.angle), c.cos) << c.why;
    }
}

// A pair stands for c / 32768 x 2^e, on the way in and on the way out.
struct InverseCase {
    int16_t c, e;
    int16_t inverse_c, inverse_e;
    const char* why;
};

TEST(Dsp1Math, InverseOfCoefficientAndExponent) {
    // 0x6000 is 0.75. Its inverse 1.3333 does not fit a fraction below one, so it is halved to
    // 0.6667 = 21846 / 32768 and the exponent becomes 1.
    constexpr InverseCase cases[] = {
        {0, 5, 0x7FFF, 0x002F, "zero has its own answer whatever the exponent"},
        {0x4000, 0, 0x7FFF, 1, "one half: 2 = 0x7FFF x 2^1"},
        {-0x4000, 0, -0x4000, 2, "minus one half: -2 = -0x4000 x 2^2"},
        {1, 0, 0x7FFF, 15, "shifted up fourteen places to 0x4000"},
        {0x7FFF, 0, 0x4000, 1, "seed 0x4040 from word 0xE4, two Newton steps"},
        {0x6000, 0, 21846, 1, "1 / 0.75 = 1.3333 = 21846 / 32768 x 2"},
    };
    for (const InverseCase& c : cases) {
        int16_t ic = 0, ie = 0;
        Inverse(c.c, c.e, ic, ie);
        EXPECT_EQ(ic, c.inverse_c) << c.why;
        EXPECT_EQ(ie, c.inverse_e) << c.why;
    }
}

struct NormalizeCase {
    // Wide enough for the double-word cases; the single-word test narrows it back to 16 bits.
    int32_t value;
    int16_t c;
    int16_t e; // Normalize: the exponent after starting at 0; NormalizeDouble: the count
    const char* why;
};

TEST(Dsp1Math, NormalizeShiftsToTheSignBit) {
    // Each shift to the left takes one from the exponent, so the value is kept: -1 becomes -32768
    // with exponent -15, and -32768 x 2^-15 is -1 again.
    constexpr NormalizeCase cases[] = {
        {0, 0, -15, "zero shifts all fifteen places"},
        {-1, -32768, -15, "minus one becomes -32768"},
        {0x4000, 0x4000, 0, "already normal"},
    };
    for (const NormalizeCase& c : cases) {
        int16_t coefficient = 0, exponent = 0;
        Normalize(static_cast<int16_t>(c.value), coefficient, exponent);
        EXPECT_EQ(coefficient, c.c) << c.why;
        EXPECT_EQ(exponent, c.e) << c.why;
    }
}

TEST(Dsp1Math, NormalizeDoubleCountsIntoTheLowWord) {
    // The value is split into value >> 15 and its low 15 bits, and the count is positive here. 25
    // has an empty high word, which counts 15, and then 10 more shifts bring it to 25600.
    // 0x00010000 has 2 in the high word, and 13 shifts make that 0x4000.
    constexpr NormalizeCase cases[] = {
        {0, 0, 30, "both words empty"},
        {-1, -32768, 30, "0x7FFF x 0x4000 x 2 as a word"},
        {25, 25600, 25, "the high word is 0: 25 << 10, counted on into the low word"},
        {0x00010000, 0x4000, 13, "high word 2 shifted 13, low word 0"},
    };
    for (const NormalizeCase& c : cases) {
        int16_t coefficient = 0, exponent = 0;
        NormalizeDouble(c.value, coefficient, exponent);
        EXPECT_EQ(coefficient, c.c) << c.why;
        EXPECT_EQ(exponent, c.e) << c.why;
    }
}

struct TruncateCase {
    int16_t c, e;
    int16_t result;
    const char* why;
};

TEST(Dsp1Math, TruncateScalesBackToAWord) {
    // A negative exponent multiplies by data ROM word 0x31 + e and shifts right by 15. For e = -1
    // that is word 0x30: 0x1234 x 0x4000 >> 15 = 0x091A. From e = -18 on the index falls below
    // word 0x20, and the answer is 0 without a lookup.
    constexpr TruncateCase cases[] = {
        {0x1234, 1, 32767, "a positive exponent saturates"},
        {-5, 1, -32767, "and keeps the sign"},
        {0, 1, 0, "zero stays zero"},
        {0x1234, 0, 0x1234, "exponent 0 is the coefficient"},
        {0x1234, -1, 0x091A, "word 0x30 = 0x4000 halves"},
        {0x4000, -15, 0, "word 0x22 = 1: the product shifted out"},
        {-0x4000, -15, -1, "and rounded toward minus infinity"},
        {0x7FFF, -16, 0, "word 0x21 is 0"},
        {0x7FFF, -17, 0, "word 0x20 is 0"},
        {0x7FFF, -18, 0, "below the table: 0 rather than a word before it"},
        {-0x7FFF, -59, 0, "the exponent of Gyrate at rest"},
    };
    for (const TruncateCase& c : cases)
        EXPECT_EQ(Truncate(c.c, c.e), c.result) << c.why;
}

TEST(Dsp1Math, GeneratedTablesHoldTheListedValues) {
    const auto& sin = Dsp1SinTable();
    // 256 entries make a full turn, so entry 64 is the quarter turn and entry 1 is 32767 x sin(2
    // pi / 256) = 804.
    EXPECT_EQ(sin[0], 0);
    EXPECT_EQ(sin[1], 804);
    EXPECT_EQ(sin[64], 32767);
    EXPECT_EQ(sin[128], 0);
    EXPECT_EQ(sin[192], -32767);
    const auto& mul = Dsp1MulTable();
    // Entry i is pi x i. Entries 113 and 226 tell rounding from cutting off, since pi x 113 is
    // 354.99997 and must give 355.
    EXPECT_EQ(mul[1], 3);
    EXPECT_EQ(mul[8], 25);
    EXPECT_EQ(mul[113], 355);
    EXPECT_EQ(mul[226], 710);
    EXPECT_EQ(mul[255], 801);

    const auto& rom = Dsp1DataRom();
    // Starting values for Inverse: word 0x65 + i is 32768 x 128 / (128 + i), rounded and limited
    // to 0x7FFF. For i = 2 that is 32263.9, or 0x7E08.
    constexpr uint16_t seeds[] = {0x7FFF, 0x7F02, 0x7E08, 0x7D12, 0x7C1F};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(rom[0x65 + i], seeds[i]) << "seed " << i;
    // The same rule further along, at i = 112: 32768 x 128 / 240 = 17476 = 0x4444.
    constexpr uint16_t at_d5[] = {0x4444, 0x43FC, 0x43B4, 0x436D};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(rom[0xD5 + i], at_d5[i]) << "word 0xD5 + " << i;
    // The powers of two that Truncate multiplies by, rising to 0x7FFF at word 0x31 and falling
    // after it. Word 0x3C is 0x0001 between 0x0020 and 0x0008, so a generator that only halves
    // does not pass.
    constexpr uint16_t words_20[] = {
        0,      0,      0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100,
        0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x7FFF, 0x4000, 0x2000, 0x1000, 0x0800,
        0x0400, 0x0200, 0x0100, 0x0080, 0x0040, 0x0020, 0x0001, 0x0008, 0x0004, 0x0002, 0x0001,
    };
    for (uint32_t i = 0; i < 33; ++i)
        EXPECT_EQ(rom[0x20 + i], words_20[i]) << "word 0x" << std::hex << 0x20 + i;
    // Node n is word 0xD5 + n and holds 4096 x sqrt(n). Node 16 follows directly on the last seed
    // at 0xE4, and node 64 would be 32768, one more than a signed word holds.
    EXPECT_EQ(rom[0xE5], 0x4000) << "node 16: 4096 x 4";
    EXPECT_EQ(rom[0x115], 0x7FFF) << "node 64 is limited";
    EXPECT_EQ(rom[0x324], 2598);
    EXPECT_EQ(rom[0x325], 10106);
    EXPECT_EQ(rom[0x327], 25736);
    EXPECT_EQ(rom[0x328], 5292);
    EXPECT_EQ(rom[0x326], 0) << "a word the description does not give";
}

} // namespace
} // namespace vorlan::coprocessors::dsp1
