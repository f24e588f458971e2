// The scheduler's state chunk: every field comes back as packed, and the checks take the values
// the scheduler produces and refuse those it could not run from.
#include "core/scheduler/private/scheduler_chunk.h"
#include "core/scheduler/scheduler.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

namespace vorlan::core {
namespace {

// Distinct values in every field, each a plausible one.
SchedulerTiming Sample() {
    SchedulerTiming t;
    // With LineClocks at 1364 this line starts at clock 177320, and the time on the next line is
    // 177837. The waiting times further down are set relative to that time, so the unpack checks
    // accept the sample as it stands.
    t.line_start_clocks = 130 * LineClocks;
    t.time_clocks = t.line_start_clocks + 517;
    t.dma_phase_clocks = 6;
    // A negative debt shows that the sign survives the trip through four unsigned bytes.
    t.apu_debt_clocks = -37;
    t.irq_time_clocks = t.time_clocks - 5;
    t.nmi_time_clocks = t.time_clocks - 11;
    t.irq_sources = TimerIrqSource | 4;
    t.nmi_pending = true;
    t.irq_pending = true;
    // The five line flags alternate between true and false, so two neighbours exchanged in packing
    // would change the byte.
    t.hirq_done = true;
    t.hdma_done = false;
    t.virq_matched = true;
    t.refresh_done = false;
    t.render_done = true;
    t.cpu_to_apu_values = {0x11, 0x22, 0x33, 0x44};
    t.apu_to_cpu_values = {0x55, 0x66, 0x77, 0x88};
    // Entry 2 is marked waiting below and lies a whole frame back, the oldest time the scheduler
    // lets a waiting write reach. Entry 3 is not waiting.
    t.cpu_to_apu_times_clocks = {t.time_clocks - 1, t.time_clocks - 2, -FrameRebaseClocks, 9};
    t.apu_to_cpu_times_clocks = {t.time_clocks - 40, 3, 5, 7};
    // The two directions wait on opposite ports, so packing one direction's flags in place of the
    // other's cannot go unnoticed.
    t.cpu_to_apu_pending = {true, false, true, false};
    t.apu_to_cpu_pending = {false, true, false, true};
    return t;
}

// Compares times even where the matching pending flag is false, so packing has to keep those too.
// A field added to SchedulerTiming must be added here as well, or the round trip would pass
// without it.
bool SameTiming(const SchedulerTiming& a, const SchedulerTiming& b) {
    return a.time_clocks == b.time_clocks && a.line_start_clocks == b.line_start_clocks &&
           a.dma_phase_clocks == b.dma_phase_clocks && a.apu_debt_clocks == b.apu_debt_clocks &&
           a.irq_time_clocks == b.irq_time_clocks && a.nmi_time_clocks == b.nmi_time_clocks &&
           a.irq_sources == b.irq_sources && a.nmi_pending == b.nmi_pending &&
           a.irq_pending == b.irq_pending && a.hirq_done == b.hirq_done &&
           a.hdma_done == b.hdma_done && a.virq_matched == b.virq_matched &&
           a.refresh_done == b.refresh_done && a.render_done == b.render_done &&
           a.cpu_to_apu_values == b.cpu_to_apu_values &&
           a.apu_to_cpu_values == b.apu_to_cpu_values &&
           a.cpu_to_apu_times_clocks == b.cpu_to_apu_times_clocks &&
           a.apu_to_cpu_times_clocks == b.apu_to_cpu_times_clocks &&
           a.cpu_to_apu_pending == b.cpu_to_apu_pending &&
           a.apu_to_cpu_pending == b.apu_to_cpu_pending;
}

TEST(SchedulerChunk, EveryFieldComesBackAsPacked) {
    // The sample and its complement in every flag, so that no bit leaks into another field.
    SchedulerTiming flipped = Sample();
    // Both flags are true in the sample, so clearing them is the same as flipping them. The IRQ
    // and NMI times stay set and must still come back.
    flipped.nmi_pending = flipped.irq_pending = false;
    flipped.hirq_done = !flipped.hirq_done;
    flipped.hdma_done = !flipped.hdma_done;
    flipped.virq_matched = !flipped.virq_matched;
    flipped.refresh_done = !flipped.refresh_done;
    flipped.render_done = !flipped.render_done;
    for (bool& pending : flipped.cpu_to_apu_pending)
        pending = !pending;
    for (bool& pending : flipped.apu_to_cpu_pending)
        pending = !pending;
    for (const SchedulerTiming& timing : {Sample(), flipped}) {
        SchedulerChunk chunk;
        PackSchedulerChunk(timing, chunk);
        SchedulerTiming back;
        // Asserted first, because after a refusal the comparison below would say nothing about the
        // packing.
        ASSERT_TRUE(UnpackSchedulerChunk(chunk, back));
        EXPECT_TRUE(SameTiming(back, timing));
    }
}

// The round trip alone would still pass if pack and unpack moved a field together, so this test
// pins offsets, byte order and bit positions that existing saved states depend on.
TEST(SchedulerChunk, FieldsLieWhereTheLayoutSays) {
    SchedulerChunk chunk;
    PackSchedulerChunk(Sample(), chunk);
    // Reads four bytes, lowest first. The top byte is widened to unsigned before its shift so that
    // it does not run into the sign bit of an int; DB FF FF FF comes back as -37.
    const auto le32 = [&chunk](uint32_t at) {
        return static_cast<int32_t>(chunk[at] | (chunk[at + 1] << 8) | (chunk[at + 2] << 16) |
                                    (static_cast<uint32_t>(chunk[at + 3]) << 24));
    };
    namespace at = scheduler_chunk;
    EXPECT_EQ(le32(at::Time), 130 * LineClocks + 517);
    EXPECT_EQ(le32(at::LineStart), 130 * LineClocks);
    EXPECT_EQ(chunk[at::DmaPhase], 6);
    EXPECT_EQ(chunk[at::Deliveries], 0x03);
    // Bits 0, 2 and 4 stand for the three flags set in the sample: H-IRQ done, V-IRQ matched and
    // render done. The two clear ones leave bits 1 and 3 at 0.
    EXPECT_EQ(chunk[at::LineFlags], 0x01 | 0x04 | 0x10);
    // The low four bits are the CPU-to-APU ports, with 0 and 2 waiting, and the high four the
    // other direction, with 1 and 3 waiting: 0x05 and 0xA0.
    EXPECT_EQ(chunk[at::PortsWaiting], 0x05 | 0xA0);
    EXPECT_EQ(le32(at::ApuDebt), -37);
    EXPECT_EQ(le32(at::IrqSources), 6);
    EXPECT_EQ(chunk[at::CpuToApuValues + 3], 0x44);
    EXPECT_EQ(chunk[at::ApuToCpuValues], 0x55);
    // Each port time takes four bytes, so offset 8 is port 2 and offset 12 below is port 3.
    EXPECT_EQ(le32(at::CpuToApuTimes + 8), -FrameRebaseClocks);
    EXPECT_EQ(le32(at::ApuToCpuTimes + 12), 7);
}

struct CheckCase {
    // A std::function rather than a plain function pointer, since some of the cases use a
    // capturing lambda.
    std::function<void(SchedulerTiming&)> change;
    bool loads;
    const char* why;
};

TEST(SchedulerChunk, ChecksTakeWhatTheSchedulerProducesAndRefuseTheRest) {
    const int64_t last_line_start = int64_t{LineClocks} * 261;
    const CheckCase cases[] = {
        {[](SchedulerTiming& t) { t.dma_phase_clocks = 7; }, true, "the last phase"},
        {[](SchedulerTiming& t) { t.dma_phase_clocks = 8; }, false, "eight phases only"},
        {[](SchedulerTiming& t) { t.line_start_clocks = t.time_clocks = 0; }, true,
         "the first line of a frame"},
        {[&](SchedulerTiming& t) {
             t.line_start_clocks = static_cast<int32_t>(last_line_start);
             // The time moves along with the line start, because a time too far from its line is
             // refused on its own account and would hide what this case tests.
             t.time_clocks = t.line_start_clocks + 1000;
         },
         true, "the last line"},
        {[&](SchedulerTiming& t) {
             t.line_start_clocks = static_cast<int32_t>(last_line_start + 1);
             t.time_clocks = t.line_start_clocks;
         },
         false, "a line start no line end gives"},
        {[](SchedulerTiming& t) { t.line_start_clocks = t.time_clocks = -1; }, false,
         "a line start before the frame"},
        {[](SchedulerTiming& t) { t.time_clocks = t.line_start_clocks - 2; }, true,
         "a frame's end steps the line back 2"},
        {[](SchedulerTiming& t) { t.time_clocks = t.line_start_clocks - LineClocks - 1; }, false,
         "a time more than a line before its line"},
        {[](SchedulerTiming& t) { t.time_clocks = t.line_start_clocks + 2 * LineClocks; }, true,
         "a long instruction past the line's end"},
        {[](SchedulerTiming& t) { t.time_clocks = t.line_start_clocks + 2 * LineClocks + 1; },
         false, "a time two lines on"},
        {[](SchedulerTiming& t) { t.time_clocks = INT32_MAX; }, false, "a time at the type's end"},
        {[](SchedulerTiming& t) { t.apu_debt_clocks = FrameRebaseClocks; }, true,
         "a frame of sound CPU work"},
        {[](SchedulerTiming& t) { t.apu_debt_clocks = INT32_MAX; }, false,
         "minutes of sound CPU work in one step"},
        {[](SchedulerTiming& t) { t.apu_debt_clocks = INT32_MIN; }, false,
         "a sound CPU minutes ahead"},
        {[](SchedulerTiming& t) { t.irq_time_clocks = INT32_MIN; }, false,
         "a waiting IRQ that the frame end would wrap"},
        {[](SchedulerTiming& t) {
             // The same time is refused in the case before, where the IRQ is waiting. Only the
             // flag differs, so the check has to look at the flag before the time.
             t.irq_pending = false;
             t.irq_time_clocks = INT32_MIN;
         },
         true, "an IRQ time of no waiting IRQ is never used"},
        {[](SchedulerTiming& t) { t.nmi_time_clocks = t.time_clocks + 3 * FrameRebaseClocks; },
         false, "a waiting NMI frames ahead"},
        {[](SchedulerTiming& t) { t.cpu_to_apu_times_clocks[0] = INT32_MIN; }, false,
         "a waiting port write that the frame end would wrap"},
        {[](SchedulerTiming& t) { t.apu_to_cpu_times_clocks[1] = INT32_MAX; }, false,
         "a waiting port write far ahead"},
        {[](SchedulerTiming& t) { t.apu_to_cpu_times_clocks[0] = INT32_MAX; }, true,
         "the time of a port with nothing waiting is never used"},
    };
    for (const CheckCase& c : cases) {
        // Each case starts from a fresh sample and leaves the other fields alone. In the
        // first-line case the time is 0 while the IRQ still waits at 177832, which loads because
        // that is less than a frame ahead.
        SchedulerTiming timing = Sample();
        c.change(timing);
        SchedulerChunk chunk;
        // Packing carries impossible values through without complaint; the refusal comes from
        // unpacking alone.
        PackSchedulerChunk(timing, chunk);
        SchedulerTiming back;
        EXPECT_EQ(UnpackSchedulerChunk(chunk, back), c.loads) << c.why;
    }
}

TEST(SchedulerChunk, BitsNoFieldUsesAreDropped) {
    SchedulerChunk chunk;
    PackSchedulerChunk(Sample(), chunk);
    namespace at = scheduler_chunk;
    chunk[at::Deliveries] |= 0xFC;
    chunk[at::LineFlags] |= 0xE0;
    // The sample's sources are 6, so this byte becomes 0x87 and must come back as 6. The line
    // after next sets the top byte of the same four-byte field.
    chunk[at::IrqSources] |= 0x81;
    chunk[at::IrqSources + 3] = 0xFF;
    SchedulerTiming back;
    // Stray bits must not cause a refusal, unlike the out-of-range values in the test above.
    ASSERT_TRUE(UnpackSchedulerChunk(chunk, back));
    EXPECT_TRUE(SameTiming(back, Sample()));
}

} // namespace
} // namespace vorlan::core
