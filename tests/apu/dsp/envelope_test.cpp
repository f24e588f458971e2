// Envelope phases and GAIN modes timed against the chip's published rate tables, at the
// three common output rates: every envelope must last as long whatever the rate.
#include "apu/dsp/private/envelope.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace vorlan::apu {
namespace {

constexpr int32_t Rates[] = {32000, 44100, 48000};

// An envelope set up from the three register bytes at a rate, stepped frame by frame.
struct EnvelopeRun {
    EnvelopeRun(int32_t rate, uint8_t adsr1, uint8_t adsr2, uint8_t gain)
        : rate(rate), reload(EnvelopeReloadFor(rate)) {
        SetupEnvelope(env, adsr1, adsr2, gain, rate);
        StartEnvelope(env, adsr1, adsr2, gain, rate);
    }
    // Steps until done() holds; returns the elapsed time in milliseconds (-1: not within 60 s).
    double MsUntil(const std::function<bool(const Envelope&)>& done) {
        for (int64_t frames = 1; frames <= int64_t{rate} * 60; ++frames) {
            StepEnvelope(env, reload);
            if (done(env))
                return frames * 1000.0 / rate;
        }
        return -1.0;
    }
    int32_t rate;
    int32_t reload;
    Envelope env;
};

// The exponential phases step down by a little more than 1/256 of the level (the chip's own
// rounding), so they finish up to 1.5% early: 2% of the table time, or two frames at the
// lowest rate, whichever is larger.
bool Near(double measured_ms, double expected_ms) {
    return std::fabs(measured_ms - expected_ms) <= std::max(expected_ms * 0.02, 0.07);
}

// Whatever the rounding, the same envelope must take the same time at every rate: within a
// frame at the lowest rate or 0.1%.
void ExpectSameAtEveryRate(const double (&ms)[3], const char* why) {
    const double lo = std::min({ms[0], ms[1], ms[2]});
    const double hi = std::max({ms[0], ms[1], ms[2]});
    EXPECT_LE(hi - lo, std::max(lo * 0.001, 0.035)) << why << ": " << ms[0] << ", " << ms[1] << ", "
                                                    << ms[2] << " ms at 32000, 44100, 48000 Hz";
}

struct TimedCase {
    uint8_t field; // register field (AR, DR, SR or GAIN rate)
    double expected_ms;
    const char* why;
};

constexpr TimedCase AttackCases[] = {
    {0, 4100, "slowest attack: the increment must not lose precision at any rate"},
    {5, 380, "a middle attack"},
    {14, 6, "fastest timed attack"},
    {15, 1, "rate 15 rises in about a millisecond"},
};

TEST(Envelope, AttackReachesFullLevelInItsTableTime) {
    for (const TimedCase& c : AttackCases) {
        double measured[3] = {};
        for (int r = 0; r < 3; ++r) {
            const int32_t rate = Rates[r];
            EnvelopeRun run(rate, static_cast<uint8_t>(0x80 | c.field), 0xE0, 0);
            const double ms = run.MsUntil([](const Envelope& e) {
                return e.mode != EnvelopeMode::Attack && e.mode != EnvelopeMode::AttackStart;
            });
            measured[r] = ms;
            EXPECT_TRUE(Near(ms, c.expected_ms)) << c.why << " at " << rate << " Hz: " << ms;
            EXPECT_EQ(run.env.level, EnvelopeMaxLevel) << c.why;
        }
        ExpectSameAtEveryRate(measured, c.why);
    }
}

TEST(Envelope, FirstStepAfterKeyOnDoesNotRaiseTheLevel) {
    EnvelopeRun run(32000, 0x8F, 0xE0, 0);
    StepEnvelope(run.env, run.reload);
    EXPECT_EQ(run.env.level, 0);
    EXPECT_EQ(run.env.mode, EnvelopeMode::Attack);
}

constexpr TimedCase DecayCases[] = {
    {0, 1200, "slowest decay"},
    {4, 180, "a middle decay"},
    {7, 37, "fastest decay"},
};

TEST(Envelope, DecayFallsToOneEighthInItsTableTime) {
    for (const TimedCase& c : DecayCases) {
        double measured[3] = {};
        for (int r = 0; r < 3; ++r) {
            const int32_t rate = Rates[r];
            // AR 15 and SL 0 (sustain at 3968, just under an eighth of full level).
            EnvelopeRun run(rate, static_cast<uint8_t>(0x8F | (c.field << 4)), 0x00, 0);
            run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Decay; });
            const double ms =
                run.MsUntil([](const Envelope& e) { return e.level <= EnvelopeMaxLevel / 8; });
            measured[r] = ms;
            EXPECT_TRUE(Near(ms, c.expected_ms)) << c.why << " at " << rate << " Hz: " << ms;
        }
        ExpectSameAtEveryRate(measured, c.why);
    }
}

