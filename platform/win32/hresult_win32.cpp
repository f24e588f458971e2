// HRESULT names and the failure log.
#include "platform/win32/hresult_win32.h"

#include <cstdio>

namespace vorlan::platform {
namespace {

std::string Hex(HRESULT hr) {
    char text[16];
    // The cast matches %lX and shows the sign bit as a digit: -2147024882 becomes 0x8007000E, ten
    // characters and a terminator.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::u16string SystemText(HRESULT hr) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to its own allocation
    // through the buffer argument, hence the cast and the LocalFree below. Inserts are ignored
    // because no arguments are supplied for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || !buffer)
        return {};
    std::u16string text = FromWide(buffer, length);
    LocalFree(buffer);
    // System messages usually end in a line break, which would split the text from the code that
    // DescribeResult appends.
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' '))
        text.pop_back();
    return text;
}

} // namespace

std::u16string DescribeResult(HRESULT hr) {
    std::u16string name;
    if (const char* common = CommonResultName(hr))
        name = WidenUtf8(common);
    else
        name = SystemText(hr);
    if (name.empty())
        name = u"unknown result";
    return name + u" (" + WidenUtf8(Hex(hr)) + u")";
}

std::u16string DescribeFailure(const char* call, HRESULT hr) {
    return WidenUtf8(call) + u" failed: " + DescribeResult(hr);
}

bool CheckResult(HRESULT hr, const char* call) {
    if (SUCCEEDED(hr))
        return true;
    const std::u16string line = DescribeFailure(call, hr) + u"\n";
    OutputDebugStringW(Wide(line));
    return false;
}

// The message is copied into the base, but m_call keeps only the pointer, so call must outlive the
// exception, as a string literal does.
ComFailure::ComFailure(const char* call, HRESULT hr)
    : std::runtime_error(NarrowToUtf8(DescribeFailure(call, hr))), m_result(hr), m_call(call) {}

} // namespace vorlan::platform
