// The SPC700's I/O registers at $F0-$FF: CONTROL, the S-DSP address/data pair, the four
// ports to the main CPU and the three timers.
#include "apu/dsp/dsp_synth.h"
#include "apu/spc700/spc_core.h"
#include "core/console/console.h"
#include "core/scheduler/scheduler.h"

#include <cmath>
#include <cstring>

namespace vorlan::apu {
namespace {
constexpr uint16_t Test = 0xF0;     // TEST
constexpr uint16_t Control = 0xF1;  // CONTROL
constexpr uint16_t DspAddr = 0xF2;  // DSPADDR
constexpr uint16_t DspData = 0xF3;  // DSPDATA
constexpr uint16_t Port0 = 0xF4;    // CPUIO0 (to $F7 CPUIO3)
constexpr uint16_t Aux0 = 0xF8;     // plain RAM bytes $F8-$F9
constexpr uint16_t Target0 = 0xFA;  // T0TARGET (to $FC T2TARGET)
constexpr uint16_t Counter0 = 0xFD; // T0OUT (to $FF T2OUT)

constexpr uint8_t ControlBootArea = 0x80;
constexpr uint8_t ControlClearPorts01 = 0x10;
constexpr uint8_t ControlClearPorts23 = 0x20;

// The timers run from a 1.024 MHz source: this many master clocks per source cycle.
constexpr double TimerSourceClocks = 20.93953125;
} // namespace

uint8_t SpcCore::ReadIo(uint16_t address) {
    switch (address) {
    case Test:
    case Control:
    case Target0:
    case Target0 + 1:
    case Target0 + 2: return 0;
    case DspAddr: return m_dsp_address;
    case DspData:
        // The read sees every write made so far, applied in time.
        m_queue->RenderTo(m_clock);
        m_queue->Flush();
        return static_cast<uint8_t>(m_synth->ReadRegister(m_dsp_address));
    case Port0:
    case Port0 + 1:
    case Port0 + 2:
    case Port0 + 3:
        if (core::Scheduler* scheduler = m_console->GetScheduler())
            scheduler->ApplyPortWrites();
        return m_console->ApuPortsOut()[address - Port0];
    case Aux0:
    case Aux0 + 1: return m_ram[address];
    case Counter0:
    case Counter0 + 1:
    case Counter0 + 2: return ReadTimerCounter(address - Counter0);
    default: return m_ram[address];
    }
}

void SpcCore::WriteIo(uint16_t address, uint8_t value) {
    switch (address) {
    case Control:
        m_ram[Control] = value;
        WriteControl(value);
        return;
    case DspAddr: m_dsp_address = value; return;
    case DspData: m_queue->Push(m_dsp_address, value, m_clock); return;
    case Port0:
    case Port0 + 1:
    case Port0 + 2:
    case Port0 + 3:
        if (core::Scheduler* scheduler = m_console->GetScheduler())
            scheduler->WritePort(1, address - Port0, value);
        return;
    case Aux0:
    case Aux0 + 1: return;
    case Target0:
    case Target0 + 1:
    case Target0 + 2:
        m_timers[address - Target0].target = value;
        UpdateTimerPeriod(address - Target0);
        return;
    default: // TEST and the counters keep what is written as RAM
        m_ram[address] = value;
        return;
    }
}

void SpcCore::WriteControl(uint8_t value) {
    uint8_t* boot_area = m_ram + BootAreaStart;
    if ((value & ControlBootArea) != 0 && m_ipl_on == 0) {
        std::memcpy(m_ram_under_boot.data(), boot_area, BootAreaBytes);
        std::memcpy(boot_area, m_boot_image.data(), BootAreaBytes);
        m_ipl_on = 1;
    } else if ((value & ControlBootArea) == 0 && m_ipl_on != 0) {
        std::memcpy(boot_area, m_ram_under_boot.data(), BootAreaBytes);
        m_ipl_on = 0;
    }
    if (value & ControlClearPorts01)
        ClearInputPorts(0);
    if (value & ControlClearPorts23)
        ClearInputPorts(2);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint8_t bit = (value >> i) & 1;
        // Setting an enable restarts the timer; re-writing a set one does not.
        if (m_timers[i].enabled == 0 && bit != 0)
            m_timers[i].base_clock = m_clock;
        m_timers[i].enabled = bit;
    }
}

// Clears a pair of the ports the SPC700 reads, and any CPU write to them still in flight.
void SpcCore::ClearInputPorts(uint32_t first) {
    if (core::Scheduler* scheduler = m_console->GetScheduler()) {
        scheduler->WritePort(0, first, 0);
        scheduler->WritePort(0, first + 1, 0);
    }
    m_console->ApuPortsOut()[first + 1] = 0;
    m_console->ApuPortsOut()[first] = 0;
}

// A tick or more has passed since the timer's base clock.
uint8_t SpcCore::TakeTimerTicks(SpcTimer& timer, uint32_t elapsed) {
    const uint32_t period = timer.period_clocks;
    if (elapsed - period < period) {
        timer.base_clock += period;
        return 1;
    }
    const uint32_t ticks = elapsed / period;
    timer.base_clock += ticks * period;
    return static_cast<uint8_t>(ticks & 15);
}

// Timers 0 and 1 tick every target × 128 source cycles, timer 2 every target × 16; a
// target of 0 counts as 256.
void SpcCore::UpdateTimerPeriod(uint32_t index) {
    SpcTimer& timer = m_timers[index];
    const uint32_t target = timer.target == 0 ? 256u : timer.target;
    const uint32_t cycles = target * (index < 2 ? 128u : 16u);
    const double clocks = std::floor(cycles * TimerSourceClocks * m_speed_ratio + 0.5);
    // The ratio comes from the host's speed value: keep the period a usable 32-bit count.
    if (!(clocks >= 1.0))
        timer.period_clocks = 1;
    else if (clocks > 2147483647.0)
        timer.period_clocks = 2147483647u;
    else
        timer.period_clocks = static_cast<uint32_t>(clocks);
}

void SpcCore::UpdateTimerPeriods() {
    for (uint32_t i = 0; i < 3; ++i)
        UpdateTimerPeriod(i);
}

} // namespace vorlan::apu
