// The synthesizer's own series functions against the library's, and its rounding rule.
#include "apu/dsp/private/dsp_math.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vorlan::apu {
namespace {

// Sweeps the series functions over dense ranges against the standard library, stopping at the
// first argument out of tolerance, then checks float-to-integer rounding on a table of exact
// results.
TEST(DspMath, SeriesFunctionsMatchTheLibrary) {
    for (double x = -13.0; x <= 13.0; x += 0.01) {
        ASSERT_NEAR(SeriesSin(x), std::sin(x), 1e-12) << x;
        ASSERT_NEAR(SeriesCos(x), std::cos(x), 1e-12) << x;
    }
    // The exponential runs from about 2e-9 to 5e8 here, so the ratio is compared with 1: no single
    // absolute tolerance would suit both ends.
    for (double x = -20.0; x <= 20.0; x += 0.01)
        ASSERT_NEAR(SeriesExp(x) / std::exp(x), 1.0, 1e-13) << x;
    for (double x = 0.0; x <= 12.0; x += 0.05)
        ASSERT_NEAR(BesselI0(x) / std::cyl_bessel_i(0.0, x), 1.0, 1e-9) << x;
    EXPECT_EQ(BesselI0(0.0), 1.0);
}

struct RoundCase {
    float in;
    int32_t out;
    const char* why;
};

// The ties 0.5, 1.5 and 2.5 together tell this rule from rounding halves up, which would give 1, 2
// and 3.
constexpr RoundCase RoundCases[] = {
    {0.5f, 0, "a half rounds to even (0)"},
    {1.5f, 2, "a half rounds to even (2)"},
    {2.5f, 2, "a half rounds to even (2), not up"},
    {-0.5f, 0, "negative half to even"},
    {-1.5f, -2, "negative half to even"},
    {2.4999f, 2, "below a half rounds down"},
    {-2.5001f, -3, "past a half rounds away"},
    {32767.0f, 32767, "top of the sample range"},
    {-32768.0f, -32768, "bottom of the sample range"},
    {100000.4f, 100000, "well past the sample range (mixed sums)"},
};

TEST(DspMath, RoundsToNearestWithHalvesToEven) {
    for (const RoundCase& c : RoundCases)
        EXPECT_EQ(RoundToInt(c.in), c.out) << c.why;
}

} // namespace
} // namespace vorlan::apu
