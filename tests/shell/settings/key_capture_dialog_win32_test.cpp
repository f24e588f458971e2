// The key-capture dialog over the recording engine: a watcher thread holds keys and presses the
// dialog's buttons, the test reads the pair it assigned.
#include "platform/com/com_ptr.h"
#include "shell/resource_manager_win32.h"
#include "shell/settings/key_capture_dialog_win32.h"
#include "tests/support/display.h"
#include "tests/support/recording_engine.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace vorlan::shell {
namespace {

using engine::KeyCode;
using engine::KeyPair;

// Drives the modal key-capture dialog from a second thread. Run opens the dialog on the test's own
// thread, while a watcher finds its window, feeds held keys through the recording engine and
// clicks buttons by control id. The dialog's return value, the key pair and the toggle flag are
// then compared on the test's thread, after the watcher has been joined. A script has to close the
// dialog, since Run does not return before that.
constexpr KeyCode Ctrl = 0x1D;
constexpr KeyCode F1 = 0x3B;

std::wstring Text(HWND dialog, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// Returning TRUE goes on to the thread's next window and FALSE ends the search. Control 1053 marks
// the dialog among them, and the LPARAM carries the address that receives its handle.
BOOL CALLBACK FindCaptureDialog(HWND window, LPARAM found) {
    if (!IsWindowVisible(window) || !GetDlgItem(window, 1053))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

struct CaptureRig : ::testing::Test {
    void SetUp() override {
        VORLAN_NEEDS_DISPLAY("the key-capture dialog");
        ASSERT_EQ(platform::CreateComObject(engine.Put()), platform::result::Ok);
        // The dialog's texts are compared with these names, so each code that a test expects to
        // see as text needs an entry.
        engine->Script().key_names = {{Ctrl, u"Ctrl"}, {F1, u"F1"}, {0x10, u"Q"}};
    }

    // Opens the dialog on this thread while the script acts on it from another.
    INT_PTR Run(KeyPair& pair, bool* toggle, bool allow_combination,
                const std::function<void(HWND)>& script) {
        // Has to be read before the watcher starts: inside the lambda the call would return the
        // watcher's own id, and the search would find no dialog.
        const DWORD ui_thread = GetCurrentThreadId();
        std::thread watcher([&] {
            HWND dialog = nullptr;
            // Up to 400 tries with 5 ms between them give the dialog at least two seconds to
            // appear.
            for (int i = 0; i < 400 && !dialog; ++i) {
                EnumThreadWindows(ui_thread, &FindCaptureDialog, reinterpret_cast<LPARAM>(&dialog));
                Sleep(5);
            }
            if (!dialog) {
                ADD_FAILURE() << "the dialog did not open";
                return;
            }
            script(dialog);
        });
        KeyCaptureDialog dialog(*engine.Get(), pair, toggle, allow_combination);
        const INT_PTR result = dialog.Run(nullptr, ResourceManager::OwnModule());
        // The script writes to locals of the test by reference, so it must have ended before Run
        // returns and they are read.
        watcher.join();
        return result;
    }
    // Asks for the keys to be held over four polls. A false result is taken to mean that the
    // dialog does not poll, and fails the test.
    void Hold(std::vector<KeyCode> keys) {
        ASSERT_TRUE(engine->HoldKeysForPolls(4, std::move(keys))) << "the dialog polls no keys";
    }

    platform::ComPtr<tests::RecordingEngine> engine;
};

TEST_F(CaptureRig, AssignsAModifierPairAndShowsItModifierFirst) {
    KeyPair pair = {0x10, 0};
    std::wstring current, captured;
    const INT_PTR result = Run(pair, nullptr, true, [&](HWND dialog) {
        current = Text(dialog, 1048);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1061))) << "no toggle to show";
        // Ctrl is held alone first because the order counts: a key that joins a held modifier
        // becomes the main key, and the modifier becomes the sub key.
        Hold({Ctrl});
        Hold({Ctrl, F1});
        Hold({});
        captured = Text(dialog, 1053);
        // Enter and Escape are keys to capture: neither closes the dialog.
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        // SendMessage to another thread's window returns after the message has been handled, so
        // the visibility check that follows sees the outcome of both commands.
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(IsWindowVisible(dialog));
        SendMessageW(GetDlgItem(dialog, 1051), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(current, L"Q");
    EXPECT_EQ(captured, L"Ctrl + F1") << "releasing everything keeps the capture shown";
    EXPECT_EQ(pair.main, F1);
    EXPECT_EQ(pair.sub, Ctrl);
}

TEST_F(CaptureRig, DeleteClearsThePairAndLeavesTheToggle) {
    KeyPair pair = {0x10, Ctrl};
    bool toggle = true;
    const INT_PTR result = Run(pair, &toggle, false, [&](HWND dialog) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1061)));
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 1061), BM_GETCHECK, 0, 0), BST_CHECKED);
        // Unticks the box before delete is pressed. The flag still being true afterwards shows
        // that delete does not copy the box.
        SendMessageW(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(dialog, 1052), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(pair.main, 0u);
    EXPECT_EQ(pair.sub, 0u);
    EXPECT_TRUE(toggle) << "delete leaves the toggle flag";
}

// Both a key and the box are changed before the close, so the untouched pair and flag prove that
// the changes were dropped. The result is 0 here and 1 after assign or delete.
TEST_F(CaptureRig, TheCloseBoxAssignsNothing) {
    KeyPair pair = {0x10, 0};
    bool toggle = false;
    const INT_PTR result = Run(pair, &toggle, false, [&](HWND dialog) {
        Hold({F1});
        SendMessageW(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pair.main, 0x10u);
    EXPECT_FALSE(toggle);
}

TEST_F(CaptureRig, AssignStoresTheToggleBox) {
    KeyPair pair = {0, 0};
    bool toggle = false;
    Run(pair, &toggle, false, [&](HWND dialog) {
        Hold({Ctrl});
        // The same sequence gives Ctrl + F1 when combinations are allowed. With them off, the key
        // captured first stays and F1 is ignored.
        Hold({Ctrl, F1});
        SendMessageW(GetDlgItem(dialog, 1061), BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(dialog, 1051), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(pair.main, Ctrl) << "without combinations the held modifier is the key";
    EXPECT_EQ(pair.sub, 0u);
    EXPECT_TRUE(toggle);
}

} // namespace
} // namespace vorlan::shell
