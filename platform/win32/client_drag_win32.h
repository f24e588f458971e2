// A press on a window's client area that moves the window as if it were on the caption: the
// dialogs without much of a caption (the about box, the capture preview) are moved this way.
#pragma once

#include "platform/win32/windows_win32.h"

namespace vorlan::platform {

// Call from WM_LBUTTONDOWN with its lparam (client coordinates).
inline void DragByClientArea(HWND window, LPARAM lparam) {
    POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ClientToScreen(window, &point);
    PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

} // namespace vorlan::platform
