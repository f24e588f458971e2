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

// The phase applies to the main tone alone; the ripple starts at zero. Amplitude plus ripple must
// stay within 32767, since the cast to 16 bits does not clamp. The largest sum used here is 8000 +
// 2000.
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
        // The ripple of 7000 Hz is 14 times the 500 Hz tone, so it repeats in each period and
        // shifts each crossing alike, leaving the measured frequency unchanged. Near zero it is
        // steeper than the tone and does reverse the sign there, but by 2000 at most, short of the
        // quarter peak of about 2500. In the other cases its amplitude is 0.
        const std::vector<int16_t> tone = Sine(c.hz, 8000, Rate / 2, 0.3, 7000.0, c.ripple);
        const ToneMeasure m = MeasureTone(tone, {0, tone.size()}, Rate);
        EXPECT_NEAR(m.frequency_hz, c.hz, 0.01) << c.why;
        // Half a second holds hz / 2 periods, less the partial ones at both ends.
        EXPECT_LE(m.periods, c.hz / 2) << c.why;
        // Periods are crossings less one, so up to two may be missing: 1000 Hz over half a second
        // must give 498 to 500.
        EXPECT_GE(m.periods, c.hz / 2 - 2) << c.why;
    }
}

TEST(WavAnalysis, FindsNoToneInSilenceOrASingleCrossing) {
    const std::vector<int16_t> silence(Rate / 10, 0);
    EXPECT_EQ(MeasureTone(silence, {0, silence.size()}, Rate).periods, 0);
    // 5 Hz over 0.1 s: one upward crossing only.
    const std::vector<int16_t> slow = Sine(5.0, 8000, Rate / 10, -0.5);
    // The phase of -0.5 starts the sine near -3835, already below -peak/4, so its crossing near
    // frame 509 does count. The result is still 0 periods, because one crossing bounds no
    // interval.
    EXPECT_EQ(MeasureTone(slow, {0, slow.size()}, Rate).periods, 0);
}

TEST(WavAnalysis, FindsABlockDroppedOrPlayedTwiceInASteadyTone) {
    // 1250 Hz is 25.6 frames a period, so a 50 ms block (1600 frames) is 62.5 periods: losing
    // or repeating one moves the phase by half a period.
    const std::vector<int16_t> tone = Sine(1250.0, 8000, Rate, 0.7);
    const PhaseMeasure steady = MeasurePhaseJump(tone, {0, tone.size()});
    EXPECT_NEAR(steady.period_frames, 25.6, 0.001);
    EXPECT_LT(steady.largest_jump_frames, 0.05);

    // The splice lies at frame 8000 here and at 9600 in `replayed`, which goes back to 8000 after
    // playing up to 9600. These are the positions that at_frame is checked against below.
    std::vector<int16_t> dropped(tone.begin(), tone.begin() + 8000);
    dropped.insert(dropped.end(), tone.begin() + 9600, tone.end());
    std::vector<int16_t> replayed(tone.begin(), tone.begin() + 9600);
    replayed.insert(replayed.end(), tone.begin() + 8000, tone.end());
    for (const auto* broken : {&dropped, &replayed}) {
        const PhaseMeasure m = MeasurePhaseJump(*broken, {0, broken->size()});
        // About half a period; the splice itself bends the crossings next to it.
        EXPECT_GT(m.largest_jump_frames, 8.0);
        EXPECT_LT(m.largest_jump_frames, 14.0);
        // The jump is reported where the odd interval ends, which can be a whole period past the
        // splice; 26 frames just covers the period of 25.6.
        EXPECT_NEAR(m.at_frame, broken == &dropped ? 8000 : 9600, 26);
    }
    const std::vector<int16_t> silence(Rate / 10, 0);
    EXPECT_EQ(MeasurePhaseJump(silence, {0, silence.size()}).periods, 0);
}

TEST(WavAnalysis, MeasuresOnlyTheSpanAsked) {
    std::vector<int16_t> two = Sine(1000.0, 8000, Rate / 4);
    const std::vector<int16_t> second = Sine(500.0, 8000, Rate / 4);
    two.insert(two.end(), second.begin(), second.end());
    // Each part is 8000 frames long, so the tones meet exactly at Rate / 4. A measure that read
    // beyond its span would mix both frequencies and miss the 0.01 Hz tolerance.
    EXPECT_NEAR(MeasureTone(two, {0, Rate / 4}, Rate).frequency_hz, 1000.0, 0.01);
    EXPECT_NEAR(MeasureTone(two, {Rate / 4, Rate / 2}, Rate).frequency_hz, 500.0, 0.01);
    // A span past the end is cut to the sound.
    EXPECT_NEAR(MeasureTone(two, {Rate / 4, Rate * 10}, Rate).frequency_hz, 500.0, 0.01);
}

