// The scheduler's "SCHD" chunk: the timing it carries from one instruction to the next that a
// program can see, at explicit widths, and the checks a loaded chunk passes before it goes live.
// A state is outside input; the scheduler never produces the values these checks refuse.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::core {

// Where each field lies in the chunk, little-endian.
namespace scheduler_chunk {
constexpr uint32_t Time = 0; // signed 32-bit master clocks, as every time here
constexpr uint32_t LineStart = 4;
constexpr uint32_t DmaPhase = 8;   // master clocks since reset less time, modulo 8
constexpr uint32_t Deliveries = 9; // bit 0 NMI pending, bit 1 IRQ pending
// Bit 0 H-IRQ done, 1 HDMA done, 2 V-IRQ matched, 3 refresh done, 4 render done.
constexpr uint32_t LineFlags = 10;
constexpr uint32_t PortsWaiting = 11; // bits 0-3 CPU to APU port 0-3, bits 4-7 APU to CPU
constexpr uint32_t ApuDebt = 12;
constexpr uint32_t IrqTime = 16;
constexpr uint32_t NmiTime = 20;
constexpr uint32_t IrqSources = 24;
constexpr uint32_t CpuToApuValues = 28; // 4 bytes
constexpr uint32_t ApuToCpuValues = 32; // 4 bytes
constexpr uint32_t CpuToApuTimes = 36;  // 4 times
constexpr uint32_t ApuToCpuTimes = 52;  // 4 times
} // namespace scheduler_chunk
constexpr uint32_t SchedulerChunkBytes = 68;
using SchedulerChunk = std::array<uint8_t, SchedulerChunkBytes>;

// What the chunk holds, as the scheduler keeps it. A DMA's hold and the deliveries it defers
// are absent: both end inside the instruction that runs the DMA, and a state is taken between
// instructions.
struct SchedulerTiming {
    int32_t time_clocks = 0;
    int32_t line_start_clocks = 0;
    int32_t dma_phase_clocks = 0;
    int32_t apu_debt_clocks = 0;
    int32_t irq_time_clocks = 0;
    int32_t nmi_time_clocks = 0;
    uint32_t irq_sources = 0;
    bool nmi_pending = false;
    bool irq_pending = false;
    bool hirq_done = false;
    bool hdma_done = false;
    bool virq_matched = false;
    bool refresh_done = false;
    bool render_done = false;
    std::array<uint8_t, 4> cpu_to_apu_values{};
    std::array<uint8_t, 4> apu_to_cpu_values{};
    std::array<int32_t, 4> cpu_to_apu_times_clocks{};
    std::array<int32_t, 4> apu_to_cpu_times_clocks{};
    std::array<bool, 4> cpu_to_apu_pending{};
    std::array<bool, 4> apu_to_cpu_pending{};
};

void PackSchedulerChunk(const SchedulerTiming& timing, SchedulerChunk& out);
// False when the chunk holds a value that could overflow the time arithmetic or keep the frame
// loop busy for long: a phase of 8 or more, a line start outside a frame, a time far from the
// line start, an APU debt beyond a frame, a waiting delivery or port write far from the time.
// Bits no field uses are dropped.
bool UnpackSchedulerChunk(const SchedulerChunk& in, SchedulerTiming& out);

} // namespace vorlan::core
