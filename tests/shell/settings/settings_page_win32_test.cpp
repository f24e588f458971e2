// The base of the settings pages in a running sheet over the recording engine: changes made
// while initializing do not light Apply, later ones do; an apply hands the working copy to the
// engine, a refusal takes the engine's block back and keeps the sheet open.
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/settings/settings_page_win32.h"
#include "tests/support/display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/ui_wait_win32.h"
#include "tests/support/watchdog.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace vorlan::shell {
namespace {

// Carries a new volume in wParam from the watcher thread. Being sent, it runs OnEdit on the
// sheet's thread, and the watcher goes on only when the edit is done.
constexpr UINT MsgEdit = WM_APP + 1;

class VolumePage final : public SettingsPage<VolumePage> {
public:
    VolumePage() : SettingsPage(DialogSound) {}
    static std::span<const platform::MessageEntry<VolumePage>> MessageMap() {
        static constexpr platform::MessageEntry<VolumePage> map[] = {
            platform::OnMessage(WM_INITDIALOG, &VolumePage::OnInitDialog),
            platform::OnMessage(MsgEdit, &VolumePage::OnEdit),
            platform::OnNotify(PSN_APPLY, 0, &VolumePage::OnApply),
        };
        return map;
    }

    // Makes one apply fail: OnApply clears it before refusing, so the first OK is turned down and
    // the second reaches ApplyToEngine.
    bool refuse = false;
    std::atomic<HWND> window{nullptr};

private:
    LRESULT OnInitDialog(WPARAM, LPARAM) {
        // Must be alive when MarkChanged runs below; the test expects Apply to stay grey because
        // of it.
        InitializingScope scope(*this);
        MarkChanged(); // what a control's notification does while the page fills it
        // Stored last: a watcher that sees the handle knows the change made while initializing has
        // already been marked.
        window = Handle();
        return TRUE;
    }
    LRESULT OnEdit(WPARAM volume, LPARAM) {
        Settings().renderer.sound_volume = static_cast<std::int32_t>(volume);
        MarkChanged();
        return 0;
    }
    LRESULT OnApply(NMHDR*) {
        if (refuse) {
            refuse = false;
            return RefuseApply();
        }
        return ApplyToEngine();
    }
};

class PlainSheet final : public platform::PropertySheetBase {
public:
    std::atomic<HWND> window{nullptr};

protected:
    void OnSheetCallback(HWND hwnd, UINT message, LPARAM) override {
        // Earlier callbacks may come before the window exists; at this one hwnd is the finished
        // sheet.
        if (message == PSCB_INITIALIZED)
            window = hwnd;
    }
};

bool WaitFor(const std::atomic<HWND>& window) {
    return tests::WaitUntil([&] { return window.load() != nullptr; });
}

TEST(SettingsPage, MarksChangesOnlyAfterInitializingAndAppliesOrRefusesThroughTheEngine) {
    VORLAN_NEEDS_DISPLAY("property sheets cannot be created");
    tests::Watchdog watchdog(std::chrono::seconds(60));
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    tests::RecordingEngine* engine = nullptr;
    platform::CreateComObject(&engine);
    // Differs from both edits, 250 and 350, and is set in the engine's block only. A working copy
    // that reads 100 after the refusal can have got it from nowhere else.
    engine->Settings().renderer.sound_volume = 100;
    auto working = std::make_unique<engine::SettingsBlock>();
    UiContext context;
    context.settings = working.get();
    context.engine = engine;

    PlainSheet sheet;
    VolumePage page;
    page.SetContext(context);
    page.refuse = true;
    sheet.SetCaption(u"page sheet");
    ASSERT_NE(sheet.AddPage(page.Record()), nullptr);

    // Each flag starts at the opposite of what is expected, so a watcher that gives up early
    // cannot look like a pass.
    bool lit_by_initializing = true, lit_after_edit = false, open_after_refusal = false;
    std::int32_t volume_after_refusal = 0;
    std::vector<std::string> calls_after_refusal;
    std::thread watcher([&] {
        if (!WaitFor(sheet.window) || !WaitFor(page.window))
            return;
        HWND apply = GetDlgItem(sheet.window, 0x3021);
        if (!tests::DrainPosted(sheet.window)) // what the page posted itself while it filled in
            ADD_FAILURE() << "the sheet did not answer";
        lit_by_initializing = IsWindowEnabled(apply);
        SendMessageW(page.window, MsgEdit, 250, 0);
        lit_after_edit = IsWindowEnabled(apply);
        // Sent, not posted: the page has answered the apply before the next lines read the window,
        // the volume and the calls.
        SendMessageW(sheet.window, PSM_PRESSBUTTON, PSBTN_OK, 0);
        open_after_refusal = IsWindow(sheet.window) && IsWindowVisible(sheet.window);
        volume_after_refusal = working->renderer.sound_volume;
        calls_after_refusal = engine->Calls();
        // Leaves only the calls of the second OK for the check after the join.
        engine->ClearCalls();
        SendMessageW(page.window, MsgEdit, 350, 0);
        SendMessageW(sheet.window, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    sheet.DoModal(nullptr);
    // The watcher writes plain variables without a lock; they may be read only after this join.
    watcher.join();

    EXPECT_FALSE(lit_by_initializing);
    EXPECT_TRUE(lit_after_edit);
    EXPECT_TRUE(open_after_refusal);
    EXPECT_EQ(calls_after_refusal, std::vector<std::string>{"TransferSettings(0)"});
    EXPECT_EQ(volume_after_refusal, 100) << "the refusal took the engine's block back";
    EXPECT_EQ(engine->Calls(), std::vector<std::string>{"TransferSettings(1)"});
    EXPECT_EQ(engine->Settings().renderer.sound_volume, 350);
    // The raw pointer holds a reference of its own, given up only after the last check that reads
    // the engine.
    engine->Release();
}

} // namespace
} // namespace vorlan::shell
