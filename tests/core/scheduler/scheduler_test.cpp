// The scheduler's own figures: line lengths, the frame rebase, NMI and IRQ delivery clocks,
// delivery held back by DMA, the interrupt timer registers, and the time-stamped APU ports.
// Time is advanced one clock at a time between instructions, so every delivery is seen at its
// exact clock.
#include "core/scheduler/scheduler.h"

#include "apu/spc700/spc_core.h"
#include "core/console/console.h"
#include "core/cpu/cpu_core.h"
#include "core/cpu/main_cpu.h"
#include "core/memory/little_endian.h"
#include "core/scheduler/private/scheduler_chunk.h"
#include "core/state/state_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlan::core {
namespace {

// Records every interrupt-line change with the line and the clock into it.
class RecordingCpu final : public CpuCore {
public:
    struct Change {
        int line;
        bool asserted;
        uint16_t v;
        int32_t clock;
        bool rising; // the NMI is taken on this edge only
    };

    void Reset() override {}
    void SetInterruptLine(int line, bool asserted) override {
        const uint8_t bit = line == NmiLine ? 1 : 2;
        const bool rising = asserted && (lines & bit) == 0;
        lines = asserted ? (lines | bit) : (lines & ~bit);
        changes.push_back(
            {line, asserted, console->VCounter(), scheduler->ClocksIntoLine(), rising});
    }
    bool IsLineAsserted(int line) const override { return (lines & (line == NmiLine ? 1 : 2)) != 0; }
    bool IsWaiting() const override { return waiting; }
    uint16_t PC() const override { return 0; }
    uint16_t D() const override { return 0; }
    uint16_t A() const override { return 0; }
    uint16_t X() const override { return 0; }
    uint16_t Y() const override { return 0; }
    uint16_t S() const override { return 0; }
    uint8_t P() const override { return 0; }
    uint32_t PBR() const override { return 0; }
    uint32_t DBR() const override { return 0; }
    uint32_t PeekCode() const override { return 0; }
    uint8_t Mode() const override { return 3; }
    uint8_t OpenBus() const override { return 0; }

    const Change* FirstAssert(int line) const {
        for (const Change& c : changes) {
            if (c.line == line && c.asserted)
                return &c;
        }
        return nullptr;
    }

    Console* console = nullptr;
    Scheduler* scheduler = nullptr;
    std::vector<Change> changes;
    uint8_t lines = 0;
    bool waiting = false;
};

// The frame loop marks the time it spends inside main-CPU instructions, and a general DMA runs
// inside the instruction that writes MDMAEN. This scheduler lets a test stand there.
class InstructionScheduler final : public Scheduler {
public:
    using Scheduler::Scheduler;
    void SetInsideInstruction(bool inside) {
        MainCpu::TakeRunningClocks(); // no instruction clocks of another test count
        m_inside_instruction = inside;
    }
};

class SchedulerTest : public testing::Test {
protected:
    SchedulerTest() : spc(&console), scheduler(&cpu, &spc, nullptr, nullptr, &console) {
        cpu.console = &console;
        cpu.scheduler = &scheduler;
    }

    // Advances time clock by clock until V reaches `line` (at its first clock).
    void RunToLine(uint16_t line) {
        while (console.VCounter() != line)
            scheduler.AddClocks(1, true);
    }
    void Tick(int32_t clocks) {
        for (int32_t i = 0; i < clocks; ++i)
            scheduler.AddClocks(1, true);
    }
    void SetHirqPosition(uint16_t htime) {
        console.Registers().Set16(reg::Htime, htime);
        console.Latches().Set32(latch::HirqPosition, htime * 4u + 4u);
    }

