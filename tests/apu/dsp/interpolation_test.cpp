// The interpolation tables against their defining formulas computed independently, the three
// interpolations against their tables and against a signal they must reproduce, and the
// mixer's by-phase kernel against the plain one.
#include "apu/dsp/private/interpolation.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace vorlan::apu {
namespace {

constexpr double SincPi = 3.1415926535792;

TEST(Interpolation, SincTableIsAKaiserWindowedSinc) {
    KernelTable t;
    BuildSincTable(t);
    const double norm = std::cyl_bessel_i(0.0, 10.0);
    for (int n = 0; n < KernelTableSize; ++n) {
        const double x = SincPi * n / 1024.0;
        const double sinc = n == 0 ? 1.0 : std::sin(x) / x;
        const double u = n / 4096.0;
        const double expected = sinc * std::cyl_bessel_i(0.0, 10.0 * std::sqrt(1.0 - u * u)) / norm;
        ASSERT_NEAR(t[n], expected, 1e-7) << "entry " << n;
    }
    EXPECT_EQ(t[0], 1.0f) << "the centre tap weighs exactly 1";
    for (int n : {1024, 2048, 3072, 4096})
        EXPECT_LT(std::fabs(t[n]), 1e-9) << "sample positions are zero crossings, entry " << n;
}

TEST(Interpolation, GaussTableIsANormalisedGaussian) {
    KernelTable t;
    BuildGaussTable(t);
    double sum = 0.0;
    for (int n = 0; n < KernelTableSize; ++n)
        sum += std::exp(-0.5 * std::pow(1.5 * n / 1024.0, 2));
    for (int n = 0; n < KernelTableSize; ++n) {
        const double expected = std::exp(-0.5 * std::pow(1.5 * n / 1024.0, 2)) / (sum / 1024) * 0.5;
        ASSERT_NEAR(t[n], expected, 1e-6) << "entry " << n;
    }
    for (int g = 0; g < 1024; ++g) {
        const double taps = t[3072 + g] + t[2048 + g] + t[1024 + g] + t[g] + t[1024 - g] +
                            t[2048 - g] + t[3072 - g] + t[4096 - g];
        ASSERT_NEAR(taps, 1.0, 0.002) << "the eight taps weigh about 1 at phase " << g;
    }
}

struct TapCase {
    int offset; // impulse position relative to the current index
    int table_base;
    int table_sign; // the entry read is table_base + sign * g
    const char* why;
};

constexpr TapCase TapCases[] = {
    {-4, 3072, +1, "oldest tap"},    {-3, 2048, +1, "tap -3"},
    {-2, 1024, +1, "tap -2"},        {-1, 0, +1, "the kernel centres on the previous sample"},
    {0, 1024, -1, "current sample"}, {1, 2048, -1, "tap +1"},
    {2, 3072, -1, "tap +2"},         {3, 4096, -1, "newest tap reads the table's last entry"},
};

TEST(Interpolation, EachTapReadsItsTableEntry) {
    KernelTable t;
    BuildSincTable(t);
    for (const TapCase& c : TapCases) {
        for (int g : {0, 1, 511, 1023}) {
            // Index 1 puts the older taps across the ring's wrap.
            for (int i : {1, 40}) {
                int16_t ring[SampleRingSize] = {};
                ring[(i + c.offset) & 63] = 10000;
                const float got = InterpolateTaps(ring, t.data(), i, g);
                EXPECT_FLOAT_EQ(got, 10000.0f * t[c.table_base + c.table_sign * g])
                    << c.why << ", g " << g << ", i " << i;
            }
        }
    }
}

// A slow sine, 32 samples a period, well inside the band either kernel passes.
int16_t SineAt(double position) {
    return static_cast<int16_t>(
        std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * position / 32.0)));
}

struct KernelCase {
    bool gauss;
    double tolerance;
    const char* why;
};

constexpr KernelCase KernelCases[] = {
    {false, 40.0, "windowed sinc reconstructs a band-limited signal closely"},
    {true, 200.0, "gaussian smooths slightly (about 1% at this frequency)"},
};

TEST(Interpolation, KernelEvaluatesOneSampleBehindTheLinearForm) {
    for (const KernelCase& c : KernelCases) {
        KernelTable t;
        if (c.gauss) {
            BuildGaussTable(t);
        } else {
            BuildSincTable(t);
        }
        int16_t ring[SampleRingSize];
        for (int n = 0; n < SampleRingSize; ++n)
            ring[n] = SineAt(n);
        for (int g : {0, 256, 512, 1000}) {
            const int i = 20;
            const double expected =
                12000.0 * std::sin(2.0 * 3.14159265358979 * (i - 1 + g / 1024.0) / 32.0);
            EXPECT_NEAR(InterpolateTaps(ring, t.data(), i, g), expected, c.tolerance)
                << c.why << ", g " << g;
        }
    }
}

struct LinearCase {
    int16_t a;
    int16_t b;
    int f;
    float expected;
    const char* why;
};

constexpr LinearCase LinearCases[] = {
    {1234, -5000, 0, 1234.0f, "fraction 0 returns the sample itself"},
    {100, 201, 8192, 150.0f, "halfway, 150.5 truncates to 150"},
    {-3, 0, 8192, -1.0f, "truncation is toward zero, not down"},
    {0, 16384, 4096, 4096.0f, "a quarter of the way"},
    {-32768, 32767, 16383, 32763.0f, "almost at the next sample"},
};

TEST(Interpolation, LinearBlendsTheTwoNearestSamples) {
    for (const LinearCase& c : LinearCases) {
        int16_t ring[SampleRingSize] = {};
        ring[63] = c.a;
        ring[0] = c.b; // the next sample after the ring's end is its start
        EXPECT_EQ(InterpolateLinear(ring, 63, c.f), c.expected) << c.why;
    }
}

// The kernel's copy of the ring, as the synthesizer keeps it: doubles, the first seven samples
// again after the end.
std::array<double, KernelRingSize> KernelRingOf(const int16_t* ring) {
    std::array<double, KernelRingSize> kernel_ring{};
    for (int k = 0; k < KernelRingSize; ++k)
        kernel_ring[k] = ring[k % SampleRingSize];
    return kernel_ring;
}

TEST(Interpolation, TapRowGivesTheTapsResultToTheBit) {
    KernelTable tables[2];
    BuildSincTable(tables[0]);
    BuildGaussTable(tables[1]);
    // Full-scale noise with the extremes in it: every product and every partial sum of the
    // double sum is exercised, rounding included.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    int16_t ring[SampleRingSize];
    for (int round = 0; round < 4; ++round) {
        for (int16_t& s : ring)
            s = static_cast<int16_t>(sample(random));
        ring[round] = -32768;
        ring[63 - round] = 32767;
        const std::array<double, KernelRingSize> kernel_ring = KernelRingOf(ring);
        for (const KernelTable& t : tables) {
            KernelPhaseTable phases;
            BuildPhaseTable(t, phases);
            for (int g = 0; g < KernelPhases; ++g) {
                // The index runs past both ends of the ring, as a position driven below zero by
                // pitch modulation can.
                for (int i = -70; i < 134; ++i) {
                    const float expected = InterpolateTaps(ring, t.data(), i, g);
                    const float got =
                        InterpolateTapRow(kernel_ring.data() + ((i - 4) & 63), phases[g].data());
                    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                        << "round " << round << ", phase " << g << ", index " << i << ": " << got
                        << " against " << expected;
                }
            }
        }
    }
}

} // namespace
} // namespace vorlan::apu
