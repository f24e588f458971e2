// The visual-styles and desktop-compositor functions, loaded on demand: uxtheme.dll and
// dwmapi.dll are loaded the first time any of their functions is called, each function is
// bound on its first call, and both stay loaded until the process ends. Where the library or
// the function is missing, a call answers as a system without visual styles or composition
// would (no theme, E_NOTIMPL, false), so callers take their plain path.
#pragma once

#include "platform/win32/windows_win32.h"

#include <dwmapi.h>
#include <uxtheme.h>

namespace vorlan::platform {

class UxTheme {
public:
    // The library could be loaded.
    static bool IsAvailable();
    // Visual styles are on for the process: the library loaded and the theme is active.
    static bool IsActive();
    // Null without visual styles.
    static HTHEME Open(HWND window, const wchar_t* class_list);
    static void Close(HTHEME theme);
    static HRESULT DrawBackground(HTHEME theme, HDC dc, int part, int state, const RECT& rect,
                                  const RECT* clip = nullptr);
    static HRESULT DrawTextEx(HTHEME theme, HDC dc, int part, int state, const wchar_t* text,
                              int length, DWORD format, RECT& rect, const DTTOPTS& options);
    static HRESULT PartSize(HTHEME theme, HDC dc, int part, int state, THEMESIZE kind, SIZE& size);
    // The part's content area inside bounds (GetThemeBackgroundContentRect).
    static HRESULT ContentRect(HTHEME theme, HDC dc, int part, int state, const RECT& bounds,
                               RECT& content);
    static HRESULT SetWindowTheme(HWND window, const wchar_t* app_name, const wchar_t* id_list);
    static HRESULT EnableDialogTexture(HWND window, DWORD flags);
};

class Dwm {
public:
    // The library could be loaded.
    static bool IsAvailable();
    // The compositor runs; false without the library or when the call fails.
    static bool IsCompositionEnabled();
    static HRESULT ExtendFrameIntoClientArea(HWND window, const MARGINS& margins);
    static HRESULT ColorizationColor(DWORD& color, BOOL& opaque_blend);
};

} // namespace vorlan::platform
