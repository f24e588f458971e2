// The DSP-1's constant tables and its fixed-point helpers: sine and cosine from a 256-entry
// table with linear steps, normalisation to a coefficient and exponent, the reciprocal by two
// Newton steps from a seed, and the conversion back to a plain word.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::coprocessors::dsp1 {

enum class Dsp1Op : uint8_t {
    Multiply,
    MultiplyPlusOne,
    Inverse,
    Triangle,
    Radius,
    Range,
    RangePlusOne,
    Distance,
    Rotate,
    AttitudeA,
    AttitudeB,
    AttitudeC,
    ObjectiveA,
    ObjectiveB,
    ObjectiveC,
    SubjectiveA,
    SubjectiveB,
    SubjectiveC,
    ScalarA,
    ScalarB,
    ScalarC,
    Polar,
    Gyrate,
    Parameter,
    Raster,
    Target,
    Project,
    MemoryTest,
    MemoryDump,
    MemorySize,
    None,
};

struct Dsp1CommandRow {
    uint8_t parameter_words;
    int16_t result_words; // negative: 1024
    Dsp1Op op;
};

constexpr uint32_t Dsp1DataRomWords = 1024;

// Indexed by the command byte (0x00-0x3F) as written.
extern const std::array<Dsp1CommandRow, 64> Dsp1CommandTable;
// Indexed by minus the exponent of the projection's centre (0..15).
extern const std::array<int16_t, 16> Dsp1MaxZenithTable;

// Entry i: 32768 sin(2 pi i / 256) toward zero, limited to +-32767.
const std::array<int16_t, 256>& Dsp1SinTable();
// Entry i: pi i toward zero, with 113 and 226 as 355 and 710.
const std::array<uint16_t, 256>& Dsp1MulTable();
// The data ROM as far as it is known: the power and shift words, the reciprocal seeds, the
// square-root nodes and the Parameter coefficients. Every other word is 0.
const std::array<uint16_t, Dsp1DataRomWords>& Dsp1DataRom();

// Signed word product shifted right by 15 (toward minus infinity), as a word.
constexpr int16_t Mul15(int32_t a, int32_t b) {
    return static_cast<int16_t>((a * b) >> 15);
}

int16_t Sin(int16_t angle);
int16_t Cos(int16_t angle);
// Shifts m left until bit 14 differs from the sign; `exponent` drops by the count.
void Normalize(int16_t m, int16_t& coefficient, int16_t& exponent);
// The same for a 32-bit value; `exponent` is the count (out only).
void NormalizeDouble(int32_t value, int16_t& coefficient, int16_t& exponent);
// 1 / (c 2^e) as a coefficient and exponent.
void Inverse(int16_t c, int16_t e, int16_t& inverse_c, int16_t& inverse_e);
// c 2^e as a word, saturated above and 0 far below.
int16_t Truncate(int16_t c, int16_t e);

} // namespace vorlan::coprocessors::dsp1
