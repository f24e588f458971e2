// The optional output low-pass filter: a two-pole biquad with its corner at 16 kHz, or lower
// where the output rate cannot carry 16 kHz.
#pragma once

#include <cstdint>

namespace vorlan::apu {

// The filter's history and the rate it was designed for (0: not yet); the coefficients follow
// from that rate.
struct LowPassState {
    int32_t rate = 0;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
};

class LowPassFilter {
public:
    // Clears the history; the next sample redesigns the filter for its rate.
    void Reset();
    // Filters one sample at the output rate, redesigning first when the rate changed.
    float Process(float x, int32_t output_rate);

    LowPassState State() const { return {m_rate, m_x1, m_x2, m_y1, m_y2}; }
    // Takes the history and redesigns for the state's rate (0 or MinOutputRate..MaxOutputRate).
    void LoadState(const LowPassState& state);

    // The corner frequency in Hz the filter uses at a rate.
    static double CornerHz(int32_t output_rate);
    // The sum of the magnitudes of the filter's impulse response at a rate (MinOutputRate..
    // MaxOutputRate): no output exceeds the largest input magnitude times this (about 1 to 2.2).
    static double ImpulseGain(int32_t output_rate);

private:
    void Design(int32_t output_rate);

    int32_t m_rate = 0; // 0: not designed
    float m_b0 = 0.0f;
    float m_b1 = 0.0f;
    float m_b2 = 0.0f;
    float m_a1 = 0.0f;
    float m_a2 = 0.0f;
    float m_x1 = 0.0f;
    float m_x2 = 0.0f;
    float m_y1 = 0.0f;
    float m_y2 = 0.0f;
};

} // namespace vorlan::apu
