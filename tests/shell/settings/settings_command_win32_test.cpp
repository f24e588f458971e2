// Command 40010 in the main window over the recording engine: the settings pause, the sheet
// over the main window's copy, a second 40010 while it is open, the final transfer that
// carries the page shown last after Cancel, and other commands waiting for the sheet.
#include "platform/com/com_object.h"
#include "resources/resource_ids.h"
#include "shell/main_frame_win32.h"
#include "tests/shell/settings/sheet_runner_win32.h"
#include "tests/support/display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/ui_wait_win32.h"
#include "tests/support/watchdog.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace vorlan::shell {

using platform::HResult;

namespace {

tests::RecordingEngine* g_engine = nullptr;

class EngineFactory final : public platform::ComObject<platform::ClassFactory> {
public:
    HResult VORLAN_COMCALL CreateInstance(platform::Unknown*, const platform::Guid& iid,
                                          void** out) override {
        return g_engine->QueryInterface(iid, out);
    }
    HResult VORLAN_COMCALL LockServer(std::int32_t) override { return platform::result::Ok; }
};

HResult MakeEngineFactory(platform::ClassFactory** out) {
    EngineFactory* factory = nullptr;
    const HResult hr = platform::CreateComObject(&factory);
    *out = factory;
    return hr;
}

std::ptrdiff_t IndexOf(const std::vector<std::string>& calls, const std::string& call,
                       std::size_t from = 0) {
    const auto found =
        std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call);
    return found == calls.end() ? -1 : found - calls.begin();
}

// The recording engine for one main window in a window of its own.
void MakeEngine() {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    platform::CreateComObject(&g_engine);
    g_engine->Settings().run_one_only = false;
    g_engine->Settings().renderer.windowing = true;
}

// The main window's exit command, with its messages pumped until the window has gone.
void ExitFrame(HWND window) {
    PostMessageW(window, WM_COMMAND, CommandExit, 0);
    MSG message;
    for (int i = 0; i < 200 && IsWindow(window); ++i) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
}

