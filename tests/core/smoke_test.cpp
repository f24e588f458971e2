// Placeholder removed once the console's own tests exist.
#include <gtest/gtest.h>
TEST(Build, Links) { EXPECT_EQ(1 + 1, 2); }
