// Drives the sound synthesizer with arbitrary register writes between runs of output frames:
// random ADSR and GAIN bytes, key-ons and key-offs, at an output rate the input picks, over a
// sound RAM the input fills. Any read or write outside a buffer, or undefined arithmetic (an
// envelope counter that overflows), ends the run.
#include "apu/dsp/dsp_synth.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace vorlan;

namespace {
constexpr int32_t FuzzRates[] = {8000, 32000, 44100, 48000, 96000, 192000};

struct Rig {
    std::array<uint8_t, 65536> ram{};
    std::array<uint8_t, 128> registers{};
    std::unique_ptr<apu::DspSynth> synth =
        std::make_unique<apu::DspSynth>(apu::DspMemory{ram.data(), registers.data()});
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 1)
        return 0;
    rig.ram.fill(0);
    // The input also serves as sound RAM, so that its samples and directory are arbitrary.
    for (size_t i = 0; i < size; ++i)
        rig.ram[(i * 251) & 0xFFFF] = data[i];
    apu::DspSynth& synth = *rig.synth;
    synth.Reset();
    synth.SetOutputRate(FuzzRates[data[0] % std::size(FuzzRates)]);
    int16_t frame[2];
    // Each triple: a register, its byte, and up to 255 frames (a multiple of 16) to render.
    for (size_t at = 1; at + 3 <= size; at += 3) {
        synth.WriteRegister(data[at] & 0x7F, data[at + 1]);
        const uint32_t frames = data[at + 2] * 16u;
        for (uint32_t i = 0; i < frames; ++i)
            synth.RenderFrame((i & 1) != 0 ? frame : nullptr);
        synth.ReadRegister(data[at] & 0x7F);
    }
    return 0;
}
