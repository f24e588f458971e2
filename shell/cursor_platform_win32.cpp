/*
 * Answers the cursor rules' questions with direct Win32 calls and keeps no state.
 */
#include "shell/cursor_platform_win32.h"

#include "platform/win32/windows_win32.h"

namespace vorlan::shell {

CursorPoint Win32CursorPlatform::CursorPosition() {
    POINT point = {};
    GetCursorPos(&point);
    return {point.x, point.y};
}

bool Win32CursorPlatform::IsClientArea(void* window, CursorPoint point) {
    // The WORD casts keep the low 16 bits, so negative coordinates left of the primary monitor
    // survive: -5 travels as 0xFFFB.
    const LPARAM position = MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
    return SendMessageW(static_cast<HWND>(window), WM_NCHITTEST, 0, position) == HTCLIENT;
}

bool Win32CursorPlatform::IsForeground(void* window) {
    return GetForegroundWindow() == static_cast<HWND>(window);
}

int Win32CursorPlatform::ShowCursor(bool show) {
    // Without the leading :: this would call the member itself and recurse endlessly.
    return ::ShowCursor(show ? TRUE : FALSE);
}

std::uint32_t Win32CursorPlatform::TickCount() {
    return GetTickCount();
}

} // namespace vorlan::shell