TEST(Envelope, DecayEndsAtTheSustainLevel) {
    EnvelopeRun run(32000, 0xFF, 0x60, 0); // SL 3: ((3 + 1) * 255 / 8) << 7
    const double ms =
        run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Sustain; });
    ASSERT_GT(ms, 0);
    EXPECT_EQ(run.env.level, 127 << 7);
}

TEST(Envelope, SustainLevelSevenSkipsTheDecay) {
    EnvelopeRun run(48000, 0x8F, 0xE0, 0); // SL 7, SR 0: sustain holds
    run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Decay; });
    StepEnvelope(run.env, run.reload);
    EXPECT_EQ(run.env.mode, EnvelopeMode::Sustain);
    EXPECT_EQ(run.env.level, EnvelopeMaxLevel);
    for (int i = 0; i < 48000; ++i)
        StepEnvelope(run.env, run.reload);
    EXPECT_EQ(run.env.level, EnvelopeMaxLevel) << "SR 0 never decays";
}

constexpr TimedCase SustainCases[] = {
    {1, 38000, "slowest sustain decay"},
    {16, 1200, "a middle sustain decay"},
    {31, 28, "fastest sustain decay"},
};

TEST(Envelope, SustainFallsToOneTenthInItsTableTimeThenReleases) {
    for (const TimedCase& c : SustainCases) {
        double measured[3] = {};
        for (int r = 0; r < 3; ++r) {
            const int32_t rate = Rates[r];
            EnvelopeRun run(rate, 0x8F, static_cast<uint8_t>(0xE0 | c.field), 0);
            run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Sustain; });
            const double ms =
                run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Release; });
            measured[r] = ms;
            EXPECT_TRUE(Near(ms, c.expected_ms)) << c.why << " at " << rate << " Hz: " << ms;
            EXPECT_LT(run.env.level, 3264) << c.why;
            // What is left runs out as a release, and the envelope ends.
            EXPECT_GT(
                run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Released; }), 0)
                << c.why;
            EXPECT_EQ(run.env.level, 0) << c.why;
        }
        ExpectSameAtEveryRate(measured, c.why);
    }
}

TEST(Envelope, ReleaseFromFullLevelTakesAboutEightMilliseconds) {
    double measured[3] = {};
    for (int r = 0; r < 3; ++r) {
        const int32_t rate = Rates[r];
        EnvelopeRun run(rate, 0x8F, 0xE0, 0);
        run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Sustain; });
        run.env.mode = EnvelopeMode::Release; // key-off
        const double ms =
            run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Released; });
        measured[r] = ms;
        EXPECT_TRUE(Near(ms, 254 * 1000.0 / 31875)) << rate << " Hz: " << ms;
        EXPECT_TRUE(StepEnvelope(run.env, run.reload)) << "the ended envelope reports it";
    }
    ExpectSameAtEveryRate(measured, "release");
}

struct GainCase {
    uint8_t gain_mode; // GAIN bits 7-5
    uint8_t rate;
    double expected_ms;
    const char* why;
};

// Linear modes move 128 per step, 256 steps per table time; the bent increase moves 32 per
// step above 24480, which makes 192 + 253 = 445 steps; the decreases start from GAIN $7F.
constexpr GainCase GainCases[] = {
    {0xC0, 1, 4100.0, "slowest linear increase"},
    {0xC0, 20, 48.0, "linear increase, 0 to full in 256 steps"},
    {0xE0, 20, 48.0 * 445 / 256, "bent increase slows above 24480"},
    {0x80, 20, 48.0 * 254 / 256, "linear decrease from 32512"},
    {0x80, 31, 2.0 * 254 / 256, "fastest linear decrease"},
};

