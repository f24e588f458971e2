// The measures of the ROM sound checks, on sounds made here: a checker that misreads a
// frequency or a level would pass a synthesizer that plays the wrong note.
#include "tests/apu/sound_check/wav_analysis.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace vorlan::tests {
namespace {

constexpr int32_t Rate = 32000;
constexpr double Pi = 3.14159265358979323846;

std::vector<int16_t> Sine(double hz, double amplitude, size_t frames, double phase = 0.0,
                          double ripple_hz = 0.0, double ripple = 0.0) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double v = amplitude * std::sin(2 * Pi * hz * t + phase) +
                         ripple * std::sin(2 * Pi * ripple_hz * t);
        out[i] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

struct ToneCase {
    double hz;
    double ripple;
    const char* why;
};

TEST(WavAnalysis, MeasuresTheFrequencyOfATone) {
    constexpr ToneCase Cases[] = {
        {1000.0, 0, "a whole number of frames per period (32)"},
        {440.0, 0, "a period that is no whole number of frames"},
        {1000.48828125, 0, "one pitch step above 1000 Hz must not read as 1000"},
        {523.4375, 0, "a low note"},
        {3000.0, 0, "a high note, under 11 frames per period"},
        {500.0, 2000, "ripple round zero adds no crossings (the measure waits for -peak/4)"},
    };
    for (const ToneCase& c : Cases) {
        const std::vector<int16_t> tone = Sine(c.hz, 8000, Rate / 2, 0.3, 7000.0, c.ripple);
        const ToneMeasure m = MeasureTone(tone, {0, tone.size()}, Rate);
        EXPECT_NEAR(m.frequency_hz, c.hz, 0.01) << c.why;
        // Half a second holds hz / 2 periods, less the partial ones at both ends.
        EXPECT_LE(m.periods, c.hz / 2) << c.why;
        EXPECT_GE(m.periods, c.hz / 2 - 2) << c.why;
    }
}

TEST(WavAnalysis, FindsNoToneInSilenceOrASingleCrossing) {
    const std::vector<int16_t> silence(Rate / 10, 0);
    EXPECT_EQ(MeasureTone(silence, {0, silence.size()}, Rate).periods, 0);
    // 5 Hz over 0.1 s: one upward crossing only.
    const std::vector<int16_t> slow = Sine(5.0, 8000, Rate / 10, -0.5);
    EXPECT_EQ(MeasureTone(slow, {0, slow.size()}, Rate).periods, 0);
}

TEST(WavAnalysis, FindsABlockDroppedOrPlayedTwiceInASteadyTone) {
    // 1250 Hz is 25.6 frames a period, so a 50 ms block (1600 frames) is 62.5 periods: losing
    // or repeating one moves the phase by half a period.
    const std::vector<int16_t> tone = Sine(1250.0, 8000, Rate, 0.7);
    const PhaseMeasure steady = MeasurePhaseJump(tone, {0, tone.size()});
    EXPECT_NEAR(steady.period_frames, 25.6, 0.001);
    EXPECT_LT(steady.largest_jump_frames, 0.05);

    std::vector<int16_t> dropped(tone.begin(), tone.begin() + 8000);
    dropped.insert(dropped.end(), tone.begin() + 9600, tone.end());
    std::vector<int16_t> replayed(tone.begin(), tone.begin() + 9600);
    replayed.insert(replayed.end(), tone.begin() + 8000, tone.end());
    for (const auto* broken : {&dropped, &replayed}) {
        const PhaseMeasure m = MeasurePhaseJump(*broken, {0, broken->size()});
        // About half a period; the splice itself bends the crossings next to it.
        EXPECT_GT(m.largest_jump_frames, 8.0);
        EXPECT_LT(m.largest_jump_frames, 14.0);
        EXPECT_NEAR(m.at_frame, broken == &dropped ? 8000 : 9600, 26);
    }
    const std::vector<int16_t> silence(Rate / 10, 0);
    EXPECT_EQ(MeasurePhaseJump(silence, {0, silence.size()}).periods, 0);
}

TEST(WavAnalysis, MeasuresOnlyTheSpanAsked) {
    std::vector<int16_t> two = Sine(1000.0, 8000, Rate / 4);
    const std::vector<int16_t> second = Sine(500.0, 8000, Rate / 4);
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_NEAR(MeasureTone(two, {0, Rate / 4}, Rate).frequency_hz, 1000.0, 0.01);
    EXPECT_NEAR(MeasureTone(two, {Rate / 4, Rate / 2}, Rate).frequency_hz, 500.0, 0.01);
    // A span past the end is cut to the sound.
    EXPECT_NEAR(MeasureTone(two, {Rate / 4, Rate * 10}, Rate).frequency_hz, 500.0, 0.01);
}

TEST(WavAnalysis, MeasuresLevelAndPeak) {
    const std::vector<int16_t> tone = Sine(1000.0, 10000, Rate);
    EXPECT_NEAR(Rms(tone, {0, tone.size()}), 10000 / std::sqrt(2.0), 1.0);
    EXPECT_EQ(Peak(tone, {0, tone.size()}), 10000);
    const std::vector<int16_t> square = {-32768, 32767, -32768, 32767};
    EXPECT_NEAR(Rms(square, {0, 4}), 32767.5, 0.01);
    EXPECT_EQ(Peak(square, {0, 4}), 32768) << "the most negative sample has the largest size";
    EXPECT_EQ(Rms(square, {3, 3}), 0.0) << "an empty span";
    EXPECT_EQ(Peak(square, {2, 9}), 32768) << "a span past the end is cut";
}

WavSound Stereo(std::vector<int16_t> left, std::vector<int16_t> right) {
    WavSound s;
    s.rate_hz = Rate;
    s.left = std::move(left);
    s.right = std::move(right);
    return s;
}

TEST(WavAnalysis, FindsWhereTheSoundStartsAndStops) {
    const WavSound s = Stereo({0, 0, 0, 5, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -1, 0, 0});
    EXPECT_EQ(FirstSoundingFrame(s, 0), 3u);
    EXPECT_EQ(FirstSoundingFrame(s, 0, 4), 5u) << "the right channel counts too";
    EXPECT_EQ(FirstSoundingFrame(s, 1), 3u) << "only magnitudes above the threshold";
    EXPECT_EQ(FirstSoundingFrame(s, 5), NoFrame);
    EXPECT_EQ(LastSoundingFrame(s, 0, 0, 8), 5u);
    EXPECT_EQ(LastSoundingFrame(s, 0, 0, 5), 3u) << "the end is excluded";
    EXPECT_EQ(LastSoundingFrame(s, 0, 4, 5), NoFrame) << "nothing at or after `from`";
}

TEST(WavAnalysis, AlignsAShiftedCopy) {
    // A note with an onset, so that only one shift fits.
    std::vector<int16_t> tone(400, 0);
    const std::vector<int16_t> sine = Sine(700.0, 8000, 1600);
    tone.insert(tone.end(), sine.begin(), sine.end());
    std::vector<int16_t> late(3, 0);
    late.insert(late.end(), tone.begin(), tone.end());
    const WavSound a = Stereo(tone, tone);
    const Alignment same = BestAlignment(a, a, {100, 1000}, -8, 8);
    EXPECT_EQ(same.lag, 0);
    EXPECT_EQ(same.max_difference, 0);
    const Alignment shifted = BestAlignment(a, Stereo(late, late), {100, 1000}, -8, 8);
    EXPECT_EQ(shifted.lag, 3);
    EXPECT_EQ(shifted.max_difference, 0);
    std::vector<int16_t> changed = tone;
    changed[500] = static_cast<int16_t>(changed[500] + 9);
    const Alignment off = BestAlignment(a, Stereo(tone, changed), {100, 1000}, -8, 8);
    EXPECT_EQ(off.lag, 0);
    EXPECT_EQ(off.max_difference, 9) << "the right channel's difference is found";
    EXPECT_GT(BestAlignment(a, Stereo(late, late), {100, 1000}, -2, 2).max_difference, 100)
        << "a shift outside the range is not found";
    const Alignment far = BestAlignment(a, Stereo(late, late), {100, 1000}, 5000, 5001);
    EXPECT_EQ(far.max_difference, 65536) << "frames past the end of b differ by a whole sample";
}

// A WAV file's bytes: RIFF header, then the given chunks.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}
std::vector<uint8_t> Chunk(const char* tag, std::vector<uint8_t> body, uint32_t size_field) {
    std::vector<uint8_t> out(tag, tag + 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(size_field >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
std::vector<uint8_t> Format(uint16_t kind, uint16_t channels, uint16_t bits) {
    const uint32_t rate = Rate;
    std::vector<uint8_t> b = {static_cast<uint8_t>(kind), 0, static_cast<uint8_t>(channels), 0};
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(rate >> (8 * i)));
    b.insert(b.end(), {0, 0, 0, 0, 4, 0, static_cast<uint8_t>(bits), 0});
    return Chunk("fmt ", b, 16);
}

// Levels held for `hold` frames each: random ones, or (alternate) plus and minus in turn.
std::vector<int16_t> Held(size_t hold, size_t frames, bool alternate) {
    std::minstd_rand random(12345);
    std::uniform_int_distribution<int> level(-30000, 30000);
    std::vector<int16_t> out(frames);
    int16_t value = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (i % hold == 0)
            value =
                static_cast<int16_t>(alternate ? ((i / hold) % 2 ? -8000 : 8000) : level(random));
        out[i] = value;
    }
    return out;
}

TEST(WavAnalysis, CountsSignChangesASecond) {
    struct Case {
        std::vector<int16_t> sound;
        double rate;
        double tolerance;
        const char* why;
    };
    const Case Cases[] = {
        {Sine(1000.0, 8000, Rate, 0.3), 2000.0, 1.0, "a tone changes sign twice a period"},
        {Held(4, Rate, true), 8000.0, 1.0, "levels held 4 frames, alternating: every step"},
        {Held(4, Rate, false), 4000.0, 150.0, "random levels held 4 frames: half the steps"},
        {std::vector<int16_t>(Rate, 0), 0.0, 0.0, "silence never changes sign"},
        {std::vector<int16_t>(Rate, -1), 0.0, 0.0, "nor does a constant below zero"},
    };
    for (const Case& c : Cases)
        EXPECT_NEAR(SignChangeRate(c.sound, {0, c.sound.size()}, Rate), c.rate, c.tolerance)
            << c.why;

    // Only the span counts: silence, then the 1000 Hz tone.
    std::vector<int16_t> two(Rate / 2, 0);
    const std::vector<int16_t> tone = Sine(1000.0, 8000, Rate / 2, 0.3);
    two.insert(two.end(), tone.begin(), tone.end());
    EXPECT_EQ(SignChangeRate(two, {0, Rate / 2}, Rate), 0.0);
    EXPECT_NEAR(SignChangeRate(two, {Rate / 2, Rate}, Rate), 2000.0, 2.0);
    EXPECT_EQ(SignChangeRate(two, {5, 6}, Rate), 0.0) << "one frame holds no change";
}

TEST(WavAnalysis, ReadsStereoPcmAndSkipsOtherChunks) {
    // Frames (1, -2) and (-32768, 32767), after an odd-sized chunk and its pad byte.
    const std::vector<uint8_t> data = {1, 0, 0xFE, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
    const auto bytes = Riff({Format(1, 2, 16), Chunk("LIST", {1, 2, 3, 0}, 3),
                             Chunk("data", data, static_cast<uint32_t>(data.size()))});
    WavSound s;
    std::string error;
    ASSERT_TRUE(ParseWav(bytes, s, error)) << error;
    EXPECT_EQ(s.rate_hz, Rate);
    EXPECT_EQ(s.left, (std::vector<int16_t>{1, -32768}));
    EXPECT_EQ(s.right, (std::vector<int16_t>{-2, 32767}));
}

TEST(WavAnalysis, RefusesFilesItCannotMeasure) {
    const std::vector<uint8_t> data(8, 0);
    struct Case {
        std::vector<uint8_t> bytes;
        const char* reason;
        const char* why;
    };
    const Case cases[] = {
        {{'R', 'I', 'F', 'F'}, "not a RIFF/WAVE file", "shorter than the header"},
        {Riff({Format(3, 2, 16), Chunk("data", data, 8)}), "not 16-bit stereo PCM", "float"},
        {Riff({Format(1, 1, 16), Chunk("data", data, 8)}), "not 16-bit stereo PCM", "mono"},
        {Riff({Format(1, 2, 8), Chunk("data", data, 8)}), "not 16-bit stereo PCM", "8-bit"},
        {Riff({Format(1, 2, 16), Chunk("data", data, 0xFFFFFFF0)}),
         "a chunk runs past the end of the file", "a data size larger than the file"},
        {Riff({Chunk("data", data, 8)}), "sound data before the format chunk", "no format"},
        {Riff({Format(1, 2, 16)}), "no sound data chunk", "no data"},
    };
    for (const Case& c : cases) {
        WavSound s;
        std::string error;
        EXPECT_FALSE(ParseWav(c.bytes, s, error)) << c.why;
        EXPECT_EQ(error, c.reason) << c.why;
    }
}

} // namespace
} // namespace vorlan::tests
