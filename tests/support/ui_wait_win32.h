// Waiting for a window's thread from another thread of the test: until it has handled what was
// posted to it, and clicks on a tree view's rows that wait for the tree to take them.
#pragma once

#include "platform/win32/windows_win32.h"
#include "tests/support/wait.h"

#include <atomic>
#include <commctrl.h>
#include <cstring>
#include <gtest/gtest.h>

namespace vorlan::tests {

namespace ui_wait_detail {
inline std::atomic<LONG_PTR> g_marker_seen{0};

inline UINT Marker() {
    static const UINT marker = RegisterWindowMessageW(L"vorlan.tests.drain-marker");
    return marker;
}

inline LRESULT CALLBACK SeeMarker(int code, WPARAM wparam, LPARAM lparam) {
    const MSG* message = reinterpret_cast<const MSG*>(lparam);
    if (code == HC_ACTION && wparam == PM_REMOVE && message->message == Marker())
        g_marker_seen = message->lParam;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}
} // namespace ui_wait_detail

// Returns once the thread of window (in this process) has taken from its queue and handled every
// message posted to it before the call: a marker posted behind them is seen leaving the queue,
// and a sent round trip then waits for the marker's own dispatch. False if that takes longer
// than the deadline. Messages a handler takes in a loop of its own (a tree's press waiting for
// its release) count as handled with that handler.
inline bool DrainPosted(HWND window) {
    using namespace ui_wait_detail;
    static std::atomic<LONG_PTR> next_cookie{0};
    const LONG_PTR cookie = ++next_cookie;
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &SeeMarker, nullptr,
                                   GetWindowThreadProcessId(window, nullptr));
    if (!hook)
        return false;
    const bool seen = PostMessageW(window, Marker(), 0, cookie) &&
                      WaitUntil([&] { return g_marker_seen.load() == cookie; });
    UnhookWindowsHookEx(hook);
    if (seen)
        SendMessageW(window, WM_NULL, 0, 0);
    return seen;
}

// Clicks a tree view's row as a user does: a press and a release posted on its text, which the
// tree hit-tests when it handles them. Before the click the row is scrolled into view and the
// tree has handled everything before (so the row holds still under the point); the call returns
// once the tree has handled the click too. taken() says whether the click had its effect; a
// press that had none (it met the tree before the row was under the point) is given again.
// True once taken() holds; false, with a failure named after what, if the click kept missing.
template <class Taken> bool ClickTreeRow(HWND tree, HTREEITEM item, const char* what, Taken taken) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!DrainPosted(tree)) {
            ADD_FAILURE() << what << ": the tree did not answer";
            return false;
        }
        SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        RECT r = {}; // the message takes the item in the rectangle's first bytes
        std::memcpy(&r, &item, sizeof item);
        if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) {
            ADD_FAILURE() << what << ": the row is not in view";
            return false;
        }
        const LPARAM at = MAKELPARAM(r.left + 2, (r.top + r.bottom) / 2);
        PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(tree, WM_LBUTTONUP, 0, at);
        if (!DrainPosted(tree)) {
            ADD_FAILURE() << what << ": the tree did not answer the click";
            return false;
        }
        if (taken())
            return true;
    }
    ADD_FAILURE() << what << ": the tree took no click on the row";
    return false;
}

} // namespace vorlan::tests
