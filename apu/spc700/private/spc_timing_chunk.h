// The sound CPU's "SPCT" chunk: the timing the "SPCF" chunk's sound-file layout has no room
// for, at explicit widths, and the checks a loaded chunk passes before it goes live. A state
// of an earlier build lacks it; the load then restarts the clock, the timers' ticks and the
// sound clock at 0, as those builds did.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::apu {

// Where each field lies in the chunk, little-endian.
namespace spc_timing_chunk {
constexpr uint32_t Clock = 0;         // the sound CPU's clock, master clocks since reset
constexpr uint32_t TimerProgress = 4; // 3 × 32 bits: clocks since each timer's base clock
constexpr uint32_t SoundClock = 16;   // signed: the sound clock less the sound CPU's
constexpr uint32_t Fraction = 20;     // signed: the sound clock's remainder, in output frames
constexpr uint32_t Rate = 24;         // the output rate the remainder counts in
} // namespace spc_timing_chunk
constexpr uint32_t SpcTimingChunkBytes = 28;
using SpcTimingChunk = std::array<uint8_t, SpcTimingChunkBytes>;

struct SpcTiming {
    uint32_t clock = 0;
    // Master clocks since each timer's uncounted tick began: its unread ticks and its way into
    // the next. Any value can be reached (a timer left unread, or off since it was last on)
    // and the counter read divides it by a period that is never 0, so none is refused.
    std::array<uint32_t, 3> timer_progress_clocks{};
    int32_t sound_clock_lead = 0;
    int32_t fraction = 0;
    int32_t rate_hz = 0;
};

void PackSpcTimingChunk(const SpcTiming& timing, SpcTimingChunk& out);
// False (out untouched) when the chunk holds what the core never writes and the load could not
// go on from: a sound clock a second or more from the sound CPU's (the next frame would render
// that second at once), a rate outside what the hosts ask (MinOutputRate..MaxOutputRate), a
// remainder above 0 (rendering leaves it below 0, a restart at 0) or below minus the rate. A
// state without the synthesizer's chunk (`beside_synth_chunk` false: an earlier build's) may
// hold a remainder of an earlier rate's frame, down to minus the highest rate; it is brought
// into the rate's frame. `why`, when given, receives the reason of a refusal.
bool UnpackSpcTimingChunk(const SpcTimingChunk& in, SpcTiming& out, bool beside_synth_chunk = true,
                          const char** why = nullptr);

} // namespace vorlan::apu
