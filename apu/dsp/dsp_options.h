// The settings the sound synthesizer reads on every frame: the "spc" section of the settings
// record (voice switches and synthesis flags), borrowed live so a change from the settings
// dialog is heard from the next frame on.
#pragma once

#include "engine/settings/settings_block.h"

#include <cstdint>

namespace vorlan::apu {

using DspOptions = engine::SoundOptions;

// Bits of DspOptions::param.
constexpr uint32_t DspParamLowPass = 0x02;       // output low-pass filter
constexpr uint32_t DspParamSinc = 0x08;          // windowed-sinc interpolation (wins over gaussian)
constexpr uint32_t DspParamGauss = 0x10;         // gaussian interpolation; neither bit: linear
constexpr uint32_t DspParamCrossFeedback = 0x20; // echo feedback mixed across the channels

} // namespace vorlan::apu
