// Portable text helpers of the settings store.
#include "engine/settings/settings_paths.h"

#include <cstdarg>
#include <cstdio>

namespace vorlan::engine {

std::u16string WidenAscii(std::string_view ascii) {
    std::u16string text;
    text.reserve(ascii.size());
    for (const char c : ascii)
        text += static_cast<char16_t>(static_cast<unsigned char>(c));
    return text;
}

std::u16string FormatText(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0)
        return {};
    buffer[sizeof(buffer) - 1] = '\0'; // some C runtimes leave a cut text unterminated
    return WidenAscii(buffer);
}

} // namespace vorlan::engine
