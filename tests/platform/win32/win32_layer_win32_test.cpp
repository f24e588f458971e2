// The window, dialog and message-loop layer: message maps route messages, commands and
// notifications to their handlers, unserved messages reach the default procedure, nothing
// thrown by a handler crosses the procedure, and dialogs come from resources and templates.
#include "platform/win32/dialog_win32.h"
#include "platform/win32/frame_window_win32.h"
#include "tests/platform/win32/win32_test_resources.h"
#include "tests/support/display.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace vorlan::platform {
namespace {

// Wine creates windows only with an X display.
constexpr const char* NeedsWindows = "windows cannot be created";

constexpr UINT MsgAdd = WM_APP + 1;
constexpr UINT MsgThrow = WM_APP + 2;
constexpr UINT MsgPassOn = WM_APP + 3;
// No entry in the map names this id, so sending it takes the path for messages without a handler.
constexpr UINT MsgUnmapped = WM_APP + 4;
constexpr UINT NotifyTest = 0x1234; // a notification code of the test's own

// Handlers leave their traces in the public fields. SendMessageW to a window of the same thread
// runs the procedure before it returns, so a test can check a field on the next line without
// pumping messages.
class TestWindow : public FrameWindow<TestWindow> {
public:
    static const wchar_t* ClassName() { return L"VorlanTestWindow"; }
    static std::span<const MessageEntry<TestWindow>> MessageMap() {
        // The returned span doesn't own its entries, so the array has to be static to outlive the
        // call.
        static constexpr MessageEntry<TestWindow> map[] = {
            OnMessage(MsgAdd, &TestWindow::OnAdd),
            OnMessage(MsgThrow, &TestWindow::OnThrow),
            OnMessage(MsgPassOn, &TestWindow::OnPassOn),
            OnMessage(WM_SETTEXT, &TestWindow::OnSetText),
            OnCommand(100, &TestWindow::OnSingle),
            OnCommandRange(200, 209, &TestWindow::OnRange),
            OnNotify(NotifyTest, 300, &TestWindow::OnClick),
            OnMessage(WM_DESTROY, &TestWindow::OnDestroy),
        };
        return map;
    }

    std::vector<UINT> commands;
    int clicks = 0;
    int pass_ons = 0;
    int texts = 0;
    bool final_message = false;
    // Off by default, because a quit request stays with the thread: a window destroyed at the end
    // of one test would otherwise end the message loop of a later one.
    bool quit_on_destroy = false;

private:
    LRESULT OnAdd(WPARAM a, LPARAM b) { return static_cast<LRESULT>(a) + b; }
    LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("handler failed"); }
    // 12345 is a marker that must not reach the sender. After UseDefault the default procedure's
    // answer replaces it, and the test expects 0.
    LRESULT OnPassOn(WPARAM, LPARAM) {
        ++pass_ons;
        UseDefault();
        return 12345;
    }
    LRESULT OnSetText(WPARAM, LPARAM) {
        ++texts;
        UseDefault(); // the default procedure stores the text
        return 0;
    }
    void OnSingle(UINT id, UINT, HWND) { commands.push_back(id); }
    // Packs both arguments into one number: id 205 with code 1 gives 2051. The packing stays
    // unambiguous only for codes below 10.
    void OnRange(UINT id, UINT code, HWND) { commands.push_back(id * 10 + code); }
    // Returns the control id so that the sender can tell the handler's own result from a default
    // 0.
    LRESULT OnClick(NMHDR* header) {
        ++clicks;
        return static_cast<LRESULT>(header->idFrom);
    }
    LRESULT OnDestroy(WPARAM, LPARAM) {
        if (quit_on_destroy)
            PostQuitMessage(7);
        return 0;
    }
    void OnFinalMessage() override { final_message = true; }
};

