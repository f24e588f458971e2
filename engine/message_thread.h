// A worker thread with a queue of messages: a send waits for the worker's result, a post does
// not, an invoke runs the handler on the caller's thread while the worker is held off, and an
// idle hook runs between messages. The emulation thread derives from it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vorlan::engine {

class ThreadLauncher;
class WorkerThread;

// Numbers travel in p0 and p1, pointers to buffers, texts and interfaces in p2 and p3. The
// queue copies them by value; it is no outside layout.
struct CommandParams {
    std::int32_t p0 = 0;
    std::int32_t p1 = 0;
    void* p2 = nullptr;
    void* p3 = nullptr;
};

// Where a waiting sender finds its result; guarded by the queue lock.
struct MessageCompletion {
    std::int32_t result = 0;
    bool done = false;
};

// One queued message; a posted one has no completion.
struct ThreadMessage {
    std::int32_t code = 0;
    CommandParams params;
    MessageCompletion* completion = nullptr;
};

// The code that ends the worker.
inline constexpr std::int32_t StopCode = -1;

// Locks: the handler lock (recursive, as a critical section is) is held by whoever runs the
// handler or the idle pass: the worker through every message of one pass and through the idle
// pass with its wait, an invoking caller through its call. The queue lock guards the queue and
// its flags. The order is handler lock, then queue lock.
class MessageThread {
public:
    explicit MessageThread(ThreadLauncher& threads);
    // Stops the worker, then completes every message still queued with 0.
    virtual ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Runs the command and returns the handler's result. From the worker or the invoking thread
    // it runs inline at once; otherwise it is queued and the caller waits. 0 once the queue is
    // closing, and 0 for a message the worker never reached before it ended.
    std::int32_t Send(std::int32_t code);
    std::int32_t SendWithParams(std::int32_t code, const CommandParams* params);
    // Queues the command and returns 0 at once, also when the queue refused it. Nothing wakes
    // the worker: it finds the message at its next pass.
    std::int32_t Post(std::int32_t code);
    std::int32_t PostWithParams(std::int32_t code, const CommandParams* params);
    // Runs the handler on the calling thread under the handler lock, so it waits for the pass
    // in progress. An exception passes on to the caller with the lock released.
    std::int32_t Invoke(std::int32_t code);
    std::int32_t InvokeWithParams(std::int32_t code, const CommandParams* params);

    // False when already started or once stopped, and when the thread cannot be created: the
    // queue is then closed and every send and post answers 0 at once.
    bool Start();
    // Queues the stop code (closing the queue in the same step), waits for the worker to end,
    // then completes the messages left with 0. Nothing when not started.
    void Stop();
    // Stores the priority and applies it to the worker when it exists.
    void SetPriority(std::int32_t priority);
    std::int32_t Priority() const { return m_priority.load(std::memory_order_relaxed); }

    // The handler lock, held by the worker for a whole pass; a caller that holds it keeps the
    // worker off. A caller waiting for it gets it before the worker's next pass: the worker
    // takes it again at once after each pass, and a plain mutex would hand it back to the
    // worker frame after frame while the caller waits.
    class HandlerGate {
    public:
        void lock() {
            m_waiters.fetch_add(1);
            m_lock.lock();
            m_waiters.fetch_sub(1);
        }
        void unlock() { m_lock.unlock(); }
        // On the worker, between passes: lets every caller already waiting go first.
        void LetWaitersIn() {
            while (m_waiters.load() != 0)
                std::this_thread::yield();
        }

    private:
        std::recursive_mutex m_lock;
        std::atomic<std::int32_t> m_waiters{0};
    };
    HandlerGate& HandlerLock() { return m_handler_lock; }
    // True on the worker and on the thread that is inside an Invoke.
    bool IsHandlerThread() const;

protected:
    virtual std::int32_t HandleMessage(std::int32_t code, const CommandParams* params) = 0;
    virtual void Wait(std::uint32_t milliseconds) = 0;
    // One idle pass; true while running, which makes the wait 0.
    virtual bool OnIdle() = 0;
    // An exception left a handler or an idle pass on the worker; the worker runs on.
    virtual void OnWorkerFailure(const char* /*what*/) {}

    // Sets the back-off counter; for the tests, before Start.
    void SetBackOff(std::int32_t count) { m_back_off = count; }

private:
    static void Entry(void* self);
    void Loop();
    bool TakeOldest(ThreadMessage& message);
    void Complete(MessageCompletion* completion, std::int32_t result);
    void CloseQueue();
    std::int32_t RunGuarded(std::int32_t code, const CommandParams* params);
    void IdleGuarded();

    std::mutex m_queue_lock;
    std::condition_variable m_completed;
    std::deque<ThreadMessage> m_queue; // new messages at the front, the oldest at the back
    bool m_closing = false;            // the queue takes no message
    bool m_closed = false;             // the worker takes no message
    ThreadLauncher& m_threads;
    std::unique_ptr<WorkerThread> m_thread;
    std::atomic<std::thread::id> m_worker_id{};
    std::atomic<std::thread::id> m_invoking_thread{};
    bool m_started = false;
    std::atomic<std::int32_t> m_priority{0};
    HandlerGate m_handler_lock;
    std::int32_t m_back_off = 0; // touched only by the worker once it runs
};

} // namespace vorlan::engine
