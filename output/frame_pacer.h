// Frame pacing: after each frame, whether the next one is drawn and how long to sleep so that
// frames come out at the profile's rate, by a fixed skip count or by skipping automatically
// while behind; also the measured frame rate.
#pragma once

#include <cstdint>

namespace vorlan::output {

struct SpeedProfile {
    bool auto_skip = true; // skip frames while behind schedule
    bool limit = true;     // sleep so that frames do not run faster than fps
    double fps = 60.0;
    std::int32_t skip = 0; // frames skipped after each drawn one while auto_skip is off
};

// The pacer's clock and sleep: timeGetTime and Sleep on Windows. Times are unsigned 32-bit
// milliseconds, and differences wrap.
class PacingClock {
public:
    virtual std::uint32_t NowMs() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;

protected:
    ~PacingClock() = default;
};

// fast wins over fast2, fast2 over normal.
inline const SpeedProfile& ChooseSpeedProfile(bool fast_on, bool fast2_on,
                                              const SpeedProfile& normal, const SpeedProfile& fast,
                                              const SpeedProfile& fast2) {
    if (fast_on)
        return fast;
    return fast2_on ? fast2 : normal;
}

class FramePacer {
public:
    // How far behind automatic skipping still catches up; beyond it the schedule restarts.
    static constexpr std::uint32_t MaxCatchUpMs = 70;
    static constexpr std::uint32_t WindowMs = 100;
    static constexpr std::uint32_t MaxWaitMs = 999;

    explicit FramePacer(PacingClock& clock) : m_clock(clock) {}

    // One frame end under profile: decides the next frame, sleeps, and returns whether the
    // frame that just ran was a skipped one.
    bool Pace(const SpeedProfile& profile);
    // The decision for the next frame: skip_next, wait_ms and the measured rate.
    void Update();

    void SetProfile(const SpeedProfile& profile) { m_profile = profile; }
    // The coming frame is not drawn nor presented.
    bool SkipFrame() const { return m_skip_frame; }
    void ClearSkipFrame() { m_skip_frame = false; }

    bool SkipNext() const { return m_skip_next; }
    std::uint32_t WaitMs() const { return m_wait_ms; }
    std::uint32_t LastTime() const { return m_last_time; }
    double MeasuredRate() const { return m_measured_rate; }
    const SpeedProfile& Profile() const { return m_profile; }

private:
    PacingClock& m_clock;
    double m_carry = 0; // fraction of a millisecond carried from frame to frame
    std::uint32_t m_last_time = 0;
    bool m_skip_next = false;
    std::int32_t m_skip_counter = 0;
    std::uint32_t m_wait_ms = 0;
    std::uint32_t m_window_frames = 0;
    std::uint32_t m_window_start = 0;
    double m_measured_rate = 0;
    SpeedProfile m_profile;
    bool m_skip_frame = false;
};

} // namespace vorlan::output
