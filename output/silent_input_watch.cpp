// The watch over input that the keyboard and mouse devices no longer show.
#include "output/silent_input_watch.h"

namespace vorlan::output {

bool SilentInputWatch::Update(std::uint32_t last_input_ms, bool devices_changed, bool key_held) {
    if (m_pause_polls > 0)
        --m_pause_polls;
    if (!m_started || devices_changed || key_held) {
        m_started = true;
        m_seen_input_ms = last_input_ms;
        m_silent_polls = 0;
        return false;
    }
    if (last_input_ms == m_seen_input_ms)
        return false;
    if (++m_silent_polls < SilentPolls || m_pause_polls > 0)
        return false;
    m_seen_input_ms = last_input_ms;
    m_silent_polls = 0;
    m_pause_polls = PausePolls;
    return true;
}

} // namespace vorlan::output
