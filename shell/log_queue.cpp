/*
 * Keeps every line under one lock and hands out only those past a moving index.
 */
#include "shell/log_queue.h"

namespace vorlan::shell {

void LogQueue::Append(std::u16string_view line) {
    std::u16string copy(line); // allocated outside the lock
    std::lock_guard lock(m_lock);
    m_lines.push_back(std::move(copy));
}

std::vector<std::u16string> LogQueue::TakeNew() {
    std::lock_guard lock(m_lock);
    std::vector<std::u16string> taken(m_lines.begin() + static_cast<std::ptrdiff_t>(m_shown),
                                      m_lines.end());
    // Taken lines stay stored, so Rewind only has to reset this index to replay them.
    m_shown = m_lines.size();
    return taken;
}

void LogQueue::Rewind() {
    std::lock_guard lock(m_lock);
    m_shown = 0;
}

} // namespace vorlan::shell