TEST(Win32Window, RoutesMessagesCommandsAndNotificationsThroughTheMap) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    TestWindow window;
    ASSERT_NE(window.CreateFrame(GetModuleHandleW(nullptr), L"test"), nullptr);
    HWND hwnd = window.Handle();

    EXPECT_EQ(SendMessageW(hwnd, MsgAdd, 40, 2), 42) << "WPARAM and LPARAM reach the handler";

    // The low word of WPARAM carries the command id and the high word the notification code. 210
    // lies one past the inclusive end of the 200 to 209 range.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(100, 0), 0);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(205, 1), 0);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(210, 0), 0); // outside the range: nobody
    EXPECT_EQ(window.commands, (std::vector<UINT>{100, 2051}));

    NMHDR header = {hwnd, 300, NotifyTest};
    EXPECT_EQ(SendMessageW(hwnd, WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&header)), 300);
    // Only the id changes and the code stays NotifyTest, so the entry has to match on both.
    header.idFrom = 301;
    SendMessageW(hwnd, WM_NOTIFY, 301, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(window.clicks, 1) << "a notification of another control is not served";

    SetWindowTextW(hwnd, L"renamed");
    wchar_t text[32] = {};
    GetWindowTextW(hwnd, text, 32);
    EXPECT_STREQ(text, L"renamed") << "UseDefault let the default procedure store the text";
    EXPECT_EQ(window.texts, 1);

    EXPECT_EQ(SendMessageW(hwnd, MsgPassOn, 0, 0), 0) << "the default procedure's answer";
    EXPECT_EQ(window.pass_ons, 1);
    EXPECT_EQ(SendMessageW(hwnd, MsgUnmapped, 0, 0), 0);
}

TEST(Win32Window, NoExceptionCrossesTheWindowProcedure) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    TestWindow window;
    ASSERT_NE(window.CreateFrame(GetModuleHandleW(nullptr), L"test"), nullptr);
    EXPECT_EQ(SendMessageW(window.Handle(), MsgThrow, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window.Handle(), MsgAdd, 1, 1), 2) << "the window still works";
}

TEST(Win32Window, DetachesOnDestructionAndTheLoopEndsWithTheQuitCode) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    TestWindow window;
    window.quit_on_destroy = true;
    ASSERT_NE(window.CreateFrame(GetModuleHandleW(nullptr), L"test"), nullptr);
    // Kept in a local because Handle() is null once the window is destroyed, and IsWindow still
    // needs the old value.
    HWND hwnd = window.Handle();
    // Posted, so it waits in the queue until Run fetches it. The default handling of WM_CLOSE
    // destroys the window, OnDestroy then posts the quit with code 7, and Run returns that code.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    MessageLoop loop;
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_TRUE(window.final_message);
}

// --- Dialogs ---

constexpr UINT MsgFinish = WM_APP + 10;

// Plays itself through without a user: OnInit fills the edit and posts MsgFinish, OnFinish reads
// the text back and sends IDOK, and OnOk ends the dialog with 42.
class TestDialog : public Dialog<TestDialog> {
public:
    static std::span<const MessageEntry<TestDialog>> MessageMap() {
        static constexpr MessageEntry<TestDialog> map[] = {
            OnMessage(WM_INITDIALOG, &TestDialog::OnInit),
            OnMessage(MsgFinish, &TestDialog::OnFinish),
            OnMessage(MsgAdd, &TestDialog::OnAdd),
            OnCommand(IDOK, &TestDialog::OnOk),
        };
        return map;
    }
    std::wstring edit_text_seen;
    // The modal tests need this true, since nothing else would end the dialog and DoModal would
    // not return.
    bool finish_from_init = true;

private:
    LRESULT OnInit(WPARAM, LPARAM) {
        SetDlgItemTextW(Handle(), TestDialogEdit, L"hello");
        // Posting lets WM_INITDIALOG finish first; the dialog then ends from its running message
        // loop, not in the middle of its creation.
        if (finish_from_init)
            PostMessageW(Handle(), MsgFinish, 0, 0);
        return TRUE;
    }
    LRESULT OnFinish(WPARAM, LPARAM) {
        wchar_t text[32] = {};
        // Read before IDOK is sent, because that command runs End before SendMessageW returns and
        // the control may not outlast it.
        GetDlgItemTextW(Handle(), TestDialogEdit, text, 32);
        edit_text_seen = text;
        // The answer goes back through DWLP_MSGRESULT, as the dialog manager asks.
        SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 0;
    }
    LRESULT OnAdd(WPARAM a, LPARAM b) { return static_cast<LRESULT>(a) + b; }
    void OnOk(UINT, UINT, HWND) { End(42); }
};

