// Checking HRESULTs: every failure is named with the call that returned it, logged, or raised
// as a ComFailure that the component's boundary catches.
#pragma once

#include "platform/win32/windows_win32.h"

#include <stdexcept>
#include <string>

namespace vorlan::platform {

// The result's symbolic name where we know it, else the system's text, with the code in hex:
// "E_OUTOFMEMORY (0x8007000E)".
std::u16string DescribeResult(HRESULT hr);

// "call failed: NAME (0x...)".
std::u16string DescribeFailure(const char* call, HRESULT hr);

// True on success; on failure writes DescribeFailure to the debugger output and returns false.
bool CheckResult(HRESULT hr, const char* call);

class ComFailure : public std::runtime_error {
public:
    ComFailure(const char* call, HRESULT hr);
    HRESULT Result() const { return m_result; }
    const char* Call() const { return m_call; }

private:
    HRESULT m_result;
    const char* m_call;
};

inline void ThrowIfFailed(HRESULT hr, const char* call) {
    if (FAILED(hr))
        throw ComFailure(call, hr);
}

} // namespace vorlan::platform
