// The entry point of every test executable. In the windows build it first installs the
// process's crash guard, so a crash under Wine ends with a non-zero exit code.
#include "shell/crash_guard.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    vorlan::shell::InstallCrashGuard();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
