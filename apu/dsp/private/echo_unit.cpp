// Delay line, FIR filter and feedback of the echo.
#include "apu/dsp/private/echo_unit.h"

#include "apu/dsp/private/dsp_math.h"

#include <algorithm>

namespace vorlan::apu {

// Runs the echo as one circular line per channel. StepSounding reads the oldest entry at
// m_position, passes it through the FIR history, writes input plus feedback into the same slot and
// moves on, so what it wrote returns one delay later. The loud counts must match the buffers
// exactly, because Step skips the arithmetic when they are zero. SetRate comes before
// SetDelayRegister, which turns the register into frames at m_rate.
void EchoUnit::SetRate(int32_t output_rate) {
    m_rate = output_rate;
    const size_t frames = static_cast<size_t>(EchoLineFrames(output_rate));
    m_left.assign(frames, 0.0f);
    m_right.assign(frames, 0.0f);
    m_position = 0;
    m_loud_frames = 0;
}

// Keeps the rate and line length. The filter stays bypassed until the first SetCoefficient call,
// although all-zero coefficients would count as active there.
void EchoUnit::Reset() {
    std::fill(m_left.begin(), m_left.end(), 0.0f);
    std::fill(m_right.begin(), m_right.end(), 0.0f);
    m_position = 0;
    m_delay_frames = 0;
    m_coefficients.fill(0);
    m_fir.fill(0.0f);
    m_fir_active = false;
    m_history_left.fill(0.0f);
    m_history_right.fill(0.0f);
    m_history_index = 0;
    m_feedback = 0.0f;
    m_loud_frames = 0;
    m_loud_history = 0;
}

void EchoUnit::SaveState(EchoUnitState& out) const {
    out.rate = m_rate;
    out.left = m_left;
    out.right = m_right;
    out.position = m_position;
    out.history_left = m_history_left;
    out.history_right = m_history_right;
    out.history_index = m_history_index;
}

void EchoUnit::LoadState(const EchoUnitState& in) {
    m_rate = in.rate;
    m_left = in.left;
    m_right = in.right;
    m_position = in.position;
    m_history_left = in.history_left;
    m_history_right = in.history_right;
    m_history_index = in.history_index;
    CountLoudEntries();
}

void EchoUnit::ConvertRate(int32_t output_rate, uint8_t edl) {
    const std::vector<float> left = m_left;
    const std::vector<float> right = m_right;
    const int32_t old_rate = m_rate;
    const int32_t frames = EchoLineFrames(output_rate);
    m_rate = output_rate;
    m_left.assign(static_cast<size_t>(frames), 0.0f);
    m_right.assign(static_cast<size_t>(frames), 0.0f);
    // Entry i takes the old entry at the same time, rounded down: going from 32000 to 48000 Hz,
    // entry 4 reads old entry 2. The product needs 64 bits, since at 96000 Hz it passes 2^31.
    for (int32_t i = 0; i < frames; ++i) {
        const size_t from = static_cast<size_t>(int64_t{i} * old_rate / output_rate);
        if (from < left.size()) {
            m_left[i] = left[from];
            m_right[i] = right[from];
        }
    }
    m_position =
        std::min(static_cast<int32_t>(int64_t{m_position} * output_rate / old_rate), frames - 1);
    // Needs the new m_rate, set above.
    SetDelayRegister(edl);
    CountLoudEntries();
}

// Counts the whole line, including entries beyond the current delay, so sound left there also
// keeps the silent shortcut off.
void EchoUnit::CountLoudEntries() {
    m_loud_frames = 0;
    for (size_t i = 0; i < m_left.size(); ++i)
        m_loud_frames += static_cast<int32_t>(m_left[i] != 0.0f || m_right[i] != 0.0f);
    m_loud_history = 0;
    for (int k = 0; k < 8; ++k)
        m_loud_history +=
            static_cast<int32_t>(m_history_left[k] != 0.0f || m_history_right[k] != 0.0f);
}

// The largest value, 15, gives 240 ms, exactly the line's length: 7680 frames at 32000 Hz. The
// position is left alone; the next step wraps it if it now lies past the delay.
void EchoUnit::SetDelayRegister(uint8_t edl) {
    m_delay_frames = m_rate * (edl & 15) * 16 / 1000;
}

void EchoUnit::SetCoefficient(int index, int8_t value) {
    m_coefficients[index & 7] = value;
    m_fir[index & 7] = value / 128.0f;
    // 127, 0, ..., 0 means "no filter": the echo passes at exactly unit gain.
    m_fir_active = m_coefficients[0] != 127;
    for (int k = 1; k < 8; ++k)
        m_fir_active = m_fir_active || m_coefficients[k] != 0;
}

void EchoUnit::SetFeedback(int8_t value) {
    m_feedback = value / 128.0f;
}

StereoSample EchoUnit::StepSounding(StereoSample input, bool cross) {
    const float echo_left = m_left[m_position];
    const float echo_right = m_right[m_position];
    float fl = echo_left;
    float fr = echo_right;
    if (m_fir_active) {
        // Must be read before the slot is overwritten, or the count would drift.
        const bool was_loud =
            m_history_left[m_history_index] != 0.0f || m_history_right[m_history_index] != 0.0f;
        m_history_left[m_history_index] = echo_left;
        m_history_right[m_history_index] = echo_right;
        m_loud_history += static_cast<int32_t>(echo_left != 0.0f || echo_right != 0.0f) -
                          static_cast<int32_t>(was_loud);
        float sum_left = 0.0f;
        float sum_right = 0.0f;
        for (int k = 0; k < 8; ++k) {
            // Tap 0 is the newest entry and tap k lies k frames back; with index 2, tap 3 reads
            // slot 7.
            const int h = (m_history_index - k) & 7;
            sum_left += m_fir[k] * m_history_left[h];
            sum_right += m_fir[k] * m_history_right[h];
        }
        // Coefficients summing past 1 would otherwise amplify the echo without limit.
        fl = ClampToSample(sum_left);
        fr = ClampToSample(sum_right);
        m_history_index = (m_history_index + 1) & 7;
    }
    // The feedback is written whatever the echo write enable says (that flag gates only the
    // voices' input), and clamped so that a loop gain above 1 saturates instead of growing.
    if (cross) {
        // The weights 1/4 and 3/4 add up to 1, so equal channels get the same feedback as without
        // crossing.
        m_left[m_position] =
            FlushTiny(ClampToSample(input.left + 0.25f * m_feedback * (fl + 3.0f * fr)));
        m_right[m_position] =
            FlushTiny(ClampToSample(input.right + 0.25f * m_feedback * (3.0f * fl + fr)));
    } else {
        m_left[m_position] = FlushTiny(ClampToSample(input.left + m_feedback * fl));
        m_right[m_position] = FlushTiny(ClampToSample(input.right + m_feedback * fr));
    }
    // Compares the slot after flushing with what it held before, so a tail flushed to zero lets
    // the line become silent.
    m_loud_frames +=
        static_cast<int32_t>(m_left[m_position] != 0.0f || m_right[m_position] != 0.0f) -
        static_cast<int32_t>(echo_left != 0.0f || echo_right != 0.0f);
    ++m_position;
    // With a delay of 0 the position stays at 0, which makes a line of one frame.
    if (m_position >= m_delay_frames)
        m_position = 0;
    return {fl, fr};
}

} // namespace vorlan::apu
