// The message thread: order of sends and posts, inline sends, start and stop, the shut-down
// race, the back-off of the idle wait, invokes and exceptions. A watchdog fails a test that
// hangs.
#include "engine/message_thread.h"

#include "engine/worker_thread.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vorlan::engine {
namespace {

using namespace std::chrono_literals;

// Keeps each handled code with its thread and every wait length. With the gate closed, every
// wait blocks until the test lets one more pass go.
class RecordingThread final : public MessageThread {
public:
    struct Handled {
        std::int32_t code;
        std::thread::id thread;
    };

    explicit RecordingThread(ThreadLauncher& threads, bool gated = false)
        : MessageThread(threads), m_gated(gated) {}
    ~RecordingThread() override {
        OpenGate();
        Stop();
    }

    using MessageThread::SetBackOff;

    std::function<std::int32_t(std::int32_t)> on_message; // default: code * 10
    std::function<void()> on_idle;
    std::atomic<bool> running{false};

    std::vector<Handled> HandledMessages() {
        const std::lock_guard lock(m_lock);
        return m_handled;
    }
    std::vector<std::int32_t> Codes() {
        std::vector<std::int32_t> codes;
        for (const Handled& h : HandledMessages())
            codes.push_back(h.code);
        return codes;
    }
    std::vector<std::uint32_t> Waits() {
        const std::lock_guard lock(m_lock);
        return m_waits;
    }
    std::vector<std::string> Failures() {
        const std::lock_guard lock(m_lock);
        return m_failures;
    }
    // Waits until the worker has begun its count-th wait.
    void AwaitWaits(size_t count) {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_waits.size() >= count; });
    }
    // Lets the blocked wait end; the worker runs one more pass and blocks in its next wait.
    void Step() {
        size_t seen;
        {
            const std::lock_guard lock(m_lock);
            seen = m_waits.size();
            ++m_passes_allowed;
        }
        m_changed.notify_all();
        AwaitWaits(seen + 1);
    }
    void OpenGate() {
        {
            const std::lock_guard lock(m_lock);
            m_gated = false;
        }
        m_changed.notify_all();
    }

