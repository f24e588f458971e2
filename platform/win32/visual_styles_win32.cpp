// On-demand binding of uxtheme.dll and dwmapi.dll.
#include "platform/win32/visual_styles_win32.h"

#include "platform/win32/system_library_win32.h"

namespace vorlan::platform {
namespace {

// Forwards theme and compositor calls to functions looked up at run time, so the program starts
// even where a DLL or an export is absent. A wrapper's first call loads the DLL through a
// function-local static, binds the export into another static, and later calls reuse both. A
// failed lookup is remembered as well and is not tried again. Each wrapper tests its pointer and
// otherwise returns a neutral answer.
HMODULE UxThemeModule() {
    static const HMODULE module = LoadSystemLibrary(L"uxtheme.dll");
    return module;
}

HMODULE DwmModule() {
    static const HMODULE module = LoadSystemLibrary(L"dwmapi.dll");
    return module;
}

// The type comes from decltype of the header's declaration, so a wrapper's arguments are checked
// against the real signature. A null module gives a null function, which lets the wrappers test
// one pointer for both failures.
template <class Function> Function Bind(HMODULE module, const char* name) {
    if (!module)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Each function is looked up once, on its first call; a missing one stays null.
#define VORLAN_BIND(module, name) static const auto bound = Bind<decltype(&::name)>(module(), #name)

} // namespace

bool UxTheme::IsAvailable() {
    return UxThemeModule() != nullptr;
}

bool UxTheme::IsActive() {
    VORLAN_BIND(UxThemeModule, IsThemeActive);
    return bound && bound();
}

HTHEME UxTheme::Open(HWND window, const wchar_t* class_list) {
    VORLAN_BIND(UxThemeModule, OpenThemeData);
    return bound ? bound(window, class_list) : nullptr;
}

void UxTheme::Close(HTHEME theme) {
    VORLAN_BIND(UxThemeModule, CloseThemeData);
    // Open may return null, and that result can be handed straight back to Close.
    if (bound && theme)
        bound(theme);
}

HRESULT UxTheme::DrawBackground(HTHEME theme, HDC dc, int part, int state, const RECT& rect,
                                const RECT* clip) {
    VORLAN_BIND(UxThemeModule, DrawThemeBackground);
    return bound ? bound(theme, dc, part, state, &rect, clip) : E_NOTIMPL;
}

HRESULT UxTheme::DrawTextEx(HTHEME theme, HDC dc, int part, int state, const wchar_t* text,
                            int length, DWORD format, RECT& rect, const DTTOPTS& options) {
    VORLAN_BIND(UxThemeModule, DrawThemeTextEx);
    return bound ? bound(theme, dc, part, state, text, length, format, &rect, &options) : E_NOTIMPL;
}

HRESULT UxTheme::PartSize(HTHEME theme, HDC dc, int part, int state, THEMESIZE kind, SIZE& size) {
    VORLAN_BIND(UxThemeModule, GetThemePartSize);
    // The null rectangle means the size is asked for without a destination to fit the part into.
    return bound ? bound(theme, dc, part, state, nullptr, kind, &size) : E_NOTIMPL;
}

HRESULT UxTheme::ContentRect(HTHEME theme, HDC dc, int part, int state, const RECT& bounds,
                             RECT& content) {
    VORLAN_BIND(UxThemeModule, GetThemeBackgroundContentRect);
    return bound ? bound(theme, dc, part, state, &bounds, &content) : E_NOTIMPL;
}

HRESULT UxTheme::SetWindowTheme(HWND window, const wchar_t* app_name, const wchar_t* id_list) {
    // The macro's global qualifier matters here: inside this method the plain name would find the
    // member, not the Windows function.
    VORLAN_BIND(UxThemeModule, SetWindowTheme);
    return bound ? bound(window, app_name, id_list) : E_NOTIMPL;
}

HRESULT UxTheme::EnableDialogTexture(HWND window, DWORD flags) {
    VORLAN_BIND(UxThemeModule, EnableThemeDialogTexture);
    return bound ? bound(window, flags) : E_NOTIMPL;
}

bool Dwm::IsAvailable() {
    return DwmModule() != nullptr;
}

bool Dwm::IsCompositionEnabled() {
    VORLAN_BIND(DwmModule, DwmIsCompositionEnabled);
    BOOL enabled = FALSE;
    // Three things must hold: the function exists, the call succeeds and it reports composition as
    // on. The pointer is tested first, so a null one is never called.
    return bound && SUCCEEDED(bound(&enabled)) && enabled;
}

HRESULT Dwm::ExtendFrameIntoClientArea(HWND window, const MARGINS& margins) {
    VORLAN_BIND(DwmModule, DwmExtendFrameIntoClientArea);
    return bound ? bound(window, &margins) : E_NOTIMPL;
}

HRESULT Dwm::ColorizationColor(DWORD& color, BOOL& opaque_blend) {
    VORLAN_BIND(DwmModule, DwmGetColorizationColor);
    return bound ? bound(&color, &opaque_blend) : E_NOTIMPL;
}

#undef VORLAN_BIND

} // namespace vorlan::platform
