// The SPC700 sound CPU with its I/O registers, timers and boot program.
// Stand-in until the core lands: every instruction costs two cycles and sound is silence.
#pragma once

#include "apu/audio_block.h"

#include <cstdint>

namespace vorlan::core {
class Console;
class StateImage;
} // namespace vorlan::core

namespace vorlan::apu {

class SpcCore {
public:
    explicit SpcCore(core::Console* console);
    virtual ~SpcCore() = default;
    virtual void Reset();

    // One instruction: adds its cost to the core's clock and returns it in master clocks.
    uint32_t Step() {
        m_clock += 42;
        return 42;
    }
    // The SPC700 clock in master clocks; never rebased (compare by unsigned difference).
    uint32_t Clock() const { return m_clock; }
    // Renders the queued S-DSP writes up to the given SPC700 clock (end of every frame).
    void RenderQueuedWritesTo(uint32_t clock);

    void FillAudioBlock(AudioBlock* block);
    void SaveState(core::StateImage& image);
    bool LoadState(core::StateImage& image);

private:
    core::Console* m_console;
    uint32_t m_clock = 0;
    uint32_t m_rendered_to = 0;
};

} // namespace vorlan::apu
