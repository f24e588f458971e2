// The sound CPU's "SPCF" chunk through the state machinery: what a save holds, what a load
// restores and re-derives, and what it refuses.
#include "apu/dsp/dsp_synth.h"
#include "apu/dsp/sound_state.h"
#include "apu/spc700/private/spc_timing_chunk.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tests/apu/spc700/spc_core_fixture.h"

#include <vector>

namespace vorlan::apu {
namespace {

constexpr size_t ChunkData = core::ChunkHeaderBytes; // offset of the chunk's data in its bytes

class SpcStateTest : public test::SpcCoreFixture {
protected:
    std::vector<uint8_t> Save() {
        core::StateImage image;
        spc->SaveState(image);
        std::vector<uint8_t> bytes;
        image.CollectBytes(bytes);
        return bytes;
    }
    // A save as builds before the timing chunk wrote it: the "SPCF" chunk alone.
    std::vector<uint8_t> SaveWithoutTiming() {
        std::vector<uint8_t> bytes = Save();
        bytes.resize(core::ChunkHeaderBytes + SoundStateBytes);
        return bytes;
    }
    static bool Load(SpcCore& core, const std::vector<uint8_t>& bytes) {
        core::StateImage image;
        image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return core.LoadState(image);
    }
    // A program state worth saving: registers, RAM, a running timer, the boot area off.
    void Prepare() {
        RunFor(5000);
        spc->WriteMemory(0xFB, 7);
        spc->WriteMemory(0xF1, 0x02); // boot area off, timer 1 on
        spc->WriteMemory(0xF2, 0x5D);
        uint8_t* ram = console->SpcRam();
        ram[0x1234] = 0xAB;
        ram[0xFFC0] = 0xCD;
        SpcRegisters& r = spc->Regs();
        r.a = 0x11;
        r.x = 0x22;
        r.y = 0x33;
        r.sp = 0xC7;
        r.pc = 0x0456;
        SetPsw(r, PswP | PswC | PswN);
    }
};

TEST_F(SpcStateTest, ALoadRestoresTheCoreAndRederivesItsFlags) {
    Prepare();
    const std::vector<uint8_t> bytes = SaveWithoutTiming();
    core::Console other_console;
    SpcCore other(&other_console);
    ASSERT_TRUE(Load(other, bytes));
    const SpcRegisters& r = other.Regs();
    EXPECT_EQ(r.a, 0x11);
    EXPECT_EQ(r.x, 0x22);
    EXPECT_EQ(r.y, 0x33);
    EXPECT_EQ(r.sp, 0xC7);
    EXPECT_EQ(r.pc, 0x0456);
    EXPECT_EQ(r.dp_base, 0x100u) << "P set";
    EXPECT_EQ(r.nz & 0x80, 0x80) << "N set, Z clear";
    EXPECT_NE(r.nz, 0);
    EXPECT_EQ(PackedPsw(r), PswP | PswC | PswN);
    EXPECT_EQ(other.Clock(), 0u) << "the clock restarts";
    EXPECT_FALSE(other.IsBootAreaOn());
    EXPECT_EQ(other.DspAddress(), 0x5D);
    EXPECT_EQ(other_console.SpcRam()[0x1234], 0xAB);
    EXPECT_EQ(other_console.SpcRam()[0xFFC0], 0xCD);
    EXPECT_EQ(other.Timer(1).enabled, 1);
    EXPECT_EQ(other.Timer(1).target, 7);
    EXPECT_EQ(other.Timer(1).period_clocks, spc->Timer(1).period_clocks);
    EXPECT_EQ(other.Timer(1).base_clock, 0u) << "a running timer starts a fresh tick";
}

// With the timing chunk the clock, the timers' way into their ticks and the sound clock go on
// from the save: a loaded copy reads the same counters at the same clocks.
TEST_F(SpcStateTest, ALoadWithTheTimingChunkGoesOnFromTheSavedClock) {
    Prepare();
    RunFor(3000); // timer 1 part of the way into a tick
    spc->RenderQueuedWritesTo(spc->Clock() - 700);
    const std::vector<uint8_t> bytes = Save();
    core::Console other_console;
    SpcCore other(&other_console);
    ASSERT_TRUE(Load(other, bytes));
    EXPECT_EQ(other.Clock(), spc->Clock());
    EXPECT_EQ(other.Timer(1).base_clock, spc->Timer(1).base_clock);
    EXPECT_EQ(other.Queue().RenderedTo(), spc->Queue().RenderedTo());
    EXPECT_EQ(other.Queue().Fraction(), spc->Queue().Fraction());
}

struct TimingCase {
    uint32_t offset;
    uint32_t value;
    bool loads;
    const char* why;
};

// Every value the core can write unpacks as written; the ones it never writes refuse the chunk.
TEST(SpcTimingChunk, UnpacksWhatItPacksAndRefusesWhatTheCoreNeverWrites) {
    namespace at = spc_timing_chunk;
    SpcTiming t;
    t.clock = 0x89ABCDEF;
    t.timer_progress_clocks = {1, 0xFFFFFFFF, 12345};
    t.sound_clock_lead = -500;
    t.fraction = -47999;
    t.rate_hz = 48000;
    SpcTimingChunk good{};
    PackSpcTimingChunk(t, good);
    SpcTiming back;
    ASSERT_TRUE(UnpackSpcTimingChunk(good, back));
    EXPECT_EQ(back.clock, t.clock);
    EXPECT_EQ(back.timer_progress_clocks, t.timer_progress_clocks);
    EXPECT_EQ(back.sound_clock_lead, t.sound_clock_lead);
    EXPECT_EQ(back.fraction, t.fraction);
    EXPECT_EQ(back.rate_hz, t.rate_hz);
    const TimingCase cases[] = {
        {at::SoundClock, 21442080, false, "a sound clock a second ahead"},
        {at::SoundClock, static_cast<uint32_t>(-21442080), false, "a sound clock a second behind"},
        {at::SoundClock, 21442079, true, "just within a second"},
        {at::Rate, 0, false, "a rate of 0 counts no frame"},
        {at::Rate, 0x80000000, false, "a negative rate"},
        {at::Fraction, 1, false, "rendering leaves the remainder below 0"},
        {at::Fraction, 0, true, "a restarted sound clock"},
        {at::TimerProgress, 0xFFFFFFFF, true, "a timer left unread for minutes"},
    };
    for (const TimingCase& c : cases) {
        SpcTimingChunk chunk = good;
        for (uint32_t i = 0; i < 4; ++i)
            chunk[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
        SpcTiming out = back;
        out.clock = 7;
        EXPECT_EQ(UnpackSpcTimingChunk(chunk, out), c.loads) << c.why;
        if (!c.loads)
            EXPECT_EQ(out.clock, 7u) << "a refused chunk leaves the output alone: " << c.why;
    }
}

// A state without the synthesizer's chunk, of the build that took a new rate without
// rescaling the remainder, may hold a remainder of the earlier rate's frame: it keeps its
// share of that frame (the power-on 48000 Hz, or at least its own size) in the saved rate's.
TEST(SpcTimingChunk, BringsAnEarlierBuildsRemainderIntoTheRatesFrame) {
    struct RemainderCase {
        int32_t fraction;
        bool beside_synth_chunk;
        bool loads;
        int32_t loaded;
        const char* why;
    };
    const RemainderCase cases[] = {
        {-48000, false, true, -32000, "a whole frame at the power-on rate"},
        {-40000, false, true, -26666, "five sixths of a power-on frame"},
        {-32000, false, true, -32000, "within the rate's own frame, as saved"},
        {-96000, false, true, -32000, "a frame of 96000 Hz, set by hand"},
        {-192001, false, false, 0, "below minus the highest rate"},
        {-32001, true, false, 0, "beside the synthesizer's chunk the rate's frame is strict"},
    };
    for (const RemainderCase& c : cases) {
        SpcTiming t;
        t.fraction = c.fraction;
        t.rate_hz = 32000;
        SpcTimingChunk chunk{};
        PackSpcTimingChunk(t, chunk);
        SpcTiming out;
        const char* why = nullptr;
        EXPECT_EQ(UnpackSpcTimingChunk(chunk, out, c.beside_synth_chunk, &why), c.loads) << c.why;
        if (c.loads)
            EXPECT_EQ(out.fraction, c.loaded) << c.why;
        else
            EXPECT_NE(why, nullptr) << "a refusal says why: " << c.why;
    }
}

TEST_F(SpcStateTest, TheBootAreaAndItsHiddenRamSurviveALoad) {
    spc->WriteMemory(0xFFD0, 0x42); // lands behind the image
    const std::vector<uint8_t> bytes = Save();
    core::Console other_console;
    SpcCore other(&other_console);
    ASSERT_TRUE(Load(other, bytes));
    EXPECT_TRUE(other.IsBootAreaOn());
    other.WriteMemory(0xF1, 0x00);
    EXPECT_EQ(other_console.SpcRam()[0xFFD0], 0x42);
}

TEST_F(SpcStateTest, SavingTwiceGivesTheSameChunk) {
    Prepare();
    EXPECT_EQ(Save(), Save());
}

TEST_F(SpcStateTest, TheChunkStartsWithTheSoundFileSignature) {
    const std::vector<uint8_t> bytes = Save();
    const size_t timing = core::ChunkHeaderBytes + 0x10240;
    const size_t synth = timing + core::ChunkHeaderBytes + SpcTimingChunkBytes;
    ASSERT_GT(bytes.size(), synth + core::ChunkHeaderBytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "SPCF");
    EXPECT_EQ(std::string(bytes.begin() + timing, bytes.begin() + timing + 4), "SPCT")
        << "the timing the layout has no room for follows it";
    EXPECT_EQ(std::string(bytes.begin() + synth, bytes.begin() + synth + 4), "DSPS")
        << "the synthesizer's state follows the timing";
    const std::string text(bytes.begin() + ChunkData, bytes.begin() + ChunkData + 33);
    EXPECT_EQ(text, "SNES-SPC700 Sound File Data v0.30");
    EXPECT_EQ(bytes[ChunkData + 0x21], 0x1A);
    EXPECT_EQ(bytes[ChunkData + 0x23], 0x1A);
    EXPECT_EQ(bytes[ChunkData + 0x24], 30);
}

TEST_F(SpcStateTest, TheSavedKeyOnHoldsTheSoundingVoicesAndTheLiveOneIsKept) {
    spc->WriteMemory(0xF2, 0x4C);
    spc->WriteMemory(0xF3, 0x0F);
    spc->Queue().Flush();
    const std::vector<uint8_t> bytes = Save();
    EXPECT_EQ(bytes[ChunkData + 0x10100 + 0x4C], 0) << "no voice is sounding";
    EXPECT_EQ(console->DspRegisters()[0x4C], 0x0F) << "the running machine is not changed";
}

// A save changes nothing in the run that saves: writes still queued stay queued, to take
// effect at their own time, and the sound file holds the registers as they will stand then.
// A state with the synthesizer's chunk carries them to the machine that loads it.
TEST_F(SpcStateTest, WritesStillQueuedAtASaveStayQueuedAndTravelWithTheState) {
    spc->WriteMemory(0xF2, 0x0C);
    spc->WriteMemory(0xF3, 0x55); // MVOL(L), queued
    spc->WriteMemory(0xF2, 0x2C);
    spc->WriteMemory(0xF3, 0x66); // EVOL(L)
    const std::vector<uint8_t> bytes = Save();
    EXPECT_EQ(spc->Queue().Count(), 2u) << "the saving run keeps its writes queued";
    EXPECT_EQ(console->DspRegisters()[0x0C], 0x00) << "and does not apply them early";
    EXPECT_EQ(bytes[ChunkData + 0x10100 + 0x0C], 0x55) << "the sound file holds them applied";
    EXPECT_EQ(bytes[ChunkData + 0x10100 + 0x2C], 0x66);

    core::Console other_console;
    SpcCore other(&other_console);
    ASSERT_TRUE(Load(other, bytes));
    EXPECT_EQ(other.Queue().Count(), 2u) << "the loaded machine has them waiting";
    EXPECT_EQ(other_console.DspRegisters()[0x0C], 0x00);
    other.RenderQueuedWritesTo(other.Clock() + 20000);
    EXPECT_EQ(other_console.DspRegisters()[0x0C], 0x55) << "and applies them at their time";
    EXPECT_EQ(other_console.DspRegisters()[0x2C], 0x66);
}

TEST_F(SpcStateTest, ALoadRefusesAMissingOrBrokenChunkAndChangesNothing) {
    Prepare();
    std::vector<uint8_t> short_chunk = SaveWithoutTiming();
    short_chunk.resize(short_chunk.size() - 1);
    std::vector<uint8_t> bad_timing = Save();
    bad_timing[bad_timing.size() - SpcTimingChunkBytes + spc_timing_chunk::Rate + 3] = 0x80;
    struct Case {
        const std::vector<uint8_t>* bytes;
        const char* why;
    } cases[] = {
        {&short_chunk, "a chunk one byte short is not an SPCF chunk"},
        {&bad_timing, "a timing chunk with a negative rate"},
    };
    for (const Case& c : cases) {
        core::Console other_console;
        SpcCore other(&other_console);
        other.Regs().a = 0x99;
        EXPECT_FALSE(Load(other, *c.bytes)) << c.why;
        EXPECT_EQ(other.Regs().a, 0x99) << c.why;
        EXPECT_EQ(other.Regs().pc, 0xFFC0) << c.why;
        EXPECT_TRUE(other.IsBootAreaOn()) << c.why;
    }
}

// A period in the chunk is only what the saving host had. The loaded target and the loading
// host's speed give the period; otherwise a timer could count every clock, or never, until
// a sound hand-over that a host without sound never makes.
TEST_F(SpcStateTest, ALoadTakesTheTimerPeriodsFromTheTargets) {
    struct Case {
        bool saved_at_double_speed;
        bool patched;
        uint32_t patched_period1;
        const char* why;
    } cases[] = {
        {false, false, 0, "a period saved at the real rate is redone for this host's speed"},
        {true, false, 0, "a period stretched by the saving host's speed is not this host's"},
        {false, true, 1, "a period of 1 (saved before any target write or hand-over)"},
        {false, true, 0, "a period of 0 is not used, so it refuses nothing"},
        {false, true, 0x64636261, "the period bytes of a chunk from elsewhere may hold text"},
    };
    for (const Case& c : cases) {
        engine::SettingsBlock settings;
        settings.sound.timer_variabled = true;
        spc->Reset();
        console->SetSettings(c.saved_at_double_speed ? &settings : nullptr);
        AudioBlock fast{nullptr, 48000, 16, 0, 0x20000};
        spc->FillAudioBlock(&fast);
        Prepare(); // timer 1 at target 7, the others at target 1
        std::vector<uint8_t> bytes = Save();
        console->SetSettings(nullptr);
        if (c.patched) {
            for (uint32_t i = 0; i < 4; ++i)
                bytes[ChunkData + 0xE4 + i] = static_cast<uint8_t>(c.patched_period1 >> (8 * i));
        }
        // The loading host runs at half speed with the variable timers on.
        core::Console other_console;
        SpcCore other(&other_console);
        other_console.SetSettings(&settings);
        AudioBlock slow{nullptr, 48000, 16, 0, 0x8000};
        other.FillAudioBlock(&slow);
        ASSERT_TRUE(Load(other, bytes)) << c.why;
        EXPECT_EQ(other.Timer(1).target, 7) << c.why;
        // floor(7 x 128 x 20.93953125 x 0.5 + 0.5) and floor(16 x 20.93953125 x 0.5 + 0.5)
        EXPECT_EQ(other.Timer(1).period_clocks, 9381u) << c.why;
        EXPECT_EQ(other.Timer(2).period_clocks, 168u) << c.why;
        other_console.SetSettings(nullptr);
    }
}

TEST_F(SpcStateTest, WritesQueuedBeforeALoadAreDropped) {
    spc->WriteMemory(0xF2, 0x0C);
    spc->WriteMemory(0xF3, 0x20);
    spc->Queue().Flush();
    const std::vector<uint8_t> bytes = Save();
    spc->WriteMemory(0xF3, 0x7F); // after the save, still queued at the load
    ASSERT_TRUE(Load(*spc, bytes));
    EXPECT_EQ(spc->Queue().Count(), 0u);
    spc->RenderQueuedWritesTo(20000);
    EXPECT_EQ(console->DspRegisters()[0x0C], 0x20) << "the loaded register stands";
}

// A state without the timing chunk restarts the sound clock with the core's, so the first
// frame after it renders its own time: not nothing (a sound clock left ahead of the core's)
// and not the time back to the old clock.
TEST_F(SpcStateTest, ALoadRestartsTheSoundClockWithTheCore) {
    std::vector<int16_t> samples(2 * 800);
    AudioBlock block{samples.data(), 48000, 16, 800, 65536};
    for (int frame = 0; frame < 3; ++frame) {
        RunFor(357368);
        spc->RenderQueuedWritesTo(spc->Clock());
        block.frames = 800; // the hand-over leaves the count delivered there
        spc->FillAudioBlock(&block);
    }
    const std::vector<uint8_t> bytes = SaveWithoutTiming();
    ASSERT_TRUE(Load(*spc, bytes));
    EXPECT_EQ(spc->Queue().RenderedTo(), spc->Clock());
    const int32_t buffered = spc->Queue().Buffered();
    RunFor(357368);
    spc->RenderQueuedWritesTo(spc->Clock());
    EXPECT_NEAR(spc->Queue().Buffered() - buffered, 800, 1);
}

} // namespace
} // namespace vorlan::apu
