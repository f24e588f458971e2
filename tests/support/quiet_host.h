// A machine host that draws nothing, plays nothing and touches no control: enough to run
// frames in tests that look only at the console's memories and state.
#pragma once

#include "core/machine/machine_host.h"

namespace vorlan::tests {

class QuietHost final : public core::MachineHost {
public:
    void GetVideoBuffer(ppu::VideoFrame* frame) override { frame->pixels = nullptr; }
    void GetAudioBuffer(apu::AudioBlock* block) override { block->buffer = nullptr; }
    void GetInput(core::InputQuery* query) override { core::AnswerInput(query, m_pads, m_mouse); }
    void PresentVideo(ppu::VideoFrame*) override {}
    void SubmitAudio(apu::AudioBlock*) override {}
    void Log(const char*, ...) override {}

private:
    int32_t m_pads[5 * core::PadButtonCount] = {};
    int32_t m_mouse[4] = {}; // dx, dy, left, right
};

} // namespace vorlan::tests
