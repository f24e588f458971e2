// The platform's threads as the message thread uses them: start one with an entry and an
// argument, set its priority, wait for its end. Windows gives its own threads and priorities;
// the native build runs std::thread and only records the priority.
#pragma once

#include <cstdint>
#include <memory>

namespace vorlan::engine {

class WorkerThread {
public:
    virtual ~WorkerThread() = default;
    // Applies a Win32 thread priority value (-2..2 and the two extremes); may be called from
    // the thread itself.
    virtual void SetPriority(std::int32_t priority) = 0;
    // Waits without a time-out until the thread has ended.
    virtual void Join() = 0;
};

class ThreadLauncher {
public:
    virtual ~ThreadLauncher() = default;
    // Starts a thread that runs entry(argument); null when it cannot be created.
    virtual std::unique_ptr<WorkerThread> Launch(void (*entry)(void*), void* argument) = 0;
};

// std::thread; the priority is kept, not applied.
class StandardThreadLauncher final : public ThreadLauncher {
public:
    std::unique_ptr<WorkerThread> Launch(void (*entry)(void*), void* argument) override;
};

} // namespace vorlan::engine
