// The DSP-1's tables and helpers. The data ROM holds only what the commands read and what is
// known of it: the reciprocal seeds and square-root nodes are derived from their definitions.
#include "coprocessors/dsp1/dsp1_math.h"

#include <cmath>

namespace vorlan::coprocessors::dsp1 {
namespace {
using Op = Dsp1Op;

// Supplies the constant tables and the 16-bit fixed-point helpers that work on them. Numbers
// travel as a coefficient, read as a fraction of 32768, and a power-of-two exponent: Normalize and
// NormalizeDouble produce a full-precision coefficient, Inverse takes the reciprocal of such a
// pair and Truncate folds a pair back into one word. Shifts are done by multiplying with powers of
// two from the data ROM, so its word positions are tied to the index arithmetic in these helpers.
// Sin and Cos interpolate over a shared sine table.
constexpr uint32_t SeedWord = 0x65;
constexpr uint32_t SeedCount = 128;
constexpr uint32_t RootNodeWord = 0xD5;
constexpr uint32_t FirstRootNode = 16; // Distance reads nodes 16 to 64 only
constexpr uint32_t LastRootNode = 64;

// Finds the root rounded down, one binary digit per step, with x holding the remainder. For 10,
// bit 4 leaves x = 6 and r = 4, then bit 1 leaves x = 1 and r = 3. Integer arithmetic keeps it
// usable at compile time.
constexpr uint32_t IntegerSqrt(uint64_t x) {
    uint64_t r = 0;
    for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
        if (x >= r + bit) {
            x -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
    }
    return static_cast<uint32_t>(r);
}

// round(sqrt(x)): (r + 1/2)^2 = r^2 + r + 1/4, so x rounds up when it passes r^2 + r.
constexpr uint32_t RoundedSqrt(uint64_t x) {
    const uint64_t r = IntegerSqrt(x);
    return static_cast<uint32_t>(x - r * r > r ? r + 1 : r);
}

// The cap keeps table words positive when RomWord reads them as signed: seed 0 and root node 64
// both come to 32768, which would turn into -32768.
constexpr uint16_t Limit7FFF(uint32_t v) {
    return static_cast<uint16_t>(v > 0x7FFF ? 0x7FFF : v);
}

constexpr std::array<uint16_t, Dsp1DataRomWords> BuildDataRom() {
    std::array<uint16_t, Dsp1DataRomWords> rom{};
    // Rising powers from 0x22 and falling ones from 0x32 let a shift count serve directly as an
    // index: 0x21 + e holds 2^(e - 1), and 0x31 + e holds 2^(15 + e) for e from -1 to -15.
    for (uint32_t i = 0; i <= 14; ++i)
        rom[0x22 + i] = static_cast<uint16_t>(1u << i);
    rom[0x31] = 0x7FFF;
    for (uint32_t i = 0; i <= 9; ++i)
        rom[0x32 + i] = static_cast<uint16_t>(0x4000u >> i);
    rom[0x3C] = 0x0001; // not 0x0010: the chip's own word
    rom[0x3D] = 0x0008;
    rom[0x3E] = 0x0004;
    rom[0x3F] = 0x0002;
    rom[0x40] = 0x0001;
    for (uint32_t i = 0; i < SeedCount; ++i) {
        // Each seed is 2^22 / d rounded to nearest, half the reciprocal of d / 256 in 32768ths.
        // For i = 64, d = 192 gives 21845, or 0.667 for a reciprocal of 1.333.
        const uint32_t d = 128 + i;
        rom[SeedWord + i] = Limit7FFF(((1u << 22) + d / 2) / d);
    }
    // Node k is 4096 * sqrt(k), so node 16 holds 16384.
    for (uint32_t k = FirstRootNode; k <= LastRootNode; ++k)
        rom[RootNodeWord + k] = Limit7FFF(RoundedSqrt(uint64_t{4096} * 4096 * k));
    rom[0x324] = 2598;
    rom[0x325] = 10106;
    rom[0x327] = 25736;
    rom[0x328] = 5292;
    return rom;
}

constexpr std::array<uint16_t, Dsp1DataRomWords> DataRom = BuildDataRom();

constexpr std::array<uint16_t, 256> BuildMulTable() {
    std::array<uint16_t, 256> table{};
    // Entry i is i low angle units in radians, scaled by 32768.
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = static_cast<uint16_t>(3.141592653589793 * i);
    // Truncation gives 354 and 709 here, as the products fall just short of a whole number; these
    // two entries are set one higher.
    table[113] = 355;
    table[226] = 710;
    return table;
}

constexpr std::array<uint16_t, 256> MulTable = BuildMulTable();

std::array<int16_t, 256> BuildSinTable() {
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        double v = std::trunc(32768.0 * std::sin(2.0 * 3.141592653589793 * i / 256.0));
        // Entry 64 would be 32768, which int16_t cannot hold; the trough is limited alike to keep
        // the table symmetric.
        v = std::fmin(32767.0, std::fmax(-32767.0, v));
        table[static_cast<size_t>(i)] = static_cast<int16_t>(v);
    }
    return table;
}

int16_t RomWord(int32_t index) {
    return static_cast<int16_t>(DataRom[static_cast<size_t>(index)]);
}

// The count of places by which m shifts left while bit 14 still equals its sign bit.
int32_t LeadingSignPlaces(int32_t m, bool negative) {
    int32_t places = 0;
    // Stops at bit 0, so 0 and -1 both count 15, while 1 counts 14.
    for (int32_t probe = 0x4000; probe != 0 && ((m & probe) != 0) == negative; probe >>= 1)
        ++places;
    return places;
}
} // namespace

