// Frame pacing on a fake clock whose Sleep advances it: fixed and automatic skip, the
// millisecond carry, sleeping under the limit, the measured rate, and the clock's wrap.
#include "output/frame_pacer.h"
#include "tests/output/output_fakes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::output {
namespace {

// Drives FramePacer with a clock that moves only when a test adds time or the pacer sleeps, so a
// minute of play runs at once and gives the same numbers each time. A SpeedProfile holds, in
// order, automatic skip, the speed limit, the frame rate and the fixed skip. One frame is a
// SkipFrame query, the frame's cost added to the clock, then Pace, which may sleep and settles
// whether the next frame is drawn.
constexpr SpeedProfile Normal{true, true, 60.0, 0};

SpeedProfile FixedSkip(std::int32_t skip) {
    return {false, true, 60.0, skip};
}

struct RunResult {
    std::uint32_t frames = 0;
    std::uint32_t drawn = 0;
};

// Runs frames for duration_ms of fake time; a frame costs drawn_ms or skipped_ms.
RunResult RunFrames(FramePacer& pacer, FakeClock& clock, const SpeedProfile& profile,
                    std::uint32_t duration_ms, std::uint32_t drawn_ms, std::uint32_t skipped_ms) {
    RunResult result;
    const std::uint32_t start = clock.now;
    // Unsigned subtraction keeps the elapsed time right when the clock passes 0xFFFFFFFF.
    while (clock.now - start < duration_ms) {
        // Must be read before Pace, which replaces it with the choice for the following frame.
        const bool skipping = pacer.SkipFrame();
        clock.now += skipping ? skipped_ms : drawn_ms;
        pacer.Pace(profile);
        ++result.frames;
        result.drawn += skipping ? 0 : 1;
    }
    return result;
}

TEST(FramePacer, FixedSkipDrawsOneFrameInSkipPlusOne) {
    struct Case {
        std::int32_t skip;
        std::vector<bool> skipped;
    };
    const Case cases[] = {
        {0, {false, false, false, false, false}},
        {2, {false, true, true, false, true, true, false}},
        {9, {false, true, true, true, true, true, true, true, true, true, false, true}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        FramePacer pacer(clock);
        std::vector<bool> skipped;
        // Pace returns the choice that held for the frame just finished, so the first entry is
        // false whatever the skip.
        for (std::size_t i = 0; i < c.skipped.size(); ++i)
            skipped.push_back(pacer.Pace(FixedSkip(c.skip)));
        EXPECT_EQ(skipped, c.skipped) << "skip " << c.skip;
    }
}

TEST(FramePacer, CarriesTheMillisecondFractionAt60Fps) {
    FakeClock clock;
    FramePacer pacer(clock);
    std::vector<std::uint32_t> steps;
    std::uint32_t last = pacer.LastTime();
    for (int i = 0; i < 6; ++i) {
        pacer.Pace(Normal);
        steps.push_back(pacer.LastTime() - last);
        last = pacer.LastTime();
        EXPECT_EQ(clock.now, last) << "on time, the pacer sleeps up to the frame's due time";
    }
    // A frame lasts 16.67 ms, so the due times 16.67, 33.33, 50 and so on round to 17, 33, 50, 67,
    // 83 and 100. Dropping the fraction would make six frames last 96 ms instead of 100.
    EXPECT_EQ(steps, (std::vector<std::uint32_t>{17, 16, 17, 17, 16, 17}));
}

TEST(FramePacer, ALateFrameSkipsTheNextAndKeepsTheSchedule) {
    FakeClock clock;
    clock.now = 1000;
    FramePacer pacer(clock);
    RunFrames(pacer, clock, Normal, 200, 2, 2);
    const std::uint32_t due = pacer.LastTime();
    clock.now = due + 17 + 30; // a frame of one period and 30 ms more
    pacer.Pace(Normal);
    EXPECT_TRUE(pacer.SkipFrame());
    EXPECT_EQ(pacer.WaitMs(), 0u);
    const std::uint32_t step = pacer.LastTime() - due;
    EXPECT_TRUE(step == 16 || step == 17) << "moved by one whole period: " << step;

    // Being 30 ms late keeps the schedule and skips a frame to catch up; at 200 ms the backlog is
    // dropped, or a long run of skipped frames could follow a pause.
    clock.now = pacer.LastTime() + 200;
    pacer.Pace(Normal);
    EXPECT_FALSE(pacer.SkipFrame()) << "too far behind to catch up";
    EXPECT_EQ(pacer.LastTime(), clock.now) << "the schedule restarts from now";
}

TEST(FramePacer, WithoutTheLimitItNeverSleepsAndMeasuresTheRealRate) {
    FakeClock clock;
    clock.now = 5000;
    FramePacer pacer(clock);
    const SpeedProfile fast{false, false, 999.0, 0};
    pacer.Pace(fast);
    EXPECT_EQ(pacer.MeasuredRate(), 10.0) << "the first window closes at once";
    RunFrames(pacer, clock, fast, 1000, 4, 4); // 250 frames a second
    EXPECT_EQ(clock.slept, 0u);
    // One frame in a measuring window counts as 10 frames a second, so the tolerance allows for
    // one frame more or less.
    EXPECT_NEAR(pacer.MeasuredRate(), 250.0, 10.0);
    RunFrames(pacer, clock, fast, 1000, 10, 10);
    EXPECT_NEAR(pacer.MeasuredRate(), 100.0, 10.0);
}

TEST(FramePacer, TheFirstUpdateMovesTheWindowToNow) {
    FakeClock clock;
    clock.now = 123456;
    FramePacer pacer(clock);
    pacer.Pace(Normal);
    EXPECT_EQ(pacer.MeasuredRate(), 10.0);
    clock.now += 101;
    pacer.Pace(Normal);
    // The rate is exactly 10, not 1000 / 101 = 9.9, so the real length of the window does not
    // enter into it.
    EXPECT_EQ(pacer.MeasuredRate(), 10.0) << "one frame in the window that started at now";
}

TEST(FramePacer, FastBeatsFast2AndFast2BeatsNormal) {
    const SpeedProfile normal{true, true, 60.0, 0};
    const SpeedProfile fast{false, false, 999.0, 9};
    const SpeedProfile fast2{true, true, 120.0, 0};
    EXPECT_EQ(&ChooseSpeedProfile(true, true, normal, fast, fast2), &fast);
    EXPECT_EQ(&ChooseSpeedProfile(false, true, normal, fast, fast2), &fast2);
    EXPECT_EQ(&ChooseSpeedProfile(false, false, normal, fast, fast2), &normal);
}

TEST(FramePacer, CheapFramesComeOutAtTheRateAllDrawn) {
    FakeClock clock;
    FramePacer pacer(clock);
    const RunResult minute = RunFrames(pacer, clock, Normal, 60000, 5, 5);
    EXPECT_NEAR(minute.frames, 3600, 1);
    EXPECT_EQ(minute.drawn, minute.frames);
}

TEST(FramePacer, CostlyFramesAreSkippedToHoldTheRate) {
    FakeClock clock;
    FramePacer pacer(clock);
    // If a share d of the frames is drawn, 25d + 10(1 - d) = 16.67 gives d = 0.44, about 1600 of
    // 3600. Drawing every second frame would cost 35 ms a pair against the 33.3 available.
    const RunResult minute = RunFrames(pacer, clock, Normal, 60000, 25, 10);
    EXPECT_NEAR(minute.frames, 3600, 36) << "still 60 emulated frames a second";
    EXPECT_LT(minute.drawn * 2, minute.frames) << "fewer than half drawn";
}

TEST(FramePacer, RatesHoldAcrossTheClocksWrap) {
    for (const auto& [drawn_ms, skipped_ms] : {std::pair{5u, 5u}, std::pair{25u, 10u}}) {
        FakeClock plain_clock;
        plain_clock.now = 1000;
        FramePacer plain(plain_clock);
        const RunResult before = RunFrames(plain, plain_clock, Normal, 60000, drawn_ms, skipped_ms);

        FakeClock wrapping_clock;
        // The clock wraps about 30 s into the 60 s run, so both sides of the wrap are covered.
        wrapping_clock.now = 0xFFFFFFFFu - 30000;
        FramePacer wrapping(wrapping_clock);
        const RunResult across =
            RunFrames(wrapping, wrapping_clock, Normal, 60000, drawn_ms, skipped_ms);
        EXPECT_NEAR(across.frames, before.frames, 2) << drawn_ms;
        EXPECT_NEAR(across.drawn, before.drawn, 2) << drawn_ms;
    }
}

TEST(FramePacer, NoRateMeansNoTimingAndNoSkip) {
    for (const double fps : {0.0, -5.0}) {
        FakeClock clock;
        clock.now = 1000;
        FramePacer pacer(clock);
        RunFrames(pacer, clock, Normal, 200, 2, 2);
        clock.now = pacer.LastTime() + 50; // late: the next frame would be skipped
        pacer.Pace(Normal);
        ASSERT_TRUE(pacer.SkipFrame());
        const SpeedProfile no_rate{true, true, fps, 0};
        std::vector<bool> skipped;
        for (int i = 0; i < 4; ++i) {
            clock.now += 30;
            skipped.push_back(pacer.Pace(no_rate));
            EXPECT_EQ(pacer.WaitMs(), 0u) << fps;
        }
        // The leading true is the skip chosen before the rate went away; after it, frames 30 ms
        // apart no longer count as late.
        EXPECT_EQ(skipped, (std::vector<bool>{true, false, false, false})) << fps;
    }
}

TEST(FramePacer, AHostileFixedSkipDoesNotOverflow) {
    FakeClock clock;
    FramePacer pacer(clock);
    // A cycle is skip + 1 frames long, and INT32_MAX + 1 in 32 bits would be signed overflow,
    // which is undefined.
    const SpeedProfile huge{false, true, 60.0, INT32_MAX};
    pacer.Pace(huge);
    EXPECT_TRUE(pacer.Pace(huge));
    const SpeedProfile negative{false, true, 60.0, -3};
    // This result goes unchecked because it still reports the choice made under the huge skip; the
    // next one shows that a negative skip draws the frame.
    pacer.Pace(negative);
    EXPECT_FALSE(pacer.Pace(negative));
}

} // namespace
} // namespace vorlan::output