    Console console;
    RecordingCpu cpu;
    apu::SpcCore spc;
    InstructionScheduler scheduler;
};

TEST_F(SchedulerTest, LinesLast1364ClocksBut240Is1360WhenTheFieldBitIsSet) {
    struct Case {
        bool field;
        uint16_t line;
        int32_t expected;
        const char* why;
    } cases[] = {
        {false, 239, 1364, "an ordinary line"},
        {false, 240, 1364, "line 240 without the field bit"},
        {true, 240, 1360, "line 240 with the field bit is four clocks short"},
        {true, 241, 1364, "only line 240 is short"},
    };
    for (const Case& c : cases) {
        RunToLine(c.line);
        if (c.field)
            console.Registers()[reg::Stat78] |= 0x80;
        else
            console.Registers()[reg::Stat78] &= 0x7F;
        const int32_t start = scheduler.LineStart();
        RunToLine(static_cast<uint16_t>(c.line + 1));
        EXPECT_EQ(scheduler.LineStart() - start, c.expected) << c.why;
        RunToLine(0); // the field bit toggles here; the next case sets it again
    }
}

TEST_F(SchedulerTest, FrameEndRebasesTimeBy357366AndStartsTheLineAtZero) {
    RunToLine(261);
    int32_t before = 0;
    while (console.VCounter() != 0) {
        before = scheduler.Time();
        scheduler.AddClocks(1, true);
    }
    EXPECT_EQ(scheduler.Time(), before + 1 - FrameRebaseClocks);
    EXPECT_EQ(scheduler.LineStart(), 0);
    // A frame of 262 lines of 1364 is 357368 clocks, so the line position steps by 2.
    EXPECT_EQ(scheduler.ClocksIntoLine(), 2);
}

TEST_F(SchedulerTest, NmiReachesTheCpu26ClocksIntoVblankOr2WhenWaiting) {
    for (bool waiting : {false, true}) {
        cpu.changes.clear();
        cpu.waiting = waiting;
        console.Registers()[reg::Nmitimen] = 0x80;
        RunToLine(225);
        Tick(40);
        const RecordingCpu::Change* nmi = cpu.FirstAssert(NmiLine);
        ASSERT_NE(nmi, nullptr);
        EXPECT_EQ(nmi->v, 225);
        EXPECT_EQ(nmi->clock, waiting ? 2 : 26) << (waiting ? "in WAI" : "running");
        RunToLine(0);
    }
}

TEST_F(SchedulerTest, VIrqIsAsserted27ClocksAfterItsLineBegins) {
    console.Registers()[reg::Nmitimen] = 0x20;
    console.Registers().Set16(reg::Vtime, 100);
    RunToLine(100);
    Tick(60);
    const RecordingCpu::Change* irq = cpu.FirstAssert(IrqLine);
    ASSERT_NE(irq, nullptr);
    EXPECT_EQ(irq->v, 100);
    EXPECT_EQ(irq->clock, 27);
    EXPECT_EQ(scheduler.IrqSources(0x7E), 2u);
}

TEST_F(SchedulerTest, HIrqFallsOncePerLineWhileTheLineStaysAsserted) {
    RunToLine(10);
    console.Registers()[reg::Nmitimen] = 0x10;
    SetHirqPosition(0);
    scheduler.ComputeNextEvent();
    Tick(LineClocks - 100);
    std::vector<RecordingCpu::Change> asserts;
    for (const RecordingCpu::Change& c : cpu.changes) {
        if (c.line == IrqLine && c.asserted && c.v == 10)
            asserts.push_back(c);
    }
    ASSERT_EQ(asserts.size(), 1u) << "no second H-IRQ while the line is asserted";
    EXPECT_EQ(asserts[0].clock, 31) << "event at clock 4, then 3 + 24";

    // Acknowledging ($4211) drops the line; the next line raises it again.
    scheduler.SetInterruptSource(2, false);
    EXPECT_FALSE(cpu.IsLineAsserted(IrqLine));
    RunToLine(11);
    Tick(40);
    EXPECT_TRUE(cpu.IsLineAsserted(IrqLine));
}

TEST_F(SchedulerTest, DmaHoldDelaysTheNmiUntil24ClocksAfterTheRelease) {
    console.Registers()[reg::Nmitimen] = 0x80;
    RunToLine(225);
    scheduler.Hold(HoldSource::GeneralDma);
    Tick(800); // a 100-byte transfer at 8 clocks a byte
    EXPECT_EQ(cpu.FirstAssert(NmiLine), nullptr) << "nothing is delivered while held";
    const int32_t release_clock = scheduler.ClocksIntoLine();
    scheduler.Release(HoldSource::GeneralDma);
    Tick(40);
    const RecordingCpu::Change* nmi = cpu.FirstAssert(NmiLine);
    ASSERT_NE(nmi, nullptr);
    EXPECT_EQ(nmi->clock, release_clock + InterruptDelayClocks);
}

// A delivery that falls due while a DMA holds waits for the release, even inside the
// instruction that started the DMA; the lines themselves go on meanwhile.
TEST_F(SchedulerTest, LinesGoOnDuringAHeldDmaWhileADeliveryWaits) {
    console.Registers()[reg::Nmitimen] = 0x80;
    RunToLine(225);
    Tick(3); // the NMI is pending, due at clock 26
    scheduler.SetInsideInstruction(true);
    scheduler.Hold(HoldSource::GeneralDma);
    for (int byte = 0; byte < 250; ++byte) // 2000 clocks: past the end of line 225
        scheduler.AddClocks(8, true);
    EXPECT_EQ(console.VCounter(), 226) << "the end of line 225 is handled during the DMA";
    EXPECT_EQ(cpu.FirstAssert(NmiLine), nullptr) << "nothing is delivered while held";
    const int32_t release_clock = scheduler.ClocksIntoLine();
    scheduler.Release(HoldSource::GeneralDma);
    scheduler.SetInsideInstruction(false);
    Tick(40);
    const RecordingCpu::Change* nmi = cpu.FirstAssert(NmiLine);
    ASSERT_NE(nmi, nullptr);
    EXPECT_EQ(nmi->v, 226);
    EXPECT_EQ(nmi->clock, release_clock + InterruptDelayClocks);
}

// The H-IRQ follows NMITIMEN as written, within the line of the write.
TEST_F(SchedulerTest, HIrqFollowsAnNmitimenWriteAtOnce) {
    struct Case {
        uint8_t before, written;
        bool fires;
        const char* why;
    } cases[] = {
        {0x00, 0x10, true, "enabled before its position: it falls on this line"},
        {0x10, 0x00, false, "disabled before its position: no IRQ after the write"},
        {0x10, 0x80, false, "NMI only: the H-IRQ is off"},
    };
    SetHirqPosition(200); // clock 804, after the refresh at 533
    uint16_t line = 10;
    for (const Case& c : cases) {
        RunToLine(line);
        console.WriteIo(0x4200, c.before);
        Tick(600);
        console.WriteIo(0x4200, c.written);
        cpu.changes.clear();
        Tick(LineClocks - 700);
        const RecordingCpu::Change* irq = cpu.FirstAssert(IrqLine);
        EXPECT_EQ(irq != nullptr, c.fires) << c.why;
        if (irq != nullptr && c.fires) {
            EXPECT_EQ(irq->v, line) << c.why;
            EXPECT_EQ(irq->clock, 804 + 3 + InterruptDelayClocks) << c.why;
        }
        scheduler.SetInterruptSource(2, false);
        console.WriteIo(0x4200, 0x00);
        line = static_cast<uint16_t>(line + 2);
    }
}

// The first assertion of a line after the clock `from` of the current line, if any.
const RecordingCpu::Change* AssertAfter(const RecordingCpu& cpu, int line, uint16_t v,
                                        int32_t from) {
    for (const RecordingCpu::Change& c : cpu.changes) {
        if (c.line == line && c.asserted && c.v == v && c.clock >= from)
            return &c;
    }
    return nullptr;
}

TEST_F(SchedulerTest, EnablingNmiInsideVblankWithTheFlagSetRaisesItAtOnce) {
    struct Case {
        uint16_t line;
        uint8_t before;
        bool flag;
        bool raised;
        const char* why;
    } cases[] = {
        {225, 0x00, true, true, "a late enable in V-blank: 24 clocks after the write"},
        {225, 0x00, false, false, "the flag was read already"},
        {225, 0x80, true, false, "already enabled: no second NMI"},
        {100, 0x00, true, false, "outside V-blank the flag alone does not raise it"},
    };
    for (const Case& c : cases) {
        console.WriteIo(0x4200, c.before);
        RunToLine(c.line);
        Tick(100);
        console.Latches()[latch::NmiFlag] = c.flag ? 0x80 : 0x00;
        cpu.changes.clear();
        console.WriteIo(0x4200, 0x80);
        Tick(100);
        const RecordingCpu::Change* nmi = AssertAfter(cpu, NmiLine, c.line, 0);
        EXPECT_EQ(nmi != nullptr, c.raised) << c.why;
        if (nmi != nullptr && c.raised) {
            EXPECT_EQ(nmi->clock, 100 + InterruptDelayClocks) << c.why;
        }
        console.WriteIo(0x4200, 0x00);
        cpu.SetInterruptLine(NmiLine, false);
        RunToLine(0);
    }
}

TEST_F(SchedulerTest, VtimeWrittenToTheCurrentLineRaisesTheVIrqOncePerLine) {
    struct Case {
        uint8_t nmitimen;
        uint16_t vtime_before;
        uint16_t written;
        bool raised;
        const char* why;
    } cases[] = {
        {0x20, 10, 50, true, "V-IRQ mode, the line it names is this one"},
        {0x20, 50, 51, false, "this line matched at its start: moving away and back adds none"},
        {0x20, 10, 60, false, "another line"},
        {0x00, 10, 50, false, "the timer is off"},
    };
    for (const Case& c : cases) {
        console.WriteIo(0x4200, c.nmitimen);
        console.WriteIo(0x4209, static_cast<uint8_t>(c.vtime_before));
        console.WriteIo(0x420A, 0);
        RunToLine(50);
        Tick(300);
        console.WriteIo(0x4211, 0); // acknowledge what the line start raised
        cpu.changes.clear();
        console.WriteIo(0x4209, static_cast<uint8_t>(c.written));
        if (c.vtime_before == 50)
            console.WriteIo(0x4209, 50); // and back to this line
        Tick(100);
        const RecordingCpu::Change* irq = AssertAfter(cpu, IrqLine, 50, 0);
        EXPECT_EQ(irq != nullptr, c.raised) << c.why;
        if (irq != nullptr && c.raised) {
            EXPECT_EQ(irq->clock, 300 + InterruptDelayClocks) << c.why;
        }
        console.WriteIo(0x4211, 0);
        RunToLine(0);
    }
}

TEST_F(SchedulerTest, HtimeMovedLaterOnTheLineRaisesTheHIrqAgain) {
    struct Case {
        uint8_t htime;
        bool raised;
        const char* why;
    } cases[] = {
        {100, true, "clock 404 is still ahead: another H-IRQ on this line"},
        {20, false, "clock 84 has passed: none until the next line"},
    };
    uint16_t line = 30;
    for (const Case& c : cases) {
        RunToLine(line);
        console.WriteIo(0x4207, 0);
        console.WriteIo(0x4208, 0);
        console.WriteIo(0x4200, 0x10); // H-IRQ at clock 4 of every line
        Tick(100);
        ASSERT_NE(AssertAfter(cpu, IrqLine, line, 0), nullptr) << "the first H-IRQ: " << c.why;
        console.WriteIo(0x4211, 0);
        Tick(100);
        cpu.changes.clear();
        console.WriteIo(0x4207, c.htime);
        Tick(LineClocks - 300);
        const RecordingCpu::Change* irq = AssertAfter(cpu, IrqLine, line, 0);
        EXPECT_EQ(irq != nullptr, c.raised) << c.why;
        if (irq != nullptr && c.raised) {
            EXPECT_EQ(irq->clock, c.htime * 4 + 4 + 3 + InterruptDelayClocks) << c.why;
        }
        console.WriteIo(0x4200, 0x00);
        console.WriteIo(0x4211, 0);
        line = static_cast<uint16_t>(line + 2);
    }
}

// The interrupt asserts of a line, in order.
std::vector<RecordingCpu::Change> AssertsOn(const RecordingCpu& cpu, int line, uint16_t v) {
    std::vector<RecordingCpu::Change> found;
    for (const RecordingCpu::Change& c : cpu.changes) {
        if (c.line == line && c.asserted && c.v == v)
            found.push_back(c);
    }
    return found;
}

// An IRQ acknowledged inside its 24-clock delivery delay has no source left: the handler would
// run with nothing to serve. The NMI flag's read does not stop an NMI on its way.
TEST_F(SchedulerTest, AcknowledgedIrqInsideItsDelayIsNotDelivered) {
    console.WriteIo(0x4209, 100);
    console.WriteIo(0x4200, 0x20);
    RunToLine(100);
    Tick(10); // raised at clock 3, due at 27
    EXPECT_EQ(console.ReadIo(0x4211) & 0x80, 0x80) << "the timer flag is up";
    Tick(100);
    EXPECT_TRUE(AssertsOn(cpu, IrqLine, 100).empty());
    EXPECT_FALSE(cpu.IsLineAsserted(IrqLine));

    console.WriteIo(0x4200, 0x80);
    RunToLine(225);
    Tick(10); // raised at clock 2, due at 26
    console.ReadIo(0x4210);
    Tick(40);
    EXPECT_EQ(AssertsOn(cpu, NmiLine, 225).size(), 1u) << "the NMI still arrives";
}

// HTIME 0 is clock 4; switching the H-IRQ on at clock 277 must not raise it late on this line.
TEST_F(SchedulerTest, HIrqSwitchedOnAfterItsPositionWaitsForTheNextLine) {
    console.WriteIo(0x4207, 0);
    console.WriteIo(0x4208, 0);
    RunToLine(20);
    Tick(277);
    console.WriteIo(0x4200, 0x00);
    console.WriteIo(0x4200, 0x10);
    RunToLine(21);
    EXPECT_TRUE(AssertsOn(cpu, IrqLine, 20).empty()) << "its position had passed";
    Tick(100);
    const std::vector<RecordingCpu::Change> next = AssertsOn(cpu, IrqLine, 21);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].clock, 4 + 3 + InterruptDelayClocks);
}

