// Runs a settings sheet modally on the test's thread while a watcher thread drives it, as a
// user's input would, once its frame is built; then presses Cancel if it is still open.
#pragma once

#include "shell/settings/settings_sheet_win32.h"

#include <chrono>
#include <functional>
#include <thread>

namespace vorlan::tests {

template <class Ready> bool WaitFor(Ready ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline void RunSheet(shell::SettingsSheet& sheet, const shell::UiContext& context,
                     const std::function<void(HWND)>& script) {
    sheet.SetContext(context);
    std::thread watcher([&] {
        if (!WaitFor([&] {
                HWND window = sheet.Handle();
                return window && IsWindowVisible(window) && sheet.CategoryTree();
            }))
            return;
        script(sheet.Handle());
        if (IsWindow(sheet.Handle()))
            PostMessageW(sheet.Handle(), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    sheet.Run(nullptr);
    watcher.join();
}

// A window's rectangle in parent's client coordinates.
inline RECT RectIn(HWND window, HWND parent) {
    RECT r = {};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace vorlan::tests
