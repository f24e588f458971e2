// A drag through the input queue, as a person would make it: press the left button at a point,
// move the pointer and let go, or click without moving. The dialog and layer tests drag windows
// by their bodies with it.
#pragma once

#include "platform/win32/windows_win32.h"

#include <gtest/gtest.h>

namespace vorlan::tests {

// Input sent through the system's queue reaches whatever window lies under the pointer, another
// test's too: the cases that send it outside a serial executable run in the serial input run
// (tests/support/input_run.cmake, which sets VORLAN_INPUT_RUN) and skip elsewhere.
inline bool IsInputRun() {
    wchar_t value[8];
    const DWORD length = GetEnvironmentVariableW(L"VORLAN_INPUT_RUN", value, 8);
    return length > 0 && length < 8 && value[0] != L'0';
}
#define VORLAN_NEEDS_INPUT_RUN()                                                                   \
    if (!vorlan::tests::IsInputRun())                                                              \
    GTEST_SKIP() << "sends input: runs in the serial input run"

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

// Past the drag rectangle (4 by 4 pixels by default) both ways: the drag is seen at this step.
inline constexpr POINT DragLead = {8, 6};

inline POINT g_drag_end;

// The move loop runs inside the dispatch of the press; the rest of the drag comes from a
// timer that the loop dispatches.
inline void CALLBACK FinishDrag(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    MouseAt({g_drag_end.x - 20, g_drag_end.y - 15}, 0);
    MouseAt(g_drag_end, 0);
    MouseAt(g_drag_end, MOUSEEVENTF_LEFTUP);
}

// Presses at start (screen coordinates, on window), steps past the drag rectangle, moves by
// (dx, dy) from there and lets go: the window follows the pointer from where the drag was seen.
// The step comes with the press, so the drag is seen at once.
inline void DragBy(HWND window, POINT start, int dx, int dy) {
    ASSERT_EQ(WindowFromPoint(start), window) << "the press lands on the window itself";
    const POINT lead = {start.x + DragLead.x, start.y + DragLead.y};
    g_drag_end = {lead.x + dx, lead.y + dy};
    MouseAt(start, 0);
    PumpFor(200);
    SetTimer(nullptr, 0, 100, &FinishDrag);
    MouseAt(start, MOUSEEVENTF_LEFTDOWN);
    MouseAt(lead, 0);
    PumpFor(600);
}

// A short click at point (screen coordinates, on window): the release is already queued behind
// the press when the press is handled, as a quick click's is.
inline void ClickOn(HWND window, POINT point) {
    ASSERT_EQ(WindowFromPoint(point), window) << "the click lands on the window itself";
    MouseAt(point, 0);
    PumpFor(200);
    MouseAt(point, MOUSEEVENTF_LEFTDOWN);
    MouseAt(point, MOUSEEVENTF_LEFTUP);
    PumpFor(400);
}

} // namespace vorlan::tests