const std::array<Dsp1CommandRow, 64> Dsp1CommandTable = {{
    {2, 1, Op::Multiply},        {4, 0, Op::AttitudeA},   {7, 4, Op::Parameter},
    {3, 3, Op::SubjectiveA},     {2, 2, Op::Triangle},    {4, 0, Op::AttitudeA},
    {3, 3, Op::Project},         {0, 1, Op::MemoryTest},  {3, 2, Op::Radius},
    {3, 3, Op::ObjectiveA},      {1, 4, Op::Raster},      {3, 1, Op::ScalarA},
    {3, 2, Op::Rotate},          {3, 3, Op::ObjectiveA},  {2, 2, Op::Target},
    {1, 1, Op::MemoryTest},

    {2, 2, Op::Inverse},         {4, 0, Op::AttitudeB},   {7, 4, Op::Parameter},
    {3, 3, Op::SubjectiveB},     {6, 3, Op::Gyrate},      {4, 0, Op::AttitudeB},
    {3, 3, Op::Project},         {0, -1, Op::MemoryDump}, {4, 1, Op::Range},
    {3, 3, Op::ObjectiveB},      {1, 4, Op::Raster},      {3, 1, Op::ScalarB},
    {6, 3, Op::Polar},           {3, 3, Op::ObjectiveB},  {2, 2, Op::Target},
    {1, -1, Op::MemoryDump},

    {2, 1, Op::MultiplyPlusOne}, {4, 0, Op::AttitudeC},   {7, 4, Op::Parameter},
    {3, 3, Op::SubjectiveC},     {2, 2, Op::Triangle},    {4, 0, Op::AttitudeC},
    {3, 3, Op::Project},         {0, 1, Op::MemorySize},  {3, 1, Op::Distance},
    {3, 3, Op::ObjectiveC},      {1, 4, Op::Raster},      {3, 1, Op::ScalarC},
    {3, 2, Op::Rotate},          {3, 3, Op::ObjectiveC},  {2, 2, Op::Target},
    {1, 1, Op::MemorySize},

    {2, 2, Op::Inverse},         {4, 0, Op::AttitudeA},   {7, 4, Op::Parameter},
    {3, 3, Op::SubjectiveA},     {6, 3, Op::Gyrate},      {4, 0, Op::AttitudeA},
    {3, 3, Op::Project},         {0, -1, Op::None},       {4, 1, Op::RangePlusOne},
    {3, 3, Op::ObjectiveA},      {1, 4, Op::Raster},      {3, 1, Op::ScalarA},
    {6, 3, Op::Polar},           {3, 3, Op::ObjectiveA},  {2, 2, Op::Target},
    {1, -1, Op::MemoryDump},
}};

const std::array<int16_t, 16> Dsp1MaxZenithTable = {
    0x38B4, 0x38B7, 0x38BA, 0x38BE, 0x38C0, 0x38C4, 0x38C7, 0x38CA,
    0x38CE, 0x38D0, 0x38D4, 0x38D7, 0x38DA, 0x38DD, 0x38E0, 0x38E4,
};

const std::array<int16_t, 256>& Dsp1SinTable() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::array<int16_t, 256> table = BuildSinTable();
    return table;
}

const std::array<uint16_t, 256>& Dsp1MulTable() {
    return MulTable;
}

const std::array<uint16_t, Dsp1DataRomWords>& Dsp1DataRom() {
    return DataRom;
}

int16_t Sin(int16_t angle) {
    if (angle < 0) {
        // -32768 has no positive int16_t counterpart, so negating it would recurse on the same
        // value; it is half a turn, whose sine is 0.
        if (angle == -32768)
            return 0;
        return static_cast<int16_t>(-Sin(static_cast<int16_t>(-angle)));
    }
    const std::array<int16_t, 256>& sin = Dsp1SinTable();
    const int32_t h = angle >> 8;
    const int32_t l = angle & 0xFF;
    // Adds the low byte as a slope, sin(a + d) = sin a + d * cos a, with the cosine read a quarter
    // turn (0x40 entries) ahead. Angle 0x0080 gives 0 + ((402 * 32767) >> 15) = 401.
    const int32_t s = sin[h] + ((MulTable[l] * sin[0x40 + h]) >> 15);
    return static_cast<int16_t>(s > 32767 ? 32767 : s);
}

