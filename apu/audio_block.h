// One request for sound between the host and the audio unit.
#pragma once

#include <cstdint>

namespace vorlan::apu {

// Signed 16-bit stereo, interleaved, left first: 4 bytes per frame.
struct AudioBlock {
    int16_t* buffer = nullptr; // null: no sound this frame
    int32_t rate = 0;          // output rate in Hz, set by the host
    int32_t bits = 0;          // bits per sample; only 16 is served
    int32_t frames = 0;        // in: frames wanted; out: frames delivered
    int32_t speed = 0;         // host speed, 16.16 fixed point (65536 normal), or 0
};

} // namespace vorlan::apu