protected:
    std::int32_t HandleMessage(std::int32_t code, const CommandParams*) override {
        {
            const std::lock_guard lock(m_lock);
            m_handled.push_back({code, std::this_thread::get_id()});
        }
        if (code == StopCode)
            return 0;
        return on_message ? on_message(code) : code * 10;
    }
    void Wait(std::uint32_t milliseconds) override {
        std::unique_lock lock(m_lock);
        m_waits.push_back(milliseconds);
        const size_t index = m_waits.size();
        m_changed.notify_all();
        if (m_gated) {
            m_changed.wait(lock, [&] { return !m_gated || m_passes_allowed >= index; });
            return;
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    bool OnIdle() override {
        if (on_idle)
            on_idle();
        return running.load();
    }
    void OnWorkerFailure(const char* what) override {
        const std::lock_guard lock(m_lock);
        m_failures.emplace_back(what);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Handled> m_handled;
    std::vector<std::uint32_t> m_waits;
    std::vector<std::string> m_failures;
    size_t m_passes_allowed = 0;
    bool m_gated;
};

class FailingLauncher final : public ThreadLauncher {
public:
    std::unique_ptr<WorkerThread> Launch(void (*)(void*), void*) override { return nullptr; }
};

class MessageThreadTest : public testing::Test {
protected:
    tests::Watchdog watchdog;
    StandardThreadLauncher threads;
};

TEST_F(MessageThreadTest, RunsPostsAndASendInArrivalOrder) {
    RecordingThread thread(threads);
    thread.Post(1);
    thread.Post(2);
    thread.Post(3);
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.Send(4), 40);
    // The send returned after the three posts had run.
    EXPECT_EQ(thread.Codes(), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST_F(MessageThreadTest, SendFromTheHandlerTheIdlePassOrAnInvokeRunsInline) {
    RecordingThread thread(threads);
    std::atomic<std::int32_t> inner_result{0};
    std::atomic<bool> idle_sent{false};
    thread.on_message = [&](std::int32_t code) {
        if (code == 5)
            inner_result = thread.Send(6); // from the worker
        if (code == 8)
            return thread.Send(9) + 1; // from inside an invoke
        return code * 10;
    };
    thread.on_idle = [&] {
        if (!idle_sent.exchange(true))
            thread.Send(7);
    };
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.Send(5), 50);
    EXPECT_EQ(inner_result.load(), 60);
    EXPECT_EQ(thread.Invoke(8), 91);
    const std::vector<RecordingThread::Handled> handled = thread.HandledMessages();
    ASSERT_EQ(handled.size(), 5u);
    const auto find = [&](std::int32_t code) {
        return *std::find_if(handled.begin(), handled.end(),
                             [&](const auto& h) { return h.code == code; });
    };
    const std::thread::id worker = find(5).thread;
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(find(6).thread, worker);
    EXPECT_EQ(find(7).thread, worker);
    EXPECT_EQ(find(8).thread, std::this_thread::get_id());
    EXPECT_EQ(find(9).thread, std::this_thread::get_id());
}

struct LifecycleCase {
    const char* name;
    std::function<void(RecordingThread&)> act;
    std::vector<std::int32_t> handled; // codes handled by the end of act
};

TEST_F(MessageThreadTest, Lifecycle) {
    const LifecycleCase cases[] = {
        {"send and post after stop",
         [](RecordingThread& t) {
             ASSERT_TRUE(t.Start());
             t.Stop();
             EXPECT_EQ(t.Send(1), 0);
             EXPECT_EQ(t.Post(2), 0);
             EXPECT_FALSE(t.Start()); // the queue stays closed
         },
         {StopCode}},
        {"stop without start",
         [](RecordingThread& t) {
             t.Stop();
             ASSERT_TRUE(t.Start());
             EXPECT_EQ(t.Send(4), 40);
         },
         {4}},
        {"second start",
         [](RecordingThread& t) {
             ASSERT_TRUE(t.Start());
             EXPECT_FALSE(t.Start());
             EXPECT_EQ(t.Send(3), 30);
         },
         {3}},
    };
    for (const LifecycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingThread thread(threads);
        c.act(thread);
        EXPECT_EQ(thread.Codes(), c.handled);
    }
}

TEST_F(MessageThreadTest, FailedThreadCreationClosesTheQueue) {
    FailingLauncher failing;
    RecordingThread thread(failing);
    EXPECT_FALSE(thread.Start());
    EXPECT_EQ(thread.Send(1), 0); // at once: no worker will ever answer
    EXPECT_EQ(thread.Post(2), 0);
    thread.Stop();
    EXPECT_TRUE(thread.Codes().empty());
}

TEST_F(MessageThreadTest, EverySenderReturnsWhileStopRuns) {
    RecordingThread thread(threads);
    thread.on_message = [](std::int32_t code) { return code; };
    ASSERT_TRUE(thread.Start());
    constexpr int Senders = 4;
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> results(Senders);
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int s = 0; s < Senders; ++s) {
        senders.emplace_back([&, s] {
            while (!go)
                std::this_thread::yield();
            for (std::int32_t i = 0; i < 200; ++i) {
                const std::int32_t code = 1000 * (s + 1) + i;
                if (i % 3 == 0)
                    thread.Post(code + 500);
                results[s].emplace_back(code, thread.Send(code));
            }
        });
    }
    go = true;
    std::this_thread::sleep_for(5ms);
    thread.Stop();
    for (std::thread& t : senders)
        t.join();

    const std::vector<std::int32_t> codes = thread.Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), StopCode); // nothing ran after the stop
    EXPECT_EQ(std::count(codes.begin(), codes.end(), StopCode), 1);
    for (const auto& per_sender : results) {
        for (const auto& [code, result] : per_sender) {
            const bool ran = std::find(codes.begin(), codes.end(), code) != codes.end();
            EXPECT_EQ(result, ran ? code : 0) << code;
        }
    }
}

struct BackOffCase {
    const char* name;
    std::int32_t initial;
};

