// The Cx4's arithmetic and geometry commands, its tables and the ROM transfer.
#include "coprocessors/cx4/cx4_tables.h"
#include "tests/coprocessors/cx4/cx4_bench.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::coprocessors {
namespace {
constexpr double Pi = 3.141592653589793;

TEST(Cx4Tables, EveryEntryFollowsItsFormula) {
    for (uint32_t i = 0; i < Cx4TableSteps; ++i) {
        const double angle = 2.0 * Pi * i / 512.0;
        // The embedded bits come from the same formula; a maths library may round the last bit
        // differently, no more.
        EXPECT_NEAR(Cx4SinTable[i], std::sin(angle), 2e-16) << i;
        EXPECT_NEAR(Cx4CosTable[i], std::cos(angle), 2e-16) << i;
        // The quotient of the embedded pair, to the bit: near a quarter turn the cosine is a
        // few ulps of 0 whose last bits differ between maths libraries (the Windows build's
        // gives another 6.1e-17), and the quotient with them.
        const double c = Cx4CosTable[i];
        EXPECT_EQ(Cx4TanTable[i], c == 0.0 ? 2147483647.0 : Cx4SinTable[i] / c) << i;
    }
    EXPECT_GT(Cx4TanTable[128], 1e16) << "the cosine of a quarter turn is not exactly 0";
    EXPECT_EQ(Cx4Constants[20], 0x80);
    EXPECT_EQ(Cx4Constants[47], 0x00);
}

struct RegisterCase {
    uint8_t command;
    std::vector<std::pair<uint16_t, uint32_t>> longs; // 24-bit register writes
    uint16_t result_at;
    std::vector<uint32_t> results; // 24-bit values from result_at on, 3 bytes apart
    const char* why;
};

TEST(Cx4Commands, RegisterResults) {
    const RegisterCase cases[] = {
        {0x89, {}, 0x7F80, {0x054336}, "the chip's id"},
        {0x1F, {{0x7F80, 0}, {0x7F83, 5}}, 0x7F86, {0x080}, "x = 0, y > 0"},
        {0x1F, {{0x7F80, 0}, {0x7F83, 0}}, 0x7F86, {0x180}, "x = 0, y < 1"},
        {0x1F, {{0x7F80, 0xFFFF}, {0x7F83, 0}}, 0x7F86, {0x100}, "x < 0 adds a half turn"},
        {0x1F, {{0x7F80, 1}, {0x7F83, 1}}, 0x7F86, {0x040}, "an eighth of a turn"},
        {0x15, {{0x7F80, 3}, {0x7F83, 4}}, 0x7F80, {5}, "3 4 5"},
        {0x15, {{0x7F80, 1}, {0x7F83, 1}}, 0x7F80, {1}, "1.414 rounds to 1"},
        {0x05, {{0x7F80, 0x7000}, {0x7F83, 0}}, 0x7F80, {0x010000}, "d = 0"},
        {0x05, {{0x7F80, 0x000200}, {0x7F83, 4}}, 0x7F80, {0x80}, "(2 x 0x4000) >> 8"},
        {0x05, {{0x7F80, 0xFFFF00}, {0x7F83, 3}}, 0x7F80, {0xFFFFAA}, "-21845 >> 8, toward -inf"},
        {0x0D, {{0x7F80, 3}, {0x7F83, 4}, {0x7F86, 100}}, 0x7F89, {60, 80}, "length 100"},
        {0x0D, {{0x7F80, 0}, {0x7F83, 0}, {0x7F86, 100}}, 0x7F89, {0, 0}, "no direction"},
        {0x10, {{0x7F80, 0}, {0x7F83, 100}}, 0x7F86, {0x64, 0, 0}, "angle 0"},
        {0x10, {{0x7F80, 128}, {0x7F83, 100}}, 0x7F86, {0, 0x62, 128}, "a quarter turn"},
        {0x10, {{0x7F80, 256}, {0x7F83, 100}}, 0x7F86, {0xFFFF9C, 0, 256}, "a half turn"},
        {0x10, {{0x7F80, 0x380}, {0x7F83, 100}}, 0x7F86, {0, 0xFFFF9E, 384}, "angle & 0x1FF"},
        {0x13, {{0x7F80, 0}, {0x7F83, 100}}, 0x7F86, {0x6400, 0, 0}, "scaled by 256"},
        {0x13, {{0x7F80, 128}, {0x7F83, 100}}, 0x7F86, {0, 0x6270, 128}, "0.984375"},
        {0x13, {{0x7F80, 256}, {0x7F83, 100}}, 0x7F86, {0xFF9C00, 0, 256}, ""},
        {0x13, {{0x7F80, 384}, {0x7F83, 100}}, 0x7F86, {0, 0xFF9D90, 384}, ""},
        {0x10, {{0x7F80, 384}, {0x7F83, 0x8000}}, 0x7F86, {0, 0x7E00, 384}, "r = -32768"},
        {0x25, {{0x7F80, 0xFFFFFF}, {0x7F83, 2}}, 0x7F80, {0xFFFFFE, 0xFFFFFF}, "-1 x 2"},
        {0x25, {{0x7F80, 0x7FFFFF}, {0x7F83, 0x7FFFFF}}, 0x7F80, {0x000001, 0x3FFFFF}, ""},
        {0x54, {{0x7F80, 0x800000}}, 0x7F80, {0, 0x400000}, "(-2^23)^2 = 2^46"},
    };
    for (const RegisterCase& c : cases) {
        tests::Cx4Bench b;
        for (const auto& [address, value] : c.longs)
            b.Long(address, value);
        b.Command(c.command);
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(b.ReadLong(static_cast<uint16_t>(c.result_at + 3 * i)), c.results[i])
                << c.why << " (command 0x" << std::hex << int(c.command) << ", result " << i << ")";
    }
}

// One table for both builds: the tables are embedded bits and the arithmetic is IEEE doubles
// in the same order, so the Linux and the Windows build agree to the bit. The values come from
// a separate model of the matrix operations over the same table bits.
TEST(Cx4Commands, TransformCoordinatesAgreesAcrossBuilds) {
    struct Case {
        uint8_t x_angle, y_angle, z_angle, scale;
        int16_t x, y, z;
        uint32_t r0, r1;
    };
    constexpr Case cases[] = {
        {0, 0, 0, 0x80, 100, 50, 0, 0x32, 0x19},
        {0, 0, 0x40, 0x80, 100, 50, 0, 0xFFFFCE, 0xFFFFE8},
        {0x10, 0x20, 0x30, 0xFF, -1200, 3400, -560, 0xFFFDD3, 0xFFF2C6},
        {0x7F, 0x01, 0xC0, 0x40, 32767, -32768, 12345, 0xFFE08E, 0x208D},
    };
    for (const Case& c : cases) {
        tests::Cx4Bench b;
        b.Byte(0x7F89, c.x_angle);
        b.Byte(0x7F8A, c.y_angle);
        b.Byte(0x7F8B, c.z_angle);
        b.Byte(0x7F90, c.scale);
        b.Word(0x7F81, static_cast<uint16_t>(c.x));
        b.Word(0x7F84, static_cast<uint16_t>(c.y));
        b.Word(0x7F87, static_cast<uint16_t>(c.z));
        b.Command(0x2D);
        EXPECT_EQ(b.ReadLong(0x7F80), c.r0) << c.x << " " << c.y;
        EXPECT_EQ(b.ReadLong(0x7F83), c.r1) << c.x << " " << c.y;
    }
}

TEST(Cx4Commands, TrapezoidEdges) {
    tests::Cx4Bench b;
    b.Word(0x7F80, 0);  // X0
    b.Word(0x7F86, 10); // XC
    b.Word(0x7F93, 50); // W
    b.Word(0x7F83, 0);  // y starts at 0 - 0
    b.Word(0x7F89, 0);
    b.Word(0x7F8C, 0);   // tan 0: a vertical left edge
    b.Word(0x7F8F, 128); // tan of a quarter turn, about 1.6e16
    b.Command(0x22);
    EXPECT_EQ(b.cx4.Read(0x6800), 10);
    EXPECT_EQ(b.cx4.Read(0x6900), 60) << "line 0: y = 0";
    for (uint16_t line = 1; line < 225; ++line) {
        EXPECT_EQ(b.cx4.Read(0x6800 + line), 10) << line;
        EXPECT_EQ(b.cx4.Read(0x6900 + line), 0xFF) << line << ": saturated, then limited";
    }
    EXPECT_EQ(b.cx4.Read(0x68E1), 0) << "225 lines only";

    tests::Cx4Bench below;
    below.Word(0x7F83, 0);
    below.Word(0x7F89, 5); // y starts at -5
    below.Word(0x7F86, 10);
    below.Word(0x7F8C, 384);
    below.Command(0x22);
    EXPECT_EQ(below.cx4.Read(0x6800), 1) << "y < 0";
    EXPECT_EQ(below.cx4.Read(0x6900), 0);
}

// X0, XC and W are unsigned: words from $8000 up are large offsets, not negative ones. Both
// tangents are 0, so every line has the first line's edges.
TEST(Cx4Commands, TrapezoidReadsX0XcAndWUnsigned) {
    struct Case {
        uint16_t x0, xc, w;
        uint8_t left, right;
        const char* why;
    };
    const Case cases[] = {
        {0xFFF0, 0, 50, 1, 0, "X0 $FFF0 puts both edges below 0 (as -16 it gave 16 and 66)"},
        {0, 0x8000, 50, 0xFF, 0xFE, "XC $8000 puts both edges above 255 (as -32768, below 0)"},
        {0, 10, 0xFF00, 10, 0xFF, "W $FF00 limits the right edge to 255 (as -256, to 0)"},
        {0xFFF0, 0xFFF0, 50, 0, 50, "equal X0 and XC cancel"},
    };
    for (const Case& c : cases) {
        tests::Cx4Bench b;
        b.Word(0x7F80, c.x0);
        b.Word(0x7F86, c.xc);
        b.Word(0x7F93, c.w);
        b.Word(0x7F83, 0);
        b.Word(0x7F89, 0);
        b.Word(0x7F8C, 0);
        b.Word(0x7F8F, 0);
        b.Command(0x22);
        EXPECT_EQ(b.cx4.Read(0x6800), c.left) << c.why;
        EXPECT_EQ(b.cx4.Read(0x6900), c.right) << c.why;
        EXPECT_EQ(b.cx4.Read(0x6800 + 224), c.left) << c.why;
        EXPECT_EQ(b.cx4.Read(0x6900 + 224), c.right) << c.why;
    }
}

TEST(Cx4Commands, SumConstantsAndReset) {
    tests::Cx4Bench b;
    b.Command(0x5C);
    uint32_t sum = 0;
    for (uint8_t v : Cx4Constants)
        sum += v;
    EXPECT_EQ(b.cx4.Read(0x6014), 0x80);
    b.Byte(0x67FF, 0xFF);
    b.Byte(0x6800, 0xFF); // past the summed 2048 bytes
    b.Command(0x40);
    EXPECT_EQ(b.ReadLong(0x7F80), sum + 0xFF);
    for (uint32_t i = 0; i < 2048; ++i)
        b.Byte(static_cast<uint16_t>(0x6000 + i), 0xFF);
    b.Command(0x40);
    EXPECT_EQ(b.ReadLong(0x7F80), 2048u * 0xFF);
    b.cx4.Reset();
    EXPECT_EQ(b.cx4.Read(0x6000), 0);
    EXPECT_EQ(b.cx4.Read(0x7F80), 0);
    EXPECT_EQ(b.cx4.Read(0x5FFF), 0) << "outside RAM and registers";
    EXPECT_EQ(b.cx4.Read(0x6C00), 0);
}

TEST(Cx4Transfer, CopiesIntoRamAndRunsCommandsOnTheWay) {
    tests::Cx4Bench b;
    for (uint32_t i = 0; i < 16; ++i)
        b.bus.bytes[0x128000 + i] = static_cast<uint8_t>(0xA0 + i);
    b.Long(0x7F40, 0x128000);
    b.Word(0x7F43, 16);
    b.Word(0x7F45, 0x6100);
    b.Byte(0x7F47, 0);
    for (uint16_t i = 0; i < 16; ++i)
        EXPECT_EQ(b.cx4.Read(0x6100 + i), 0xA0 + i);

    tests::Cx4Bench across;
    across.bus.bytes[0x008000] = 0x12;
    across.bus.bytes[0x008001] = 0x89; // lands in $7F4F
    across.bus.bytes[0x008002] = 0x34;
    across.Long(0x7F40, 0x008000);
    across.Word(0x7F43, 3);
    across.Word(0x7F45, 0x7F4E);
    across.Byte(0x7F47, 0);
    EXPECT_EQ(across.ReadLong(0x7F80), 0x054336u) << "the command ran";
    EXPECT_EQ(across.cx4.Read(0x7F50), 0x34) << "and the transfer went on";

    // A transfer over its own registers that writes back the same source, count and
    // destination, $7F47 included: the byte is stored and nothing starts again.
    tests::Cx4Bench self;
    const uint8_t registers[8] = {0x00, 0x90, 0x00, 0x08, 0x00, 0x40, 0x7F, 0x00};
    for (uint32_t i = 0; i < 8; ++i)
        self.bus.bytes[0x009000 + i] = registers[i];
    self.Long(0x7F40, 0x009000);
    self.Word(0x7F43, 8);
    self.Word(0x7F45, 0x7F40);
    self.Byte(0x7F47, 0x00);
    EXPECT_EQ(self.ReadWord(0x7F43), 8u);
    EXPECT_EQ(self.cx4.Read(0x7F47), 0x00);
}

TEST(Cx4Transfer, DestinationsOutsideTheChipAreDropped) {
    tests::Cx4Bench b;
    b.bus.bytes[0x0080FF] = 0x99;
    b.Long(0x7F40, 0x008000);
    b.Word(0x7F43, 0x200);
    b.Word(0x7F45, 0xFF00); // $FF00-$FFFF, then $0000-$00FF
    b.Byte(0x7F47, 0);
    EXPECT_EQ(b.cx4.Read(0xFFFF), 0);
    EXPECT_EQ(b.cx4.Read(0x7FFF), 0);
    EXPECT_EQ(b.ReadWord(0x7F43), 0x200u);
}

TEST(Cx4Transfer, SourceWrapsAt24Bits) {
    tests::Cx4Bench b;
    b.bus.bytes[0xFFFFFF] = 0x11;
    b.bus.bytes[0x000000] = 0x22;
    b.Long(0x7F40, 0xFFFFFF);
    b.Word(0x7F43, 2);
    b.Word(0x7F45, 0x6000);
    b.Byte(0x7F47, 0);
    EXPECT_EQ(b.cx4.Read(0x6000), 0x11);
    EXPECT_EQ(b.cx4.Read(0x6001), 0x22);
}

} // namespace
} // namespace vorlan::coprocessors