TEST(WavAnalysis, MeasuresLevelAndPeak) {
    const std::vector<int16_t> tone = Sine(1000.0, 10000, Rate);
    EXPECT_NEAR(Rms(tone, {0, tone.size()}), 10000 / std::sqrt(2.0), 1.0);
    // The peak is exact because 1000 Hz has 32 frames a period, so frame 8 falls on the very top
    // of the sine. A frequency without a frame there could read slightly lower.
    EXPECT_EQ(Peak(tone, {0, tone.size()}), 10000);
    const std::vector<int16_t> square = {-32768, 32767, -32768, 32767};
    EXPECT_NEAR(Rms(square, {0, 4}), 32767.5, 0.01);
    // 32768 does not fit in 16 bits, so the magnitude has to be taken in a wider type; negating
    // -32768 and storing it as int16_t would not give it.
    EXPECT_EQ(Peak(square, {0, 4}), 32768) << "the most negative sample has the largest size";
    EXPECT_EQ(Rms(square, {3, 3}), 0.0) << "an empty span";
    EXPECT_EQ(Peak(square, {2, 9}), 32768) << "a span past the end is cut";
}

// Both channels should have the same length, as Frames() reports the left one's only.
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
    // The left channel peaks at 5 and the right at 1, so a threshold of 1 already drops the right
    // channel, and one of 5 drops both: the comparison is strict.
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
    // The span holds the onset at frame 400 as well as quiet frames before it. With 8 frames of
    // shift either way, partners run from 92 to 1007 and stay inside the 2000 frames, so no lag is
    // charged for a missing partner.
    const Alignment same = BestAlignment(a, a, {100, 1000}, -8, 8);
    EXPECT_EQ(same.lag, 0);
    EXPECT_EQ(same.max_difference, 0);
    const Alignment shifted = BestAlignment(a, Stereo(late, late), {100, 1000}, -8, 8);
    // `late` has three zeros in front, so late[i + 3] equals tone[i]; the lag is positive when `b`
    // is the later one.
    EXPECT_EQ(shifted.lag, 3);
    EXPECT_EQ(shifted.max_difference, 0);
    std::vector<int16_t> changed = tone;
    // Frame 500 lies inside the compared span and only the right channel is changed, so the left
    // alone would still report 0.
    changed[500] = static_cast<int16_t>(changed[500] + 9);
    const Alignment off = BestAlignment(a, Stereo(tone, changed), {100, 1000}, -8, 8);
    EXPECT_EQ(off.lag, 0);
    EXPECT_EQ(off.max_difference, 9) << "the right channel's difference is found";
    // The nearest lag in this range is 2, one frame off the true 3. The sine moves by up to about
    // 1100 between frames, so even that miss shows far more than 100.
    EXPECT_GT(BestAlignment(a, Stereo(late, late), {100, 1000}, -2, 2).max_difference, 100)
        << "a shift outside the range is not found";
    // Partners would start at frame 5100 of a sound of 2003 frames, so none exists at either lag.
    const Alignment far = BestAlignment(a, Stereo(late, late), {100, 1000}, 5000, 5001);
    EXPECT_EQ(far.max_difference, 65536) << "frames past the end of b differ by a whole sample";
}

TEST(WavAnalysis, FindsNotesAsRunsAboveTheLevel) {
    // Frames above 1000 at 2, 4, 7 and 11: gaps of 1, 2 and 3 quiet frames.
    const std::vector<int16_t> s = {0, 900, 5000, 0, -5000, 0, 0, 1001, 0, 0, 0, 2000, 0};
    // With frames 5 and 6 quiet, 4 and 7 stay in one note, which gives [2, 8). Frames 8 to 10 are
    // three quiet ones, so 11 starts the next, [11, 12). The 900 at frame 1 never passes the
    // level.
    const std::vector<FrameSpan> notes = FindNotes(s, {0, s.size()}, 1000, 3);
    ASSERT_EQ(notes.size(), 2u) << "a gap of 3 quiet frames parts two notes, 2 does not";
    EXPECT_EQ(notes[0].begin, 2u);
    EXPECT_EQ(notes[0].end, 8u);
    EXPECT_EQ(notes[1].begin, 11u);
    EXPECT_EQ(notes[1].end, 12u);
    EXPECT_TRUE(FindNotes(s, {0, s.size()}, 5000, 3).empty()) << "only magnitudes above it";
    EXPECT_EQ(FindNotes(s, {5, 9}, 1000, 3).size(), 1u) << "only the span";
}

