/* A stand-in for the compositor's library, loaded in place of the system's by a DLL override:
   composition reports on, and the frame margins asked for are kept for the test to read. */
#include <windows.h>

typedef struct {
    int left;
    int right;
    int top;
    int bottom;
} StandInMargins;

static StandInMargins g_margins;
static LONG g_extend_calls;

__declspec(dllexport) HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
    if (!enabled)
        return E_INVALIDARG;
    *enabled = TRUE;
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI
    DwmExtendFrameIntoClientArea(HWND window, const StandInMargins* margins) {
    if (!window || !margins)
        return E_INVALIDARG;
    g_margins = *margins;
    InterlockedIncrement(&g_extend_calls);
    return S_OK;
}

/* The margins of the last extension and how many there were. */
__declspec(dllexport) LONG WINAPI StandInLastMargins(StandInMargins* out) {
    *out = g_margins;
    return g_extend_calls;
}
