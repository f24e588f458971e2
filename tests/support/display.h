// Whether an X display is there for tests that open windows (under Wine, windows need one).
#pragma once

namespace vorlan::tests {

bool HasDisplay();

} // namespace vorlan::tests
