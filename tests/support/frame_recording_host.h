// A machine host that keeps every presented frame (the drawn rectangle only) and holds pad 1.
// It takes no sound: the synthesizer's own state (voice positions, echo) is not part of a saved
// state, so the sound after a load is not expected to match.
#pragma once

#include "core/machine/machine_host.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vorlan::tests {

class FrameRecordingHost final : public core::MachineHost {
public:
    static constexpr int32_t BufferWidth = 520;
    static constexpr int32_t BufferHeight = 488;

    void GetVideoBuffer(ppu::VideoFrame* frame) override {
        frame->pixels = m_pixels.data();
        frame->pitch = BufferWidth * 2;
        frame->pixel_size = 2;
    }
    void GetAudioBuffer(apu::AudioBlock* block) override { block->buffer = nullptr; }
    void GetInput(core::InputQuery* query) override { core::AnswerInput(query, m_pads, nullptr); }
    void PresentVideo(ppu::VideoFrame* frame) override {
        std::vector<uint16_t> shown(static_cast<size_t>(frame->width) * frame->height);
        for (int32_t y = 0; y < frame->height; ++y)
            std::memcpy(shown.data() + static_cast<size_t>(y) * frame->width,
                        frame->pixels + static_cast<size_t>(y) * (frame->pitch / 2),
                        static_cast<size_t>(frame->width) * 2);
        frames.push_back(std::move(shown));
    }
    void SubmitAudio(apu::AudioBlock*) override {}
    void Log(const char*, ...) override {}

    // Bits of PadButton.
    void SetPad1(uint32_t buttons) {
        for (uint32_t i = 0; i < core::PadButtonCount; ++i)
            m_pads[i] = (buttons >> i) & 1;
    }

    std::vector<std::vector<uint16_t>> frames;

private:
    std::vector<uint16_t> m_pixels = std::vector<uint16_t>(BufferWidth * BufferHeight);
    int32_t m_pads[5 * core::PadButtonCount] = {};
};

} // namespace vorlan::tests