// Time put into a recording at `at_ms` (of the recording) for `ms`: the sound CPU's writes wait
// meanwhile while the tones run on, as when a host renders ahead of a sound CPU that fell
// behind; or (silent) nothing plays, as when the recording dropped out.
struct Hold {
    // Times of holds count from the start of the recording, earlier holds included, not in the
    // sound CPU's own time.
    double at_ms;
    double ms;
    // Decides whether the tones' phase stops together with the writes or runs on through the hold.
    bool silent;
};

// What tone_notes.s plays, made here: on the left 36 ms notes of 1000 Hz every 130 ms from
// 50 ms on (note `lost` left out, note `merged` running on to the end of the next), silence
// between; on the right the clock, 1031.25 Hz at 8000 and 4000 in turn for 10 ms each.
WavSound NoteTrain(double total_ms, const std::vector<Hold>& holds = {}, int lost = -1,
                   int merged = -1) {
    WavSound s;
    s.rate_hz = Rate;
    const auto frames = static_cast<size_t>(total_ms * Rate / 1000);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) * 1000 / Rate;
        double cpu_ms = t;
        double tone_ms = t;
        bool silent = false;
        // Holds must be listed in order of time: each one reads the delay that the earlier ones
        // have already taken off cpu_ms.
        for (const Hold& h : holds) {
            if (t >= h.at_ms + h.ms) {
                cpu_ms -= h.ms;
                // After a dropout the tones pick up at the phase where they stopped; after a frame
                // rendered ahead they have moved on, and only the writes are late.
                tone_ms -= h.silent ? h.ms : 0;
            } else if (t >= h.at_ms) {
                // t - cpu_ms is the total of earlier holds, so cpu_ms stands still at the moment
                // the hold began. With {458, 15}, every frame from 458 to 473 ms gets 458, and the
                // frame at 473 ms gets 473 - 15 = 458 and runs on from there.
                cpu_ms = h.at_ms - (t - cpu_ms);
                silent = h.silent;
            }
        }
        // floor, unlike a cast, gives -1 for the first 50 ms. That equals the default of `merged`,
        // so the cpu_ms >= 50 test below is what keeps the lead-in quiet whatever the arguments.
        const int note = static_cast<int>(std::floor((cpu_ms - 50) / 130));
        const double into_note_ms = cpu_ms - 50 - 130.0 * note;
        const bool sounding = cpu_ms >= 50 && note != lost && (into_note_ms < 36 || note == merged);
        // The level follows cpu_ms while the sine below follows tone_ms, so a hold that is not
        // silent delays a step without bending the tone: it shows as a step off its tick, not as a
        // break.
        const double clock_level = static_cast<int>(cpu_ms / 10) % 2 == 0 ? 8000 : 4000;
        const double left = sounding ? 8000 * std::sin(2 * Pi * tone_ms) : 0.0;
        const double right = clock_level * std::sin(2 * Pi * 1.03125 * tone_ms);
        s.left.push_back(silent ? 0 : static_cast<int16_t>(std::lround(left)));
        s.right.push_back(silent ? 0 : static_cast<int16_t>(std::lround(right)));
    }
    return s;
}

