// The DSP-1's port protocol and commands: hand-worked rows, the geometry against a double
// reference over random input, the projection, raster streaming and the saved state.
#include "coprocessors/dsp1/dsp1_processor.h"
#include "core/state/state_block.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <vector>

namespace vorlan::coprocessors {
namespace {
// Drives the DSP-1 through its byte port and compares what comes back with expected words. Send
// writes a command byte and then parameter words, ReadWord collects results, and Exchange joins
// the two for the tests. The expected values are worked by hand, computed in doubles from the same
// random input, or taken from a second processor that reached the same point another way. Matrices
// and projection parameters stay in the processor between commands, so an attitude or parameter
// command has to come before the commands that use it.
constexpr double Pi = 3.141592653589793;
constexpr uint16_t Data = 0x6000;

// The low byte goes to the even address first. An odd write with no low byte before it aborts the
// command, so the two writes must not be swapped.
void WriteWord(Dsp1Processor& dsp, uint16_t word) {
    dsp.Write(Data, static_cast<uint8_t>(word));
    dsp.Write(Data + 1, static_cast<uint8_t>(word >> 8));
}

uint16_t ReadWord(Dsp1Processor& dsp) {
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated, and the port hands out the low half first.
    const uint8_t low = dsp.Read(Data);
    return static_cast<uint16_t>(low | (dsp.Read(Data + 1) << 8));
}

// The cast to 16 bits lets a row give a word as a signed or an unsigned number: -3 is sent as
// 0xFFFD, and 0x8000 and -32768 are the same word.
void Send(Dsp1Processor& dsp, uint8_t command, std::initializer_list<int> parameters) {
    dsp.Write(Data, command);
    for (int p : parameters)
        WriteWord(dsp, static_cast<uint16_t>(p));
}

// The caller states how many words to read. Asking for fewer leaves the rest pending in the port,
// and asking for more yields 0xFF bytes, which appear as -1 in the signed results.
std::vector<int16_t> Exchange(Dsp1Processor& dsp, uint8_t command,
                              std::initializer_list<int> params, uint32_t results) {
    Send(dsp, command, params);
    std::vector<int16_t> out;
    for (uint32_t i = 0; i < results; ++i)
        out.push_back(static_cast<int16_t>(ReadWord(dsp)));
    return out;
}

// The initializer_list does not own its numbers. They live as long as the array of cases that is
// brace-initialised in place, so a row must not be copied out to outlive that array.
struct CommandCase {
    uint8_t command;
    std::initializer_list<int> parameters;
    std::vector<int16_t> results;
    const char* why;
};

TEST(Dsp1Commands, HandWorkedRows) {
    // Products are 32 bits wide and then shifted right by 15: 0x4000 x 0x4000 is 2^28, which gives
    // 0x2000, and -3 x 0x4000 gives -1.5, which becomes -2. Radius returns twice the sum of
    // squares, low word first. For three times 0x7FFF the sum is 0xBFFD0003, doubled and cut to 32
    // bits 0x7FFA0006, hence 6 and 0x7FFA.
    const CommandCase cases[] = {
        {0x00, {0x4000, 0x4000}, {0x2000}, "one half squared"},
        {0x00, {0x8000, 0x8000}, {-32768}, "2^30 >> 15 as a word"},
        {0x20, {0x4000, 0x4000}, {0x2001}, "multiply plus one"},
        {0x00, {-3, 0x4000}, {-2}, "the shift rounds toward minus infinity"},
        {0x10, {0x4000, 0}, {0x7FFF, 1}, "Inverse of one half"},
        {0x30, {-0x4000, 0}, {-0x4000, 2}, "0x30 is Inverse too"},
        {0x04, {0, 1000}, {0, 999}, "Triangle at angle 0: cos 32767 x 1000 >> 15"},
        {0x04, {0x4000, 1000}, {999, 0}, "Triangle at a quarter turn"},
        {0x08, {3, 4, 5}, {100, 0}, "Radius: 2 x 50 in the low word"},
        {0x08, {0x7FFF, 0x7FFF, 0x7FFF}, {6, 0x7FFA}, "3 x 0x3FFF0001 wraps past 2^31"},
        {0x18, {0x4000, 0x4000, 0, 0x4000}, {0x2000}, "Range: x x + y y - r r, shifted once"},
        {0x38, {0x4000, 0x4000, 0, 0x4000}, {0x2001}, "Range plus one"},
        {0x28, {0, 0, 0}, {0}, "Distance of the origin"},
        {0x28, {3, 4, 0}, {5}, "Distance 5 from the nodes 25 and 26"},
        {0x0C, {0, 100, 50}, {99, 49}, "Rotate by 0: x cos 0 and y cos 0, each >> 15"},
        {0x07, {}, {}, "memory test has no parameter word: it waits"},
        {0x0F, {0}, {0}, "memory test"},
        {0x2F, {0}, {0x0100}, "memory size"},
    };
    for (const CommandCase& c : cases) {
        // Each row gets a new processor. A row that ends while its command still waits for a word,
        // as 0x07 does, would otherwise take the next row's command byte as a parameter.
        Dsp1Processor dsp;
        EXPECT_EQ(Exchange(dsp, c.command, c.parameters, static_cast<uint32_t>(c.results.size())),
                  c.results)
            << c.why;
    }
}

TEST(Dsp1Port, ScriptOfBytes) {
    // One processor runs through the whole script, so each step starts from the state the step
    // before it left behind.
    Dsp1Processor dsp;
    EXPECT_EQ(dsp.Read(Data), 0xFF) << "nothing pending";
    EXPECT_EQ(dsp.Read(0x7000), 0x80) << "the status half";
    EXPECT_EQ(dsp.Read(0xC000), 0x80) << "the status half of the LoROM placement";
    dsp.Write(Data, 0x40);
    EXPECT_TRUE(dsp.State().awaiting_command) << "0x40 and above are refused";
    dsp.Write(Data, 0x00);
    // If 0x11 were kept, the parameter would be 0x4011 and the product 0x2008. The expected 0x2000
    // therefore shows that the later low byte won.
    dsp.Write(Data, 0x11);
    dsp.Write(Data, 0x00); // the second even write replaces the low byte
    dsp.Write(Data + 1, 0x40);
    WriteWord(dsp, 0x4000);
    EXPECT_EQ(ReadWord(dsp), 0x2000);
    EXPECT_EQ(dsp.Read(Data), 0xFF) << "the one result was read";

    dsp.Write(Data, 0x00);
    dsp.Write(Data + 1, 0x80); // no low byte yet: the abort
    EXPECT_TRUE(dsp.State().awaiting_command);
    dsp.Write(Data, 0x00);
    WriteWord(dsp, 0x4000);
    WriteWord(dsp, 0x2000);
    EXPECT_EQ(ReadWord(dsp), 0x1000) << "a fresh command after the abort";

    dsp.Write(Data, 0x1A);
    EXPECT_EQ(dsp.State().command, 0x0A) << "0x1A runs as Raster";
    // 0x1A left the processor waiting for a parameter. Without the reset, 0x3F would be stored as
    // the low byte of that word and not be read as a command.
    dsp.Reset();
    dsp.Write(Data, 0x3F);
    EXPECT_EQ(dsp.State().command, 0x1F) << "0x3F runs as the dump";
}

TEST(Dsp1Port, DumpStreamsTheDataRom) {
    Dsp1Processor dsp;
    // The dump starts only after one parameter word, like any command that takes input. Its
    // results then come in address order, so an index into words is a word address in the data
    // ROM.
    Send(dsp, 0x1F, {0});
    std::vector<uint16_t> words;
    for (int i = 0; i < 1024; ++i)
        words.push_back(ReadWord(dsp));
    EXPECT_EQ(words[0x22], 0x0001);
    EXPECT_EQ(words[0x31], 0x7FFF);
    EXPECT_EQ(words[0x65], 0x7FFF);
    EXPECT_EQ(dsp.Read(Data), 0xFF) << "all 1024 words were read";
}

TEST(Dsp1Port, ACommandByteEndsAPartlyReadDump) {
    // 0x00 starts a new command and 0x40 starts none, yet both have to discard the results still
    // pending.
    for (uint8_t next : {uint8_t{0x00}, uint8_t{0x40}}) {
        Dsp1Processor dsp;
        Send(dsp, 0x1F, {0});
        // 900 of 1024 words are read, which leaves 124 words or 248 bytes. The 200 byte reads
        // below stay within that remainder, so a dump that went on would show its data there.
        for (int i = 0; i < 900; ++i)
            ReadWord(dsp);
        dsp.Write(Data, next); // accepted or refused
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(dsp.Read(Data + (i & 1)), 0xFF) << "read " << i << " after 0x" << int(next);
    }
}

// A level attitude at rest drives Truncate to exponent -59.
TEST(Dsp1Commands, GyrateAtRestStaysInsideTheTable) {
    Dsp1Processor dsp;
    EXPECT_EQ(Exchange(dsp, 0x14, {0, 0, 0, 0, 0, 0}, 3), (std::vector<int16_t>{0, 0, 0}));
    // The same processor is used again. The first word returns as sent, and the third has the
    // sixth added to it: 200 + 7 = 207.
    EXPECT_EQ(Exchange(dsp, 0x14, {100, 0, 200, 0, 0, 7}, 3), (std::vector<int16_t>{100, 0, 207}));
}

// The double-precision meaning of the geometry commands, over random words. The chip's sine
// steps linearly between table entries, up to 10 units of 32768 off; a wrong shift, sign or
// operand order misses by far more.
struct Reference {
    // A full turn is 65536 units, so 0x4000 is pi / 2, and a negative word is the same angle
    // counted backwards.
    static double Angle(int16_t a) { return 2 * Pi * a / 65536.0; }
    static double S(int16_t a) { return std::sin(Angle(a)); }
    static double C(int16_t a) { return std::cos(Angle(a)); }
};

// Googletest builds a new fixture for each test, so every test starts again from the fixed seed
// and does not depend on which tests ran before it. The standard fixes the output of mt19937 but
// not that of uniform_int_distribution, so another standard library may draw other values. That is
// why the failure messages print inputs.
class Dsp1Geometry : public ::testing::Test {
protected:
    // The range is symmetric, so Word(32767) never gives -32768, whereas Angle covers all 65536
    // values.
    int16_t Word(int range) { return static_cast<int16_t>(Pick(-range, range)); }
    int16_t Angle() { return static_cast<int16_t>(Pick(-32768, 32767)); }
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    std::mt19937 m_rng{1234};
};

TEST_F(Dsp1Geometry, TriangleAndRotate) {
    for (int i = 0; i < 2000; ++i) {
        Dsp1Processor dsp;
        // Rotate adds two products, so x and y stop at 16000: the longest vector is then about
        // 22627 and fits a signed word at any angle. The radius r is only scaled by a sine or
        // cosine and may use nearly the full range.
        const int16_t a = Angle(), r = Word(32767), x = Word(16000), y = Word(16000);
        const auto t = Exchange(dsp, 0x04, {a, r}, 2);
        // A sine that is off by 10 units of 32768 shifts a radius of 32767 by about 10. The other
        // 2 cover the truncating shifts.
        EXPECT_NEAR(t[0], Reference::S(a) * r, 12) << a << " " << r;
        EXPECT_NEAR(t[1], Reference::C(a) * r, 12) << a << " " << r;
        const auto o = Exchange(dsp, 0x0C, {a, x, y}, 2);
        // At a quarter turn these two formulas give y and -x, so a swapped operand or a wrong sign
        // misses by thousands and not by units.
        EXPECT_NEAR(o[0], y * Reference::S(a) + x * Reference::C(a), 12) << a;
        EXPECT_NEAR(o[1], y * Reference::C(a) - x * Reference::S(a), 12) << a;
    }
}

TEST_F(Dsp1Geometry, AttitudeWithObjectiveSubjectiveAndScalar) {
    const uint8_t attitude[] = {0x01, 0x11, 0x21};
    const uint8_t objective[] = {0x09, 0x19, 0x29};
    const uint8_t subjective[] = {0x03, 0x13, 0x23};
    const uint8_t scalar[] = {0x0B, 0x1B, 0x2B};
    for (int i = 0; i < 600; ++i) {
        Dsp1Processor dsp;
        // The same index picks the entry in all four command tables, so objective, subjective and
        // scalar use the matrix that this round's attitude loaded. 600 rounds give each matrix
        // 200.
        const int which = i % 3;
        const int16_t m = static_cast<int16_t>(Pick(0, 32767));
        const int16_t az = Angle(), ay = Angle(), ax = Angle();
        const double sz = Reference::S(az), cz = Reference::C(az);
        const double sy = Reference::S(ay), cy = Reference::C(ay);
        const double sx = Reference::S(ax), cx = Reference::C(ax);
        // The integer division drops the lowest bit of m before scaling, so m = 5 counts as 2 /
        // 32768. The factor stays below one half, which keeps the products of the 8000-range
        // vectors well inside a word.
        const double h = m / 2 / 32768.0;
        // Stored row by row. With all three angles 0 this reduces to h on the diagonal and 0
        // elsewhere.
        const double mat[9] = {
            cy * cz * h,
            -sz * cy * h,
            sy * h,
            sx * cz * sy * h + cx * sz * h,
            cx * cz * h - sx * sz * sy * h,
            -sx * cy * h,
            sx * sz * h - cx * cz * sy * h,
            cx * sz * sy * h + sx * cz * h,
            cx * cy * h,
        };
        Send(dsp, attitude[which], {m, az, ay, ax});
        const int16_t v[3] = {Word(8000), Word(8000), Word(8000)};
        const auto obj = Exchange(dsp, objective[which], {v[0], v[1], v[2]}, 3);
        // Objective multiplies by the rows and subjective by the columns, that is by the
        // transpose. Neither uses the matrix up, so one attitude command serves all three.
        const auto sub = Exchange(dsp, subjective[which], {v[0], v[1], v[2]}, 3);
        const auto sca = Exchange(dsp, scalar[which], {v[0], v[1], v[2]}, 1);
        for (int k = 0; k < 3; ++k) {
            const double row = mat[3 * k] * v[0] + mat[3 * k + 1] * v[1] + mat[3 * k + 2] * v[2];
            const double col = mat[k] * v[0] + mat[k + 3] * v[1] + mat[k + 6] * v[2];
            EXPECT_NEAR(obj[k], row, 10) << "objective row " << k << " matrix " << which;
            EXPECT_NEAR(sub[k], col, 10) << "subjective column " << k << " matrix " << which;
        }
        // Scalar is the first row alone, the same sum as the first objective result.
        EXPECT_NEAR(sca[0], mat[0] * v[0] + mat[1] * v[1] + mat[2] * v[2], 8) << "scalar";
    }
}

TEST_F(Dsp1Geometry, PolarRotatesAboutThreeAxes) {
    for (int i = 0; i < 2000; ++i) {
        Dsp1Processor dsp;
        const int16_t az = Angle(), ay = Angle(), ax = Angle();
        const double x = Word(8000), y = Word(8000), z = Word(8000);
        const auto r = Exchange(dsp, 0x1C, {az, ay, ax, int(x), int(y), int(z)}, 3);
        const double sz = Reference::S(az), cz = Reference::C(az);
        const double sy = Reference::S(ay), cy = Reference::C(ay);
        const double sx = Reference::S(ax), cx = Reference::C(ax);
        // The rotations apply in the order z, y, x, and each takes the output of the one before,
        // so they cannot be reordered. With only az set to a quarter turn, the point (x, y, z)
        // becomes (y, -x, z).
        const double y1 = cz * y - x * sz, x1 = x * cz + y * sz;
        const double z1 = sy * x1 + z * cy;
        EXPECT_NEAR(r[0], cy * x1 - sy * z, 10);
        // The second and third results pass through three rotations and the first through two, so
        // their margin is a little wider.
        EXPECT_NEAR(r[1], cx * y1 + sx * z1, 12);
        EXPECT_NEAR(r[2], cx * z1 - sx * y1, 12);
    }
}

// The chord between square-root nodes lies up to 2 below the curve near node 16, and the
// normalised sum keeps 15 bits: the result stays within 4 of the true length.
TEST_F(Dsp1Geometry, DistanceWithinFourOfTheTrueLength) {
    for (int i = 0; i < 5000; ++i) {
        Dsp1Processor dsp;
        int16_t v[3];
        double sum = 0;
        do {
            // Every fourth round draws short vectors, so that small sums are covered too. For the
            // others 3 x 18900 squared is 1071630000, below 2^30, so the true length stays under
            // 32768 and fits a positive word.
            const int range = i % 4 == 0 ? 200 : 18900;
            for (int16_t& w : v)
                w = Word(range);
            sum = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
        } while (sum >= 1073741824.0);
        const auto r = Exchange(dsp, 0x28, {v[0], v[1], v[2]}, 1);
        EXPECT_NEAR(r[0], std::sqrt(sum), 4) << v[0] << " " << v[1] << " " << v[2];
    }
}

// A projection from the origin looking along the axes (Aas = 0x8000 and Azs = 0 give the
// angles 0), and one tilted by Azs so that z' lies just below 0.
TEST(Dsp1Projection, ProjectAroundTheViewPlane) {
    Dsp1Processor dsp;
    // The fourth and fifth words are 1 and 10. A point at height 0 has z' = 0 - 1 = -1, so x is
    // 100 x 10 / -1 = -1000, y is 50 x 10 / -1 = -500 and the scale is 256 x 10 / 1 = 2560.
    // Reading all four results leaves the port empty for the next command.
    Exchange(dsp, 0x02, {0, 0, 0, 1, 10, 0x8000, 0}, 4);
    EXPECT_EQ(Exchange(dsp, 0x06, {100, 50, 0}, 3), (std::vector<int16_t>{-1000, -500, 2560}))
        << "z' = -1";
    EXPECT_EQ(Exchange(dsp, 0x06, {100, 50, 1}, 3), (std::vector<int16_t>{0, 224, -1}))
        << "z' = 0: 0, 224, 65535";
    EXPECT_EQ(Exchange(dsp, 0x06, {100, 50, 5}, 3), (std::vector<int16_t>{0, 224, -1})) << "z' > 0";
}

TEST(Dsp1Projection, ProjectJustBehindTheEyeStaysInRange) {
    // Azs = -32: angle B = 2 pi / 2048; dz = Lfe and y' = -1 leave z' = -0.0031 + cos B - 1.
    Dsp1Processor dsp;
    Exchange(dsp, 0x02, {0, 0, 0, 32767, 32767, 0x8000, -32}, 4);
    const auto r = Exchange(dsp, 0x06, {32767, -1, 32767}, 3);
    const double b = 2 * Pi / 2048;
    // z comes to about -0.157, so the quotient below is near -6.8 thousand million, which no
    // 32-bit integer holds.
    const double z = std::sin(b) * -1 + std::cos(b) * 32767 - 32767;
    ASSERT_LT(z, 0);
    const double x = std::trunc(32767.0 * 32767 / z);
    // The remainder by 65536 is taken while the value is still a double, since converting an
    // out-of-range double to an integer is undefined. The casts then keep the low word with its
    // sign.
    EXPECT_EQ(r[0], static_cast<int16_t>(static_cast<int32_t>(std::fmod(x, 65536.0))));
    EXPECT_EQ(r[2], -1) << "the scale is limited to 65535";
}

// One table for both builds: Project is the chip's one command in doubles, and the Linux and
// the Windows build must agree on it. The values come from a separate model of the formulas.
TEST(Dsp1Projection, ProjectAgreesAcrossBuilds) {
    struct Case {
        std::initializer_list<int> parameter;
        std::initializer_list<int> point;
        std::vector<int16_t> results;
    };
    // The fourth row repeats the input of the test above, with 0x8000 written as -32768, and pins
    // its result to fixed numbers.
    const Case cases[] = {
        {{0x0400, 0x0300, 0x0100, 0x0200, 0x0100, 0x1000, -0x0800},
         {0x0500, 0x0200, 0},
         {50, -138, 93}},
        {{0x0400, 0x0300, 0x0100, 0x0200, 0x0100, 0x1000, -0x0800},
         {0x0100, 0x0900, 0x50},
         {-30, 413, 64}},
        {{-1000, 2000, 300, 0x0300, 0x0180, 0x2345, -0x1234}, {-1500, 2700, -200}, {51, 130, 62}},
        {{0, 0, 0, 32767, 32767, -32768, -32}, {32767, -1, 32767}, {-25977, -15723, -1}},
        {{100, -200, 50, 0x40, 0x7000, 0x6000, 0x0100}, {120, -150, -3000}, {195, 233, 2356}},
    };
    for (const Case& c : cases) {
        Dsp1Processor dsp;
        Exchange(dsp, 0x02, c.parameter, 4);
        // This goes through 0x16 where the tests above use 0x06, so both command bytes are
        // exercised.
        EXPECT_EQ(Exchange(dsp, 0x16, c.point, 3), c.results);
    }
}

TEST(Dsp1Projection, RasterStreamsRisingLines) {
    const std::initializer_list<int> parameter = {0x0400, 0x0300, 0x0100, 0x0200,
                                                  0x0100, 0x1000, -0x0800};
    Dsp1Processor streamed;
    Exchange(streamed, 0x02, parameter, 4);
    // Only the first line number is sent. After each four words read, the stream moves to the next
    // line by itself.
    Send(streamed, 0x0A, {0x10});
    std::vector<std::vector<int16_t>> lines;
    for (int line = 0x10; line < 0x18; ++line) {
        // The reference for each line is a new processor asked for that line directly, so it does
        // not rely on the stream's own stepping.
        Dsp1Processor single;
        Exchange(single, 0x02, parameter, 4);
        const auto expected = Exchange(single, 0x0A, {line}, 4);
        std::vector<int16_t> got;
        for (int i = 0; i < 4; ++i)
            got.push_back(static_cast<int16_t>(ReadWord(streamed)));
        EXPECT_EQ(got, expected) << "line " << line;
        lines.push_back(got);
    }
    EXPECT_NE(lines.front(), lines.back()) << "the lines must differ for the stream to show";
    Send(streamed, 0x00, {0x4000, 0x4000});
    EXPECT_EQ(ReadWord(streamed), 0x2000) << "another command ends the stream";
    EXPECT_EQ(streamed.Read(Data), 0xFF);
}

TEST(Dsp1State, RoundTripInTheMiddleOfASequence) {
    // Part 0 stops in the middle of a word and part 1 goes on from there, so part 1 makes sense
    // only on a processor that ran part 0 or was loaded from one that did.
    auto script = [](Dsp1Processor& dsp, int part) {
        if (part == 0) {
            Send(dsp, 0x01, {0x7000, 0x1234, 0x2345, 0x3456}); // matrix A
            Exchange(dsp, 0x02, {0x0400, 0x0300, 0x0100, 0x0200, 0x0100, 0x1000, -0x0800}, 4);
            dsp.Write(Data, 0x09); // Objective A, interrupted after one and a half words
            WriteWord(dsp, 0x0100);
            dsp.Write(Data, 0x22);
            return std::vector<int16_t>{};
        }
        // The high byte joins the 0x22 written in part 0 to make 0x0122. If the pending low byte
        // were not saved, this odd write would abort the command.
        dsp.Write(Data + 1, 0x01);
        WriteWord(dsp, 0x0333);
        std::vector<int16_t> out;
        for (int i = 0; i < 3; ++i)
            out.push_back(static_cast<int16_t>(ReadWord(dsp)));
        // Raster needs the projection parameters sent in part 0, so the comparison also covers
        // those and not just matrix A.
        const auto raster = Exchange(dsp, 0x0A, {0x20}, 4);
        out.insert(out.end(), raster.begin(), raster.end());
        return out;
    };
    Dsp1Processor straight;
    script(straight, 0);
    const auto expected = script(straight, 1);

    Dsp1Processor first;
    script(first, 0);
    core::StateSerializer saved;
    first.SaveState(saved);
    Dsp1Processor second;
    second.LoadState(saved);
    EXPECT_EQ(script(second, 1), expected);

    core::StateSerializer short_block;
    // This is as long as the header in front of the body, with no body behind it.
    const uint8_t junk[8] = {'D', 'S', 'P', '1', 1, 0, 0, 0};
    short_block.WriteAll(junk, sizeof junk);
    Dsp1Processor untouched;
    // The pending product makes a change visible: had the load altered or reset the processor,
    // 0x2000 could not be read afterwards.
    Send(untouched, 0x00, {0x4000, 0x4000});
    untouched.LoadState(short_block);
    EXPECT_EQ(ReadWord(untouched), 0x2000) << "a block of another size is ignored";
}

TEST(Dsp1State, CountersOutsideTheBuffersAreRefused) {
    Dsp1Processor dsp;
    Send(dsp, 0x00, {0x4000, 0x4000});
    core::StateSerializer saved;
    dsp.SaveState(saved);
    struct Patch {
        uint32_t at; // within the body: command 0, flags 1-2, then the four counters
        uint8_t value;
        const char* why;
    };
    constexpr Patch patches[] = {
        {3 + 8, 200, "result_index past the four result words"},
        {3 + 12, 9, "results_left past them"},
        {3, 8, "parameter_index past the eight parameter words"},
        {0, 0xFF, "a refused command byte waiting for a parameter"},
    };
    // Each patch starts from a new copy of the good block, so only the named field is out of
    // range. The body begins after an 8-byte header, hence the 8 added to each offset.
    for (const Patch& patch : patches) {
        std::vector<uint8_t> bytes = saved.Bytes();
        bytes[8 + patch.at] = patch.value;
        // A command byte of 0xFF matters only while a command is in progress, so this patch also
        // makes the block claim that one is, with a single word to come.
        if (patch.at == 0) {
            bytes[8 + 1] = 0; // not awaiting a command
            bytes[8 + 7] = 1; // one parameter word left
        }
        core::StateSerializer hostile;
        hostile.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
        Dsp1Processor target;
        target.LoadState(hostile);
        // The target is new, so after a refused block it has to look untouched: no command, index
        // 0 and nothing to read.
        EXPECT_EQ(target.State().result_index, 0u) << patch.why;
        EXPECT_EQ(target.State().command, 0) << patch.why;
        EXPECT_EQ(target.Read(Data), 0xFF) << patch.why;
    }
}

} // namespace
} // namespace vorlan::coprocessors
