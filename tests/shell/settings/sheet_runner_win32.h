// Runs a settings sheet modally on the test's thread while a watcher thread drives it, as a
// user's input would, once its frame is built; then presses Cancel if it is still open.
#pragma once

#include "engine/settings/settings_block.h"
#include "shell/resource_manager_win32.h"
#include "shell/settings/settings_sheet_win32.h"
#include "tests/support/recording_engine.h"
#include "tests/support/wait.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vorlan::tests {

inline void RunSheet(shell::SettingsSheet& sheet, const shell::UiContext& context,
                     const std::function<void(HWND)>& script) {
    sheet.SetContext(context);
    std::thread watcher([&] {
        if (!WaitUntil([&] {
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

// What a sheet acts on: the recording engine, a working copy and the program's own strings.
struct SheetRig {
    SheetRig() {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
        InitCommonControlsEx(&classes);
        platform::CreateComObject(&engine);
        context.settings = working.get();
        context.engine = engine;
        context.resources = resources.get();
    }
    ~SheetRig() { engine->Release(); }
    SheetRig(const SheetRig&) = delete;
    SheetRig& operator=(const SheetRig&) = delete;

    RecordingEngine* engine = nullptr;
    std::unique_ptr<engine::SettingsBlock> working = std::make_unique<engine::SettingsBlock>();
    std::unique_ptr<shell::ResourceManager> resources =
        std::make_unique<shell::ResourceManager>(u"", 129, false);
    shell::UiContext context;
};

// A window's rectangle in parent's client coordinates.
inline RECT RectIn(HWND window, HWND parent) {
    RECT r = {};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace vorlan::tests
