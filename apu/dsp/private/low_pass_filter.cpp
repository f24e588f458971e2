// Design and running of the output biquad.
#include "apu/dsp/private/low_pass_filter.h"

#include "apu/dsp/private/dsp_math.h"

#include <algorithm>
#include <cmath>

namespace vorlan::apu {

namespace {

constexpr double DesignCornerHz = 16000.0;
// A corner at or past half the rate puts the poles on or outside the unit circle (at
// 32000 Hz the design collapses onto z = -1 and drifts; at 22050 Hz it grows without
// bound), so the corner stays at most this fraction of the rate.
constexpr double MaxCornerOfRate = 0.4;

} // namespace

void LowPassFilter::Reset() {
    m_rate = 0;
    m_x1 = m_x2 = m_y1 = m_y2 = 0.0f;
}

void LowPassFilter::LoadState(const LowPassState& state) {
    Reset();
    if (state.rate != 0)
        Design(state.rate);
    m_x1 = state.x1;
    m_x2 = state.x2;
    m_y1 = state.y1;
    m_y2 = state.y2;
}

double LowPassFilter::CornerHz(int32_t output_rate) {
    return std::min(DesignCornerHz, MaxCornerOfRate * output_rate);
}

double LowPassFilter::ImpulseGain(int32_t output_rate) {
    // The response dies out within 150 samples at every rate (the poles lie well inside the
    // unit circle); 1024 leave nothing that counts.
    constexpr int ResponseSamples = 1024;
    LowPassFilter filter;
    double sum = 0.0;
    for (int i = 0; i < ResponseSamples; ++i)
        sum += std::fabs(filter.Process(i == 0 ? 1.0f : 0.0f, output_rate));
    return sum;
}

void LowPassFilter::Design(int32_t output_rate) {
    m_rate = output_rate;
    const double q = 1.0 / std::sqrt(1.4);
    const double w = 2.0 * SynthPi * CornerHz(output_rate) / output_rate;
    const double alpha = SeriesSin(w) / (q * w);
    const double cos_w = SeriesCos(w);
    const double norm = 1.0 + alpha;
    m_b0 = static_cast<float>(0.5 * (1.0 - cos_w) / norm);
    m_b1 = static_cast<float>((1.0 - cos_w) / norm);
    m_b2 = m_b0;
    m_a1 = static_cast<float>(-2.0 * cos_w / norm);
    m_a2 = static_cast<float>((1.0 - alpha) / norm);
}

float LowPassFilter::Process(float x, int32_t output_rate) {
    if (m_rate != output_rate)
        Design(output_rate);
    const float y = FlushTiny(m_b0 * x + m_b1 * m_x1 - m_a1 * m_y1 + m_b2 * m_x2 - m_a2 * m_y2);
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}

} // namespace vorlan::apu
