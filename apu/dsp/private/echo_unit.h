// The echo: a delay line in private float memory at the output rate, read through an 8-tap
// FIR filter and fed back into itself. It never touches the sound CPU's RAM.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vorlan::apu {

struct StereoSample {
    float left = 0.0f;
    float right = 0.0f;
};

// What the echo holds that its registers do not give back: the delay line at its rate, where
// it stands in it and the FIR history. The coefficients, feedback and delay follow from the
// registers, and the counts of loud entries from the contents.
struct EchoUnitState {
    int32_t rate = 0;
    std::vector<float> left;
    std::vector<float> right;
    int32_t position = 0;
    std::array<float, 8> history_left{};
    std::array<float, 8> history_right{};
    int32_t history_index = 0;
};

// Frames of the delay line at a rate: the longest delay, 240 ms.
constexpr int32_t EchoLineFrames(int32_t output_rate) {
    return output_rate * 240 / 1000;
}

class EchoUnit {
public:
    // Re-makes both buffers for the longest delay (240 ms) at the rate, zero-filled.
    void SetRate(int32_t output_rate);
    // Zero-fills the buffers and clears the FIR history, position and registers.
    void Reset();

    // EDL: the delay becomes rate * edl * 16 / 1000 frames.
    void SetDelayRegister(uint8_t edl);
    // FIR coefficient x (register $xF), a signed byte.
    void SetCoefficient(int index, int8_t value);
    // EFB, a signed byte.
    void SetFeedback(int8_t value);

    // One frame: reads the delay line, filters it, writes input plus feedback back at the
    // same place and advances. Returns the filtered echo. With cross set, the feedback mixes
    // the two channels 1:3.
    StereoSample Step(StereoSample input, bool cross);

    void SaveState(EchoUnitState& out) const;
    // Takes a state whose line holds EchoLineFrames(rate) frames and whose position and
    // history index lie within it; the registers (coefficients, feedback, delay) are written
    // afterwards as after a reset.
    void LoadState(const EchoUnitState& in);
    // Re-makes the line at another rate, each frame taking the one nearest its time in the
    // old line, and moves the position to the same time.
    void ConvertRate(int32_t output_rate, uint8_t edl);

    int32_t DelayFrames() const { return m_delay_frames; }
    bool IsFirActive() const { return m_fir_active; }

private:
    // Whether the frame would read, filter and write back nothing but zeros.
    bool IsSilentFrame(StereoSample input) const {
        return m_loud_frames == 0 && input.left == 0.0f && input.right == 0.0f &&
               (!m_fir_active || m_loud_history == 0);
    }
    StereoSample StepSounding(StereoSample input, bool cross);
    void CountLoudEntries();

    int32_t m_rate = 0;
    std::vector<float> m_left;
    std::vector<float> m_right;
    int32_t m_position = 0;
    int32_t m_delay_frames = 0;
    std::array<int8_t, 8> m_coefficients{};
    std::array<float, 8> m_fir{};
    bool m_fir_active = false;
    std::array<float, 8> m_history_left{};
    std::array<float, 8> m_history_right{};
    int m_history_index = 0;
    float m_feedback = 0.0f;
    // Frames of the delay line and entries of the FIR history holding a non-zero value in
    // either channel: with none and no input, a frame only moves the positions on.
    int32_t m_loud_frames = 0;
    int32_t m_loud_history = 0;
};

inline StereoSample EchoUnit::Step(StereoSample input, bool cross) {
    // Most games leave the echo off or let it fall silent: zeros read, filtered and fed back
    // write zeros again, so only the positions move.
    if (IsSilentFrame(input)) {
        if (m_fir_active)
            m_history_index = (m_history_index + 1) & 7;
        ++m_position;
        if (m_position >= m_delay_frames)
            m_position = 0;
        return {};
    }
    return StepSounding(input, cross);
}

} // namespace vorlan::apu
