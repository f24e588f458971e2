// The entry point of every test executable. In the windows build it first installs the
// process's crash filter, so a crash under Wine ends with a non-zero exit code.
#include "tests/support/crash_guard.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    vorlan::tests::InstallCrashGuard();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