TEST(Envelope, GainModesRunAtTheirTableRates) {
    for (const GainCase& c : GainCases) {
        double measured[3] = {};
        for (int r = 0; r < 3; ++r) {
            const int32_t rate = Rates[r];
            EnvelopeRun run(rate, 0x00, 0x00, 0x7F);
            const uint8_t gain = static_cast<uint8_t>(c.gain_mode | c.rate);
            if (c.gain_mode == 0x80 || c.gain_mode == 0xA0) {
                SetupEnvelope(run.env, 0x00, 0x00, gain, rate);
            } else {
                StartEnvelope(run.env, 0x00, 0x00, gain, rate);
            }
            const double ms =
                run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Hold; });
            measured[r] = ms;
            EXPECT_TRUE(Near(ms, c.expected_ms)) << c.why << " at " << rate << " Hz: " << ms;
            const int32_t end_level = c.gain_mode == 0x80 ? 0 : EnvelopeMaxLevel;
            EXPECT_EQ(run.env.level, end_level) << c.why;
        }
        ExpectSameAtEveryRate(measured, c.why);
    }
}

TEST(Envelope, ExponentialDecreaseFallsToOneTenthInItsTableTime) {
    double measured[3] = {};
    for (int r = 0; r < 3; ++r) {
        const int32_t rate = Rates[r];
        EnvelopeRun run(rate, 0x00, 0x00, 0x7F);
        SetupEnvelope(run.env, 0x00, 0x00, 0xA0 | 16, rate); // 1200 ms to a tenth
        const double ms = run.MsUntil([](const Envelope& e) { return e.level < 3264; });
        // From 32512 rather than 32640: 0.4% less, under a step.
        measured[r] = ms;
        EXPECT_TRUE(Near(ms, 1200)) << rate << " Hz: " << ms;
        run.MsUntil([](const Envelope& e) { return e.mode == EnvelopeMode::Hold; });
        EXPECT_EQ(run.env.level, 0);
    }
    ExpectSameAtEveryRate(measured, "exponential decrease");
}

struct FixedCase {
    uint8_t gain;
    int32_t level;
    const char* why;
};

constexpr FixedCase FixedCases[] = {
    {0x7F, 32512, "direct GAIN $7F"},
    {0x00, 0, "direct GAIN 0"},
    {0x40, 16384, "direct GAIN $40"},
};

TEST(Envelope, DirectGainHoldsItsLevel) {
    for (const FixedCase& c : FixedCases) {
        EnvelopeRun run(32000, 0x00, 0x00, c.gain);
        for (int i = 0; i < 1000; ++i)
            StepEnvelope(run.env, run.reload);
        EXPECT_EQ(run.env.level, c.level) << c.why;
        EXPECT_EQ(run.env.mode, EnvelopeMode::Hold) << c.why;
    }
}

TEST(Envelope, GainRateZeroNeverMoves) {
    EnvelopeRun run(32000, 0x00, 0x00, 0x40);
    SetupEnvelope(run.env, 0x00, 0x00, 0xE0, 32000);
    for (int i = 0; i < 64000; ++i)
        StepEnvelope(run.env, run.reload);
    EXPECT_EQ(run.env.level, 16384);
    EXPECT_EQ(run.env.mode, EnvelopeMode::BentIncrease);
}

TEST(Envelope, GainWritesDoNotReviveAReleasingVoice) {
    for (uint8_t gain : {uint8_t{0x7F}, uint8_t{0xC0 | 31}, uint8_t{0x80 | 10}}) {
        EnvelopeRun run(32000, 0x00, 0x00, 0x7F);
        run.env.mode = EnvelopeMode::Release; // key-off
        StepEnvelope(run.env, run.reload);
        const int32_t level = run.env.level;
        SetupEnvelope(run.env, 0x00, 0x00, gain, 32000);
        EXPECT_EQ(run.env.mode, EnvelopeMode::Release) << int{gain};
        EXPECT_EQ(run.env.level, level) << int{gain};
    }
}

