// A machine host that keeps every presented frame (the drawn rectangle only) and holds pad 1.
// It takes no sound unless told a rate; then it takes each video frame's share of the second as
// the headless host does, counted from a frame number it is given, and keeps what it gets.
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
    void GetAudioBuffer(apu::AudioBlock* block) override {
        if (m_rate_hz == 0) {
            block->buffer = nullptr;
            return;
        }
        // Whole frames per video frame, the remainder carried, from the frame number on.
        const int64_t before = m_video_frames * m_rate_hz / 60;
        ++m_video_frames;
        const int64_t after = m_video_frames * m_rate_hz / 60;
        m_block.resize(static_cast<size_t>(after - before) * 2);
        block->buffer = m_block.data();
        block->rate = m_rate_hz;
        block->bits = 16;
        block->frames = static_cast<int32_t>(after - before);
        block->speed = m_speed;
    }
    void GetInput(core::InputQuery* query) override { core::AnswerInput(query, m_pads, nullptr); }
    void PresentVideo(ppu::VideoFrame* frame) override {
        std::vector<uint16_t> shown(static_cast<size_t>(frame->width) * frame->height);
        for (int32_t y = 0; y < frame->height; ++y)
            std::memcpy(shown.data() + static_cast<size_t>(y) * frame->width,
                        frame->pixels + static_cast<size_t>(y) * (frame->pitch / 2),
                        static_cast<size_t>(frame->width) * 2);
        frames.push_back(std::move(shown));
    }
    void SubmitAudio(apu::AudioBlock* block) override {
        if (block->buffer != nullptr)
            sound.insert(sound.end(), block->buffer, block->buffer + 2 * block->frames);
    }
    void Log(const char*, ...) override {}

    // Bits of PadButton.
    void SetPad1(uint32_t buttons) {
        for (uint32_t i = 0; i < core::PadButtonCount; ++i)
            m_pads[i] = (buttons >> i) & 1;
    }

    // Takes sound at this rate (0: none) from now on, as if `frames_run` video frames had run.
    void TakeSound(int32_t rate_hz, int64_t frames_run) {
        m_rate_hz = rate_hz;
        m_video_frames = frames_run;
    }

    // The host's speed in 16.16 (65536: real time), as a speed profile gives it.
    void SetSpeed(int32_t speed) { m_speed = speed; }

    std::vector<std::vector<uint16_t>> frames;
    std::vector<int16_t> sound; // stereo frames as received, left first

private:
    std::vector<uint16_t> m_pixels = std::vector<uint16_t>(BufferWidth * BufferHeight);
    int32_t m_pads[5 * core::PadButtonCount] = {};
    int32_t m_rate_hz = 0;
    int64_t m_video_frames = 0;
    int32_t m_speed = 65536;
    std::vector<int16_t> m_block;
};

} // namespace vorlan::tests
