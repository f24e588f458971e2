// The "SPCT" chunk: the sound CPU's clock, its timers' progress into their next ticks and the
// sound clock's position against it, packed and checked here.
#include "apu/dsp/dsp_synth.h"
#include "apu/spc700/dsp_queue.h"
#include "apu/spc700/private/spc_timing_chunk.h"
#include "core/memory/little_endian.h"

#include <algorithm>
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

bool UnpackSpcTimingChunk(const SpcTimingChunk& in, SpcTiming& t, bool beside_synth_chunk,
                          const char** why) {
    const uint8_t* c = in.data();
    SpcTiming loaded;
    loaded.clock = core::LoadLe32(c + at::Clock);
    for (uint32_t i = 0; i < 3; ++i)
        loaded.timer_progress_clocks[i] = core::LoadLe32(c + at::TimerProgress + 4 * i);
    loaded.sound_clock_lead = static_cast<int32_t>(core::LoadLe32(c + at::SoundClock));
    loaded.fraction = static_cast<int32_t>(core::LoadLe32(c + at::Fraction));
    loaded.rate_hz = static_cast<int32_t>(core::LoadLe32(c + at::Rate));
    const char* refusal = nullptr;
    if (std::llabs(int64_t{loaded.sound_clock_lead}) >= SoundClockReach)
        refusal = "the sound clock lies a second or more from the sound CPU's";
    else if (loaded.rate_hz < MinOutputRate || loaded.rate_hz > MaxOutputRate)
        refusal = "the output rate is one no host asks for";
    else if (loaded.fraction > 0)
        refusal = "the sound clock's remainder is above 0";
    else if (loaded.fraction < -loaded.rate_hz && beside_synth_chunk)
        refusal = "the sound clock's remainder is below minus the rate";
    else if (loaded.fraction < -loaded.rate_hz && loaded.fraction < -MaxOutputRate)
        refusal = "the sound clock's remainder is below minus any rate";
    if (refusal != nullptr) {
        if (why != nullptr)
            *why = refusal;
        return false;
    }
    // Every rendered frame leaves the remainder at (remainder + sample clock) mod rate, less the
    // rate: from minus the rate (a frame that ends on a whole master clock) to -1. A fresh or
    // restarted sound clock holds 0. Builds before the synthesizer's chunk took a new rate at
    // the hand-over without rescaling the remainder, so a state they saved in the frame after
    // the first hand-over at a rate below the power-on one (every power-on and reset at the
    // default 32000 Hz) holds a remainder of the old rate's frame: it keeps its share of that
    // frame, as a rate change does now. The old rate is the power-on one, or for a remainder
    // beyond it (a rate above it set by hand), at least the remainder's own size.
    if (loaded.fraction < -loaded.rate_hz) {
        const int64_t old_rate = std::max<int64_t>(DefaultOutputRateHz, -int64_t{loaded.fraction});
        loaded.fraction =
            static_cast<int32_t>(int64_t{loaded.fraction} * loaded.rate_hz / old_rate);
    }
    t = loaded;
    return true;
}

} // namespace vorlan::apu
