// The scanline event machine and the frame loop.
#include "core/scheduler/scheduler.h"

#include "apu/spc700/spc_core.h"
#include "core/board/mapper.h"
#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "engine/settings/settings_block.h"
#include "ppu/ppu_renderer.h"

#include <algorithm>

namespace vorlan::core {
namespace {

uint32_t IrqMode(const RegisterBlock& regs) {
    return (regs[reg::Nmitimen] >> 4) & 3;
}

// Whether NMITIMEN and VTIME ask for an H-IRQ on line `v`.
bool IsHirqWantedOn(const RegisterBlock& regs, uint16_t v) {
    const uint32_t mode = IrqMode(regs);
    return mode == 1 || (mode == 3 && v == regs.Get16(reg::Vtime));
}
} // namespace

Scheduler::Scheduler(CpuCore* cpu, apu::SpcCore* spc, ppu::PpuRenderer* ppu, Mapper* board,
                     Console* console)
    : m_cpu(cpu), m_spc(spc), m_ppu(ppu), m_board(board), m_console(console) {
    console->SetScheduler(this);
    Reset();
}

void Scheduler::Reset() {
    m_line_start = 0;
    m_nmi_pending = m_nmi_deferred = m_irq_deferred = m_irq_pending = false;
    m_inside_instruction = m_repeats_halts = false;
    m_wait_start = m_wait_repeat_clocks = m_wait_sound_position = 0;
    m_halt_repeat_clocks = 0;
    m_frame_done = false;
    m_frame_ends = 0;
    m_irq_sources = 0;
    m_irq_time = m_nmi_time = 0;
    m_hirq_done = m_hdma_done = m_virq_matched = m_refresh_done = m_render_done = false;
    m_held = false;
    m_hold_sources = 0;
    m_time = 0;
    m_clock_count_phase = 0;
    m_apu_debt = 25;
    m_next_time = 0;
    m_next_event = SchedulerEvent::EndOfLine;
    m_apu_to_cpu_values.fill(0);
    m_cpu_to_apu_values.fill(0);
    m_apu_to_cpu_times.fill(0);
    m_cpu_to_apu_times.fill(0);
    m_cpu_to_apu_pending.fill(false);
    m_apu_to_cpu_pending.fill(false);
}

int32_t Scheduler::LineLength() const {
    const bool field = (m_console->Registers()[reg::Stat78] & 0x80) != 0;
    return field && m_console->VCounter() == 240 ? ShortLineClocks : LineClocks;
}

int32_t Scheduler::ClocksToDmaClockEdge() const {
    const int32_t phase = (Now() + m_clock_count_phase) & (DmaClockDivider - 1);
    return (DmaClockDivider - phase) & (DmaClockDivider - 1);
}

int32_t Scheduler::HirqPosition() const {
    return static_cast<int32_t>(m_console->Latches().Get32(latch::HirqPosition));
}

bool Scheduler::IsHirqWanted() const {
    return IsHirqWantedOn(m_console->Registers(), m_console->VCounter());
}

void Scheduler::Hold(HoldSource source) {
    m_held = true;
    m_hold_sources |= 1u << static_cast<uint32_t>(source);
}

// Deliveries that came due while held go out 24 clocks after the release.
void Scheduler::Release(HoldSource source) {
    m_hold_sources &= ~(1u << static_cast<uint32_t>(source));
    if (m_hold_sources != 0)
        return;
    m_held = false;
    if (m_irq_pending || m_irq_deferred) {
        m_irq_time = Now();
        m_irq_pending = true;
        ComputeNextEvent();
        m_irq_deferred = false;
    }
    if (m_nmi_pending || m_nmi_deferred) {
        m_nmi_time = Now();
        m_nmi_pending = true;
        ComputeNextEvent();
        m_nmi_deferred = false;
    }
}

// The fixed events of the line fall at distinct clocks in the order H-blank end, render,
// refresh, H-blank start, HDMA and end of line, so the earliest one still to come is the first
// whose condition holds. The refresh is left to the end: a delivery due on its clock comes first.
void Scheduler::ComputeNextEvent() {
    const int32_t line = m_line_start;
    const uint8_t hblank = m_console->Latches()[latch::HblankFlag];
    NextEventChoice next;
    if (hblank != 0 && Now() < line + HblankStartClock)
        next = {SchedulerEvent::HblankEnd, line + HblankEndClock};
    else if (!m_render_done)
        next = {SchedulerEvent::RenderLine, line + RenderLineClock};
    else if (hblank == 0)
        next = {SchedulerEvent::HblankStart, line + HblankStartClock};
    else if (!m_hdma_done)
        next = {SchedulerEvent::HdmaLine, line + HdmaLineClock};
    else
        next = {SchedulerEvent::EndOfLine, line + LineLength()};
    // Interrupts ask the CPU about its lines; out of line, so that the common case calls nothing.
    if (m_irq_pending || m_nmi_pending ||
        (!m_hirq_done && IsHirqWantedOn(m_console->Registers(), m_console->VCounter())))
        [[unlikely]]
        next = ChooseInterruptEvent(next);
    if (!m_refresh_done && line + RefreshClock < next.when)
        next = {SchedulerEvent::Refresh, line + RefreshClock};
    m_next_event = next.event;
    m_next_time = next.when;
}

NextEventChoice Scheduler::ChooseInterruptEvent(NextEventChoice next) const {
    if (!m_hirq_done && !m_irq_pending &&
        IsHirqWantedOn(m_console->Registers(), m_console->VCounter()) &&
        !m_cpu->IsLineAsserted(IrqLine)) {
        const int32_t t = m_line_start + HirqPosition();
        if (next.when >= t) // the H-IRQ wins ties
            next = {SchedulerEvent::Hirq, t};
    }
    if (m_irq_pending || m_nmi_pending) {
        const int32_t delay = m_cpu->IsWaiting() ? 0 : InterruptDelayClocks;
        if (m_irq_pending && m_irq_time + delay < next.when)
            next = {SchedulerEvent::IrqDelivery, m_irq_time + delay};
        if (m_nmi_pending && m_nmi_time + delay < next.when)
            next = {SchedulerEvent::NmiDelivery, m_nmi_time + delay};
    }
    return next;
}

void Scheduler::AddClocks(int32_t clocks, bool sync) {
    if (clocks == 0 && !(m_inside_instruction && MainCpu::RunningClocks() != 0))
        return;
    m_time += clocks;
    m_apu_debt += clocks;
    if (sync && IsEventDue())
        CatchUp();
}

void Scheduler::CatchUp() {
    if (!IsEventDue())
        return;
    ComputeNextEvent();
    while (m_next_time <= Now()) {
        if (HandleEvent() == 2)
            return;
        ComputeNextEvent();
    }
}

int32_t Scheduler::HandleEvent() {
    LatchBlock& latches = m_console->Latches();
    switch (m_next_event) {
    case SchedulerEvent::HblankStart:
        latches[latch::HblankFlag] = 1;
        return 0;
    case SchedulerEvent::HblankEnd:
        latches[latch::HblankFlag] = 0;
        return 0;
    case SchedulerEvent::RenderLine: {
        m_render_done = true;
        const uint32_t v = m_console->VCounter();
        if (v >= latches.Get32(latch::FirstRenderedLine) && v < m_console->VblankStartLine() &&
            m_ppu != nullptr)
            m_ppu->RenderLine();
        return 0;
    }
    case SchedulerEvent::EndOfLine:
        return EndScanline() ? 1 : 0;
    case SchedulerEvent::Hirq:
        m_hirq_done = true;
        ScheduleIrq(m_line_start + HirqPosition() + 3);
        m_irq_sources |= TimerIrqSource;
        return 0;
    // A delivery due while a DMA holds is deferred at once, even inside the instruction that
    // runs the DMA: waiting for that instruction's end would stop every other event, lines and
    // HDMA included, for the rest of the transfer. The release re-arms it either way.
    case SchedulerEvent::IrqDelivery:
        if (m_held) {
            m_irq_pending = false;
            ScheduleIrq(m_time);
            return 0;
        }
        if (m_inside_instruction)
            return 2;
        m_irq_pending = false;
        m_cpu->SetInterruptLine(IrqLine, true);
        return 0;
    case SchedulerEvent::NmiDelivery:
        if (m_held) {
            m_nmi_pending = false;
            ScheduleNmi(m_time);
            return 0;
        }
        if (m_inside_instruction)
            return 2;
        m_nmi_pending = false;
        m_cpu->SetInterruptLine(NmiLine, true);
        // With the V-blank and NMI flags both clear the line was only a pulse.
        if (latches[latch::VblankFlag] == 0 && latches[latch::NmiFlag] == 0)
            m_cpu->SetInterruptLine(NmiLine, false);
        return 0;
    case SchedulerEvent::Refresh:
        m_refresh_done = true;
        AddClocks(RefreshClocks, false);
        return 0;
    case SchedulerEvent::HdmaLine:
        m_hdma_done = true;
        if (m_console->VCounter() < m_console->VblankStartLine())
            m_console->RunHdmaLine();
        return 0;
    }
    return 0;
}

void Scheduler::RunFrame() {
    m_frame_done = false;
    // Between frames a state load or a register change can change what a repeat costs.
    m_halt_repeat_clocks = 0;
    for (;;) {
        ComputeNextEvent();
        m_inside_instruction = true;
        m_repeats_halts = m_takes_halts_at_once;
        // A CPU still halted by the WAI or STP whose repeat cost this frame has seen repeats at
        // that cost: its fetch and handler would only hand the repeats back to RepeatHalt.
        if (m_halt_repeat_clocks != 0 && MainBus::regs.halted != 0 && m_time < m_next_time &&
            !m_frame_done)
            RepeatHalt(m_halt_repeat_clocks);
        while (m_time < m_next_time && !m_frame_done) {
            MainCpu::Step();
            const int32_t clocks = static_cast<int32_t>(MainCpu::TakeRunningClocks());
            m_time += clocks;
            m_apu_debt += clocks;
            while (m_apu_debt > 0)
                m_apu_debt -= static_cast<int32_t>(m_spc->Step());
        }
        m_repeats_halts = false;
        m_inside_instruction = false;
        // A frame's end handled inside an instruction (a long DMA) ends the frame once that
        // instruction is complete, so that one call never runs into the next frame's end.
        if (m_frame_done) {
            ComputeNextEvent();
            return;
        }
        if (HandleEvent() == 1) {
            // Register accesses between frames (state saves, tests) catch up from here.
            ComputeNextEvent();
            return;
        }
    }
}

// The loop above, for an instruction that repeats at one cost: the time, the sound CPU and the
// stop at the next event come out the same, and the loop finds nothing left to run. Each step
// of the sound CPU falls in the first repeat that ends after the point the sound CPU has reached,
// which is the time its port accesses see (PortNow); nothing else in a step reads the time, so
// the steps run back to back and the time moves to the wait's end once.
void Scheduler::RepeatHaltedInstruction() {
    if (!m_repeats_halts)
        return;
    const int32_t clocks = static_cast<int32_t>(MainCpu::TakeRunningClocks());
    if (clocks <= 0)
        return;
    m_halt_repeat_clocks = clocks;
    RepeatHalt(clocks);
}

void Scheduler::RepeatHalt(int32_t clocks) {
    const int32_t left = m_next_time - m_time;
    const int32_t repeats = left > clocks ? (left + clocks - 1) / clocks : 1;
    const int32_t end = m_time + repeats * clocks;
    apu::SpcCore& spc = *m_spc;
    int32_t position = m_time - m_apu_debt; // how far the sound CPU has run
    m_wait_start = m_time;
    m_wait_repeat_clocks = clocks;
    while (position < end) {
        m_wait_sound_position = position;
        position += static_cast<int32_t>(spc.Step());
    }
    m_wait_repeat_clocks = 0;
    m_time = end;
    m_apu_debt = end - position;
}

int32_t Scheduler::PortNow() const {
    if (m_wait_repeat_clocks == 0)
        return Now();
    const int32_t past = m_wait_sound_position - m_wait_start;
    const int32_t repeats = past >= 0 ? past / m_wait_repeat_clocks + 1 : 1;
    return m_wait_start + repeats * m_wait_repeat_clocks;
}

bool Scheduler::EndScanline() {
    RegisterBlock& regs = m_console->Registers();
    LatchBlock& latches = m_console->Latches();
    m_line_start += LineLength();
    uint32_t v = m_console->VCounter() + 1u;
    bool frame_ended = false;
    if (v >= LinesPerFrame) {
        v = 0;
        frame_ended = true;
    }
    regs.Set16(reg::VCounter, static_cast<uint16_t>(v));

    bool hdma_setup_due = false;
    const uint32_t vblank_start = m_console->VblankStartLine();
    if (v == latches.Get32(latch::FirstRenderedLine)) {
        latches.Set16(latch::LatchedH, 0);
        latches.Set16(latch::LatchedV, 0);
        regs[reg::Stat78] ^= 0x80;
        regs[reg::Stat77] &= 0x3F;
        latches[latch::VblankFlag] = 0;
        latches[latch::NmiFlag] = 0;
        m_cpu->SetInterruptLine(NmiLine, false);
        hdma_setup_due = true;
    } else if (v == vblank_start) {
        latches[latch::NmiFlag] |= 0x80;
        latches[latch::VblankFlag] = 1;
        if (regs[reg::Nmitimen] & NmitimenNmiEnable)
            ScheduleNmi(m_line_start + 2);
        if ((regs[reg::Inidisp] & 0x80) == 0) {
            latches.Set16(latch::OamWriteAddress, regs.Get16(reg::OamAddress));
            latches[latch::OamFlipFlop] = 0;
        }
    } else if (v == vblank_start + 3) {
        // The automatic joypad read completes.
        if (regs[reg::Nmitimen] & NmitimenJoypadEnable) {
            latches.Set32(latch::Port1Counter, 16);
            const engine::SettingsBlock* settings = m_console->Settings();
            const bool multitap =
                settings != nullptr && settings->controller_type == ControllerMultitap;
            if (multitap && (regs[reg::Wrio] & 0x80) == 0) {
                latches.Set32(latch::Port2Counter, 0);
                latches.Set32(latch::MultitapCounter, 16);
            } else {
                latches.Set32(latch::Port2Counter, 16);
                if (multitap)
                    latches.Set32(latch::MultitapCounter, 0);
            }
        }
        for (uint32_t pad = 0; pad < PadCount; ++pad)
            m_console->LatchedPads()[pad] = m_console->LivePads()[pad];
    }

    m_hirq_done = m_hdma_done = m_virq_matched = m_refresh_done = m_render_done = false;

    if (IrqMode(regs) == 2 && v == regs.Get16(reg::Vtime)) {
        ScheduleIrq(m_line_start + 3);
        m_irq_sources |= TimerIrqSource;
        m_virq_matched = true;
    }
    if (m_board != nullptr)
        m_board->StepScanline();
    if (frame_ended) {
        // Only the times still waiting to be used move: a time left from a delivery long done
        // would fall by a frame's length every frame, past the range of the type after 6010
        // frames of a game that never raises the interrupt again.
        m_time -= FrameRebaseClocks;
        m_clock_count_phase = (m_clock_count_phase + FrameRebaseClocks) % DmaClockDivider;
        if (m_irq_pending)
            m_irq_time -= FrameRebaseClocks;
        if (m_nmi_pending)
            m_nmi_time -= FrameRebaseClocks;
        // A port write waits until the other side reads the port, which a program may never
        // do. Once a frame old it is due at any read, so its time stops falling there.
        const auto rebase_port_time = [](int32_t& time) {
            time = std::max(time - FrameRebaseClocks, -FrameRebaseClocks);
        };
        for (uint32_t i = 0; i < 4; ++i) {
            if (m_cpu_to_apu_pending[i])
                rebase_port_time(m_cpu_to_apu_times[i]);
            if (m_apu_to_cpu_pending[i])
                rebase_port_time(m_apu_to_cpu_times[i]);
        }
        m_line_start = 0;
        if (m_spc != nullptr)
            m_spc->RenderQueuedWritesTo(m_spc->Clock());
        m_frame_done = true;
        ++m_frame_ends;
    }
    if (hdma_setup_due)
        m_console->InitHdma();
    return m_frame_done;
}

void Scheduler::ScheduleIrq(int32_t time) {
    if (m_held) {
        m_irq_deferred = true;
    } else {
        m_irq_pending = true;
        m_irq_time = time;
    }
    ComputeNextEvent();
}

void Scheduler::ScheduleNmi(int32_t time) {
    if (m_held) {
        m_nmi_deferred = true;
    } else {
        m_nmi_pending = true;
        m_nmi_time = time;
    }
    ComputeNextEvent();
}

void Scheduler::ArmIrqAtNow() {
    ScheduleIrq(Now());
}

void Scheduler::ArmNmiAtNow() {
    ScheduleNmi(Now());
}

void Scheduler::OnHTimeChanged() {
    if (Now() < m_line_start + HirqPosition()) {
        m_hirq_done = false;
        ComputeNextEvent();
    }
}

void Scheduler::SkipPassedHirq() {
    if (IsHirqWanted() && Now() > m_line_start + HirqPosition())
        m_hirq_done = true;
}

// NMITIMEN is already stored when a $4200 write calls this, and it calls only when the write
// enters V-IRQ mode: that entry on the VTIME line raises the IRQ however often it is repeated.
void Scheduler::OnIrqTimerWrite(uint32_t address) {
    const RegisterBlock& regs = m_console->Registers();
    const uint32_t mode = IrqMode(regs);
    const bool at_vtime = m_console->VCounter() == regs.Get16(reg::Vtime);
    const bool is_vtime_write = (address & 0xFFFF) == 0x4209 || (address & 0xFFFF) == 0x420A;
    switch (mode) {
    case 2:
        if (at_vtime && (!is_vtime_write || !m_virq_matched))
            SetInterruptSource(TimerIrqSource, true);
        m_virq_matched = true;
        return;
    case 3:
        if (at_vtime) {
            if (is_vtime_write)
                SkipPassedHirq();
            ComputeNextEvent();
        }
        return;
    default:
        if (is_vtime_write)
            m_virq_matched = false;
        return;
    }
}

void Scheduler::SetInterruptSource(uint32_t bits, bool asserted) {
    if (bits == NmiInterruptSource) {
        if (asserted)
            ArmNmiAtNow();
        else
            m_cpu->SetInterruptLine(NmiLine, false);
        return;
    }
    if ((bits & ~IrqSourceMask) != 0 || bits == 0)
        return;
    if (asserted) {
        if (m_irq_sources == 0)
            ArmIrqAtNow();
        m_irq_sources |= bits;
        return;
    }
    m_irq_sources &= ~bits;
    // An IRQ still inside its delivery delay when its last source is acknowledged never
    // reaches the CPU.
    bool recompute = bits == TimerIrqSource;
    if (m_irq_sources == 0) {
        m_cpu->SetInterruptLine(IrqLine, false);
        if (m_held)
            m_irq_deferred = false;
        recompute = recompute || m_irq_pending;
        m_irq_pending = false;
    }
    if (recompute)
        ComputeNextEvent();
}

void Scheduler::RecheckIrq(int) {
    ArmIrqAtNow();
}

void Scheduler::ApplyPortWrites() {
    const int32_t now = PortNow();
    for (uint32_t i = 0; i < 4; ++i) {
        if (m_cpu_to_apu_pending[i] && m_cpu_to_apu_times[i] < now) {
            m_console->ApuPortsOut()[i] = m_cpu_to_apu_values[i];
            m_cpu_to_apu_pending[i] = false;
        }
        if (m_apu_to_cpu_pending[i] && m_apu_to_cpu_times[i] + ApuToCpuPortDelayClocks < now) {
            m_console->ApuPortsIn()[i] = m_apu_to_cpu_values[i];
            m_apu_to_cpu_pending[i] = false;
        }
    }
}

void Scheduler::WritePort(int side, uint32_t index, uint8_t value) {
    index &= 3;
    if (side == 0) {
        m_cpu_to_apu_values[index] = value;
        m_cpu_to_apu_times[index] = PortNow();
        m_cpu_to_apu_pending[index] = true;
    } else {
        m_apu_to_cpu_values[index] = value;
        m_apu_to_cpu_times[index] = PortNow();
        m_apu_to_cpu_pending[index] = true;
    }
}

} // namespace vorlan::core
