// The "SPCT" chunk: the sound CPU's clock, its timers' progress into their next ticks and the
// sound clock's position against it, packed and checked here.
#include "apu/spc700/private/spc_timing_chunk.h"

#include "core/memory/little_endian.h"

#include <cstdlib>

namespace vorlan::apu {
namespace {
namespace at = spc_timing_chunk;

// A second of master clocks: the sound clock is rendered up to the sound CPU's at every frame
// end and a hand-over leaves it less than an output frame ahead, so a save finds it within a
// frame or two of the sound CPU's.
constexpr int64_t SoundClockReach = 21442080;
} // namespace

void PackSpcTimingChunk(const SpcTiming& t, SpcTimingChunk& out) {
    uint8_t* c = out.data();
    out.fill(0);
    core::StoreLe32(c + at::Clock, t.clock);
    for (uint32_t i = 0; i < 3; ++i)
        core::StoreLe32(c + at::TimerProgress + 4 * i, t.timer_progress_clocks[i]);
    core::StoreLe32(c + at::SoundClock, static_cast<uint32_t>(t.sound_clock_lead));
    core::StoreLe32(c + at::Fraction, static_cast<uint32_t>(t.fraction));
    core::StoreLe32(c + at::Rate, static_cast<uint32_t>(t.rate_hz));
}

bool UnpackSpcTimingChunk(const SpcTimingChunk& in, SpcTiming& t) {
    const uint8_t* c = in.data();
    SpcTiming loaded;
    loaded.clock = core::LoadLe32(c + at::Clock);
    for (uint32_t i = 0; i < 3; ++i)
        loaded.timer_progress_clocks[i] = core::LoadLe32(c + at::TimerProgress + 4 * i);
    loaded.sound_clock_lead = static_cast<int32_t>(core::LoadLe32(c + at::SoundClock));
    loaded.fraction = static_cast<int32_t>(core::LoadLe32(c + at::Fraction));
    loaded.rate_hz = static_cast<int32_t>(core::LoadLe32(c + at::Rate));
    // Every rendered frame leaves the remainder at (remainder + sample clock) mod rate, less the
    // rate: from minus the rate (a frame that ends on a whole master clock) to -1. A fresh or
    // restarted sound clock holds 0.
    if (std::llabs(int64_t{loaded.sound_clock_lead}) >= SoundClockReach || loaded.rate_hz <= 0 ||
        loaded.fraction > 0 || loaded.fraction < -loaded.rate_hz)
        return false;
    t = loaded;
    return true;
}

} // namespace vorlan::apu
