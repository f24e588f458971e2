// The scheduler's share of a saved state: the "SCHD" chunk, packed and checked here, and the
// scheduler's save and load of it.
#include "core/scheduler/scheduler.h"

#include "core/memory/little_endian.h"
#include "core/scheduler/private/scheduler_chunk.h"

#include <cstdlib>

namespace vorlan::core {
namespace {
namespace at = scheduler_chunk;

constexpr uint8_t NmiPendingBit = 0x01;
constexpr uint8_t IrqPendingBit = 0x02;
constexpr uint8_t HirqDoneBit = 0x01;
constexpr uint8_t HdmaDoneBit = 0x02;
constexpr uint8_t VirqMatchedBit = 0x04;
constexpr uint8_t RefreshDoneBit = 0x08;
constexpr uint8_t RenderDoneBit = 0x10;

// The last line of a frame starts at most this far into it.
constexpr int64_t LastLineStartClocks = int64_t{LineClocks} * (LinesPerFrame - 1);

uint8_t Bit(bool on, uint8_t bit) {
    return on ? bit : 0;
}

int32_t LoadSigned(const uint8_t* p) {
    return static_cast<int32_t>(LoadLe32(p));
}

void StoreSigned(uint8_t* p, int32_t value) {
    StoreLe32(p, static_cast<uint32_t>(value));
}

// Whether `value` lies within `frames` frames' clocks of `reference`, in arithmetic that cannot
// wrap.
bool IsWithinFramesOf(int32_t value, int32_t reference, int64_t frames) {
    return std::llabs(int64_t{value} - reference) <= frames * FrameRebaseClocks;
}
} // namespace

void PackSchedulerChunk(const SchedulerTiming& t, SchedulerChunk& out) {
    uint8_t* c = out.data();
    out.fill(0);
    StoreSigned(c + at::Time, t.time_clocks);
    StoreSigned(c + at::LineStart, t.line_start_clocks);
    c[at::DmaPhase] = static_cast<uint8_t>(t.dma_phase_clocks);
    c[at::Deliveries] = Bit(t.nmi_pending, NmiPendingBit) | Bit(t.irq_pending, IrqPendingBit);
    c[at::LineFlags] = Bit(t.hirq_done, HirqDoneBit) | Bit(t.hdma_done, HdmaDoneBit) |
                       Bit(t.virq_matched, VirqMatchedBit) | Bit(t.refresh_done, RefreshDoneBit) |
                       Bit(t.render_done, RenderDoneBit);
    StoreSigned(c + at::ApuDebt, t.apu_debt_clocks);
    StoreSigned(c + at::IrqTime, t.irq_time_clocks);
    StoreSigned(c + at::NmiTime, t.nmi_time_clocks);
    StoreLe32(c + at::IrqSources, t.irq_sources);
    for (uint32_t i = 0; i < 4; ++i) {
        c[at::PortsWaiting] |= Bit(t.cpu_to_apu_pending[i], static_cast<uint8_t>(1u << i)) |
                               Bit(t.apu_to_cpu_pending[i], static_cast<uint8_t>(0x10u << i));
        c[at::CpuToApuValues + i] = t.cpu_to_apu_values[i];
        c[at::ApuToCpuValues + i] = t.apu_to_cpu_values[i];
        StoreSigned(c + at::CpuToApuTimes + 4 * i, t.cpu_to_apu_times_clocks[i]);
        StoreSigned(c + at::ApuToCpuTimes + 4 * i, t.apu_to_cpu_times_clocks[i]);
    }
}

bool UnpackSchedulerChunk(const SchedulerChunk& in, SchedulerTiming& t) {
    const uint8_t* c = in.data();
    t = SchedulerTiming{};
    t.time_clocks = LoadSigned(c + at::Time);
    t.line_start_clocks = LoadSigned(c + at::LineStart);
    t.dma_phase_clocks = c[at::DmaPhase];
    const uint8_t deliveries = c[at::Deliveries];
    t.nmi_pending = (deliveries & NmiPendingBit) != 0;
    t.irq_pending = (deliveries & IrqPendingBit) != 0;
    const uint8_t line = c[at::LineFlags];
    t.hirq_done = (line & HirqDoneBit) != 0;
    t.hdma_done = (line & HdmaDoneBit) != 0;
    t.virq_matched = (line & VirqMatchedBit) != 0;
    t.refresh_done = (line & RefreshDoneBit) != 0;
    t.render_done = (line & RenderDoneBit) != 0;
    t.apu_debt_clocks = LoadSigned(c + at::ApuDebt);
    t.irq_time_clocks = LoadSigned(c + at::IrqTime);
    t.nmi_time_clocks = LoadSigned(c + at::NmiTime);
    t.irq_sources = LoadLe32(c + at::IrqSources) & IrqSourceMask;
    for (uint32_t i = 0; i < 4; ++i) {
        t.cpu_to_apu_pending[i] = (c[at::PortsWaiting] >> i) & 1;
        t.apu_to_cpu_pending[i] = (c[at::PortsWaiting] >> (4 + i)) & 1;
        t.cpu_to_apu_values[i] = c[at::CpuToApuValues + i];
        t.apu_to_cpu_values[i] = c[at::ApuToCpuValues + i];
        t.cpu_to_apu_times_clocks[i] = LoadSigned(c + at::CpuToApuTimes + 4 * i);
        t.apu_to_cpu_times_clocks[i] = LoadSigned(c + at::ApuToCpuTimes + 4 * i);
    }

    if (t.dma_phase_clocks >= DmaClockDivider)
        return false;
    // Line ends add to the line start and only a frame's end brings it back to 0.
    if (t.line_start_clocks < 0 || t.line_start_clocks > LastLineStartClocks)
        return false;
    // A state is taken at most an instruction past an event; a frame's end steps the time within
    // the line back by up to 2.
    const int64_t into_line = int64_t{t.time_clocks} - t.line_start_clocks;
    if (into_line < -LineClocks || into_line > 2 * LineClocks)
        return false;
    // The sound CPU runs off its debt before the next instruction of the main CPU.
    if (!IsWithinFramesOf(t.apu_debt_clocks, 0, 1))
        return false;
    // A delivery is handled within an instruction of its time. A port write waits for the other
    // side's read, but its time stops falling a frame back, and the time is within a frame of
    // that frame's end.
    const auto is_waiting_time = [&t](bool pending, int32_t time) {
        return !pending || IsWithinFramesOf(time, t.time_clocks, 2);
    };
    if (!is_waiting_time(t.irq_pending, t.irq_time_clocks) ||
        !is_waiting_time(t.nmi_pending, t.nmi_time_clocks))
        return false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!is_waiting_time(t.cpu_to_apu_pending[i], t.cpu_to_apu_times_clocks[i]) ||
            !is_waiting_time(t.apu_to_cpu_pending[i], t.apu_to_cpu_times_clocks[i]))
            return false;
    }
    return true;
}