TEST(WavAnalysis, ReadsTheStepsAndBreaksOfTheClock) {
    const WavSound clean = NoteTrain(500);
    const SteppedTone tone = ReadSteppedTone(clean.right, {0, clean.Frames()}, 5.0);
    // 1031.25 Hz has 31.03 frames a period, hence about 15.5 for half of one.
    EXPECT_NEAR(tone.half_period_frames, 15.5, 0.1);
    EXPECT_TRUE(tone.breaks.empty());
    ASSERT_EQ(tone.steps.size(), 49u) << "a step at every 10 ms from 10 to 490";
    // The writes fall on multiples of 320 frames and a step is placed at a sign change up to a
    // half period, 15.52 frames, away; 15.6 leaves just room for that.
    for (size_t k = 0; k < tone.steps.size(); ++k) {
        // Each at the sign change that starts the first half period at the new level.
        EXPECT_NEAR(tone.steps[k], 320.0 * (k + 1), 15.6) << k;
    }

    struct BreakCase {
        WavSound sound;
        double at_ms;
        const char* why;
    };
    // Going back 1600 frames moves the tone by 51.5625 periods. At 200 ms it stands a quarter into
    // a period and continues at 0.6875 of one, so the half periods on either side of the splice
    // last about 7.8 and 9.7 frames. Both are more than 5 short of 15.5, yet they must come out as
    // one break.
    std::vector<int16_t> replayed(clean.right.begin(), clean.right.begin() + 6400);
    replayed.insert(replayed.end(), clean.right.begin() + 4800, clean.right.end());
    const BreakCase cases[] = {
        {NoteTrain(500, {{200, 12, true}}), 200, "silence put in: no sign change"},
        {Stereo(replayed, replayed), 200, "50 ms played twice: the phase jumps"},
    };
    for (const BreakCase& c : cases) {
        const SteppedTone broken = ReadSteppedTone(c.sound.right, {0, c.sound.Frames()}, 5.0);
        ASSERT_EQ(broken.breaks.size(), 1u) << c.why;
        EXPECT_NEAR(broken.breaks[0].begin / 32.0, c.at_ms, 1.0) << c.why;
    }
    const std::vector<int16_t> silence(Rate / 10, 0);
    const SteppedTone none = ReadSteppedTone(silence, {0, silence.size()}, 5.0);
    EXPECT_TRUE(none.steps.empty());
    ASSERT_EQ(none.breaks.size(), 1u) << "no tone at all breaks the whole span";
    EXPECT_EQ(none.breaks[0].end, silence.size());
}

// One letter a note: g judged and as the rule says, w judged and wrong, l the last, and
// skipped where the clock breaks (b) or steps off its tick (s).
std::string Verdicts(const std::vector<JudgedNote>& notes) {
    std::string letters;
    for (const JudgedNote& n : notes) {
        // Without a default, a new NoteSkip value adds no letter, and the strings compared below
        // come out one short.
        switch (n.skip) {
        case NoteSkip::None: letters += n.good ? 'g' : 'w'; break;
        case NoteSkip::Last: letters += 'l'; break;
        case NoteSkip::NoClock: letters += 'n'; break;
        case NoteSkip::ToneBreak: letters += 'b'; break;
        case NoteSkip::StepOff: letters += 's'; break;
        }
    }
    return letters;
}

TEST(WavAnalysis, JudgesNotesWhereTheClockKeepsTheSoundCpusTime) {
    // The values follow the order of NoteTrainRule's fields: left channel, level 1000, length 34
    // to 38 ms, spacing 130, tick 10, tolerance 2 ms, jump 5 frames. A field inserted there shifts
    // the ones after it.
    const NoteTrainRule rule{0, 1000, 34.0, 38.0, 130.0, 10.0, 2.0, 5.0};
    struct TrainCase {
        WavSound sound;
        const char* verdicts;
        const char* why;
    };
    // Notes start at 50 + 130 k ms: the fourth (k = 3) lasts from 440 to 476 ms.
    const TrainCase cases[] = {
        {NoteTrain(1100), "gggggggl", "every note but the last, which has no spacing"},
        {NoteTrain(1100, {{458, 15, true}}), "gggbgggl",
         "a dropout inside a note (51 ms long with it) skips that note only"},
        {NoteTrain(1100, {{458, 16.7, false}}), "gggsgggl",
         "a frame rendered ahead inside a note (52.7 ms long with it) skips it"},
        {NoteTrain(1100, {{500, 16.7, false}}), "gggsgggl",
         "one between two notes skips the note before: its spacing is 146.7 ms"},
        {NoteTrain(1100, {{458, 0.5, false}}), "gggggggl",
         "0.5 ms the clock does not show moves that note within the 2 ms allowed"},
        {NoteTrain(1100, {}, 4), "gggwggl", "a note lost: 260 ms from the one before"},
        {NoteTrain(1100, {}, -1, 4), "ggggwgl", "two notes merged: one of 166 ms"},
        {Stereo(NoteTrain(1100).left, std::vector<int16_t>(35200, 0)), "nnnnnnnl",
         "no clock, no judging"},
    };
    for (const TrainCase& c : cases)
        EXPECT_EQ(Verdicts(JudgeNoteTrain(c.sound, {0, c.sound.Frames()}, rule)), c.verdicts)
            << c.why;

    const WavSound train = NoteTrain(1100);
    const std::vector<JudgedNote> notes = JudgeNoteTrain(train, {0, train.Frames()}, rule);
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_NEAR(notes[1].span.begin / 32.0, 180.0, 0.1);
    // The sine is 0 on the note's first frame and passes 1000 on the second, so the length above
    // the level falls a few frames short of 36 ms, at about 35.9; the tolerance of 0.1 ms is 3.2
    // frames.
    EXPECT_NEAR(notes[1].length_ms, 36.0, 0.1);
    EXPECT_NEAR(notes[1].spacing_ms, 130.0, 0.1);
    // Frame 1700 is 53.1 ms and 31000 is 968.75 ms, both inside a note. Six whole notes remain,
    // and the one at 830 ms becomes the last, with no spacing to judge.
    EXPECT_EQ(Verdicts(JudgeNoteTrain(train, {1700, 31000}, rule)), "gggggl")
        << "the notes cut by the span's ends, at 50 and 960 ms, are left out";
}

