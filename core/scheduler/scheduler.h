// Master-clock time of the main CPU and the fixed points of each scanline: H-blank, line
// rendering, HDMA, DRAM refresh, the end of the line with V-blank, NMI, joypad and V-IRQ work,
// the H-IRQ and the delayed delivery of NMI and IRQ. Runs the frame loop that interleaves
// main-CPU and SPC700 instructions, and keeps the four APU ports time-stamped both ways.
#pragma once

#include "core/cpu/main_bus.h"
#include "core/state/state_block.h"

#include <array>
#include <cstdint>

namespace vorlan::ppu {
class PpuRenderer;
}
namespace vorlan::apu {
class SpcCore;
}

namespace vorlan::core {

class Console;
class CpuCore;
class Mapper;
struct SchedulerTiming;

// Master clocks: 21442080 per second, 1364 per line, 262 lines per frame.
constexpr int32_t LineClocks = 1364;
constexpr int32_t ShortLineClocks = 1360; // line 240 while the field bit is set
constexpr uint32_t LinesPerFrame = 262;
// Stored times drop by the mean of the two frame lengths (357368 and 357364) at a frame end.
constexpr int32_t FrameRebaseClocks = 357366;
// DMA runs on a clock of one edge every 8 master clocks.
constexpr int32_t DmaClockDivider = 8;
// How long a raised NMI or IRQ takes to reach the CPU.
constexpr int32_t InterruptDelayClocks = 24;
// How long an APU-side port write takes to become visible to the main CPU.
constexpr int32_t ApuToCpuPortDelayClocks = 42;

// The chunk of a machine state that holds the scheduler's timing (Scheduler::SaveState).
constexpr uint32_t SchedulerChunkId = ChunkId("SCHD");

// The bits of `Scheduler::SetInterruptSource`: 1 is the NMI; 0x7E are IRQ sources, of which 2
// is the H/V timer that $4211 acknowledges.
constexpr uint32_t NmiInterruptSource = 1;
constexpr uint32_t TimerIrqSource = 2;
constexpr uint32_t IrqSourceMask = 0x7E;

enum class SchedulerEvent : int32_t {
    HblankStart = 0,
    HblankEnd = 1,
    RenderLine = 2,
    EndOfLine = 3,
    Hirq = 4,
    IrqDelivery = 5,
    NmiDelivery = 6,
    Refresh = 7,
    HdmaLine = 8,
};

// Clocks into the line at which the fixed events fall.
constexpr int32_t HblankStartClock = 1091;
constexpr int32_t HblankEndClock = 4;
constexpr int32_t RenderLineClock = 160;
constexpr int32_t RefreshClock = 533;
constexpr int32_t HdmaLineClock = 1107;
constexpr int32_t RefreshClocks = 40;

// An event and the time it falls at.
struct NextEventChoice {
    SchedulerEvent event;
    int32_t when;
};

// Sources that hold interrupt delivery while they run.
enum class HoldSource : uint32_t { GeneralDma = 0, HdmaLine = 1, HdmaTableFetch = 2 };

class Scheduler {
public:
    Scheduler(CpuCore* cpu, apu::SpcCore* spc, ppu::PpuRenderer* ppu, Mapper* board,
              Console* console);
    virtual ~Scheduler() = default;

    virtual void Hold(HoldSource source);
    virtual void Release(HoldSource source);
    virtual int32_t ClocksIntoLine() const { return Now() - m_line_start; }
    virtual void ComputeNextEvent();
    virtual void AddClocks(int32_t clocks, bool sync);
    virtual void CatchUp();
    // 0 normally, 1 when a frame has ended, 2 when a delivery waits for the instruction's end.
    virtual int32_t HandleEvent();
    virtual void RunFrame();
    // Called by the main CPU's WAI or STP as it halts: inside this class's frame loop the
    // repeats of that instruction up to the next event are taken here, each followed by the
    // sound CPU's catch-up exactly as the loop would, without going through the interpreter.
    // Meanwhile Now() stays at the wait's start; the sound CPU sees its own repeat's time
    // through the port operations.
    void RepeatHaltedInstruction();
    virtual void OnHTimeChanged();
    virtual void OnIrqTimerWrite(uint32_t address);
    virtual void SetInterruptSource(uint32_t bits, bool asserted);
    virtual uint32_t IrqSources(uint32_t mask) const { return m_irq_sources & mask; }
    virtual void RecheckIrq(int line);
    // Whether NMITIMEN and VTIME ask for an H-IRQ on the current line.
    bool IsHirqWanted() const;
    // An H-IRQ just switched on falls at its position from now on: on this line only when that
    // position is still ahead.
    void SkipPassedHirq();
    virtual void ApplyPortWrites();
    // Side 0: CPU to APU; side 1: APU to CPU.
    virtual void WritePort(int side, uint32_t index, uint8_t value);
    virtual bool EndScanline();

