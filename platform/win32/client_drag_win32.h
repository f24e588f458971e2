// A press on a window's client area that moves the window as if it were on the caption: the
// dialogs without much of a caption (the about box, the capture preview, the settings sheet) are
// moved this way.
#pragma once

#include "platform/win32/windows_win32.h"

namespace vorlan::platform {

// Call from WM_LBUTTONDOWN with its lparam (client coordinates). The move starts only once the
// pointer leaves the drag rectangle with the button held, and follows the pointer from there; a
// click that does not move is no drag. A move asked for on the press alone outlives a short
// click: a window manager handed it after the button came up keeps moving the window until the
// next click, and takes that click (on OK, say) to end the move.
inline void DragByClientArea(HWND window, LPARAM lparam) {
    POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ClientToScreen(window, &point);
    if (!DragDetect(window, point))
        return;
    SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, static_cast<LPARAM>(GetMessagePos()));
}

} // namespace vorlan::platform