TEST(Envelope, KeyOnStartsGainIncreaseFromSilence) {
    EnvelopeRun run(32000, 0x00, 0x00, 0x7F);
    StartEnvelope(run.env, 0x00, 0x00, 0xC0 | 10, 32000);
    EXPECT_EQ(run.env.level, 0);
    EXPECT_EQ(run.env.mode, EnvelopeMode::LinearIncrease);
}

// Re-entering a ramp at its end, as a program writing GAIN every frame does, leaves the counter
// within range (a signed overflow once), so a later ramp starts on time.
TEST(Envelope, RampsReenteredAtTheirEndKeepTheCounterInRange) {
    struct Case {
        uint8_t level_gain, repeated, then;
        const char* why;
    } cases[] = {
        {0x00, 0x80 | 31, 0xC0 | 1, "linear decrease at level 0, then the slowest increase"},
        {0x7F, 0xC0 | 31, 0x80 | 1, "linear increase at full level, then the slowest decrease"},
        {0x7F, 0xE0 | 31, 0x80 | 1, "bent increase at full level"},
    };
    for (int32_t rate : Rates) {
        for (const Case& c : cases) {
            EnvelopeRun run(rate, 0x00, 0x00, c.level_gain);
            for (int frame = 0; frame < 600; ++frame) { // ten seconds of frames
                SetupEnvelope(run.env, 0x00, 0x00, c.repeated, rate);
                for (int i = 0; i < rate / 60; ++i)
                    StepEnvelope(run.env, run.reload);
                ASSERT_GE(run.env.counter, 0) << c.why;
                ASSERT_LE(run.env.counter, run.reload) << c.why;
            }
            SetupEnvelope(run.env, 0x00, 0x00, c.then, rate);
            const int32_t end_level = run.env.level;
            // The slowest ramps take 4.1 s over 255 steps: the first within 17 ms.
            const double ms = run.MsUntil([&](const Envelope& e) { return e.level != end_level; });
            EXPECT_GT(ms, 0) << c.why;
            EXPECT_LT(ms, 4100.0 / 255 + 1) << c.why << " at " << rate << " Hz";
            EXPECT_LE(std::abs(run.env.level - end_level), 128)
                << "one step, not a jump: " << c.why;
        }
    }
}

// A key-on with a counter left by something else (the attack's level accumulator) starts the
// GAIN ramp within one step's time.
TEST(Envelope, KeyOnWithAStaleCounterStartsTheRampOnTime) {
    for (int32_t rate : Rates) {
        EnvelopeRun run(rate, 0x8F, 0x00, 0x00); // ADSR, fastest attack
        for (int i = 0; i < rate / 2000; ++i)    // half a millisecond into the attack
            StepEnvelope(run.env, run.reload);
        ASSERT_EQ(run.env.mode, EnvelopeMode::Attack);
        run.env.counter = 0x7FFF0000; // a counter far out of range, as a stale one may be
        SetupEnvelope(run.env, 0x00, 0x00, 0xC0 | 1, rate); // GAIN from now on
        StartEnvelope(run.env, 0x00, 0x00, 0xC0 | 1, rate);
        const double ms = run.MsUntil([](const Envelope& e) { return e.level != 0; });
        EXPECT_GT(ms, 0) << rate;
        EXPECT_LT(ms, 4100.0 / 255 + 1) << rate;
    }
}

bool SameEnvelope(const Envelope& a, const Envelope& b) {
    return a.adsr_mode == b.adsr_mode && a.ar == b.ar && a.dr == b.dr && a.sr == b.sr &&
           a.sl == b.sl && a.attack_increment == b.attack_increment &&
           a.decay_decrement == b.decay_decrement && a.sustain_decrement == b.sustain_decrement &&
           a.sustain_level == b.sustain_level && a.release_decrement == b.release_decrement &&
           a.counter == b.counter && a.mode == b.mode && a.level == b.level;
}