int16_t Cos(int16_t angle) {
    if (angle == -32768)
        return -32768;
    // Cosine is even, so the sign can be dropped; -32768 has to leave earlier because its negation
    // does not fit.
    if (angle < 0)
        angle = static_cast<int16_t>(-angle);
    const std::array<int16_t, 256>& sin = Dsp1SinTable();
    const int32_t h = angle >> 8;
    const int32_t l = angle & 0xFF;
    const int32_t s = sin[0x40 + h] - ((MulTable[l] * sin[h]) >> 15);
    return static_cast<int16_t>(s < -32768 ? -32767 : s);
}

void Normalize(int16_t m, int16_t& coefficient, int16_t& exponent) {
    const int32_t e = LeadingSignPlaces(m, m < 0);
    // The ROM word 2^(e - 1), doubled, shifts m left by e: 0x0100 has e = 6 and becomes 0x4000,
    // with the exponent lowered by 6. At e = 0 no word is read.
    coefficient = e > 0 ? static_cast<int16_t>(m * RomWord(0x21 + e) * 2) : m;
    exponent = static_cast<int16_t>(exponent - e);
}

void NormalizeDouble(int32_t value, int16_t& coefficient, int16_t& exponent) {
    const int16_t m = static_cast<int16_t>(value >> 15);
    const int32_t n = value & 0x7FFF;
    const bool negative = m < 0;
    int32_t e = LeadingSignPlaces(m, negative);
    int32_t c = 0;
    if (e == 0) {
        c = m;
    } else if (e < 15) {
        // The second term fills the e vacated places with the top bits of n. 0x12345 splits into m
        // = 2 and n = 9029; e = 13 gives 16384 + 2257 = 18641. At e = 4 the word is 1, so n adds
        // nothing.
        c = m * RomWord(0x21 + e) * 2 + ((n * RomWord(0x40 - e)) >> 15);
    } else {
        c = m * RomWord(0x21 + e) * 2;
        // The high word is all sign: the count goes on into the low fifteen bits.
        e += LeadingSignPlaces(n, negative);
        if (e > 15)
            c = n * RomWord(0x12 + e) * 2;
        else
            c += n;
    }
    coefficient = static_cast<int16_t>(c);
    // Unlike Normalize, this replaces the exponent with the shift count instead of subtracting
    // from it.
    exponent = static_cast<int16_t>(e);
}

void Inverse(int16_t c, int16_t e, int16_t& inverse_c, int16_t& inverse_e) {
    // Zero has no reciprocal, and it would also never leave the scaling loop below.
    if (c == 0) {
        inverse_c = 0x7FFF;
        inverse_e = 0x002F;
        return;
    }
    const bool negative = c < 0;
    int32_t value = c == -32768 ? 32767 : (negative ? -c : c);
    int32_t exponent = e;
    while (value < 0x4000) {
        value <<= 1;
        --exponent;
    }
    int16_t result = 0;
    // Exactly one half: half its reciprocal is 1.0, which does not fit. The positive case takes
    // 0x7FFF; the negative one is exact as -0x4000 with the result's exponent one higher.
    if (value == 0x4000) {
        if (negative) {
            result = -0x4000;
            --exponent;
        } else {
            result = 0x7FFF;
        }
    } else {
        // value lies in 0x4001 to 0x7FFF here, so the index stays within the 128 seeds. The two
        // passes refine the seed by Newton's method.
        int16_t i = RomWord(static_cast<int32_t>(SeedWord) + ((value - 0x4000) >> 7));
        for (int step = 0; step < 2; ++step) {
            const int16_t t = Mul15(value, i);
            const int16_t correction = static_cast<int16_t>((-(t * i)) >> 15);
            i = static_cast<int16_t>((i + correction) * 2);
        }
        result = negative ? static_cast<int16_t>(-i) : i;
    }
    inverse_c = result;
    // The extra 1 makes up for the coefficient being half the reciprocal.
    inverse_e = static_cast<int16_t>(1 - exponent);
}

int16_t Truncate(int16_t c, int16_t e) {
    // A positive exponent saturates by sign without looking at the size of c; zero stays 0.
    if (e > 0) {
        if (c > 0)
            return 32767;
        return c < 0 ? -32767 : 0;
    }
    // Words 0x20 and 0x21 are 0, so E = -16 and -17 give 0 already; below them the table
    // ends and the result stays 0.
    if (e < -17)
        return 0;
    // E = -1 picks word 0x30, which is 0x4000 or one half. E = 0 returns c untouched, since word
    // 0x31 is 0x7FFF and not quite one.
    if (e < 0)
        return Mul15(c, RomWord(0x31 + e));
    return c;
}

} // namespace vorlan::coprocessors::dsp1
