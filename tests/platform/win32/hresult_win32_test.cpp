// HRESULT descriptions, the failure exception and the scoped critical-section lock.
#include "platform/win32/hresult_win32.h"
#include "platform/win32/scoped_lock_win32.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vorlan::platform {
namespace {

// Checks how result codes become text, a bool and an exception, then that a scoped lock really
// owns its critical section. The descriptions are compared as whole UTF-8 strings, so the wording
// and the eight-digit upper-case hex form are both pinned. The lock is probed from a second
// thread, which is joined before its answer is read, once while the lock lives and once after its
// block ends.
TEST(HResult, FailuresAreNamedWithTheCall) {
    const struct {
        HRESULT hr;
        const char* expected;
        const char* why;
    } cases[] = {
        {E_OUTOFMEMORY, "E_OUTOFMEMORY (0x8007000E)", "a common result by its name"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION (0x80040110)", "class factory result"},
        {S_OK, "S_OK (0x00000000)", "success has a name too"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NarrowToUtf8(DescribeResult(c.hr)), c.expected) << c.why;
    EXPECT_EQ(NarrowToUtf8(DescribeFailure("IStage::Process", E_INVALIDARG)),
              "IStage::Process failed: E_INVALIDARG (0x80070057)");
    EXPECT_NE(NarrowToUtf8(DescribeResult(static_cast<HRESULT>(0x80070002))).find("0x80070002"),
              std::string::npos)
        << "another code keeps its number";

    // S_FALSE is 1, a success code because its sign bit is clear, so the check has to look at the
    // sign and not compare with S_OK.
    EXPECT_TRUE(CheckResult(S_FALSE, "call"));
    EXPECT_FALSE(CheckResult(E_FAIL, "call"));
    try {
        ThrowIfFailed(E_NOINTERFACE, "QueryInterface");
        ADD_FAILURE() << "no exception";
    } catch (const ComFailure& failure) {
        EXPECT_EQ(failure.Result(), E_NOINTERFACE);
        EXPECT_STREQ(failure.what(), "QueryInterface failed: E_NOINTERFACE (0x80004002)");
    }
    EXPECT_NO_THROW(ThrowIfFailed(S_FALSE, "a success code"));
}

TEST(ScopedLock, HoldsTheSectionForItsLifetime) {
    CriticalSection section;
    std::atomic<int> taken{-1};
    {
        ScopedLock lock(section);
        // The probe needs another thread: a critical section is recursive, so its owner could
        // enter it again and the try would succeed even while it is locked.
        std::thread other([&] {
            taken = TryEnterCriticalSection(section.Get()) ? 1 : 0;
            if (taken)
                LeaveCriticalSection(section.Get());
        });
        other.join();
        EXPECT_EQ(taken, 0) << "another thread cannot enter while the lock lives";
    }
    std::thread other([&] {
        taken = TryEnterCriticalSection(section.Get()) ? 1 : 0;
        if (taken)
            LeaveCriticalSection(section.Get());
    });
    other.join();
    EXPECT_EQ(taken, 1) << "left when the lock was destroyed";
}

} // namespace
} // namespace vorlan::platform
