// Under Wine the program sees the Unix environment, DISPLAY included.
#include "tests/support/display.h"

#ifdef _WIN32
#include "platform/win32/windows_win32.h"
#else
#include <cstdlib>
#endif

namespace vorlan::tests {

// Succeeds only for a non-empty value. On Windows an empty variable gives length 0, and a value
// too long for the buffer gives the size needed, 256 or more, which counts as no display.
bool HasDisplay() {
#ifdef _WIN32
    wchar_t value[256];
    const DWORD length = GetEnvironmentVariableW(L"DISPLAY", value, 256);
    return length > 0 && length < 256;
#else
    const char* value = std::getenv("DISPLAY");
    return value && *value;
#endif
}

// A value starting with 0 counts as no promise, the same as leaving the variable unset.
bool IsDisplayRequired() {
#ifdef _WIN32
    wchar_t value[8];
    const DWORD length = GetEnvironmentVariableW(L"VORLAN_REQUIRE_DISPLAY", value, 8);
    return length > 0 && length < 8 && value[0] != L'0';
#else
    const char* value = std::getenv("VORLAN_REQUIRE_DISPLAY");
    return value && *value && *value != '0';
#endif
}

} // namespace vorlan::tests
