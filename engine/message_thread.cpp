// The message thread's queue, its worker loop and the back-off of its idle wait.
#include "engine/message_thread.h"

#include "engine/worker_thread.h"

#include <algorithm>
#include <exception>

namespace vorlan::engine {
namespace {

// The longest idle wait, in milliseconds, and so the back-off counter's ceiling.
constexpr std::int32_t MaxIdleWaitMs = 20;

const CommandParams NoParams{};

} // namespace

MessageThread::MessageThread(ThreadLauncher& threads) : m_threads(threads) {}

MessageThread::~MessageThread() {
    Stop();
    CloseQueue();
}

std::int32_t MessageThread::Send(std::int32_t code) {
    return SendWithParams(code, &NoParams);
}

std::int32_t MessageThread::SendWithParams(std::int32_t code, const CommandParams* params) {
    // A handler that sends to its own thread would otherwise wait for itself.
    if (IsHandlerThread())
        return HandleMessage(code, params);
    MessageCompletion completion;
    std::unique_lock lock(m_queue_lock);
    if (m_closing || m_closed)
        return 0;
    m_queue.push_front({code, *params, &completion});
    m_completed.wait(lock, [&] { return completion.done; });
    return completion.result;
}

std::int32_t MessageThread::Post(std::int32_t code) {
    return PostWithParams(code, &NoParams);
}

std::int32_t MessageThread::PostWithParams(std::int32_t code, const CommandParams* params) {
    const std::lock_guard lock(m_queue_lock);
    if (!m_closing && !m_closed)
        m_queue.push_front({code, *params, nullptr});
    return 0;
}

std::int32_t MessageThread::Invoke(std::int32_t code) {
    return InvokeWithParams(code, &NoParams);
}

std::int32_t MessageThread::InvokeWithParams(std::int32_t code, const CommandParams* params) {
    const std::lock_guard lock(m_handler_lock);
    // An invoke from inside an invoke keeps the outer caller as the invoking thread.
    struct InvokingScope {
        std::atomic<std::thread::id>& slot;
        std::thread::id previous;
        ~InvokingScope() { slot.store(previous); }
    } scope{m_invoking_thread, m_invoking_thread.exchange(std::this_thread::get_id())};
    return HandleMessage(code, params);
}

bool MessageThread::Start() {
    if (m_started)
        return false;
    {
        // A stopped thread stays stopped: its queue would take no stop code.
        const std::lock_guard lock(m_queue_lock);
        if (m_closing)
            return false;
    }
    {
        // The worker's first step takes the handler lock, so it waits here until its handle is
        // kept and its priority set.
        const std::lock_guard hold(m_handler_lock);
        m_thread = m_threads.Launch(&MessageThread::Entry, this);
        if (m_thread)
            m_thread->SetPriority(Priority());
    }
    if (!m_thread) {
        CloseQueue();
        return false;
    }
    m_started = true;
    return true;
}

void MessageThread::Stop() {
    if (!m_started)
        return;
    {
        // Closing is set in the step that queues the stop code, so no message can follow it.
        const std::lock_guard lock(m_queue_lock);
        if (!m_closing)
            m_queue.push_front({StopCode, NoParams, nullptr});
        m_closing = true;
    }
    m_thread->Join();
    CloseQueue();
    m_thread.reset();
    m_started = false;
}

void MessageThread::SetPriority(std::int32_t priority) {
    m_priority.store(priority, std::memory_order_relaxed);
    if (m_thread)
        m_thread->SetPriority(priority);
}

bool MessageThread::IsHandlerThread() const {
    const std::thread::id self = std::this_thread::get_id();
    return self == m_worker_id.load() || self == m_invoking_thread.load();
}

void MessageThread::Entry(void* self) {
    static_cast<MessageThread*>(self)->Loop();
}

void MessageThread::Loop() {
    m_worker_id.store(std::this_thread::get_id());
    for (;;) {
        m_handler_lock.LetWaitersIn();
        const std::lock_guard hold(m_handler_lock);
        ThreadMessage message;
        while (TakeOldest(message)) {
            const std::int32_t result = RunGuarded(message.code, &message.params);
            Complete(message.completion, result);
            if (message.code == StopCode)
                return;
            m_back_off /= 2;
        }
        // Saturated before the step: a long running stretch would otherwise overflow it.
        m_back_off = m_back_off < MaxIdleWaitMs ? m_back_off + 1 : MaxIdleWaitMs;
        bool running = false;
        try {
            running = OnIdle();
        } catch (const std::exception& e) {
            OnWorkerFailure(e.what());
        } catch (...) {
            OnWorkerFailure("unknown exception");
        }
        if (running) {
            Wait(0);
        } else {
            m_back_off = std::clamp(m_back_off, 0, MaxIdleWaitMs);
            Wait(static_cast<std::uint32_t>(m_back_off));
        }
    }
}

bool MessageThread::TakeOldest(ThreadMessage& message) {
    const std::lock_guard lock(m_queue_lock);
    if (m_closed || m_queue.empty())
        return false;
    message = m_queue.back();
    m_queue.pop_back();
    return true;
}

std::int32_t MessageThread::RunGuarded(std::int32_t code, const CommandParams* params) {
    try {
        return HandleMessage(code, params);
    } catch (const std::exception& e) {
        OnWorkerFailure(e.what());
    } catch (...) {
        OnWorkerFailure("unknown exception");
    }
    return 0;
}

void MessageThread::Complete(MessageCompletion* completion, std::int32_t result) {
    if (!completion)
        return;
    {
        const std::lock_guard lock(m_queue_lock);
        completion->result = result;
        completion->done = true;
    }
    m_completed.notify_all();
}

void MessageThread::CloseQueue() {
    {
        const std::lock_guard lock(m_queue_lock);
        m_closing = true;
        m_closed = true;
        // No sender waits for ever: whatever the worker did not reach answers 0.
        for (ThreadMessage& left : m_queue) {
            if (left.completion) {
                left.completion->result = 0;
                left.completion->done = true;
            }
        }
        m_queue.clear();
    }
    m_completed.notify_all();
}

} // namespace vorlan::engine
