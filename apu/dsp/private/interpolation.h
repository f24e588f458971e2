// Reading a voice's decoded samples between two stored samples: linear, or an 8-tap kernel
// over a windowed-sinc or a gaussian table (also laid out by phase for the mixer).
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::apu {

constexpr int SampleRingSize = 64; // four blocks of 16 decoded samples
constexpr int KernelTableSize = 4097;
constexpr int KernelPhases = 1024;
constexpr int KernelTaps = 8;
// The kernel's copy of the ring repeats its first seven samples after its end, so that the
// eight taps from any start lie in a row.
constexpr int KernelRingSize = SampleRingSize + KernelTaps - 1;

// One table step is 1/1024 of a sample distance; the table spans four sample distances, and
// its 4097th entry lets the kernel read T[4096 - g] for g = 0 without a test.
using KernelTable = std::array<float, KernelTableSize>;

// sinc(pi n / 1024) under a Kaiser window of beta 10 over four zero crossings; not normalised.
void BuildSincTable(KernelTable& table);
// exp(-(1.5 n / 1024)^2 / 2), scaled so that the eight taps weigh about 1 in total.
void BuildGaussTable(KernelTable& table);

// (ring[i] (16384 - f) + ring[i + 1] f) / 16384, truncated toward zero; f is the 14-bit
// position fraction.
inline float InterpolateLinear(const int16_t* ring, int i, int f) {
    const int32_t a = ring[i & 63];
    const int32_t b = ring[(i + 1) & 63];
    return static_cast<float>((a * (16384 - f) + b * f) / 16384);
}

// The 8-tap kernel at table phase g (0-1023): evaluates the signal at ring position
// i - 1 + g / 1024, one sample behind the linear form. Summed in double.
inline float InterpolateTaps(const int16_t* ring, const float* t, int i, int g) {
    const double sum =
        double(ring[(i - 4) & 63]) * t[3072 + g] + double(ring[(i - 3) & 63]) * t[2048 + g] +
        double(ring[(i - 2) & 63]) * t[1024 + g] + double(ring[(i - 1) & 63]) * t[g] +
        double(ring[i & 63]) * t[1024 - g] + double(ring[(i + 1) & 63]) * t[2048 - g] +
        double(ring[(i + 2) & 63]) * t[3072 - g] + double(ring[(i + 3) & 63]) * t[4096 - g];
    return static_cast<float>(sum);
}

// A kernel table by phase: the eight weights of phase g in InterpolateTaps' order (oldest tap
// first), widened to double as that sum widens them.
using KernelPhaseTable = std::array<std::array<double, KernelTaps>, KernelPhases>;
void BuildPhaseTable(const KernelTable& table, KernelPhaseTable& phases);

// InterpolateTaps with its taps in a row: taps[0..7] are ring[(i - 4) & 63] .. ring[(i + 3)
// & 63] as doubles and weights the phase's row. Each product of a 16-bit sample and a float
// weight is exact in double and the sum runs in the same order, so the result is the same to
// the bit.
inline float InterpolateTapRow(const double* taps, const double* weights) {
    // Written out: the compiler keeps a loop of eight here, at twice the instructions.
    const double sum = taps[0] * weights[0] + taps[1] * weights[1] + taps[2] * weights[2] +
                       taps[3] * weights[3] + taps[4] * weights[4] + taps[5] * weights[5] +
                       taps[6] * weights[6] + taps[7] * weights[7];
    return static_cast<float>(sum);
}

} // namespace vorlan::apu