// Entering V-IRQ mode on the VTIME line raises the IRQ each time, judged by the new NMITIMEN;
// staying in the mode raises nothing more.
TEST_F(SchedulerTest, EachEntryIntoVIrqModeOnTheVtimeLineGivesOneIrq) {
    console.WriteIo(0x4209, 50);
    RunToLine(50);
    Tick(200);
    struct Step {
        uint8_t nmitimen;
        bool raised;
        const char* why;
    } steps[] = {
        {0x20, true, "0 -> $20"},
        {0x20, false, "$20 again: the mode was already on"},
        {0x00, false, "off acknowledges"},
        {0x20, true, "0 -> $20 a second time"},
        {0x00, false, "off"},
        {0x20, true, "and a third"},
    };
    for (const Step& step : steps) {
        cpu.changes.clear();
        console.WriteIo(0x4200, step.nmitimen);
        Tick(60);
        EXPECT_EQ(AssertsOn(cpu, IrqLine, 50).size(), step.raised ? 1u : 0u) << step.why;
        console.ReadIo(0x4211);
    }
}

// Only $4211 (or switching the timer off) acknowledges: a write of V-IRQ mode on another line
// leaves the latched flag up.
TEST_F(SchedulerTest, VIrqModeWrittenOnAnotherLineKeepsTheLatchedFlag) {
    console.WriteIo(0x4209, 50);
    console.WriteIo(0x4200, 0x20);
    RunToLine(51);
    ASSERT_TRUE(cpu.IsLineAsserted(IrqLine));
    console.WriteIo(0x4200, 0x20);
    console.WriteIo(0x4200, 0x21);
    EXPECT_TRUE(cpu.IsLineAsserted(IrqLine));
    EXPECT_EQ(console.ReadIo(0x4211) & 0x80, 0x80);
    EXPECT_EQ(console.ReadIo(0x4211) & 0x80, 0x00) << "the read acknowledged it";
}

