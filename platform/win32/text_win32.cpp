// Conversions between UTF-8 and the platform's wide text.
#include "platform/win32/windows_win32.h"

namespace vorlan::platform {

// Converts between UTF-8 and UTF-16 in two passes: the first call measures, the second fills a
// string of exactly that length. Lengths are passed explicitly, so no terminator is needed or
// counted, and embedded nulls are converted too. Empty text returns early because the Windows
// calls treat a zero length as an error.
std::u16string WidenUtf8(std::string_view text) {
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string result(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), Wide(result.data()),
                        length);
    return result;
}

std::string NarrowToUtf8(std::u16string_view text) {
    if (text.empty())
        return {};
    const wchar_t* wide = Wide(text.data());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr,
                                           0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), result.data(), length,
                        nullptr, nullptr);
    return result;
}

} // namespace vorlan::platform
