// Portable text helpers of the settings store. The Windows path helpers (program folder,
// creating folders) are in settings_paths_win32.h.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::engine {

// Each byte of an ASCII text (key names, numbers) widened to one 16-bit character.
std::u16string WidenAscii(std::string_view ascii);

// printf-style formatting of an ASCII format and its arguments into at most 1023 characters,
// each byte widened to one 16-bit character. Used for the INI key and section names.
std::u16string FormatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The file name of the settings file, appended to the program folder.
inline constexpr char16_t SettingsFileName[] = u"VORLAN.ini";

} // namespace vorlan::engine
