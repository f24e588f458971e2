// Ends the test program when a test outlives its time, so a deadlock fails instead of hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vorlan::tests {

// Runs a thread that sleeps on a condition variable until it is cancelled or the limit passes. The
// destructor sets the flag under the lock, wakes the thread and joins it, so a test that finishes
// in time leaves nothing running.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(30))
        : m_thread([this, limit] {
              std::unique_lock lock(m_lock);
              if (!m_done.wait_for(lock, limit, [this] { return m_cancelled; })) {
                  std::fprintf(stderr, "watchdog: the test hangs, ending the program\n");
                  std::fflush(stderr);
                  // Exits without running destructors or exit handlers, which could themselves
                  // block on the deadlock.
                  std::_Exit(4);
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(m_lock);
            m_cancelled = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_cancelled = false;
    // Declared last, so the mutex, condition and flag exist before the thread starts using them.
    std::thread m_thread;
};

} // namespace vorlan::tests
