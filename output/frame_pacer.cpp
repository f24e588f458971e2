// The frame pacer.
#include "output/frame_pacer.h"

namespace vorlan::output {

bool FramePacer::Pace(const SpeedProfile& profile) {
    m_profile = profile;
    const bool was_skipped = m_skip_frame;
    Update();
    m_clock.Sleep(m_wait_ms);
    m_skip_frame = m_skip_next;
    return was_skipped;
}

void FramePacer::Update() {
    if (!m_profile.auto_skip) {
        // With skip n, one frame in n + 1 is drawn; 64 bits, since the profile comes from
        // outside and n + 1 must not overflow.
        ++m_skip_counter;
        if (static_cast<std::int64_t>(m_skip_counter) >=
            static_cast<std::int64_t>(m_profile.skip) + 1) {
            m_skip_counter = 0;
            m_skip_next = false;
        } else {
            m_skip_next = true;
        }
    }
    // No rate, no timing: no sleep and no automatic skip (a late frame before would otherwise
    // skip every frame after it).
    if (!(m_profile.fps > 0)) {
        if (m_profile.auto_skip)
            m_skip_next = false;
        m_wait_ms = 0;
        return;
    }

    const double period_ms = 1000.0 / m_profile.fps;
    m_carry += period_ms;
    const std::uint32_t now = m_clock.NowMs();
    const std::uint32_t elapsed = now - m_last_time;
    const auto whole = static_cast<std::uint32_t>(m_carry + 0.5);
    m_carry -= whole;

    ++m_window_frames;
    if (now - m_window_start > WindowMs) {
        m_measured_rate = m_window_frames * (1000.0 / WindowMs);
        m_window_frames = 0;
        m_window_start += WindowMs;
        if (now - m_window_start > 2000)
            m_window_start = now;
    }

    const auto limit_ms = static_cast<std::uint32_t>(period_ms);
    if (elapsed > whole + limit_ms) {
        const std::uint32_t late = elapsed - whole;
        if (late > MaxCatchUpMs) {
            if (m_profile.auto_skip)
                m_skip_next = false;
            m_last_time = now; // too far behind: the schedule restarts from now
        } else {
            if (m_profile.auto_skip)
                m_skip_next = true;
            m_last_time = now - late; // the schedule holds: lastTime + whole
        }
        m_wait_ms = 0;
        return;
    }
    if (m_profile.auto_skip)
        m_skip_next = false;
    const std::uint32_t wait = whole - elapsed; // past whole it wraps to a huge value
    m_wait_ms = m_profile.limit && wait >= 1 && wait <= MaxWaitMs ? wait : 0;
    m_last_time += whole;
}

} // namespace vorlan::output