TEST_F(MessageThreadTest, BackOffOfTheIdleWait) {
    // After a long run the counter is high: a pause gives 20 ms waits; five messages in one
    // pass halve it to 0, and the idle waits grow by 1 again. Near the counter's limit it
    // saturates instead of overflowing.
    const BackOffCase cases[] = {
        {"after a long run", 500},
        {"counter near its limit", std::numeric_limits<std::int32_t>::max() - 1},
    };
    for (const BackOffCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingThread thread(threads, true);
        thread.SetBackOff(c.initial);
        thread.running = true;
        ASSERT_TRUE(thread.Start());
        thread.AwaitWaits(1);
        thread.Step();
        thread.Step();
        thread.running = false;
        thread.Step();
        thread.Step();
        for (std::int32_t code = 1; code <= 5; ++code)
            thread.Post(code);
        thread.Step(); // the five messages, then the idle wait
        thread.Step();
        thread.Step();
        EXPECT_EQ(thread.Waits(), (std::vector<std::uint32_t>{0, 0, 0, 20, 20, 1, 2, 3}));
        EXPECT_EQ(thread.Codes(), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    }
}

TEST_F(MessageThreadTest, InvokeWaitsForThePassInProgress) {
    RecordingThread thread(threads, true);
    ASSERT_TRUE(thread.Start());
    thread.AwaitWaits(1); // the worker holds the handler lock in its wait
    std::atomic<bool> invoked{false};
    std::thread::id invoker;
    std::thread caller([&] {
        invoker = std::this_thread::get_id();
        thread.Invoke(42);
        invoked = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(invoked.load());
    EXPECT_TRUE(thread.Codes().empty());
    thread.OpenGate();
    caller.join();
    ASSERT_EQ(thread.Codes(), std::vector<std::int32_t>{42});
    EXPECT_EQ(thread.HandledMessages()[0].thread, invoker);
}

TEST_F(MessageThreadTest, ExceptionInAnInvokeClearsTheInvokingThread) {
    RecordingThread thread(threads);
    thread.on_message = [](std::int32_t code) -> std::int32_t {
        if (code == 13)
            throw std::runtime_error("handler failed");
        return code * 10;
    };
    ASSERT_TRUE(thread.Start());
    EXPECT_THROW(thread.Invoke(13), std::runtime_error);
    // The lock is free and this thread no longer counts as invoking: the send queues.
    EXPECT_EQ(thread.Send(14), 140);
    const std::vector<RecordingThread::Handled> handled = thread.HandledMessages();
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].thread, std::this_thread::get_id());
    EXPECT_NE(handled[1].thread, std::this_thread::get_id());
}

TEST_F(MessageThreadTest, ExceptionInAQueuedHandlerAnswersZeroAndTheWorkerRunsOn) {
    RecordingThread thread(threads);
    thread.on_message = [](std::int32_t code) -> std::int32_t {
        if (code == 13)
            throw std::runtime_error("handler failed");
        return code * 10;
    };
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.Send(13), 0);
    EXPECT_EQ(thread.Send(14), 140);
    EXPECT_EQ(thread.Failures(), std::vector<std::string>{"handler failed"});
}

TEST_F(MessageThreadTest, ExceptionInAnIdlePassIsReportedAndTheWorkerRunsOn) {
    RecordingThread thread(threads);
    std::atomic<int> passes{0};
    thread.on_idle = [&] {
        if (passes++ == 0)
            throw std::runtime_error("idle failed");
    };
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.Send(3), 30);
    while (passes < 2)
        std::this_thread::yield();
    EXPECT_EQ(thread.Failures(), std::vector<std::string>{"idle failed"});
}

// A worker running frame after frame takes the handler lock again as soon as it lets it go; a
// caller blocked on the lock (a settings transfer, a screen switch) must still get its turn at
// the next pass rather than wait out an unbounded number of them.
TEST_F(MessageThreadTest, ACallerWaitingForTheHandlerLockGetsItBetweenTwoPasses) {
    RecordingThread thread(threads);
    std::atomic<std::int64_t> passes{0};
    // Each pass holds the lock for a while, as a frame does.
    thread.on_idle = [&] {
        const auto end = std::chrono::steady_clock::now() + 200us;
        while (std::chrono::steady_clock::now() < end) {
        }
        passes.fetch_add(1);
    };
    thread.running = true;
    ASSERT_TRUE(thread.Start());
    while (passes.load() < 10)
        std::this_thread::yield();
    std::int64_t most_passes_waited = 0;
    for (int i = 0; i < 200; ++i) {
        const std::int64_t before = passes.load();
        const std::lock_guard hold(thread.HandlerLock());
        most_passes_waited = std::max(most_passes_waited, passes.load() - before);
    }
    thread.running = false;
    // A pass in progress when the caller asks finishes first; a caller descheduled before it
    // asks may see a few more, never the thousands a starved caller sits through.
    EXPECT_LT(most_passes_waited, 100);
}

} // namespace
} // namespace vorlan::engine