SchedulerTiming Scheduler::Timing() const {
    SchedulerTiming t;
    t.time_clocks = m_time;
    t.line_start_clocks = m_line_start;
    t.dma_phase_clocks = m_clock_count_phase;
    t.apu_debt_clocks = m_apu_debt;
    t.irq_time_clocks = m_irq_time;
    t.nmi_time_clocks = m_nmi_time;
    t.irq_sources = m_irq_sources;
    t.nmi_pending = m_nmi_pending;
    t.irq_pending = m_irq_pending;
    t.hirq_done = m_hirq_done;
    t.hdma_done = m_hdma_done;
    t.virq_matched = m_virq_matched;
    t.refresh_done = m_refresh_done;
    t.render_done = m_render_done;
    t.cpu_to_apu_values = m_cpu_to_apu_values;
    t.apu_to_cpu_values = m_apu_to_cpu_values;
    t.cpu_to_apu_times_clocks = m_cpu_to_apu_times;
    t.apu_to_cpu_times_clocks = m_apu_to_cpu_times;
    t.cpu_to_apu_pending = m_cpu_to_apu_pending;
    t.apu_to_cpu_pending = m_apu_to_cpu_pending;
    return t;
}

void Scheduler::SetTiming(const SchedulerTiming& t) {
    m_time = t.time_clocks;
    m_line_start = t.line_start_clocks;
    m_clock_count_phase = t.dma_phase_clocks;
    m_apu_debt = t.apu_debt_clocks;
    m_irq_time = t.irq_time_clocks;
    m_nmi_time = t.nmi_time_clocks;
    m_irq_sources = t.irq_sources;
    m_nmi_pending = t.nmi_pending;
    m_irq_pending = t.irq_pending;
    m_hirq_done = t.hirq_done;
    m_hdma_done = t.hdma_done;
    m_virq_matched = t.virq_matched;
    m_refresh_done = t.refresh_done;
    m_render_done = t.render_done;
    m_cpu_to_apu_values = t.cpu_to_apu_values;
    m_apu_to_cpu_values = t.apu_to_cpu_values;
    m_cpu_to_apu_times = t.cpu_to_apu_times_clocks;
    m_apu_to_cpu_times = t.apu_to_cpu_times_clocks;
    m_cpu_to_apu_pending = t.cpu_to_apu_pending;
    m_apu_to_cpu_pending = t.apu_to_cpu_pending;
    // No DMA runs between instructions, so nothing holds or defers a delivery.
    m_held = false;
    m_hold_sources = 0;
    m_irq_deferred = m_nmi_deferred = false;
    m_halt_repeat_clocks = 0;
    ComputeNextEvent();
}

namespace {
// A block over one chunk buffer, for a single save or load.
StateBlock ChunkBlock(SchedulerChunk& chunk) {
    StateBlock block(SchedulerChunkId, SchedulerChunkBytes);
    block.AddField(chunk.data(), 0, SchedulerChunkBytes);
    return block;
}
} // namespace

void Scheduler::SaveState(StateImage& image) const {
    SchedulerChunk chunk;
    PackSchedulerChunk(Timing(), chunk);
    StateBlock block = ChunkBlock(chunk);
    block.Write();
    image.AppendBlock(block);
}

bool Scheduler::CanLoadState(StateImage& image) const {
    SchedulerChunk chunk{};
    StateBlock block = ChunkBlock(chunk);
    if (!image.FindBlock(block))
        return true;
    SchedulerTiming scratch;
    return block.Restore() && UnpackSchedulerChunk(chunk, scratch);
}

bool Scheduler::HasChunkIn(StateImage& image) const {
    SchedulerChunk chunk{};
    StateBlock block = ChunkBlock(chunk);
    return image.FindBlock(block);
}

void Scheduler::LoadState(StateImage& image) {
    SchedulerChunk chunk{};
    StateBlock block = ChunkBlock(chunk);
    SchedulerTiming loaded;
    if (image.FindBlock(block) && block.Restore() && UnpackSchedulerChunk(chunk, loaded))
        SetTiming(loaded);
}

} // namespace vorlan::core
