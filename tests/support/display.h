// Whether an X display is there for tests that open windows (under Wine, windows need one).
#pragma once

#include <gtest/gtest.h>

namespace vorlan::tests {

bool HasDisplay();
// Whether the run promised a display: test.sh sets VORLAN_REQUIRE_DISPLAY when it starts its
// own X server, and then a missing display is a failure, not a reason to skip.
bool IsDisplayRequired();

} // namespace vorlan::tests

// First in a test (or its SetUp) that needs a display: skips without one, or fails where the
// run promised one.
#define VORLAN_NEEDS_DISPLAY(what)                                                                 \
    if (!vorlan::tests::HasDisplay()) {                                                            \
        if (vorlan::tests::IsDisplayRequired())                                                    \
            FAIL() << "no DISPLAY although the run started one: " << (what);                       \
        GTEST_SKIP() << "no DISPLAY: " << (what);                                                  \
    }