// The NMI output is the flag and the enable: dropping the enable lowers it, so each later
// 0 -> 1 within the V-blank gives one NMI.
TEST_F(SchedulerTest, EachNmiEnableInsideVblankGivesOneNmi) {
    RunToLine(225);
    for (uint8_t value : {0x80, 0x00, 0x80, 0x00}) {
        Tick(100);
        console.WriteIo(0x4200, value);
    }
    Tick(100);
    int nmis = 0;
    for (const RecordingCpu::Change& c : AssertsOn(cpu, NmiLine, 225))
        nmis += c.rising ? 1 : 0;
    EXPECT_EQ(nmis, 2);
}

// A line without HDMA holds nothing, so a delivery due after clock 1107 keeps its time.
TEST_F(SchedulerTest, LineWithoutHdmaDoesNotDelayADelivery) {
    console.WriteIo(0x4207, 274 & 0xFF); // clock 1100: raised at 1103, due at 1127
    console.WriteIo(0x4208, 274 >> 8);
    RunToLine(30);
    console.WriteIo(0x4200, 0x10);
    Tick(LineClocks - 10);
    const std::vector<RecordingCpu::Change> irq = AssertsOn(cpu, IrqLine, 30);
    ASSERT_EQ(irq.size(), 1u);
    EXPECT_EQ(irq[0].clock, 1100 + 3 + InterruptDelayClocks);
}

