// The sound CPU inside the console: reset, the I/O registers, CONTROL and the boot area, the
// three timers, the S-DSP address/data pair and its queue, and the frame's hand-over.
#include "engine/settings/settings_block.h"
#include "tests/apu/spc700/spc_core_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace vorlan::apu {
namespace {

using SpcCoreTest = test::SpcCoreFixture;

// Drives the sound CPU by writing its registers, letting time pass in loop turns and handing over
// audio blocks, then checks what the registers, RAM and output show. The clock moves only when
// instructions are stepped, so timer results follow from turns of 84 clocks. RunFor and RunTurns
// write their loop to $0400 and $0401 and move the program counter there. A DSP write puts the
// register number in $F2 and the value in $F3, waits in the queue until rendering reaches its
// time, and is heard through FillAudioBlock. Most values written to $F1 keep bit 7 set so that the
// boot image stays shown.
constexpr uint16_t Control = 0xF1;

TEST_F(SpcCoreTest, ResetShowsTheBootImageAndStartsAtItsVector) {
    const uint8_t* ram = console->SpcRam();
    // The 62 bytes below $FFFE are all STOP. The last two form the reset vector, low byte first,
    // which gives $FFC0.
    for (uint32_t a = 0xFFC0; a < 0xFFFE; ++a)
        EXPECT_EQ(ram[a], 0xFF) << "STOP at " << a;
    EXPECT_EQ(ram[0xFFFE], 0xC0);
    EXPECT_EQ(ram[0xFFFF], 0xFF);
    EXPECT_EQ(spc->Regs().pc, 0xFFC0);
    EXPECT_EQ(spc->Regs().sp, 0xFF);
    EXPECT_TRUE(spc->IsBootAreaOn());
    EXPECT_EQ(spc->Clock(), 0u);
}

TEST_F(SpcCoreTest, IoRegistersKeepOrLoseTheRamByteAsEachOneShould) {
    struct Case {
        uint16_t address;
        bool ram_takes_write;
        // A value of -2 leaves the read unchecked, and anything from 0 up is the exact byte
        // expected.
        int read_back; // -1: the RAM byte
        const char* why;
    } cases[] = {
        {0xF0, true, 0, "TEST is stored as RAM and reads 0"},
        {0xF2, false, 0xA7, "the dsp address reads back"},
        {0xF3, false, -2, "dsp data goes to the queue"},
        {0xF4, false, -2, "port 0 goes to the main CPU"},
        {0xF7, false, -2, "port 3 goes to the main CPU"},
        {0xF8, false, -1, "$F8 writes are lost, reads give the RAM byte"},
        {0xF9, false, -1, "$F9 writes are lost, reads give the RAM byte"},
        {0xFA, false, 0, "timer 0 target reads 0"},
        {0xFC, false, 0, "timer 2 target reads 0"},
        {0xFD, true, 0, "counter 0 is stored as RAM but reads the (disabled) counter"},
        {0xFF, true, 0, "counter 2 likewise"},
    };
    uint8_t* ram = console->SpcRam();
    for (const Case& c : cases) {
        // RAM is seeded directly and then written through the CPU's path with another value, so
        // the byte left there tells whether the write reached it.
        ram[c.address] = 0x5A;
        spc->WriteMemory(c.address, 0xA7);
        EXPECT_EQ(ram[c.address], c.ram_takes_write ? 0xA7 : 0x5A) << c.why;
        if (c.read_back == -1) {
            EXPECT_EQ(spc->ReadMemory(c.address), 0x5A) << c.why;
        } else if (c.read_back >= 0) {
            EXPECT_EQ(spc->ReadMemory(c.address), c.read_back) << c.why;
        }
    }
}

TEST_F(SpcCoreTest, ControlIsStoredAsRamAndReadsZero) {
    spc->WriteMemory(Control, 0x80);
    EXPECT_EQ(console->SpcRam()[Control], 0x80);
    EXPECT_EQ(spc->ReadMemory(Control), 0);
}

// A write under the shown image goes to a hidden copy of those 64 bytes, and clearing bit 7 of
// CONTROL brings that copy into view.
TEST_F(SpcCoreTest, BootAreaWritesLandBehindTheImageAndShowWhenItIsSwitchedOff) {
    uint8_t* ram = console->SpcRam();
    spc->WriteMemory(0xFFC5, 0x12);
    EXPECT_EQ(ram[0xFFC5], 0xFF) << "the image stays in view";
    spc->WriteMemory(Control, 0x00);
    EXPECT_FALSE(spc->IsBootAreaOn());
    EXPECT_EQ(ram[0xFFC5], 0x12) << "the hidden write appears";
    EXPECT_EQ(ram[0xFFC4], 0xFF) << "untouched bytes show the image, not zeros";
    EXPECT_EQ(ram[0xFFFE], 0xC0);
}

// The RAM under the image is saved when the boot area goes from off to on. The sequence is off,
// fill with 0x33, on, on again, off. If the second on saved as well, it would store the image's
// 0xFF and the 0x33 would be lost.
TEST_F(SpcCoreTest, SettingTheBootBitTwiceKeepsTheFirstSavedRam) {
    uint8_t* ram = console->SpcRam();
    spc->WriteMemory(Control, 0x00);
    // The counter is wider than an address because a 16-bit one would wrap after 0xFFFF and the
    // loop would not end.
    for (uint32_t a = 0xFFC0; a <= 0xFFFF; ++a)
        spc->WriteMemory(static_cast<uint16_t>(a), 0x33);
    spc->WriteMemory(Control, 0x80);
    EXPECT_EQ(ram[0xFFC0], 0xFF);
    spc->WriteMemory(Control, 0x80);
    spc->WriteMemory(Control, 0x00);
    EXPECT_EQ(ram[0xFFC0], 0x33) << "the second set must not save the image over the RAM";
    EXPECT_EQ(ram[0xFFFF], 0x33);
}

TEST_F(SpcCoreTest, ControlClearsThePortsInPairs) {
    struct Case {
        uint8_t control;
        uint8_t want[4];
        const char* why;
    } cases[] = {
        {0x90, {0, 0, 3, 4}, "bit 4 clears ports 0 and 1"},
        {0xA0, {1, 2, 0, 0}, "bit 5 clears ports 2 and 3"},
        {0xB0, {0, 0, 0, 0}, "both bits clear all four"},
        {0x80, {1, 2, 3, 4}, "neither bit keeps them"},
    };
    for (const Case& c : cases) {
        // The ports are refilled with 1 to 4 for each row, as the row before may have cleared
        // them. $F4 to $F7 read from this same array.
        uint8_t* ports = console->ApuPortsOut();
        for (uint8_t i = 0; i < 4; ++i)
            ports[i] = static_cast<uint8_t>(i + 1);
        spc->WriteMemory(Control, c.control);
        for (uint16_t i = 0; i < 4; ++i)
            EXPECT_EQ(spc->ReadMemory(static_cast<uint16_t>(0xF4 + i)), c.want[i]) << c.why;
    }
}

// A period is the target times the source cycles per step, 128 for timers 0 and 1 and 16 for timer
// 2, times 20.93953125 clocks, rounded to the nearest. Target 100 on timer 1 gives 12800 *
// 20.93953125 = 268026. Writing the target is enough to set it; no timer is enabled here.
TEST_F(SpcCoreTest, TimerPeriodsFollowTheTargets) {
    struct Case {
        uint32_t timer;
        uint8_t target;
        uint32_t period_clocks;
        const char* why;
    } cases[] = {
        {0, 0, 686147, "target 0 counts as 256: 32768 source cycles"},
        {1, 0, 686147, "timer 1 runs at timer 0's rate"},
        {2, 0, 85768, "timer 2 counts 16 source cycles per step: 4096"},
        {0, 1, 2680, "128 source cycles of 20.93953125 clocks, rounded"},
        {2, 1, 335, "16 source cycles, rounded down"},
        {1, 100, 268026, "12800 source cycles"},
    };
    for (const Case& c : cases) {
        spc->WriteMemory(static_cast<uint16_t>(0xFA + c.timer), c.target);
        EXPECT_EQ(spc->Timer(c.timer).period_clocks, c.period_clocks) << c.why;
    }
}

// A host that never takes sound never hands over a block, so nothing but the reset can set
// the periods of timers whose target is never written: they must count at 8 kHz (timers 0
// and 1) or 64 kHz (timer 2) per target step from the start, not once a master clock.
TEST_F(SpcCoreTest, TimersCountAtTheirRealRateFromResetWithoutAHandOver) {
    struct Case {
        uint32_t timer;
        uint32_t turns; // loop turns of 84 clocks after enabling
        uint8_t want;
        const char* why;
    } cases[] = {
        {0, 25, 0, "2100 clocks: short of timer 0's 2680 (a 1-clock period would read 4)"},
        {0, 32, 1, "2688 clocks: timer 0's first tick"},
        {1, 25, 0, "timer 1 likewise: no tick in 2100 clocks"},
        {1, 64, 2, "5376 clocks: two of timer 1's ticks"},
        {2, 3, 0, "252 clocks: short of timer 2's 335 (a 1-clock period would read 12)"},
        {2, 21, 5, "1764 clocks: five of timer 2's ticks"},
    };
    for (const Case& c : cases) {
        // Puts the clock, the counters and the targets back, so each row starts from zero with a
        // target that was not written.
        spc->Reset();
        EXPECT_EQ(spc->Timer(c.timer).period_clocks, c.timer < 2 ? 2680u : 335u) << c.why;
        // Bit 7 keeps the boot area on and bits 0 to 2 enable the timers, so timer 2 gets 0x84.
        spc->WriteMemory(Control, static_cast<uint8_t>(0x80 | (1 << c.timer)));
        RunTurns(c.turns);
        EXPECT_EQ(spc->ReadMemory(static_cast<uint16_t>(0xFD + c.timer)), c.want) << c.why;
    }
}

// A reset puts the speed ratio back to 1: the periods must follow it at once, not keep the
// host's last speed until its next hand-over.
TEST_F(SpcCoreTest, AResetPutsTheTimerPeriodsBackToTheRealRate) {
    engine::SettingsBlock settings;
    // The host's speed is ignored unless this is set, and the period would then already be the
    // real one before the reset.
    settings.sound.timer_variabled = true;
    console->SetSettings(&settings);
    // No buffer and no frames: the block only carries the rate and the speed, where 0x10000 means
    // 1.0.
    AudioBlock block{nullptr, 48000, 16, 0, 0x20000};
    spc->FillAudioBlock(&block);
    // The ratio is applied before rounding: 128 * 20.93953125 * 2 = 5360.52 gives 5361, not twice
    // 2680.
    ASSERT_EQ(spc->Timer(0).period_clocks, 5361u) << "double speed, target 1";
    spc->Reset();
    EXPECT_DOUBLE_EQ(spc->SpeedRatio(), 1.0);
    EXPECT_EQ(spc->Timer(0).period_clocks, 2680u);
    EXPECT_EQ(spc->Timer(2).period_clocks, 335u);
    // The record is a local that ends before the fixture's console does, so the pointer is taken
    // back first.
    console->SetSettings(nullptr);
}

// A read returns the whole ticks since the base and moves the base on by just those, so the rest
// of a tick carries over to the next read. At 8568 clocks the base is 2345, and 6223 / 335 gives
// 18 ticks, which reads as 2.
TEST_F(SpcCoreTest, CounterReadsReturnTheTicksSinceTheLastReadModulo16) {
    // Timer 2 at target 1 ticks every 335 clocks; one turn of the loop is 84 clocks.
    struct Step {
        uint32_t turns; // loop turns before this read
        uint8_t want;
        const char* why;
    } steps[] = {
        {3, 0, "252 clocks: no tick yet"},
        {2, 1, "420 clocks: one tick, the base moves to 335"},
        {0, 0, "a second read without time passing finds nothing"},
        {4, 1, "756 clocks: 421 past the base, one tick, base 670"},
        {21, 5, "2520 clocks: 1850 past the base, five ticks, base 2345"},
        {72, 2, "8568 clocks: eighteen ticks read as 18 mod 16"},
    };
    spc->WriteMemory(0xFC, 1);
    spc->WriteMemory(Control, 0x84);
    // The clock totals in the rows count from the moment the timer was enabled, so that has to be
    // clock 0.
    ASSERT_EQ(spc->Clock(), 0u);
    for (const Step& s : steps) {
        RunTurns(s.turns);
        EXPECT_EQ(spc->ReadMemory(0xFF), s.want) << s.why;
    }
}

TEST_F(SpcCoreTest, TargetZeroTicksOnceEvery32768SourceCycles) {
    spc->WriteMemory(0xFA, 0);
    spc->WriteMemory(Control, 0x81);
    RunTurns(8168); // 686112 clocks
    // This early read must leave the base alone. If it restarted the timer, the read one turn
    // later would find only 84 clocks gone and return 0.
    EXPECT_EQ(spc->ReadMemory(0xFD), 0) << "35 clocks before the tick";
    RunTurns(1); // 686196 clocks
    EXPECT_EQ(spc->ReadMemory(0xFD), 1) << "49 clocks after it";
}

TEST_F(SpcCoreTest, EnablingRestartsATimerButRewritingASetBitDoesNot) {
    spc->WriteMemory(0xFC, 1);
    spc->WriteMemory(Control, 0x84);
    RunTurns(6); // 504 clocks: one tick and a half
    // A restart here would throw away the 504 clocks, and the next read would give 0 and not 1.
    spc->WriteMemory(Control, 0x84);
    EXPECT_EQ(spc->ReadMemory(0xFF), 1) << "re-writing the set bit keeps the count";
    // By now 673 clocks lie past the base at 335, enough for two ticks, so the 0 read below comes
    // from the timer being off and not from a lack of time.
    RunTurns(6);
    spc->WriteMemory(Control, 0x80);
    EXPECT_EQ(spc->ReadMemory(0xFF), 0) << "a disabled timer reads 0";
    // The base moves to the present, clock 1008. Counted from the old base, the read 252 clocks
    // later would find 925 clocks and give 2.
    spc->WriteMemory(Control, 0x84);
    RunTurns(3); // 252 clocks after the restart
    EXPECT_EQ(spc->ReadMemory(0xFF), 0) << "enabling again starts a fresh tick";
}

TEST_F(SpcCoreTest, TcallFifteenReadsTheBootImageWhileItIsShown) {
    uint8_t* ram = console->SpcRam();
    // This opcode is TCALL 15, which takes its target from $FFC0 and $FFC1. Both hold 0xFF while
    // the image is shown, hence $FFFF.
    ram[0x400] = 0xF1;
    spc->Regs().pc = 0x400;
    spc->Step();
    EXPECT_EQ(spc->Regs().pc, 0xFFFF) << "the image's STOP bytes at $FFC0/$FFC1";
}

TEST_F(SpcCoreTest, OpcodesInTheIoPageComeFromRamButImmediatesTakeTheDataPath) {
    uint8_t* ram = console->SpcRam();
    ram[0xF4] = 0xE8; // MOV A,#imm, the immediate at $F5
    ram[0xF5] = 0x33;
    // The port and the RAM byte beneath it hold different values, 0x77 and 0x33, so register A
    // shows which path the immediate took. The opcode at $F4 has to come from RAM for MOV to run
    // at all.
    console->ApuPortsOut()[1] = 0x77;
    spc->Regs().pc = 0xF4;
    spc->Step();
    EXPECT_EQ(spc->Regs().a, 0x77) << "the immediate reads port 1";
    EXPECT_EQ(spc->Regs().pc, 0xF6);
}

// Reading $F3 first applies the writes still queued, so the value is current and the queue is
// empty afterwards. ENVX and OUTX come from the voice itself, so the bytes written to them do not
// come back.
TEST_F(SpcCoreTest, DspDataReadsBackAfterTheQueueIsFlushed) {
    struct Case {
        uint8_t reg;
        uint8_t value;
        uint8_t want;
        const char* why;
    } cases[] = {
        {0x0C, 0x7F, 0x7F, "MVOLL reads back what was written"},
        {0x2D, 0x15, 0x15, "EON reads back what was written"},
        {0x08, 0x55, 0x00, "ENVX of a silent voice reads its live 0"},
        {0x19, 0x66, 0x00, "OUTX of a silent voice reads its live 0"},
    };
    for (const Case& c : cases) {
        spc->WriteMemory(0xF2, c.reg);
        spc->WriteMemory(0xF3, c.value);
        EXPECT_EQ(spc->ReadMemory(0xF3), c.want) << c.why;
        EXPECT_EQ(spc->Queue().Count(), 0u) << c.why;
    }
}

TEST_F(SpcCoreTest, DspWritesWaitInTheQueueUntilTheSoundCatchesUp) {
    // Time has to pass first, so that the write is stamped later than the point the sound has been
    // rendered to and must wait.
    RunFor(10000);
    spc->WriteMemory(0xF2, 0x0C);
    spc->WriteMemory(0xF3, 0x40);
    EXPECT_EQ(console->DspRegisters()[0x0C], 0) << "not yet: the sound has not reached it";
    // The target lies past the write's own time, because a write takes effect only once rendering
    // gets there.
    spc->RenderQueuedWritesTo(spc->Clock() + 1000);
    EXPECT_EQ(console->DspRegisters()[0x0C], 0x40);
}

// The host asks for 800 frames at 48000 Hz each frame; a frame is 357366 master clocks.
TEST_F(SpcCoreTest, EachFrameHandsOverTheFramesRenderedDuringIt) {
    // The filler is not zero, so the silence checked at the end proves that the samples were
    // written.
    std::vector<int16_t> samples(2 * 800, 0x1234);
    AudioBlock block{samples.data(), 48000, 16, 800, 65536};
    RunFor(357366);
    spc->RenderQueuedWritesTo(spc->Clock());
    spc->FillAudioBlock(&block);
    EXPECT_EQ(block.frames, 0) << "the first hand-over finds nothing buffered";

    RunFor(357366);
    spc->RenderQueuedWritesTo(spc->Clock());
    // One frame is a sixtieth of the 21442080 clocks in a second, which at 48000 Hz makes 800
    // frames.
    EXPECT_EQ(spc->Queue().Buffered(), 800);
    // The field is the request going in and the number delivered coming out. The first call left
    // it at 0, so it is set again.
    block.frames = 800;
    spc->FillAudioBlock(&block);
    EXPECT_EQ(block.frames, 800);
    for (int16_t s : samples)
        ASSERT_EQ(s, 0) << "no voice plays: silence";
}

TEST_F(SpcCoreTest, BlocksOtherThan16BitsAreLeftUntouched) {
    std::vector<int16_t> samples(2 * 100, 0x1234);
    AudioBlock block{samples.data(), 48000, 8, 100, 0};
    spc->FillAudioBlock(&block);
    spc->FillAudioBlock(&block);
    // The count stays as the host gave it, unlike a 16-bit first hand-over, which sets it to 0.
    EXPECT_EQ(block.frames, 100);
    EXPECT_EQ(samples[0], 0x1234);
}

// The speed is a 16.16 fixed-point number, so 0x8000 is 0.5. The ratio scales both the sample
// clock and the timer periods: at double speed twice as many master clocks pass in a real second,
// and a period of 1372293 clocks keeps the same real length. Zero and negative speeds count as 1.
TEST_F(SpcCoreTest, TimersAndSoundClockFollowTheHostSpeedOnlyWhenAskedTo) {
    struct Case {
        bool variable;
        int32_t speed;
        double ratio;
        uint32_t sample_clock;
        uint32_t period0;
        const char* why;
    } cases[] = {
        {true, 0x20000, 2.0, 42884160, 1372293, "double speed doubles timer ticks and clock"},
        {true, 0x8000, 0.5, 10721040, 343073, "half speed halves them"},
        {false, 0x20000, 1.0, 21442080, 686147, "the setting is off"},
        {true, 0, 1.0, 21442080, 686147, "no speed from the host"},
        {true, -65536, 1.0, 21442080, 686147, "a negative speed is not a speed"},
    };
    auto settings = std::make_unique<engine::SettingsBlock>();
    console->SetSettings(settings.get());
    // The longest period is used because its rounding is the smallest against its size, which
    // makes a wrong ratio plain: 686146.56 halved is 343073.
    spc->WriteMemory(0xFA, 0);
    for (const Case& c : cases) {
        settings->sound.timer_variabled = c.variable;
        AudioBlock block{nullptr, 48000, 16, 0, c.speed};
        spc->FillAudioBlock(&block);
        EXPECT_DOUBLE_EQ(spc->SpeedRatio(), c.ratio) << c.why;
        EXPECT_EQ(spc->Queue().SampleClock(), c.sample_clock) << c.why;
        EXPECT_EQ(spc->Timer(0).period_clocks, c.period0) << c.why;
    }
}

TEST_F(SpcCoreTest, WithoutSettingsTheTimersKeepTheirRealRate) {
    AudioBlock block{nullptr, 48000, 16, 0, 0x20000};
    spc->FillAudioBlock(&block);
    EXPECT_DOUBLE_EQ(spc->SpeedRatio(), 1.0);
}

// The sound options reach the synthesizer when they are set, not at the next hand-over: a
// settings record whose channels are all off silences a note that plays with the defaults.
TEST_F(SpcCoreTest, SoundOptionsTakeEffectFromSetOptions) {
    uint8_t* ram = console->SpcRam();
    // A looping sample of a constant near full scale, source 0 in a directory at $0200.
    ram[0x200] = 0x00;
    ram[0x201] = 0x10;
    ram[0x202] = 0x00;
    ram[0x203] = 0x10;
    // The filter bits are 0, so the block decodes without history and, looping onto itself, holds
    // one level.
    ram[0x1000] = 0xC3; // shift 12, end and loop
    for (int i = 1; i <= 8; ++i)
        ram[0x1000 + i] = 0x77;
    // The address must be written first, as the data write goes to whichever register $F2 names at
    // that moment.
    auto dsp = [&](uint8_t reg, uint8_t value) {
        spc->WriteMemory(0xF2, reg);
        spc->WriteMemory(0xF3, value);
    };
    // Voice 0 gets ADSR off and a direct GAIN of 0x7F, so its level is fixed and needs no envelope
    // timing. Pitch 0x1000 is the sample's own rate, 0x20 in register 0x6C unmutes with echo
    // writes off, and the key-on comes last.
    const uint8_t setup[][2] = {{0x5D, 0x02}, {0x6C, 0x20}, {0x0C, 127},  {0x1C, 127}, {0x00, 64},
                                {0x01, 64},   {0x02, 0x00}, {0x03, 0x10}, {0x04, 0},   {0x05, 0},
                                {0x07, 0x7F}, {0x5C, 0},    {0x4C, 0x01}};
    for (const auto& w : setup)
        dsp(w[0], w[1]);
    // Runs one frame of time, renders up to the present, takes the block and returns the largest
    // absolute sample. Only the frames actually delivered are scanned, so an empty hand-over gives
    // 0.
    auto loudest = [&] {
        RunFor(1364 * 262); // a frame
        spc->RenderQueuedWritesTo(spc->Clock());
        std::vector<int16_t> samples(2 * 2000);
        AudioBlock block{samples.data(), 32000, 16, 1000, 0};
        spc->FillAudioBlock(&block);
        int peak = 0;
        for (int i = 0; i < 2 * block.frames; ++i)
            peak = std::max(peak, std::abs(int{samples[i]}));
        return peak;
    };
    // The result is dropped because the first hand-over finds nothing buffered; the next call is
    // the first that can hear the note.
    loudest(); // the key-on and the attack
    EXPECT_GT(loudest(), 1000) << "the defaults play every channel";
    engine::SettingsBlock settings;
    std::fill(std::begin(settings.sound.ch_enabled), std::end(settings.sound.ch_enabled), false);
    // The options go in before the next frame is rendered, and that frame must already be silent.
    // Waiting for the hand-over would let the note through.
    spc->SetOptions(&settings);
    EXPECT_EQ(loudest(), 0) << "every channel off";
    // Changed in the record without another SetOptions, so the sound can return only if the
    // synthesizer still reads this same object.
    settings.sound.ch_enabled[0] = true;
    EXPECT_GT(loudest(), 1000) << "the record is read live";
    // The core outlives this local record, so it must let go of the pointer before the test ends.
    spc->SetOptions(nullptr);
}

} // namespace
} // namespace vorlan::apu