TEST(SettingsCommand, PausesRunsTheSheetAndWritesTheLastPageBackAfterCancel) {
    VORLAN_NEEDS_DISPLAY("the main window cannot be created");
    tests::Watchdog watchdog(std::chrono::seconds(60));
    MakeEngine();
    g_engine->Settings().wait_for_setting = true; // the settings pause counts
    g_engine->Settings().settings_last_page = 3;
    {
        platform::MessageLoop loop;
        MainFrame frame(&MakeEngineFactory, loop, CommandLine());
        HWND window = frame.Create(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);
        g_engine->ClearCalls();

        HWND sheet = nullptr, second = nullptr;
        bool owner_disabled = false;
        std::thread watcher([&] {
            if (!tests::WaitUntil([&] {
                    sheet = FindWindowW(L"#32770", L"設定");
                    return sheet && IsWindowVisible(sheet);
                }))
                return;
            owner_disabled = !IsWindowEnabled(window);
            SendMessageW(window, WM_COMMAND, CommandSetting, 0); // while it is open
            second = FindWindowExW(nullptr, sheet, L"#32770", L"設定");
            SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
        SendMessageW(window, WM_COMMAND, CommandSetting, 0);
        watcher.join();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(owner_disabled) << "modal over the main window";
        EXPECT_EQ(second, nullptr) << "a second 40010 opens no second sheet";
        EXPECT_FALSE(IsWindow(sheet));

        const std::vector<std::string> calls = g_engine->Calls();
        const std::ptrdiff_t pause = IndexOf(calls, "Pause()");
        const std::ptrdiff_t refresh = IndexOf(calls, "TransferSettings(0)");
        const std::ptrdiff_t resume =
            IndexOf(calls, "Resume()", static_cast<std::size_t>(pause + 1));
        const std::ptrdiff_t write = IndexOf(calls, "TransferSettings(1)");
        EXPECT_GE(pause, 0);
        EXPECT_GT(refresh, pause) << "the sheet refreshes the copy while paused";
        EXPECT_GT(resume, refresh);
        EXPECT_GT(write, resume) << "the copy goes back after the pause is lifted";
        // The sheet started on the stored page 3 (or, while that page is not in the table,
        // on the first page there is), and that page went back with the final transfer.
        int expected = -1;
        const auto pages = SettingsPageTable();
        for (std::size_t i = 0; i < pages.size() && expected < 0; ++i) {
            if (pages[i].make)
                expected = static_cast<int>(i);
        }
        if (pages[3].make)
            expected = 3;
        EXPECT_EQ(g_engine->Settings().settings_last_page, expected);

        ExitFrame(window);
    }
    g_engine->Release();
    g_engine = nullptr;
}

// A command posted while the sheet runs (here the sound switch, which re-reads and writes the
// block) waits for the sheet: the category picked in the sheet's tree stays in the block the
// sheet hands back, and the command runs once the sheet has closed.
TEST(SettingsCommand, ACommandPostedWhileTheSheetRunsWaitsForIt) {
    VORLAN_NEEDS_DISPLAY("the main window cannot be created");
    tests::Watchdog watchdog(std::chrono::seconds(60));
    MakeEngine();
    g_engine->Settings().renderer.output_sound = true;
    g_engine->Settings().settings_last_page = 0;
    {
        platform::MessageLoop loop;
        MainFrame frame(&MakeEngineFactory, loop, CommandLine());
        HWND window = frame.Create(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);

        std::vector<std::string> calls_while_open;
        bool picked = false;
        std::thread watcher([&] {
            HWND sheet = nullptr;
            if (!tests::WaitUntil([&] {
                    sheet = FindWindowW(L"#32770", L"設定");
                    return sheet && IsWindowVisible(sheet) &&
                           FindWindowExW(sheet, nullptr, WC_TREEVIEWW, L"CategoryTree");
                }))
                return;
            HWND tree = FindWindowExW(sheet, nullptr, WC_TREEVIEWW, L"CategoryTree");
            HTREEITEM item = TreeView_GetRoot(tree);
            for (int i = 0; i < 2 && item; ++i)
                item = TreeView_GetNextSibling(tree, item);
            picked = item && TreeView_SelectItem(tree, item);
            g_engine->ClearCalls();
            PostMessageW(window, WM_COMMAND, CommandSoundSwitch, 0);
            EXPECT_TRUE(tests::DrainPosted(window)) << "the sheet's loop dispatched it";
            calls_while_open = g_engine->Calls();
            SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
        SendMessageW(window, WM_COMMAND, CommandSetting, 0);
        watcher.join();
        ASSERT_TRUE(picked);
        EXPECT_EQ(std::count_if(
                      calls_while_open.begin(), calls_while_open.end(),
                      [](const std::string& call) { return call.starts_with("TransferSettings"); }),
                  0)
            << "the block was neither read nor written while the sheet ran";
        // The third category of the tree: the third page the table makes.
        int third = -1;
        const auto pages = SettingsPageTable();
        for (std::size_t i = 0, made = 0; i < pages.size() && third < 0; ++i) {
            if (pages[i].make && made++ == 2)
                third = static_cast<int>(i);
        }
        EXPECT_EQ(g_engine->Settings().settings_last_page, third)
            << "the category picked in the sheet";
        EXPECT_FALSE(g_engine->Settings().renderer.output_sound) << "the switch ran afterwards";
        const std::vector<std::string> calls = g_engine->Calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                  (std::vector<std::string>{"TransferSettings(1)", "TransferSettings(0)",
                                            "TransferSettings(1)"}))
            << "the sheet's block went back first";

        ExitFrame(window);
    }
    g_engine->Release();
    g_engine = nullptr;
}

} // namespace
} // namespace vorlan::shell