    void Reset();
    // The main CPU's time, including the clocks the running instruction has spent so far.
    int32_t Now() const {
        return m_inside_instruction ? m_time + static_cast<int32_t>(MainBus::regs.running_clocks)
                                    : m_time;
    }
    // Whether CatchUp has an event to handle: its own first test, for the callers on the I/O
    // and DMA paths that mostly find none.
    bool IsEventDue() const { return m_next_time <= Now(); }
    void ScheduleIrq(int32_t time);
    void ScheduleNmi(int32_t time);
    int32_t LineLength() const;
    // Clocks from now to the next edge of the DMA clock. It divides the count of master clocks
    // since reset, which no line or frame end resets: the frame rebase keeps its phase.
    int32_t ClocksToDmaClockEdge() const;
    void SetMapper(Mapper* board) { m_board = board; }

    // The "SCHD" chunk: the time and line start, the DMA clock's phase, the sound CPU's debt,
    // the waiting deliveries and port writes, the IRQ sources and the line's done flags, so that
    // a loaded state goes on exactly as the run it was taken from. Taken between instructions.
    void SaveState(StateImage& image) const;
    // Whether the image's chunk, when it has one, holds values the scheduler can run from;
    // touches nothing live.
    bool CanLoadState(StateImage& image) const;
    // Whether the image holds the chunk at its size; a state written before it existed does not.
    bool HasChunkIn(StateImage& image) const;
    // Takes the chunk when the image has one, else leaves the timing as it was.
    void LoadState(StateImage& image);

    int32_t Time() const { return m_time; }
    int32_t LineStart() const { return m_line_start; }
    // Frame ends since reset, each of which took FrameRebaseClocks off the stored times: a span
    // measured across one adds them back. No state keeps it, as only spans inside a run use it.
    uint32_t FrameEnds() const { return m_frame_ends; }
    int32_t ApuDebt() const { return m_apu_debt; }
    int32_t NextTime() const { return m_next_time; }
    SchedulerEvent NextEvent() const { return m_next_event; }
    bool IsHeld() const { return m_held; }

protected:
    int32_t HirqPosition() const;
    // ComputeNextEvent's H-IRQ and deliveries, each replacing the choice so far when earlier.
    NextEventChoice ChooseInterruptEvent(NextEventChoice next) const;
    // The repeats of a halted CPU's instruction of `clocks` up to the next event, with the sound
    // CPU's steps among them.
    void RepeatHalt(int32_t clocks);
    // The time of a port access: Now(), or inside a halted wait the end of the repeat in which
    // the sound CPU's running step falls.
    int32_t PortNow() const;
    void ArmIrqAtNow();
    void ArmNmiAtNow();
    SchedulerTiming Timing() const;
    void SetTiming(const SchedulerTiming& timing);

    CpuCore* m_cpu;
    apu::SpcCore* m_spc;
    ppu::PpuRenderer* m_ppu;
    Mapper* m_board;
    Console* m_console;

    int32_t m_line_start = 0;
    bool m_nmi_pending = false;
    bool m_nmi_deferred = false;
    bool m_irq_deferred = false;
    bool m_irq_pending = false;
    bool m_inside_instruction = false;
    bool m_repeats_halts = false; // inside RunFrame's loop of main-CPU instructions
    // Whether RunFrame takes a halted CPU's repeats at once; a frame loop that steps every
    // repeat through the interpreter, the reference for that shortcut, clears it.
    bool m_takes_halts_at_once = true;
    // Inside RepeatHaltedInstruction: the wait's start, its repeat's length (0 outside a wait)
    // and how far the sound CPU had run when its running step began, in main-CPU time.
    int32_t m_wait_start = 0;
    int32_t m_wait_repeat_clocks = 0;
    int32_t m_wait_sound_position = 0;
    // What one repeat of the halted CPU's instruction costs, once RepeatHaltedInstruction has
    // seen it in this frame; 0 before.
    int32_t m_halt_repeat_clocks = 0;
    bool m_frame_done = false;
    uint32_t m_frame_ends = 0;
    uint32_t m_irq_sources = 0;
    int32_t m_irq_time = 0;
    int32_t m_nmi_time = 0;
    bool m_hirq_done = false;
    bool m_hdma_done = false;
    bool m_virq_matched = false;
    bool m_refresh_done = false;
    bool m_render_done = false;
    bool m_held = false;
    uint32_t m_hold_sources = 0;
    int32_t m_time = 0;
    int32_t m_clock_count_phase = 0; // master clocks since reset less time, modulo 8
    int32_t m_apu_debt = 0;
    int32_t m_next_time = 0;
    SchedulerEvent m_next_event = SchedulerEvent::EndOfLine;
    std::array<uint8_t, 4> m_apu_to_cpu_values{};
    std::array<uint8_t, 4> m_cpu_to_apu_values{};
    std::array<int32_t, 4> m_apu_to_cpu_times{};
    std::array<int32_t, 4> m_cpu_to_apu_times{};
    std::array<bool, 4> m_cpu_to_apu_pending{};
    std::array<bool, 4> m_apu_to_cpu_pending{};
};

} // namespace vorlan::core
