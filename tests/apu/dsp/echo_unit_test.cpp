// The echo's delay, FIR filter and feedback on a known impulse, the clamps that keep a loop
// gain above 1 from growing into garbage, and silent frames against a plain echo.
#include "apu/dsp/private/dsp_math.h"
#include "apu/dsp/private/echo_unit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vorlan::apu {
namespace {

// At 1000 Hz one EDL step is 16 frames, which keeps the expected sequences short.
constexpr int32_t TestRate = 1000;
// Holds only while the tests write 1 to the delay register at TestRate; a change to either moves
// every expected frame below.
constexpr int Delay = 16;

// Raw signed register values, where 128 stands for a gain of 1: 64 weighs one half and -128 is
// exactly -1.
struct EchoSetup {
    int8_t coefficients[8];
    int8_t feedback;
    bool cross;
};

// Feeds an impulse of 1000 into the left input at frame 0 and returns the filtered echo,
// left and right, for the given number of frames.
std::vector<StereoSample> ImpulseResponse(const EchoSetup& setup, int frames) {
    // A new unit for each call, so no case hears the tail of the one before.
    EchoUnit echo;
    echo.SetRate(TestRate);
    echo.Reset();
    echo.SetDelayRegister(1);
    for (int k = 0; k < 8; ++k)
        echo.SetCoefficient(k, setup.coefficients[k]);
    echo.SetFeedback(setup.feedback);
    std::vector<StereoSample> out;
    // Only the left input gets the impulse, so anything on the right can only have come through
    // the cross mix.
    for (int t = 0; t < frames; ++t)
        out.push_back(echo.Step({t == 0 ? 1000.0f : 0.0f, 0.0f}, setup.cross));
    return out;
}

struct ImpulseCase {
    EchoSetup setup;
    // Frame 0 marks an unused slot, which the test skips, so a point placed there would never be
    // checked.
    struct Point {
        int frame;
        float left;
        float right;
    } points[6];
    const char* why;
};

// Each expected value is the impulse times the gains on its way. In the crossed case the feedback
// is 64/128 = 0.5, so the 1000 heard at frame 16 returns at frame 32 as 0.25 * 0.5 * 1000 = 125 on
// the left and 0.25 * 0.5 * 3000 = 375 on the right.
const ImpulseCase ImpulseCases[] = {
    {{{127, 0, 0, 0, 0, 0, 0, 0}, 0, false},
     {{Delay - 1, 0, 0},
      {Delay, 1000, 0},
      {Delay + 1, 0, 0},
      {2 * Delay, 0, 0},
      {0, 0, 0},
      {0, 0, 0}},
     "127, 0, ... passes the echo at exactly unit gain, once"},
    {{{64, 32, -32, 0, 0, 0, 0, 16}, 0, false},
     {{Delay, 500, 0},
      {Delay + 1, 250, 0},
      {Delay + 2, -250, 0},
      {Delay + 3, 0, 0},
      {Delay + 7, 125, 0},
      {Delay + 8, 0, 0}},
     "C0 weighs the newest sample, C7 the one seven frames old"},
    {{{127, 0, 0, 0, 0, 0, 0, 0}, 64, false},
     {{Delay, 1000, 0},
      {2 * Delay, 500, 0},
      {3 * Delay, 250, 0},
      {2 * Delay + 1, 0, 0},
      {0, 0, 0},
      {0, 0, 0}},
     "feedback of one half repeats the echo at half level each delay"},
    {{{127, 0, 0, 0, 0, 0, 0, 0}, 64, true},
     {{Delay, 1000, 0}, {2 * Delay, 125, 375}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
     "cross feedback: L' = 0.25 EFB (L + 3R), R' = 0.25 EFB (3L + R)"},
    {{{-128, 0, 0, 0, 0, 0, 0, 0}, -128, false},
     {{Delay, -1000, 0}, {2 * Delay, -1000, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
     "negative coefficients and feedback: -1 times -1 keeps the echo"},
};

TEST(EchoUnit, FiltersAndFeedsBackAnImpulse) {
    for (const ImpulseCase& c : ImpulseCases) {
        // 64 frames cover the latest point in the table, 3 * Delay = 48; a later point needs a
        // longer run, or the lookup below reads past the vector's end.
        const std::vector<StereoSample> out = ImpulseResponse(c.setup, 4 * Delay);
        for (const auto& p : c.points) {
            if (p.frame == 0)
                continue;
            EXPECT_FLOAT_EQ(out[p.frame].left, p.left) << c.why << ", frame " << p.frame;
            EXPECT_FLOAT_EQ(out[p.frame].right, p.right) << c.why << ", frame " << p.frame;
        }
        for (int t = 0; t < Delay; ++t)
            EXPECT_EQ(out[t].left, 0.0f) << c.why << ": nothing comes back before the delay";
    }
}

TEST(EchoUnit, IdentityCoefficientsLeaveTheFilterOff) {
    EchoUnit echo;
    echo.SetRate(TestRate);
    echo.Reset();
    // 127 in C0 with zeros elsewhere counts as unit gain, not as 127/128, so the filter can be
    // skipped.
    echo.SetCoefficient(0, 127);
    EXPECT_FALSE(echo.IsFirActive());
    echo.SetCoefficient(7, 1);
    EXPECT_TRUE(echo.IsFirActive());
    // Puts C7 back to zero so that C0 alone, one step off 127, is what turns the filter on.
    echo.SetCoefficient(7, 0);
    echo.SetCoefficient(0, 126);
    EXPECT_TRUE(echo.IsFirActive());
}

// A delay of 0 frames still takes one frame to come back, because a step reads the line before it
// writes its input. The impulse is thus heard on the second step, then halved by the 64/128
// feedback on each further one.
TEST(EchoUnit, DelayZeroFeedsBackEveryFrame) {
    EchoUnit echo;
    echo.SetRate(TestRate);
    echo.Reset();
    echo.SetCoefficient(0, 127);
    echo.SetFeedback(64);
    echo.SetDelayRegister(0);
    EXPECT_EQ(echo.DelayFrames(), 0);
    echo.Step({1000.0f, 0.0f}, false);
    EXPECT_FLOAT_EQ(echo.Step({0.0f, 0.0f}, false).left, 1000.0f);
    EXPECT_FLOAT_EQ(echo.Step({0.0f, 0.0f}, false).left, 500.0f);
    EXPECT_FLOAT_EQ(echo.Step({0.0f, 0.0f}, false).left, 250.0f);
}

struct ClampCase {
    int8_t coefficients[8];
    int8_t feedback;
    bool cross;
    float input;
    const char* why;
};

// Each case would leave the 16-bit range without a clamp. In the first, 20000 plus 127/128 of the
// returning 20000 is already 39843.75; in the second, eight taps of 127/128 make 79375 out of
// 10000. Equal inputs on both sides make the cross mix weigh the same as the straight one, since
// 0.25 * (1 + 3) = 1.
const ClampCase ClampCases[] = {
    {{127, 0, 0, 0, 0, 0, 0, 0}, 127, false, 20000.0f, "feedback gain near 1 on a steady input"},
    {{127, 127, 127, 127, 127, 127, 127, 127}, 0, false, 10000.0f, "FIR gain of almost 8"},
    {{127, 127, 127, 127, 0, 0, 0, 0}, 100, true, 8000.0f, "loop gain above 1, crossed"},
    {{-128, -128, -128, -128, -128, -128, -128, -128}, 127, false, -9000.0f, "negative growth"},
};

TEST(EchoUnit, FeedbackAndFirSumsSaturateAtTheSampleRange) {
    for (const ClampCase& c : ClampCases) {
        EchoUnit echo;
        echo.SetRate(TestRate);
        echo.Reset();
        echo.SetDelayRegister(1);
        for (int k = 0; k < 8; ++k)
            echo.SetCoefficient(k, c.coefficients[k]);
        echo.SetFeedback(c.feedback);
        float peak = 0.0f;
        // 200 trips round the loop give a gain above 1 ample time to run away.
        for (int t = 0; t < 200 * Delay; ++t) {
            const StereoSample out = echo.Step({c.input, c.input}, c.cross);
            peak = std::max({peak, std::fabs(out.left), std::fabs(out.right)});
            ASSERT_GE(out.left, -32768.0f) << c.why << ", frame " << t;
            ASSERT_LE(out.left, 32767.0f) << c.why << ", frame " << t;
            ASSERT_GE(out.right, -32768.0f) << c.why << ", frame " << t;
            ASSERT_LE(out.right, 32767.0f) << c.why << ", frame " << t;
        }
        // Without this an echo that stayed quiet would pass the range checks. A peak of 32768 on
        // the negative side counts too.
        EXPECT_GE(peak, 32767.0f) << c.why << ": the loop does reach the limit";
    }
}

TEST(EchoUnit, ResetEmptiesTheDelayLine) {
    EchoUnit echo;
    echo.SetRate(TestRate);
    echo.Reset();
    echo.SetCoefficient(0, 127);
    echo.SetDelayRegister(1);
    for (int t = 0; t < Delay; ++t)
        echo.Step({5000.0f, 5000.0f}, false);
    // The registers are written again so that any sample left in the line would come out at unit
    // gain; with all coefficients at zero the output would be silent whatever the line held.
    echo.Reset();
    echo.SetCoefficient(0, 127);
    echo.SetDelayRegister(1);
    for (int t = 0; t < 2 * Delay; ++t)
        EXPECT_EQ(echo.Step({0.0f, 0.0f}, false).left, 0.0f) << t;
}

// The echo worked out in full on every frame, silent or not: the delay line read, the history
// always filled while the filter is on, the feedback always written.
class PlainEcho {
public:
    // The longest delay is 15 steps of 16 ms, or 240 ms: 240 frames at 1000 Hz, 7680 at 32000 Hz.
    // m_right copies m_left, so m_left must stay declared first.
    explicit PlainEcho(int32_t rate) : m_rate(rate), m_left(rate * 240 / 1000), m_right(m_left) {}
    void SetDelayRegister(uint8_t edl) { m_delay = m_rate * (edl & 15) * 16 / 1000; }
    void SetCoefficient(int k, int8_t value) {
        m_coefficients[k] = value;
        m_fir[k] = value / 128.0f;
    }
    void SetFeedback(int8_t value) { m_feedback = value / 128.0f; }
    StereoSample Step(StereoSample in, bool cross) {
        // Must agree with the unit's own rule for an identity filter. All-zero coefficients, the
        // starting state, count as filtered and give silence.
        const bool filtered = std::any_of(m_coefficients.begin() + 1, m_coefficients.end(),
                                          [](int8_t c) { return c != 0; }) ||
                              m_coefficients[0] != 127;
        float fl = m_left[m_at];
        float fr = m_right[m_at];
        if (filtered) {
            // Stored before the sum so that k = 0 weighs the newest sample. While the filter is
            // off neither the history nor m_index moves, so old samples are still there when it
            // comes back on.
            m_history[m_index] = {fl, fr};
            float sl = 0.0f;
            float sr = 0.0f;
            // The terms are added from k = 0 up; float rounding depends on the order, and the
            // results are compared bit for bit. The mask wraps negative positions: index 2 with k
            // = 5 gives -3 & 7 = 5.
            for (int k = 0; k < 8; ++k) {
                sl += m_fir[k] * m_history[(m_index - k) & 7].left;
                sr += m_fir[k] * m_history[(m_index - k) & 7].right;
            }
            // Clamped once, after the whole sum, so partial sums may pass the sample range.
            fl = ClampToSample(sl);
            fr = ClampToSample(sr);
            m_index = (m_index + 1) & 7;
        }
        const float back_left = cross ? 0.25f * m_feedback * (fl + 3.0f * fr) : m_feedback * fl;
        const float back_right = cross ? 0.25f * m_feedback * (3.0f * fl + fr) : m_feedback * fr;
        // Overwrites the slot just read, so this value is heard when the position next comes
        // round. It holds the filtered echo, so each repeat is filtered again.
        m_left[m_at] = FlushTiny(ClampToSample(in.left + back_left));
        m_right[m_at] = FlushTiny(ClampToSample(in.right + back_right));
        // A delay of 0 or 1 keeps the position at 0, a loop of one frame. If the delay is cut
        // below the current position, the next step wraps: at 200 with a new delay of 16, 201 >=
        // 16 gives 0. Slots past the end keep their old samples and are heard again if the delay
        // grows.
        m_at = m_at + 1 >= m_delay ? 0 : m_at + 1;
        return {fl, fr};
    }

private:
    int32_t m_rate;
    std::vector<float> m_left;
    std::vector<float> m_right;
    int32_t m_at = 0;
    int32_t m_delay = 0;
    std::array<int8_t, 8> m_coefficients{};
    std::array<float, 8> m_fir{};
    std::array<StereoSample, 8> m_history{};
    int m_index = 0;
    float m_feedback = 0.0f;
};

// Stricter than ==, which takes 0.0 and -0.0 as equal.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bursts of input between long silences while the registers change: the delay line rings down
// to zeros (or is cut short by a shorter delay), the filter turns on and off with stale history
// in it, and the feedback and its cross mix change. Every frame must match the plain echo.
TEST(EchoUnit, SilentFramesMatchThePlainEcho) {
    // A fixed seed makes a failure repeatable. The generator runs on from one rate to the next, so
    // the second rate sees other register changes.
    std::mt19937 random(77);
    std::uniform_int_distribution<int> byte(-128, 127);
    std::uniform_real_distribution<float> level(-20000.0f, 20000.0f);
    for (int32_t rate : {TestRate, 32000}) {
        EchoUnit echo;
        echo.SetRate(rate);
        echo.Reset();
        PlainEcho plain(rate);
        bool cross = false;
        int silent_frames = 0;
        for (int t = 0; t < 200000; ++t) {
            // The three periods differ so that the registers change in shifting combinations; at
            // frame 0 all three conditions hold, so both echoes are set up before their first
            // step.
            if (t % 9973 == 0) {
                const int k = byte(random) & 7;
                // Mostly the identity filter, so the filter turns off and on again.
                const int8_t value = (byte(random) & 1) ? static_cast<int8_t>(byte(random))
                                                        : static_cast<int8_t>(k == 0 ? 127 : 0);
                echo.SetCoefficient(k, value);
                plain.SetCoefficient(k, value);
            }
            if (t % 15013 == 0) {
                const uint8_t edl = static_cast<uint8_t>(byte(random) & 15);
                echo.SetDelayRegister(edl);
                plain.SetDelayRegister(edl);
            }
            if (t % 20011 == 0) {
                // Halving keeps the feedback within -64 to 63, a gain of at most one half, so the
                // echo dies away between bursts when the filter is off.
                const int8_t feedback = static_cast<int8_t>(byte(random) / 2);
                echo.SetFeedback(feedback);
                plain.SetFeedback(feedback);
                cross = !cross;
            }
            // 50 frames of noise at the start of every 7000, which leaves 6950 for the echo to
            // ring down.
            const bool burst = (t / 1000) % 7 == 0 && (t % 1000) < 50;
            const StereoSample in =
                burst ? StereoSample{level(random), level(random)} : StereoSample{};
            const StereoSample got = echo.Step(in, cross);
            const StereoSample expected = plain.Step(in, cross);
            // Stops at the first difference, since feedback would carry it into later frames.
            ASSERT_TRUE(SameBits(got.left, expected.left) && SameBits(got.right, expected.right))
                << rate << " Hz, frame " << t << ": " << got.left << "," << got.right << " against "
                << expected.left << "," << expected.right;
            silent_frames += !burst && got.left == 0.0f && got.right == 0.0f;
        }
        // More than half of the 200000 frames must be silent in both input and output, or the
        // match would say little about silence.
        EXPECT_GT(silent_frames, 100000) << rate << " Hz: the echo does fall silent";
    }
}

} // namespace
} // namespace vorlan::apu
