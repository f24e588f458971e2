// A drag through the input queue, as a person would make it: press the left button at a point,
// move the pointer and let go. The dialog tests drag windows by their bodies with it.
#pragma once

#include "platform/win32/windows_win32.h"

#include <gtest/gtest.h>

namespace vorlan::tests {

inline void MouseAt(POINT p, DWORD flags) {
    const int screen_width = GetSystemMetrics(SM_CXSCREEN);
    const int screen_height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = (p.x * 65535) / (screen_width - 1);
    input.mi.dy = (p.y * 65535) / (screen_height - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    SendInput(1, &input, sizeof(input));
}

inline void PumpFor(int milliseconds) {
    MSG message;
    for (int waited = 0; waited < milliseconds; waited += 10) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

inline POINT g_drag_end;

// The move loop runs inside the dispatch of the press; the rest of the drag comes from a
// timer that the loop dispatches.
inline void CALLBACK FinishDrag(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    MouseAt({g_drag_end.x - 20, g_drag_end.y - 15}, 0);
    MouseAt(g_drag_end, 0);
    MouseAt(g_drag_end, MOUSEEVENTF_LEFTUP);
}

// Presses at start (screen coordinates, on window), moves by (dx, dy) and lets go.
inline void DragBy(HWND window, POINT start, int dx, int dy) {
    ASSERT_EQ(WindowFromPoint(start), window) << "the press lands on the window itself";
    g_drag_end = {start.x + dx, start.y + dy};
    MouseAt(start, 0);
    PumpFor(200);
    SetTimer(nullptr, 0, 100, &FinishDrag);
    MouseAt(start, MOUSEEVENTF_LEFTDOWN);
    PumpFor(600);
}

} // namespace vorlan::tests