TEST_F(SchedulerTest, ApuPortWriteIsSeenByTheCpuOnlyAfterMoreThan42Clocks) {
    Tick(100);
    scheduler.WritePort(1, 0, 0x5A);
    Tick(42);
    scheduler.ApplyPortWrites();
    EXPECT_EQ(console.ApuPortsIn()[0], 0) << "42 clocks later is not yet strictly past";
    Tick(1);
    scheduler.ApplyPortWrites();
    EXPECT_EQ(console.ApuPortsIn()[0], 0x5A);
}

TEST_F(SchedulerTest, CpuPortWriteIsSeenByTheSoundCpuOnTheNextClock) {
    Tick(100);
    scheduler.WritePort(0, 3, 0x77);
    scheduler.ApplyPortWrites();
    EXPECT_EQ(console.ApuPortsOut()[3], 0) << "not before its own clock has passed";
    Tick(1);
    scheduler.ApplyPortWrites();
    EXPECT_EQ(console.ApuPortsOut()[3], 0x77);
}

// A write stays waiting until the other side reads the port, which a program may never do. Once
// a frame old its time stops falling, so that it never leaves the range of the type, and the
// next read still takes it.
TEST_F(SchedulerTest, AWaitingPortWriteStopsFallingAFrameBack) {
    Tick(100);
    scheduler.WritePort(1, 2, 0x3C);
    for (int frame = 0; frame < 3; ++frame) {
        RunToLine(1);
        RunToLine(0);
    }
    StateImage image;
    scheduler.SaveState(image);
    StateSerializer stream;
    ASSERT_TRUE(image.WriteTo(stream));
    const uint8_t* chunk = stream.Bytes().data() + ChunkHeaderBytes;
    EXPECT_EQ(static_cast<int32_t>(LoadLe32(chunk + scheduler_chunk::ApuToCpuTimes + 2 * 4)),
              -FrameRebaseClocks);
    scheduler.ApplyPortWrites();
    EXPECT_EQ(console.ApuPortsIn()[2], 0x3C);
}

