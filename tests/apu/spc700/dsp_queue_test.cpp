// The S-DSP write queue against a synthesizer that records what reaches it and when: frame
// timing, when a write takes effect, the buffer limit, shortfalls, a full ring and a clock
// that goes back; and a reset sound CPU's queue and synthesizer against a new one's.
#include "apu/spc700/dsp_queue.h"

#include "apu/audio_block.h"
#include "tests/apu/spc700/spc_core_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <vector>

namespace vorlan::apu {
namespace {

// Numbers each frame it renders (in both samples) and notes at which frame each write came.
struct RecordingSynth {
    struct Write {
        uint32_t reg;
        uint32_t value;
        uint32_t frame; // frames rendered before it arrived
    };
    void WriteRegister(uint32_t reg, uint32_t value) { writes.push_back({reg, value, frames}); }
    void RenderFrame(int16_t* frame) {
        if (frame != nullptr) {
            frame[0] = static_cast<int16_t>(frames);
            frame[1] = static_cast<int16_t>(frames);
        } else {
            ++silent_frames;
        }
        ++frames;
    }
    int32_t OutputRate() const { return rate; }
    int32_t rate = 48000; // the queue's until a test sets another: 446.71 master clocks a frame
    std::vector<Write> writes;
    uint32_t frames = 0;
    uint32_t silent_frames = 0;
};

class DspQueueTest : public testing::Test {
protected:
    DspQueueTest() : queue(std::make_unique<DspQueue<RecordingSynth>>(&synth)) { queue->Reset(); }
    RecordingSynth synth;
    std::unique_ptr<DspQueue<RecordingSynth>> queue;
};

TEST_F(DspQueueTest, FramesLast446Or447ClocksAndAverageTheRateExactly) {
    uint32_t shortest = ~0u;
    uint32_t longest = 0;
    for (int i = 0; i < 48000; ++i) {
        const uint32_t before = queue->RenderedTo();
        queue->Render(1, nullptr);
        const uint32_t q = queue->RenderedTo() - before;
        shortest = std::min(shortest, q);
        longest = std::max(longest, q);
    }
    EXPECT_EQ(shortest, 446u);
    EXPECT_EQ(longest, 447u);
    // One second of frames covers one second of master clocks, give or take the last frame.
    EXPECT_GE(queue->RenderedTo(), 21442080u);
    EXPECT_LE(queue->RenderedTo(), 21442081u);
}

TEST_F(DspQueueTest, AWriteTakesEffectInTheFirstFrameThatEndsAfterIt) {
    // From 0 at 48000 Hz the first frames end at 447, 894, 1341 and 1787.
    struct Case {
        uint32_t time;
        uint32_t frame;
        const char* why;
    } cases[] = {
        {0, 0, "a write at 0 is before the first frame's end"},
        {446, 0, "just before the first end"},
        {447, 1, "a write at the end of frame 0 waits for frame 1"},
        {893, 1, "inside frame 1"},
        {894, 2, "at the end of frame 1"},
        {1000, 2, "inside frame 2"},
        {1787, 4, "at the end of frame 3"},
    };
    for (const Case& c : cases) {
        synth = RecordingSynth{};
        queue->Reset();
        queue->Push(0x4C, 1, c.time);
        queue->Render(6, nullptr);
        ASSERT_EQ(synth.writes.size(), 1u) << c.why;
        EXPECT_EQ(synth.writes[0].frame, c.frame) << c.why;
    }
}

TEST_F(DspQueueTest, WritesApplyInTheOrderTheyWereMade) {
    queue->Push(1, 10, 100);
    queue->Push(2, 20, 100);
    queue->Push(3, 30, 900);
    queue->Render(3, nullptr);
    ASSERT_EQ(synth.writes.size(), 3u);
    EXPECT_EQ(synth.writes[0].reg, 1u);
    EXPECT_EQ(synth.writes[1].reg, 2u);
    EXPECT_EQ(synth.writes[2].reg, 3u);
    EXPECT_EQ(synth.writes[2].frame, 2u);
}

TEST_F(DspQueueTest, AFullRingAppliesItsOldestWriteAtOnce) {
    for (uint32_t i = 0; i < DspQueueEntries; ++i)
        queue->Push(i & 0x7F, i & 0xFF, 1000 + i);
    EXPECT_TRUE(synth.writes.empty());
    queue->Push(0x11, 0x22, 9999);
    ASSERT_EQ(synth.writes.size(), 1u) << "the 4097th push makes room";
    EXPECT_EQ(synth.writes[0].reg, 0u) << "the first write went first";
    EXPECT_EQ(queue->Count(), DspQueueEntries);
    queue->Flush();
    EXPECT_EQ(synth.writes.size(), DspQueueEntries + 1);
    EXPECT_EQ(synth.writes.back().reg, 0x11u) << "nothing was lost";
}

TEST_F(DspQueueTest, TheBufferTakesNoBlockThatWouldReachItsLimit) {
    std::vector<int16_t> out(2 * 800);
    EXPECT_EQ(queue->Pull(out.data(), 800), 0);
    EXPECT_EQ(queue->Limit(), 1700) << "min(48000 / 20, 800) + 800 + 100";
    queue->RenderTo(758961); // 1699 frames of 446.71 clocks
    EXPECT_EQ(queue->Buffered(), 1699);
    const uint32_t silent = synth.silent_frames;
    queue->RenderTo(758961 + 447);
    EXPECT_EQ(queue->Buffered(), 1699) << "1699 + 1 is not below 1700";
    EXPECT_EQ(synth.silent_frames, silent + 1) << "the frame is rendered with no output";
}

TEST_F(DspQueueTest, UntilTheFirstHandOverFramesAreRenderedWithNoOutput) {
    queue->RenderTo(357366);
    EXPECT_EQ(queue->Buffered(), 0);
    EXPECT_EQ(synth.silent_frames, 800u);
}

TEST_F(DspQueueTest, HandOversDeliverOldestFirstAndRenderAheadOnTheSecondShortfall) {
    std::vector<int16_t> out(2 * 4, -1);
    EXPECT_EQ(queue->Pull(out.data(), 4), 0) << "sets the limit";
    queue->RenderTo(10 * 447); // ten frames, numbered 0..9
    ASSERT_EQ(queue->Buffered(), 10);
    struct Case {
        int32_t delivered;
        int16_t first;
        int32_t left;
        const char* why;
    } cases[] = {
        {4, 0, 6, "the oldest four"},
        {4, 4, 2, "the next four"},
        {0, -1, 2, "two left for four wanted: the first shortfall delivers nothing"},
        {4, 8, 0, "the second shortfall: the two buffered, then two rendered ahead"},
    };
    for (const Case& c : cases) {
        out.assign(out.size(), -1);
        EXPECT_EQ(queue->Pull(out.data(), 4), c.delivered) << c.why;
        EXPECT_EQ(out[0], c.first) << c.why;
        EXPECT_EQ(queue->Buffered(), c.left) << c.why;
        if (c.delivered == 4) {
            EXPECT_EQ(out[6], c.first + 3) << c.why;
        }
    }
}

TEST_F(DspQueueTest, AHandOverAfterTheClockWentBackAppliesEveryWrite) {
    queue->MarkHandOver(100000);
    queue->Push(0x4C, 1, 100500);
    queue->Push(0x5C, 2, 101000);
    queue->MarkHandOver(200000);
    EXPECT_TRUE(synth.writes.empty()) << "the clock moved on: the writes wait for rendering";
    queue->MarkHandOver(0);
    EXPECT_EQ(synth.writes.size(), 2u) << "a state load restarted the clock at 0";
    EXPECT_EQ(queue->RenderedTo(), 0u);
}

// A host that changes its output rate between two hand-overs: the remainder the last frame
// left at the old rate must stand within what rendering at the new one leaves (minus the rate
// to 0), or a state saved right then holds a value no load accepts.
TEST_F(DspQueueTest, ARateChangeKeepsTheRemainderWithinTheNewRatesFrame) {
    struct RateCase {
        int32_t from_hz;
        int32_t to_hz;
        const char* why;
    };
    constexpr RateCase Cases[] = {
        {48000, 32000, "a lower rate: a remainder below minus 32000 is reachable at 48000"},
        {48000, 22050, "far lower"},
        {32000, 48000, "a higher rate"},
    };
    for (const RateCase& c : Cases) {
        queue->Reset();
        queue->SetRate(c.from_hz);
        int32_t lowest = 0;
        for (int frames = 0; frames < 200; ++frames) {
            queue->Render(1, nullptr);
            queue->SetRate(c.to_hz);
            lowest = std::min(lowest, queue->Fraction());
            EXPECT_GE(queue->Fraction(), -c.to_hz) << c.why << ", after frame " << frames;
            EXPECT_LE(queue->Fraction(), 0) << c.why;
            queue->SetRate(c.from_hz);
        }
        EXPECT_LT(lowest, -c.to_hz / 2) << c.why << ": the remainders cover the frame";
    }
}

// A host taking 32000 frames a second in whole frames per video frame (533, 533, 534, ...),
// whose SPC700 sometimes runs a little past the frame's render before the hand-over. The sound
// clock must keep the time between hand-overs: dropping the rounding and the late
// instructions at each one renders fewer frames than the host takes, and every few hundred
// video frames the buffer runs dry and the host gets nothing for a whole frame.
TEST_F(DspQueueTest, HandOversKeepTheSoundClockSoTheHostGetsEveryFrame) {
    queue->SetRate(32000);
    std::vector<int16_t> out(2 * 534);
    constexpr int VideoFrames = 2000; // 33 s
    int empty_hand_overs = 0;
    for (int frame = 1; frame <= VideoFrames; ++frame) {
        const uint32_t clock = static_cast<uint32_t>(frame) * 357368u;
        queue->RenderTo(clock);
        const int32_t wanted = frame * 32000 / 60 - (frame - 1) * 32000 / 60;
        const int32_t delivered = queue->Pull(out.data(), wanted);
        if (delivered == 0)
            ++empty_hand_overs;
        else
            EXPECT_EQ(delivered, wanted) << "video frame " << frame;
        queue->MarkHandOver(frame % 5 == 0 ? clock + 63 * 21 : clock);
    }
    EXPECT_EQ(empty_hand_overs, 1) << "only the first hand-over, before anything was buffered";
    // As many frames rendered as the SPC700's time holds, within the last frame's rounding.
    const double due = VideoFrames * 357368.0 * 32000 / 21442080;
    EXPECT_NEAR(synth.frames, due, 1.0);
}

// The program's sound stream lends a block of 3428 frames (48000 Hz, 150 ms) at every frame
// until one is filled, and takes one every 3428 frames, as fast as the SPC700's time fills
// them. After a reset the buffer starts empty, so the second hand-over falls short and
// renders the rest. Those frames must not move the sound clock on: ahead of the SPC700 clock
// it would stay ahead as long as the host keeps pace, and every write would then wait for the
// next hand-over and land in one frame with the others, so a note keyed off 5 ms after its
// key-on (a drum) would never sound.
TEST_F(DspQueueTest, FramesRenderedForAShortfallLeaveTheSoundClockWithTheSpc700) {
    constexpr int32_t BlockFrames = 3428;
    constexpr uint32_t VideoFrameClocks = 357366;
    constexpr uint32_t KeyOffAfterClocks = 107210; // 5 ms: 240 frames at 48000 Hz
    std::vector<int16_t> out(2 * BlockFrames);
    struct Case {
        int lend_gap_frames;
        const char* why;
    } const cases[] = {
        {0, "the stream lends again at the next frame, as after a load or a reset"},
        {6, "the stream re-opens after the first hand-over, as at the program's start"},
    };
    for (const Case& c : cases) {
        synth = RecordingSynth{};
        queue->Reset();
        bool block_waiting = false;
        int64_t next_take = BlockFrames;
        uint32_t clock = 0;
        for (int frame = 1; frame <= 600; ++frame) {
            if (static_cast<int64_t>(frame) * 800 >= next_take) {
                block_waiting = false;
                next_take += BlockFrames;
            }
            clock += VideoFrameClocks;
            if (frame % 15 == 0) {
                queue->Push(0x4C, 1, clock - 200000);
                queue->Push(0x5C, 1, clock - 200000 + KeyOffAfterClocks);
            }
            queue->RenderTo(clock);
            const bool lends = !block_waiting && !(frame >= 2 && frame < 2 + c.lend_gap_frames);
            if (lends) {
                block_waiting = queue->Pull(out.data(), BlockFrames) > 0;
                queue->MarkHandOver(clock);
                EXPECT_LE(static_cast<int32_t>(queue->RenderedTo() - clock), 447)
                    << c.why << ": frame " << frame;
            }
        }
        queue->Flush();
        ASSERT_EQ(synth.writes.size(), 80u) << c.why;
        for (size_t i = 0; i + 1 < synth.writes.size(); i += 2) {
            const int32_t apart = static_cast<int32_t>(synth.writes[i + 1].frame) -
                                  static_cast<int32_t>(synth.writes[i].frame);
            EXPECT_NEAR(apart, 240, 1) << c.why << ": note " << i / 2;
        }
    }
}

// A game's first video frame as far as the sound goes: through $F2/$F3 a looped square wave
// keyed on in voice 0, then in voice 1 an octave higher (KON now reads $02), each with an ADSR
// envelope; then a hand-over at `rate` at the end of each frame. Returns the frames the host
// got, interleaved left and right.
std::vector<int16_t> PlayAGame(test::SpcRig& rig, int32_t rate, int video_frames) {
    constexpr uint32_t VideoFrameClocks = 357366;
    uint8_t* ram = rig.console->SpcRam();
    const uint8_t directory[] = {0x00, 0x10, 0x00, 0x10}; // at $0200: start and loop $1000
    std::copy(std::begin(directory), std::end(directory), ram + 0x200);
    const uint8_t block[] = {0xB3, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99}; // loop, end
    std::copy(std::begin(block), std::end(block), ram + 0x1000);
    const uint8_t writes[][2] = {
        {0x5D, 0x02}, {0x6C, 0x20}, {0x0C, 0x7F}, {0x1C, 0x7F}, // DIR, FLG, MVOLL, MVOLR
        {0x00, 0x60}, {0x01, 0x60}, {0x02, 0x00}, {0x03, 0x08}, // VOL, PITCH $0800
        {0x04, 0x00}, {0x05, 0xC9}, {0x06, 0x4A}, {0x4C, 0x01}, // SRCN, ADSR, KON voice 0
        {0x10, 0x40}, {0x11, 0x40}, {0x12, 0x00}, {0x13, 0x10}, // voice 1: VOL, PITCH $1000
        {0x14, 0x00}, {0x15, 0xCB}, {0x16, 0x2C}, {0x4C, 0x02}, // SRCN, ADSR, KON voice 1
    };
    for (const auto& [reg, value] : writes) {
        rig.RunFor(2000);
        rig.spc->WriteMemory(0xF2, reg);
        rig.spc->WriteMemory(0xF3, value);
    }
    const int32_t wanted = rate / 60;
    std::vector<int16_t> block_frames(2 * static_cast<size_t>(wanted));
    std::vector<int16_t> heard;
    for (int frame = 0; frame < video_frames; ++frame) {
        rig.RunFor((frame + 1) * VideoFrameClocks - rig.spc->Clock()); // from 0 at the reset
        rig.spc->RenderQueuedWritesTo(rig.spc->Clock());
        AudioBlock hand_over{block_frames.data(), rate, 16, wanted, 65536};
        rig.spc->FillAudioBlock(&hand_over);
        heard.insert(heard.end(), block_frames.begin(),
                     block_frames.begin() + 2 * hand_over.frames);
    }
    return heard;
}

// A load resets the sound CPU, and the game may key voices on before the host's first
// hand-over gives the output rate again. A machine that played the last game at that rate
// must then sound as the session's new machine does, sample for sample: a rate left behind in
// the queue or the synthesizer would start the sound clock at another phase, or keep the
// synthesizer from being re-made for the host's rate at the first hand-over as a new one is,
// and the envelopes keyed before it would run at other rates.
TEST_F(DspQueueTest, AResetStartsTheSoundClockAsANewQueueDoes) {
    for (const int32_t rate : {32000, 44100}) {
        test::SpcRig played;
        PlayAGame(played, rate, 20);
        played.spc->Reset();
        test::SpcRig fresh;
        fresh.spc->Reset(); // the load's, after the one at construction
        const std::vector<int16_t> want = PlayAGame(fresh, rate, 30);
        const std::vector<int16_t> got = PlayAGame(played, rate, 30);
        ASSERT_EQ(got.size(), want.size()) << rate << " Hz";
        ASSERT_NE(std::count(want.begin(), want.end(), 0), std::ssize(want)) << "the voices sound";
        const auto [differs, _] = std::mismatch(got.begin(), got.end(), want.begin());
        EXPECT_EQ(differs, got.end()) << rate << " Hz: the samples part at frame "
                                      << (differs - got.begin()) / 2 << " of " << got.size() / 2;
    }
}

TEST_F(DspQueueTest, ARestartPutsTheSoundClockAtAnyClock) {
    queue->RestartAt(0xC0000000u);
    queue->RenderTo(0xC0000000u + 357368u);
    EXPECT_EQ(synth.frames, 800u) << "one video frame at 48000 Hz";
    // A state load puts the SPC700 clock back at 0, more than half the clock's range behind:
    // without the restart that would read as 1.07e9 clocks ahead.
    queue->RestartAt(0);
    queue->RenderTo(357368u);
    EXPECT_EQ(synth.frames, 1600u) << "one more video frame, not the way round the clock";
}

// A sound clock nearly a second behind at the top rate would render 188,000 frames in one
// go; no hand-over asks for more than the buffer holds, and the rest is skipped, so the sound
// clock is not left behind.
TEST_F(DspQueueTest, OneRenderProducesAtMostABuffersWorth) {
    queue->SetRate(192000);
    queue->RenderTo(21000000);
    EXPECT_EQ(synth.frames, static_cast<uint32_t>(DspBufferFrames));
    EXPECT_EQ(queue->RenderedTo(), 21000000u) << "the unheard rest is skipped, not owed";
    queue->RenderTo(21000000);
    EXPECT_EQ(synth.frames, static_cast<uint32_t>(DspBufferFrames)) << "nothing left to render";
}

TEST_F(DspQueueTest, ATimeNotAfterTheRenderedTimeRendersNothing) {
    queue->RenderTo(5000);
    const uint32_t frames = synth.frames;
    queue->RenderTo(4000);
    queue->RenderTo(queue->RenderedTo());
    EXPECT_EQ(synth.frames, frames);
}

} // namespace
} // namespace vorlan::apu
