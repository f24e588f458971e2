// Test executables that fail on purpose, run by the harness self-check (harness.cmake): one
// case passes, one fails, one crashes, one aborts. The check selects them with --gtest_filter.
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(HarnessProbe, Passes) {
    EXPECT_EQ(2 + 2, 4);
}

TEST(HarnessProbe, FailsOnPurpose) {
    EXPECT_EQ(2 + 2, 5) << "this failure is expected";
}

TEST(HarnessProbe, CrashesOnPurpose) {
    // Both volatile: the compiler may neither assume the pointer null nor drop the store.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1; // an access violation, not a C++ exception
    ADD_FAILURE() << "still running after the crash";
}

TEST(HarnessProbe, AbortsOnPurpose) {
    std::abort(); // as an uncaught exception or a failed assert ends
    ADD_FAILURE() << "still running after abort";
}

} // namespace
