// The settings the sound synthesizer reads every frame: which voices are mixed and the
// synthesis flags. The owner fills it from the user's sound settings and keeps it alive.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::apu {

// Bits of DspOptions::param.
constexpr uint32_t DspParamLowPass = 0x02;       // output low-pass filter
constexpr uint32_t DspParamSinc = 0x08;          // windowed-sinc interpolation (wins over gaussian)
constexpr uint32_t DspParamGauss = 0x10;         // gaussian interpolation; neither bit: linear
constexpr uint32_t DspParamCrossFeedback = 0x20; // echo feedback mixed across the channels

struct DspOptions {
    std::array<uint8_t, 8> channel_enabled = {1, 1, 1, 1, 1, 1, 1, 1}; // ch0_enabled..ch7_enabled
    uint32_t param = DspParamSinc;
};

} // namespace vorlan::apu
