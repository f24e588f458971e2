// An entry point without the crash guard: shows that a crash that nothing handles still fails
// its test through the output check, whatever exit code Wine reports.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