TEST_F(SchedulerTest, AutomaticJoypadReadLatchesThePadsThreeLinesIntoVblank) {
    console.Registers()[reg::Nmitimen] = 0x01;
    console.LivePads()[0] = 0xFFFF8000u;
    RunToLine(227);
    EXPECT_EQ(console.LatchedPads()[0], 0u) << "not before V-blank start + 3";
    RunToLine(228);
    EXPECT_EQ(console.LatchedPads()[0], 0xFFFF8000u);
    EXPECT_EQ(console.Latches().Get32(latch::Port1Counter), 16u);
    EXPECT_EQ(console.Latches().Get32(latch::Port2Counter), 16u);
}

TEST_F(SchedulerTest, VblankStartSetsTheNmiFlagAndLineZeroClearsIt) {
    RunToLine(225);
    EXPECT_EQ(console.Latches()[latch::NmiFlag], 0x80);
    EXPECT_TRUE(console.IsVBlank());
    const uint8_t field = console.Registers()[reg::Stat78] & 0x80;
    RunToLine(0);
    EXPECT_EQ(console.Latches()[latch::NmiFlag], 0);
    EXPECT_FALSE(console.IsVBlank());
    EXPECT_NE(console.Registers()[reg::Stat78] & 0x80, field) << "the field toggles at line 0";
}

TEST_F(SchedulerTest, HblankFlagFollowsClocks4And1091) {
    RunToLine(5);
    Tick(3);
    EXPECT_TRUE(console.IsHBlank()) << "still in the previous line's H-blank at clock 3";
    Tick(2);
    EXPECT_FALSE(console.IsHBlank());
    Tick(HblankStartClock - 5);
    EXPECT_TRUE(console.IsHBlank());
}

} // namespace
} // namespace vorlan::core
