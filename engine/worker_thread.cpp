// Threads of the native build.
#include "engine/worker_thread.h"

#include <system_error>
#include <thread>

namespace vorlan::engine {
namespace {

// Runs the entry on a std::thread that is waited for at the latest when its object is destroyed.
// Priorities have no effect here.
class StandardThread final : public WorkerThread {
public:
    StandardThread(void (*entry)(void*), void* argument) : m_thread(entry, argument) {}
    ~StandardThread() override {
        // Destroying a joinable std::thread terminates the program, and joining one twice throws;
        // the test covers both.
        if (m_thread.joinable())
            m_thread.join();
    }
    void SetPriority(std::int32_t) override {}
    void Join() override {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace

std::unique_ptr<WorkerThread> StandardThreadLauncher::Launch(void (*entry)(void*),
                                                             void* argument) {
    try {
        return std::make_unique<StandardThread>(entry, argument);
    } catch (const std::system_error&) {
        // std::thread reports a failed start by throwing, while callers of Launch expect null.
        return nullptr;
    }
}

} // namespace vorlan::engine