// Calls visit with envelopes in every mode over counters, levels and rates around the edges of
// each branch (a sustain counter just above, at and below its decrement among them).
template <class Visit> void ForEachEdgeEnvelope(Visit visit) {
    const int32_t reload = EnvelopeReloadFor(32000);
    for (int m = 0; m <= static_cast<int>(EnvelopeMode::Released); ++m) {
        for (int32_t counter :
             {-5, 0, 1, 4999, 5000, 5001, 1 << AttackFractionBits, reload, 127 << 15}) {
            for (int32_t level : {0, 1, 127, 128, 3263, 3264, 24480, 32640, 32641}) {
                for (int32_t rate : {0, 1, 5000}) {
                    for (uint8_t sl : {uint8_t{3}, uint8_t{7}}) {
                        Envelope env;
                        env.mode = static_cast<EnvelopeMode>(m);
                        env.counter = counter;
                        env.level = level;
                        env.attack_increment = rate;
                        env.decay_decrement = rate;
                        env.sustain_decrement = rate;
                        env.sl = sl;
                        env.sustain_level = 1024;
                        visit(env, reload);
                    }
                }
            }
        }
    }
}

std::string Describe(const Envelope& env) {
    return "mode " + std::to_string(static_cast<int>(env.mode)) + ", counter " +
           std::to_string(env.counter) + ", level " + std::to_string(env.level) + ", rate " +
           std::to_string(env.sustain_decrement);
}

// An envelope called still must come out of a step unchanged and not ended.
TEST(Envelope, StillEnvelopesComeOutOfAStepUnchanged) {
    int still = 0;
    ForEachEdgeEnvelope([&](const Envelope& env, int32_t reload) {
        if (!IsEnvelopeStill(env))
            return;
        ++still;
        Envelope stepped = env;
        EXPECT_FALSE(StepEnvelope(stepped, reload)) << Describe(env);
        EXPECT_TRUE(SameEnvelope(stepped, env)) << Describe(env);
    });
    EXPECT_GT(still, 0);
}

// The step's shortcut for a sustain counting down leaves what the full machine leaves.
TEST(Envelope, StepMatchesTheFullMachineInEveryMode) {
    ForEachEdgeEnvelope([](const Envelope& env, int32_t reload) {
        Envelope quick = env;
        Envelope full = env;
        EXPECT_EQ(StepEnvelope(quick, reload), StepEnvelopeMachine(full, reload)) << Describe(env);
        EXPECT_TRUE(SameEnvelope(quick, full)) << Describe(env);
    });
}

struct StillCase {
    uint8_t adsr1;
    uint8_t adsr2;
    uint8_t gain;
    int frames; // stepped after the key-on
    bool still;
    const char* why;
};

constexpr StillCase StillCases[] = {
    {0x00, 0x00, 0x7F, 10, true, "direct GAIN holds"},
    {0x00, 0x00, 0xC0, 10, true, "a GAIN increase at rate 0 never moves"},
    {0x00, 0x00, 0x80, 10, true, "a linear GAIN decrease at rate 0 never moves"},
    {0x00, 0x00, 0xDF, 10, false, "a running GAIN increase"},
    {0x8F, 0xE0, 0x00, 400, true, "sustain at level 7 with no sustain rate"},
    {0x8F, 0xE1, 0x00, 400, false, "a sustain that decays"},
    {0x8F, 0x20, 0x00, 40, false, "a decay still running"},
    {0x80, 0xE0, 0x00, 10, false, "the slowest attack still climbs"},
    {0x8F, 0xE0, 0x00, 0, false, "the first step after a key-on starts the attack"},
};

TEST(Envelope, StillOnlyWhenNoStepCanMoveIt) {
    const int32_t rate = 32000;
    for (const StillCase& c : StillCases) {
        Envelope env;
        SetupEnvelope(env, c.adsr1, c.adsr2, c.gain, rate);
        StartEnvelope(env, c.adsr1, c.adsr2, c.gain, rate);
        for (int t = 0; t < c.frames; ++t)
            StepEnvelope(env, EnvelopeReloadFor(rate));
        EXPECT_EQ(IsEnvelopeStill(env), c.still) << c.why;
    }
}

// A voice never keyed on since a reset sits in an attack with no rate: it is still once the
// first step has made it an attack.
TEST(Envelope, AttackWithoutARateIsStill) {
    Envelope env;
    EXPECT_FALSE(IsEnvelopeStill(env));
    StepEnvelope(env, EnvelopeReloadFor(32000));
    EXPECT_EQ(env.mode, EnvelopeMode::Attack);
    EXPECT_TRUE(IsEnvelopeStill(env));
}

} // namespace
} // namespace vorlan::apu
