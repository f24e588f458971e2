// The output low-pass filter must settle at every output rate (a corner at or above half the
// rate would put its poles on or outside the unit circle), pass the audible band, and forget
// everything when reset.
#include "apu/dsp/private/low_pass_filter.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vorlan::apu {
namespace {

// Feeds LowPassFilter one sample at a time and judges the peak or the settled value of what comes
// out. The rate is passed with each Process call, so a filter can meet a new rate in mid-stream.
// Since history lives in the object, a measurement that needs a clean start builds its own filter.
constexpr int32_t Rates[] = {8000, 22050, 32000, 33075, 44100, 48000, 96000, 192000};

TEST(LowPassFilter, ImpulseResponseDiesAwayAtEveryRate) {
    for (int32_t rate : Rates) {
        LowPassFilter filter;
        float peak = 0.0f;
        float tail = 0.0f;
        for (int t = 0; t < rate; ++t) {
            const float y = filter.Process(t == 0 ? 10000.0f : 0.0f, rate);
            peak = std::max(peak, std::fabs(y));
            if (t > rate / 10)
                tail = std::max(tail, std::fabs(y));
        }
        EXPECT_LT(peak, 10000.0f) << rate << " Hz";
        // The comparison is exact: a recursion that decays but keeps a tiny remainder for ever
        // would fail here.
        EXPECT_EQ(tail, 0.0f) << rate << " Hz: nothing is left after 100 ms";
    }
}

// Plays half a second of a sine of amplitude 1000 and takes the highest output after the first
// quarter second, so the start-up transient is left out. It reads samples, not the crest between
// them: with four samples a cycle the result can fall to 0.707 of the true gain.
double GainAt(double hz, int32_t rate) {
    LowPassFilter filter;
    double peak = 0.0;
    for (int t = 0; t < rate / 2; ++t) {
        const float x =
            static_cast<float>(1000.0 * std::sin(2.0 * 3.14159265358979 * hz * t / rate));
        const float y = filter.Process(x, rate);
        if (t > rate / 4)
            peak = std::max(peak, std::fabs(static_cast<double>(y)));
    }
    return peak / 1000.0;
}

TEST(LowPassFilter, PassesTheAudibleBandAtEveryRate) {
    for (int32_t rate : Rates) {
        const double low = GainAt(1000.0, rate);
        // The design's damping grows with the rate, drooping a few percent at 192 kHz.
        EXPECT_NEAR(low, 1.0, 0.05) << rate << " Hz: 1 kHz passes";
        LowPassFilter dc;
        float y = 0.0f;
        for (int t = 0; t < rate / 10; ++t)
            y = dc.Process(1000.0f, rate);
        EXPECT_NEAR(y, 1000.0f, 0.5f) << rate << " Hz: unit gain at DC";
    }
}

struct CornerCase {
    int32_t rate;
    double corner_hz;
    const char* why;
};

// The expected corners equal the smaller of 16000 and 0.4 times the rate: 44100 would give 17640,
// so 16000 holds, while 22050 gives 8820.
constexpr CornerCase CornerCases[] = {
    {48000, 16000.0, "the design corner where the rate carries it"},
    {44100, 16000.0, "the design corner where the rate carries it"},
    {32000, 12800.0, "16 kHz is the Nyquist frequency here: the corner moves below it"},
    {22050, 8820.0, "16 kHz is past the Nyquist frequency"},
};

TEST(LowPassFilter, CornerStaysBelowHalfTheRate) {
    for (const CornerCase& c : CornerCases) {
        EXPECT_DOUBLE_EQ(LowPassFilter::CornerHz(c.rate), c.corner_hz) << c.why;
        // At exactly half the rate every sample of the sine would be about zero, so the probe sits
        // just below, at 23520 Hz for 48000.
        EXPECT_LT(GainAt(c.rate * 0.49, c.rate), 0.2) << c.why << ": near Nyquist is cut";
    }
    EXPECT_GT(GainAt(12000.0, 48000), 0.7) << "12 kHz passes at 48000 Hz";
    EXPECT_LT(GainAt(21000.0, 48000), 0.4) << "21 kHz is cut at 48000 Hz";
}

TEST(LowPassFilter, ResetForgetsTheHistory) {
    LowPassFilter filter;
    for (int t = 0; t < 100; ++t)
        filter.Process(t % 2 ? 30000.0f : -30000.0f, 44100);
    filter.Reset();
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(filter.Process(0.0f, 44100), 0.0f) << t;
}

TEST(LowPassFilter, FollowsARateChange) {
    LowPassFilter filter;
    for (int t = 0; t < 1000; ++t)
        filter.Process(500.0f, 48000);
    float y = 0.0f;
    for (int t = 0; t < 22050; ++t)
        y = filter.Process(500.0f, 22050);
    EXPECT_NEAR(y, 500.0f, 0.5f);
}

} // namespace
} // namespace vorlan::apu
