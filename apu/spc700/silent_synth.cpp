// The silent stand-in synthesizer (see private/silent_synth.h).
#include "apu/spc700/private/silent_synth.h"

#include "core/console/console.h"

#include <cstring>

namespace vorlan::apu {

// Stores register writes in the console's own DSP register array, where reads find them again, and
// renders every frame as two zero samples.
SilentSynth::SilentSynth(core::Console* console) : m_registers(console->DspRegisters()) {}

void SilentSynth::Reset() {
    std::memset(m_registers, 0, core::DspRegisterBytes);
}

void SilentSynth::WriteRegister(uint32_t reg, uint32_t value) {
    // An out-of-range write is dropped, not wrapped.
    if (reg < core::DspRegisterBytes)
        m_registers[reg] = static_cast<uint8_t>(value);
}

int32_t SilentSynth::ReadRegister(uint32_t reg) const {
    // Out-of-range reads wrap, so index DspRegisterBytes returns register 0.
    return m_registers[reg % core::DspRegisterBytes];
}

void SilentSynth::RenderFrame(int16_t* frame) {
    if (frame == nullptr)
        return;
    frame[0] = 0;
    frame[1] = 0;
}

} // namespace vorlan::apu
