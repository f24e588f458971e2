// Waiting in tests for what another thread or process brings about: poll a condition until it
// holds, with a deadline generous enough for a busy build machine.
#pragma once

#include <chrono>
#include <thread>

namespace vorlan::tests {

// Long enough for a machine that builds beside the tests; a condition that holds ends it early.
inline constexpr std::chrono::milliseconds DefaultWaitDeadline = std::chrono::seconds(30);

// Polls ready() every few milliseconds until it holds (true) or the deadline passes (false,
// after one last look).
template <class Ready>
bool WaitUntil(Ready ready, std::chrono::milliseconds deadline = DefaultWaitDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ready();
}

} // namespace vorlan::tests
