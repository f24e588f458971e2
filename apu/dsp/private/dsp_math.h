// Arithmetic helpers of the sound synthesizer: table functions computed from plain IEEE
// operations (so the native and the Windows build fill identical tables whatever their maths
// library does) and the float-to-integer rounding of the mixer.
#pragma once

#include <cstdint>
#include <cstring>

namespace vorlan::apu {

// The value of pi the synthesizer's tables and filter design use; slightly below the true pi,
// which moves the sinc table's zero crossings a hair off the sample positions.
constexpr double SynthPi = 3.1415926535792;

// sin and cos by range reduction and their power series.
double SeriesSin(double x);
double SeriesCos(double x);
// e^x by its power series (negative x through the reciprocal, avoiding cancellation).
double SeriesExp(double x);
// Modified Bessel function of the first kind, order 0, by its power series, ending before the
// first term whose root is at most 1e-10.
double BesselI0(double x);

// Rounds to the nearest integer, halves to even, for |v| < 2^22: adding 1.5 * 2^23 leaves the
// integer in the low mantissa bits of the float sum, with no conversion call.
inline int32_t RoundToInt(float v) {
    const float biased = v + 12582912.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &biased, sizeof bits);
    return static_cast<int32_t>(bits & 0x7FFFFF) - 0x400000;
}

// Saturates a mixed value to the 16-bit sample range.
inline float ClampToSample(float v) {
    if (v > 32767.0f)
        return 32767.0f;
    if (v < -32768.0f)
        return -32768.0f;
    return v;
}

// Decaying feedback (echo tails, filter histories) would otherwise sink into denormal floats,
// which cost the processor many times a normal operation; far below one sample step anyway.
inline float FlushTiny(float v) {
    return (v > -1e-20f && v < 1e-20f) ? 0.0f : v;
}

} // namespace vorlan::apu
