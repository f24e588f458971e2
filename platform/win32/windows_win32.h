// The one header that includes windows.h, with the settings every Windows file of the program
// shares, and the helpers that cross between portable text and ids and the platform's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include "platform/com/com.h"

#include <windows.h>

// The program calls the W functions by name; without the macro, LoadString stays the name of
// our own methods (ResourceManager::LoadString) in every file, with windows.h or without.
#undef LoadString

#include <objbase.h>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorlan::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");
static_assert(sizeof(Guid) == sizeof(GUID));
static_assert(std::is_same_v<HResult, HRESULT>);

// Portable text (char16_t) and the platform's wide text share one encoding and size.
inline const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* Wide(char16_t* text) {
    return reinterpret_cast<wchar_t*>(text);
}
inline const wchar_t* Wide(const std::u16string& text) {
    return Wide(text.c_str());
}
inline std::u16string FromWide(const wchar_t* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// UTF-8 (source literals, exception texts) to wide text, and back.
std::u16string WidenUtf8(std::string_view text);
std::string NarrowToUtf8(std::u16string_view text);

// Our interface ids and IUnknown-shaped interfaces have the platform's layout.
inline const GUID& ToGuid(const Guid& id) {
    return reinterpret_cast<const GUID&>(id);
}
inline const Guid& FromGuid(const GUID& id) {
    return reinterpret_cast<const Guid&>(id);
}
inline ::IUnknown* ToPlatformUnknown(Unknown* object) {
    return reinterpret_cast<::IUnknown*>(object);
}

} // namespace vorlan::platform
