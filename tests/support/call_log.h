// One ordered list of the calls that recording test doubles saw, shared between them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace vorlan::tests {

class CallLog {
public:
    void Add(std::string call) {
        const std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    std::vector<std::string> Calls() const {
        const std::lock_guard lock(m_lock);
        return m_calls;
    }
    // The calls so far, and the log emptied.
    std::vector<std::string> Take() {
        const std::lock_guard lock(m_lock);
        return std::exchange(m_calls, {});
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
};

} // namespace vorlan::tests
