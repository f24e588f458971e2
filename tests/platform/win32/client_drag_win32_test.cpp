// Moving a window by a press on its client area, through the input queue: a press that moves
// drags the window with the pointer, and a click that does not move starts no move at all.
#include "platform/win32/client_drag_win32.h"
#include "tests/support/display.h"
#include "tests/support/drag_win32.h"

#include <gtest/gtest.h>

namespace vorlan::platform {
namespace {

int g_move_loops = 0; // WM_ENTERSIZEMOVE: a move loop began, the system's or a window manager's

LRESULT CALLBACK DraggedProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN) {
        DragByClientArea(window, lparam);
        return 0;
    }
    if (message == WM_ENTERSIZEMOVE)
        ++g_move_loops;
    return DefWindowProcW(window, message, wparam, lparam);
}

struct DragCase {
    int dx;
    int dy; // 0, 0: a click
    int move_loops;
    const char* why;
};

constexpr DragCase DragCases[] = {
    {0, 0, 0,
     "a click is no drag: a move begun on the press outlives the click under a window "
     "manager, which then takes the next click to end it"},
    {40, 30, 1, "a press that moves drags the window with the pointer"},
    {-30, 20, 1, "to the left as well"},
};

TEST(Win32ClientDrag, OnlyAPressThatMovesMovesTheWindow) {
    VORLAN_NEEDS_DISPLAY("a window to drag");
    VORLAN_NEEDS_INPUT_RUN();
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &DraggedProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    window_class.lpszClassName = L"VorlanDraggedWindow";
    RegisterClassW(&window_class);
    for (const DragCase& c : DragCases) {
        HWND window = CreateWindowExW(WS_EX_TOPMOST, window_class.lpszClassName, L"dragged",
                                      WS_POPUP | WS_BORDER | WS_VISIBLE, 300, 200, 240, 160,
                                      nullptr, nullptr, window_class.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        SetForegroundWindow(window);
        tests::PumpFor(200);
        g_move_loops = 0;
        RECT before{};
        GetWindowRect(window, &before);
        const POINT start = {before.left + 60, before.top + 50};
        if (c.dx == 0 && c.dy == 0)
            tests::ClickOn(window, start);
        else
            tests::DragBy(window, start, c.dx, c.dy);
        RECT after{};
        GetWindowRect(window, &after);
        EXPECT_EQ(after.left - before.left, c.dx) << c.why;
        EXPECT_EQ(after.top - before.top, c.dy) << c.why;
        EXPECT_EQ(g_move_loops, c.move_loops) << c.why;
        DestroyWindow(window);
        tests::PumpFor(100);
    }
    UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}

} // namespace
} // namespace vorlan::platform
