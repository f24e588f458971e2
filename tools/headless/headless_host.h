// A MachineHost that keeps the frame, the sound and the pad input in memory, for the headless
// runner, the benchmark and the tests.
#pragma once

#include "core/machine/machine_host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::tools {

class HeadlessHost final : public core::MachineHost {
public:
    static constexpr int32_t SampleRateHz = 32000;
    static constexpr int32_t FramesPerSecond = 60;

    explicit HeadlessHost(bool keep_audio = true);

    void GetVideoBuffer(ppu::VideoFrame* frame) override;
    void GetAudioBuffer(apu::AudioBlock* block) override;
    void GetInput(core::InputQuery* query) override;
    void PresentVideo(ppu::VideoFrame* frame) override;
    void SubmitAudio(apu::AudioBlock* block) override;
    void Log(const char* format, ...) override;

    // Pad 1 buttons, bits 11 to 0 = B Y SELECT START UP DOWN LEFT RIGHT A X L R.
    void SetPad1(uint32_t buttons);
    void SetDrawing(bool draw) { m_draw = draw; }
    // Asks for sound from now on as a run that has been going for `frames_run` frames does, so a
    // run loaded from a state takes the same shares of a second as the run it was saved from.
    void GoOnAfter(uint64_t frames_run) { m_video_frames = frames_run; }
    // The frames a machine has run when its sound CPU's clock (master clocks since reset, which
    // a state carries) reads `sound_cpu_clock`. A frame ends a little past its whole number of
    // frame lengths, or well into the next frame when a DMA outlasts it, so the count is the
    // whole frames with an eighth of a frame to spare. The clock wraps after 12018 frames
    // (about 200 s); a state saved later gives the count since the last wrap.
    static uint64_t FramesRunAt(uint32_t sound_cpu_clock);

    // The last presented frame as shown, 8-bit RGB rows.
    bool HasFrame() const { return m_shown_width > 0; }
    int32_t FrameWidth() const { return m_shown_width; }
    int32_t FrameHeight() const { return m_shown_height; }
    std::vector<uint8_t> FrameRgb() const;
    const std::vector<int16_t>& Samples() const { return m_samples; }
    const std::vector<std::string>& LogLines() const { return m_log; }

private:
    static constexpr int32_t BufferWidth = 520;
    static constexpr int32_t BufferHeight = 488;

    std::vector<uint16_t> m_pixels;
    std::vector<int16_t> m_block;
    std::vector<int16_t> m_samples;
    std::vector<std::string> m_log;
    int32_t m_pads[5 * 12] = {};
    int32_t m_mouse[4] = {};
    int32_t m_shown_width = 0;
    int32_t m_shown_height = 0;
    uint64_t m_audio_frames_total = 0;
    uint64_t m_video_frames = 0;
    bool m_keep_audio;
    bool m_draw = true;
};

} // namespace vorlan::tools