// A dialog template in memory: caption, one edit control with id TestDialogEdit.
std::vector<WORD> BuildTemplate() {
    std::vector<WORD> t;
    // The low word goes first, matching the little-endian layout of a DWORD in memory.
    auto dword = [&t](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    auto text = [&t](const wchar_t* s) {
        for (; *s; ++s)
            t.push_back(static_cast<WORD>(*s));
        t.push_back(0);
    };
    // DS_SETFONT is absent, so no font size or typeface may follow the caption.
    dword(WS_POPUP | WS_CAPTION | DS_MODALFRAME);
    dword(0);
    t.push_back(1); // one item
    // Position and size, in dialog units rather than pixels.
    t.push_back(10), t.push_back(10), t.push_back(120), t.push_back(40);
    t.push_back(0); // no menu
    t.push_back(0); // default class
    text(L"template dialog");
    // The vector counts 16-bit words, so an even size is a DWORD boundary. Here 11 header words
    // and 16 for the caption with its terminator make 27, and one word of padding brings it to 28.
    if (t.size() % 2)
        t.push_back(0); // items start on a DWORD boundary
    dword(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL);
    dword(0);
    t.push_back(5), t.push_back(5), t.push_back(100), t.push_back(12);
    t.push_back(TestDialogEdit);
    t.push_back(0xFFFF), t.push_back(0x0081); // the edit class
    text(L"");
    t.push_back(0); // no creation data
    return t;
}

TEST(Win32Dialog, ModalDialogFromAResourceEndsWithItsResult) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    TestDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr, GetModuleHandleW(nullptr), TestDialogId), 42);
    EXPECT_EQ(dialog.edit_text_seen, L"hello") << "the control from the resource was there";
    EXPECT_EQ(dialog.Handle(), nullptr);
}

TEST(Win32Dialog, ModalDialogFromATemplateEndsWithItsResult) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    // Must stay alive and unchanged during DoModal, which gets a bare pointer into its storage.
    const std::vector<WORD> dialog_template = BuildTemplate();
    TestDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr, reinterpret_cast<const DLGTEMPLATE*>(dialog_template.data())),
              42);
    EXPECT_EQ(dialog.edit_text_seen, L"hello");
}

TEST(Win32Dialog, ModelessDialogAnswersThroughTheMessageResult) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    TestDialog dialog;
    // Has to be set before Create, since WM_INITDIALOG arrives while the dialog is being created.
    dialog.finish_from_init = false;
    HWND hwnd = dialog.Create(nullptr, GetModuleHandleW(nullptr), TestDialogId);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(dialog.IsModal());
    EXPECT_EQ(SendMessageW(hwnd, MsgAdd, 2, 3), 5) << "DWLP_MSGRESULT carried the answer";

    MessageLoop loop;
    loop.AddDialog(hwnd);
    // Built by hand and never queued. It is addressed to the edit, a child, so the loop has to
    // relate it to the registered dialog.
    MSG tab = {GetDlgItem(hwnd, TestDialogEdit), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(loop.PreTranslate(tab)) << "keyboard navigation goes to the dialog manager";
    dialog.End(0);
    EXPECT_FALSE(IsWindow(hwnd)) << "End destroys a modeless dialog";
    loop.RemoveDialog(hwnd);
}

} // namespace
} // namespace vorlan::platform