// A WAV file's bytes: RIFF header, then the given chunks.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    // The RIFF size stays 0 whatever follows, so the reading test below passes only while ParseWav
    // accepts a header size that does not match the file.
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}
// The size field is given apart from the body so that a test can make them disagree: an odd size
// with its pad byte in the body, or a size beyond the file. The tag must have at least four
// characters.
std::vector<uint8_t> Chunk(const char* tag, std::vector<uint8_t> body, uint32_t size_field) {
    std::vector<uint8_t> out(tag, tag + 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(size_field >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
// Each argument is written as one low byte with a zero above it, so values must stay below 256.
std::vector<uint8_t> Format(uint16_t kind, uint16_t channels, uint16_t bits) {
    const uint32_t rate = Rate;
    std::vector<uint8_t> b = {static_cast<uint8_t>(kind), 0, static_cast<uint8_t>(channels), 0};
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(rate >> (8 * i)));
    // The byte rate is 0 and the block size 4 in all cases, mono included, so only the kind,
    // channel count and bits tell the refused formats from the accepted one.
    b.insert(b.end(), {0, 0, 0, 0, 4, 0, static_cast<uint8_t>(bits), 0});
    return Chunk("fmt ", b, 16);
}

// Levels held for `hold` frames each: random ones, or (alternate) plus and minus in turn.
std::vector<int16_t> Held(size_t hold, size_t frames, bool alternate) {
    // The fixed seed repeats the same run on one standard library, but the distribution's
    // algorithm is left to each library, so the levels may differ between them and the tolerance
    // of the test has to cover that.
    std::minstd_rand random(12345);
    std::uniform_int_distribution<int> level(-30000, 30000);
    std::vector<int16_t> out(frames);
    int16_t value = 0;
    for (size_t i = 0; i < frames; ++i) {
        // `hold` must not be 0, as it divides here.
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
    // Levels held 4 frames come 8000 times a second. Random ones change sign about half the time,
    // with a spread of about 45 around 4000, so 150 is more than three times that spread.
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
    // Over half a second, one sign change more or less at the edges counts as 2 a second, hence
    // twice the tolerance used for a whole second.
    EXPECT_NEAR(SignChangeRate(two, {Rate / 2, Rate}, Rate), 2000.0, 2.0);
    EXPECT_EQ(SignChangeRate(two, {5, 6}, Rate), 0.0) << "one frame holds no change";
}

TEST(WavAnalysis, ReadsStereoPcmAndSkipsOtherChunks) {
    // Frames (1, -2) and (-32768, 32767), after an odd-sized chunk and its pad byte.
    const std::vector<uint8_t> data = {1, 0, 0xFE, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
    // The LIST chunk states 3 bytes but carries 4. A reader that stepped by 3 would take the pad
    // byte for the start of the next tag and never find the data.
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
    // Reasons are compared word for word, so rewording a message in ParseWav means changing it
    // here. The size 0xFFFFFFF0 also catches 32-bit sums: the data body starts at byte 44, and 44
    // + 0xFFFFFFF0 wraps to 28, which would seem to lie inside the 52-byte file.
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
        // A fresh string for each case keeps one case's reason from passing for the next one's.
        std::string error;
        EXPECT_FALSE(ParseWav(c.bytes, s, error)) << c.why;
        EXPECT_EQ(error, c.reason) << c.why;
    }
}

} // namespace
} // namespace vorlan::tests
