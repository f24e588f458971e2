// Stands in for the S-DSP synthesizer until it joins the core: it keeps the register file
// and renders silence, so the queue runs at its real rate and timing.
#pragma once

#include <cstdint>

namespace vorlan::core {
class Console;
}

namespace vorlan::apu {

class SilentSynth {
public:
    explicit SilentSynth(core::Console* console);

    void Reset();
    void WriteRegister(uint32_t reg, uint32_t value);
    int32_t ReadRegister(uint32_t reg) const;
    void RenderFrame(int16_t* frame);
    void SetOutputRate(int32_t) {}
    void ReloadRegisters() {}

private:
    uint8_t* m_registers;
};

} // namespace vorlan::apu
