// What the synthesizer keeps for each of its eight voices.
#pragma once

#include "apu/dsp/private/brr_decoder.h"
#include "apu/dsp/private/envelope.h"
#include "apu/dsp/private/interpolation.h"

#include <array>
#include <cstdint>

namespace vorlan::apu {

// DspVoice::state bits; a voice plays while state is 0.
constexpr uint8_t VoiceSampleEnded = 0x01;
constexpr uint8_t VoiceReleased = 0x02;

struct DspVoice {
    int index = 0;
    float volume_left = 0.0f; // VOL(L) / 128
    float volume_right = 0.0f;
    uint32_t pitch = 0;          // 14 bits
    int32_t step = 0;            // position advance per output frame, 14-bit fraction
    bool noise = false;          // NON
    bool echo = false;           // EON
    bool modulates_next = false; // PMON bit of the next voice
    bool modulated = false;      // PMON bit of this voice
    Envelope envelope;
    // Position within the current block (14-bit fraction); for noise voices the noise clock.
    int32_t position = 0;
    int32_t output = 0;           // last output, rounded (OUTX source)
    int32_t modulation_input = 0; // the previous voice's output when it modulates this one
    uint8_t state = VoiceSampleEnded;
    bool end_flag = false; // of the most recently decoded block
    bool loop_flag = false;
    uint16_t brr_address = 0; // next block to decode
    BrrHistory history;       // for noise voices, p1 is the noise value
    std::array<int16_t, SampleRingSize> ring{};
    std::array<double, KernelRingSize> kernel_ring{}; // the ring again, for the kernels
    uint8_t ring_block = 0; // block (0-3) of the ring being played
};

} // namespace vorlan::apu
