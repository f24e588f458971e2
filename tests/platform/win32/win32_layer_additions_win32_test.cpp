// The layer's additions: message filters and idle handlers on the thread's loop, subclassing a
// window that keeps its own procedure as the default, the dialog resize map, and the
// visual-styles and compositor functions bound on demand.
#include "platform/win32/dialog_resizer_win32.h"
#include "platform/win32/dialog_win32.h"
#include "platform/win32/frame_window_win32.h"
#include "platform/win32/visual_styles_win32.h"
#include "tests/platform/win32/win32_test_resources.h"
#include "tests/support/display.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <vsstyle.h>

namespace vorlan::platform {
namespace {

// Exercises the thread's message loop, window subclassing, the dialog resizer and the theme and
// compositor calls, one group of tests after another. The loop tests record in which order filters
// and idle handlers run. The subclass tests send messages to a real edit control and watch both
// its text and its window procedure. The resizer is checked first as plain rectangle arithmetic,
// then on a dialog resized from code. What the last group expects depends on an environment
// variable that tells whether the libraries are disabled.
constexpr const char* NeedsWindows = "windows cannot be created";

// --- Message filters and idle handlers ---

class RecordingFilter : public MessageFilter {
public:
    RecordingFilter(std::vector<int>& log, int name) : m_log(log), m_name(name) {}
    // The name is logged before anything else, so the log keeps the true call order even when the
    // filter then removes itself. With consume left at 0 only a WM_NULL would be consumed.
    bool PreTranslateMessage(MSG& message) override {
        m_log.push_back(m_name);
        // Both pointers must be set for a removal; a filter that has only a loop just logs.
        if (remove_on_message && loop)
            loop->RemoveMessageFilter(remove_on_message);
        return message.message == consume;
    }
    UINT consume = 0;
    MessageLoop* loop = nullptr;
    MessageFilter* remove_on_message = nullptr;

private:
    std::vector<int>& m_log;
    int m_name;
};

// The expected order 3, 2, 1 is the reverse of adding. Adding the second filter again neither
// lists it twice nor moves it to the front, since either would show in the first log.
TEST(Win32MessageLoop, FiltersSeeMessagesNewestFirstUntilOneConsumesIt) {
    MessageLoop loop;
    std::vector<int> log;
    RecordingFilter first(log, 1), second(log, 2), third(log, 3);
    loop.AddMessageFilter(&first);
    loop.AddMessageFilter(&second);
    loop.AddMessageFilter(&third);
    loop.AddMessageFilter(&second); // registered once only
    second.consume = WM_APP + 1;

    MSG passed = {nullptr, WM_APP, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(loop.PreTranslate(passed));
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));

    log.clear();
    MSG consumed = {nullptr, WM_APP + 1, 0, 0, 0, {0, 0}};
    EXPECT_TRUE(loop.PreTranslate(consumed));
    EXPECT_EQ(log, (std::vector<int>{3, 2})) << "the oldest filter never saw it";

    log.clear();
    loop.RemoveMessageFilter(&third);
    EXPECT_FALSE(loop.PreTranslate(passed));
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
}

// The list changes under the walk. The third filter runs first and takes out the second before its
// turn, which gives 3, 1. Then it removes itself: the first call still logs 3, 1, as the walk must
// go on to the remaining filter, and the next call logs only 1.
TEST(Win32MessageLoop, AFilterMayRemoveItselfOrAnotherWhileTheLoopWalks) {
    MessageLoop loop;
    std::vector<int> log;
    RecordingFilter first(log, 1), second(log, 2), third(log, 3);
    loop.AddMessageFilter(&first);
    loop.AddMessageFilter(&second);
    loop.AddMessageFilter(&third);
    third.loop = &loop;
    third.remove_on_message = &second; // a filter not yet reached
    second.loop = &loop;

    MSG message = {nullptr, WM_APP, 0, 0, 0, {0, 0}};
    loop.PreTranslate(message);
    EXPECT_EQ(log, (std::vector<int>{3, 1})) << "the removed filter is skipped at once";

    log.clear();
    third.remove_on_message = &third;
    loop.PreTranslate(message);
    loop.PreTranslate(message);
    EXPECT_EQ(log, (std::vector<int>{3, 1, 1}));
}

class CountingIdle : public IdleHandler {
public:
    // Calls 1 and 2 ask for another round. Call 3 posts a message and reports no more work, so the
    // loop may wait; that message brings the idle round with call 4, which ends the loop with exit
    // code 5. Without the third call's message nothing here would wake the loop again.
    bool OnIdle() override {
        ++calls;
        if (calls < 3)
            return true; // more work: called again before the loop waits
        if (calls == 3)
            PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        if (calls == 4)
            PostQuitMessage(5);
        return false;
    }
    int calls = 0;
};

class RemovingIdle : public IdleHandler {
public:
    // Removes itself from inside its own call, which must not disturb the loop's walk over the
    // other handler.
    bool OnIdle() override {
        ++calls;
        loop->RemoveIdleHandler(this);
        return false;
    }
    MessageLoop* loop = nullptr;
    int calls = 0;
};

TEST(Win32MessageLoop, IdleHandlersRunWhileTheyHaveWorkAndAgainAfterEachMessage) {
    // The queue belongs to the thread and may hold messages from earlier tests. A stray one would
    // add an idle round and spoil the count, and a left-over WM_QUIT would end Run early.
    MSG drain;
    while (PeekMessageW(&drain, nullptr, 0, 0, PM_REMOVE)) {
    }
    MessageLoop loop;
    CountingIdle counting;
    RemovingIdle once;
    once.loop = &loop;
    loop.AddIdleHandler(&once);
    loop.AddIdleHandler(&counting);
    EXPECT_EQ(loop.Run(), 5);
    // Three calls until it ran out of work, one more after the message it posted.
    EXPECT_EQ(counting.calls, 4);
    EXPECT_EQ(once.calls, 1) << "a handler that removed itself is not called again";
}

// --- Subclassing ---

constexpr UINT MsgDouble = WM_APP + 5;
constexpr UINT MsgObserve = WM_APP + 6;

// Shows three ways to treat a mapped message: answer it alone, as OnDouble does; change it and
// hand it on through CallDefault, as OnChar does; or look at it and ask for the default handling,
// as OnObserve does.
class UpperCaseEdit : public SubclassWindow<UpperCaseEdit> {
public:
    static std::span<const MessageEntry<UpperCaseEdit>> MessageMap() {
        static constexpr MessageEntry<UpperCaseEdit> map[] = {
            OnMessage(MsgDouble, &UpperCaseEdit::OnDouble),
            OnMessage(WM_CHAR, &UpperCaseEdit::OnChar),
            OnMessage(MsgObserve, &UpperCaseEdit::OnObserve),
        };
        return map;
    }
    int observed = 0;
    bool final_message = false;

private:
    LRESULT OnDouble(WPARAM value, LPARAM) { return static_cast<LRESULT>(value) * 2; }
    // The edit's own procedure types the character: the subclass only changes it.
    LRESULT OnChar(WPARAM character, LPARAM lparam) {
        // Only a to z change, and their capitals lie 32 lower: a is 97 and becomes 65. Other
        // characters pass through as they are.
        const WPARAM upper = character >= L'a' && character <= L'z' ? character - 32 : character;
        return CallDefault(WM_CHAR, upper, lparam);
    }
    LRESULT OnObserve(WPARAM, LPARAM) {
        ++observed;
        UseDefault();
        return 0;
    }
    void OnFinalMessage() override { final_message = true; }
};

// Holds at most 63 characters and the terminator, ample for the short texts used here.
std::wstring TextOf(HWND window) {
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

// The window has no parent and is not visible; the tests reach it by messages sent to its handle,
// which need neither.
HWND MakeEdit() {
    return CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// own_procedure is read before the first attach and is the measure for both ways out: an explicit
// Detach, and the destructor, which has to let go by itself because the inner block ends with the
// subclass attached again.
TEST(Win32Subclass, TheMapComesFirstAndTheWindowsOwnProcedureServesTheRest) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    HWND edit = MakeEdit();
    ASSERT_NE(edit, nullptr);
    const LONG_PTR own_procedure = GetWindowLongPtrW(edit, GWLP_WNDPROC);
    {
        UpperCaseEdit subclass;
        ASSERT_TRUE(subclass.Attach(edit));
        EXPECT_EQ(subclass.Handle(), edit);
        // An edit that already carries a subclass of this layer refuses another attach, whether it
        // comes from a second object or from the one already attached.
        UpperCaseEdit second;
        EXPECT_FALSE(second.Attach(edit)) << "one subclass of ours per window";
        EXPECT_FALSE(subclass.Attach(edit));

        EXPECT_EQ(SendMessageW(edit, MsgDouble, 21, 0), 42);
        SendMessageW(edit, WM_CHAR, L'a', 1);
        SendMessageW(edit, WM_CHAR, L'b', 1);
        EXPECT_EQ(TextOf(edit), L"AB") << "the edit's own procedure typed the changed characters";
        SetWindowTextW(edit, L"own");
        EXPECT_EQ(TextOf(edit), L"own") << "an unmapped message reached the edit";
        SendMessageW(edit, MsgObserve, 0, 0);
        EXPECT_EQ(subclass.observed, 1);

        EXPECT_EQ(subclass.Detach(), edit);
        EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC), own_procedure);
        // The edit's own procedure does not know this message and answers 0, where the map would
        // have returned 42.
        EXPECT_EQ(SendMessageW(edit, MsgDouble, 21, 0), 0) << "detached: the map is gone";
        // Nothing is attached any more, so a repeated Detach answers null and changes nothing.
        EXPECT_EQ(subclass.Detach(), nullptr);

        ASSERT_TRUE(subclass.Attach(edit)) << "attachable again";
    }
    EXPECT_TRUE(IsWindow(edit)) << "the object's end leaves the window alive";
    EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC), own_procedure);
    DestroyWindow(edit);
}

LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The procedure that CountingProcedure replaced. It must be set before a message arrives, because
// every message is passed on to it.
WNDPROC g_below = nullptr;
int g_counted = 0;
// A subclass put on by hand, on top of the layer's own. It counts MsgObserve and forwards
// everything, so the edit works only as long as the procedure below it still does.
LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MsgObserve)
        ++g_counted;
    return CallWindowProcW(g_below, window, message, wparam, lparam);
}

// With CountingProcedure on top, Detach cannot just put the edit's own procedure back, as that
// would cut the later subclass out. The chain has to keep running from CountingProcedure to the
// edit while passing by the detached object, which is why x stays in lower case.
TEST(Win32Subclass, DetachingBelowAnotherSubclassKeepsTheChainWorking) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    HWND edit = MakeEdit();
    ASSERT_NE(edit, nullptr);
    UpperCaseEdit subclass;
    ASSERT_TRUE(subclass.Attach(edit));
    g_counted = 0;
    g_below = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProcedure)));
    subclass.Detach();
    SendMessageW(edit, MsgObserve, 0, 0);
    SendMessageW(edit, WM_CHAR, L'x', 1);
    EXPECT_EQ(g_counted, 1) << "the later subclass still runs";
    EXPECT_EQ(subclass.observed, 0) << "the detached object is never called";
    EXPECT_EQ(TextOf(edit), L"x") << "the edit's own procedure still serves, unchanged";
    DestroyWindow(edit);
}

// Nobody calls Detach here. The object has to let go while the window is being destroyed, so that
// neither its handle nor its destructor refers to a dead window afterwards.
TEST(Win32Subclass, TheWindowsEndDetachesTheObject) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    HWND edit = MakeEdit();
    ASSERT_NE(edit, nullptr);
    UpperCaseEdit subclass;
    ASSERT_TRUE(subclass.Attach(edit));
    DestroyWindow(edit);
    EXPECT_EQ(subclass.Handle(), nullptr);
    EXPECT_TRUE(subclass.final_message);
}

// --- Resize map ---

TEST(Win32DialogResizer, AnchoredRectFollowsTheEdgesItIsTiedTo) {
    // The start is 100 wide and 50 high; dx and dy tell how much the parent has grown. Moving
    // shifts both edges of an axis and sizing only the right or bottom one: with dx 30, a move
    // turns 10..110 into 40..140 and sizing into 10..140.
    const RECT start = {10, 20, 110, 70};
    struct Case {
        unsigned anchors;
        int dx, dy;
        RECT expected;
    };
    // In the last row the right edge would go to 110 - 200 = -90, left of the left edge; it stops
    // at 10, which leaves a width of 0.
    const Case cases[] = {
        {0, 30, 40, {10, 20, 110, 70}},
        {AnchorMoveX, 30, 40, {40, 20, 140, 70}},
        {AnchorMoveY, 30, 40, {10, 60, 110, 110}},
        {AnchorSizeX | AnchorSizeY, 30, 40, {10, 20, 140, 110}},
        {AnchorMoveX | AnchorSizeY, 30, 40, {40, 20, 140, 110}},
        {AnchorSizeX | AnchorSizeY, -200, -200, {10, 20, 10, 20}}, // never a negative size
    };
    for (const Case& c : cases) {
        const RECT got = AnchoredRect(start, c.anchors, c.dx, c.dy);
        EXPECT_TRUE(EqualRect(&got, &c.expected))
            << "anchors " << c.anchors << ": " << got.left << "," << got.top << "," << got.right
            << "," << got.bottom;
    }
}

// Maps WM_SIZE itself, so the test can see that the resizer, which also has to react to sizes,
// does not take the message away from the dialog.
class ResizableDialog : public Dialog<ResizableDialog> {
public:
    static std::span<const MessageEntry<ResizableDialog>> MessageMap() {
        static constexpr MessageEntry<ResizableDialog> map[] = {
            OnMessage(WM_INITDIALOG, &ResizableDialog::OnInit),
            OnMessage(WM_SIZE, &ResizableDialog::OnSize),
        };
        return map;
    }
    DialogResizer resizer;
    int sizes_seen = 0;

private:
    // Attached during WM_INITDIALOG, while dialog and controls still have the size they were
    // created with; the test expects that size to become the minimum. The map is static, so it
    // stays valid after the handler returns.
    LRESULT OnInit(WPARAM, LPARAM) {
        static constexpr ResizeEntry map[] = {
            {TestResizeEdit, AnchorSizeX | AnchorSizeY | AnchorRepaint},
            {TestResizeButton, AnchorMoveX | AnchorMoveY},
            {TestResizeLabel, AnchorMoveY},
            {4242, AnchorMoveX}, // not in the dialog: skipped
        };
        resizer.Attach(Handle(), map);
        return TRUE;
    }
    LRESULT OnSize(WPARAM, LPARAM) {
        ++sizes_seen;
        return 0;
    }
};

// The rectangle is mapped as two points, which takes all four edges from screen to client
// coordinates.
RECT ChildRect(HWND dialog, HWND child) {
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Everything is compared with the layout measured at the start, so the template's units and the
// font do not matter. Growing the window by 40 and 30 grows its client area by the same amounts,
// as the frame keeps its thickness.
TEST(Win32DialogResizer, ControlsFollowTheirAnchorsAndTheFirstSizeIsTheMinimum) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    ResizableDialog dialog;
    HWND hwnd = dialog.Create(nullptr, GetModuleHandleW(nullptr), TestResizeDialogId);
    ASSERT_NE(hwnd, nullptr);
    HWND edit = dialog.Item(TestResizeEdit);
    HWND button = dialog.Item(TestResizeButton);
    HWND label = dialog.Item(TestResizeLabel);
    const RECT edit0 = ChildRect(hwnd, edit), button0 = ChildRect(hwnd, button),
               label0 = ChildRect(hwnd, label);
    RECT window0 = {};
    GetWindowRect(hwnd, &window0);
    const int width0 = window0.right - window0.left, height0 = window0.bottom - window0.top;
    EXPECT_EQ(dialog.resizer.MinimumSize().cx, width0);
    EXPECT_EQ(dialog.resizer.MinimumSize().cy, height0);

    // The grip: a size-box scroll bar in the client area's bottom right corner.
    HWND grip = FindWindowExW(hwnd, nullptr, L"SCROLLBAR", nullptr);
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(GetWindowLongW(grip, GWL_STYLE) & SBS_SIZEGRIP);
    RECT client0 = {};
    GetClientRect(hwnd, &client0);
    EXPECT_EQ(ChildRect(hwnd, grip).right, client0.right);
    EXPECT_EQ(ChildRect(hwnd, grip).bottom, client0.bottom);

    // Counted from here because creating the dialog may already have sent WM_SIZE.
    const int seen_before = dialog.sizes_seen;
    SetWindowPos(hwnd, nullptr, 0, 0, width0 + 40, height0 + 30, SWP_NOMOVE | SWP_NOZORDER);
    const RECT edit1 = ChildRect(hwnd, edit), button1 = ChildRect(hwnd, button),
               label1 = ChildRect(hwnd, label);
    EXPECT_EQ(edit1.left, edit0.left);
    EXPECT_EQ(edit1.right - edit1.left, edit0.right - edit0.left + 40) << "the edit grows";
    EXPECT_EQ(edit1.bottom - edit1.top, edit0.bottom - edit0.top + 30);
    EXPECT_EQ(button1.left, button0.left + 40) << "the button follows the corner";
    EXPECT_EQ(button1.top, button0.top + 30);
    EXPECT_EQ(button1.right - button1.left, button0.right - button0.left);
    EXPECT_EQ(label1.left, label0.left) << "the label follows the bottom edge only";
    EXPECT_EQ(label1.top, label0.top + 30);
    RECT client1 = {};
    GetClientRect(hwnd, &client1);
    EXPECT_EQ(ChildRect(hwnd, grip).right, client1.right) << "the grip stays in the corner";
    EXPECT_EQ(ChildRect(hwnd, grip).bottom, client1.bottom);
    EXPECT_GT(dialog.sizes_seen, seen_before) << "the dialog's own WM_SIZE still runs";

    // The structure starts zeroed, so the minimum sizes read back can only come from the answer to
    // the message.
    MINMAXINFO info = {};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, width0);
    EXPECT_EQ(info.ptMinTrackSize.y, height0);
    // Half the size is asked for, but the window has to stop at the first one. The edit must then
    // land exactly where it began, without any drift from having grown and shrunk.
    SetWindowPos(hwnd, nullptr, 0, 0, width0 / 2, height0 / 2, SWP_NOMOVE | SWP_NOZORDER);
    RECT window2 = {};
    GetWindowRect(hwnd, &window2);
    EXPECT_EQ(window2.right - window2.left, width0) << "never smaller than the first size";
    EXPECT_EQ(window2.bottom - window2.top, height0);
    const RECT edit2 = ChildRect(hwnd, edit);
    EXPECT_TRUE(EqualRect(&edit2, &edit0)) << "back at the first size, back in place";
    dialog.End(0);
}

// --- Visual styles and the compositor, bound on demand ---

// The run with both libraries disabled by a DLL override says so in this variable.
bool LibrariesDisabled() {
    // Only the first character counts: a value starting with 1 means disabled, while an unset or
    // empty variable means the libraries can be used.
    const char* value = std::getenv("VORLAN_NO_VISUAL_STYLES");
    return value && *value == '1';
}

// One run covers only one half. E_NOTIMPL is the layer's answer for a function it could not bind,
// so with the libraries present it is enough that the call returns something else.
TEST(Win32VisualStyles, CallsAnswerAsAPlainSystemWhenTheLibrariesAreMissing) {
    if (!LibrariesDisabled()) {
        // Wine has both libraries; with them the calls bind and answer.
        EXPECT_TRUE(UxTheme::IsAvailable());
        EXPECT_TRUE(Dwm::IsAvailable());
        // Wine's uxtheme answers a window theme for no window with a handle error.
        EXPECT_NE(UxTheme::SetWindowTheme(nullptr, L"explorer", nullptr), E_NOTIMPL)
            << "the function was bound";
        return;
    }
    // With nothing bound, the null handles do not matter: the calls have to give their fixed
    // answers, which are false, a null theme or E_NOTIMPL, and Close simply has to return.
    EXPECT_FALSE(UxTheme::IsAvailable());
    EXPECT_FALSE(UxTheme::IsActive());
    EXPECT_EQ(UxTheme::Open(nullptr, L"Button"), nullptr);
    UxTheme::Close(nullptr);
    RECT rect = {0, 0, 10, 10};
    DTTOPTS options = {};
    options.dwSize = sizeof options;
    EXPECT_EQ(UxTheme::DrawBackground(nullptr, nullptr, 1, 1, rect), E_NOTIMPL);
    EXPECT_EQ(UxTheme::DrawTextEx(nullptr, nullptr, 0, 0, L"x", 1, 0, rect, options), E_NOTIMPL);
    SIZE size = {};
    EXPECT_EQ(UxTheme::PartSize(nullptr, nullptr, 1, 1, TS_TRUE, size), E_NOTIMPL);
    EXPECT_EQ(UxTheme::SetWindowTheme(nullptr, L"explorer", nullptr), E_NOTIMPL);
    EXPECT_EQ(UxTheme::EnableDialogTexture(nullptr, ETDT_ENABLETAB), E_NOTIMPL);

    EXPECT_FALSE(Dwm::IsAvailable());
    EXPECT_FALSE(Dwm::IsCompositionEnabled());
    const MARGINS margins = {0, 0, 10, 0};
    EXPECT_EQ(Dwm::ExtendFrameIntoClientArea(nullptr, margins), E_NOTIMPL);
    DWORD color = 0;
    BOOL opaque = FALSE;
    EXPECT_EQ(Dwm::ColorizationColor(color, opaque), E_NOTIMPL);
}

// The library can be present while visual styles are off, and then no theme can be opened.
// IsActive is therefore asked as well before a theme handle is required.
TEST(Win32VisualStyles, AThemeOpensAndDrawsWhenVisualStylesAreOn) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    if (LibrariesDisabled() || !UxTheme::IsActive())
        GTEST_SKIP() << "no active visual style in this prefix";
    HTHEME theme = UxTheme::Open(nullptr, L"Button");
    ASSERT_NE(theme, nullptr);
    SIZE size = {};
    // The real size depends on the theme in use, so only success and a positive width are
    // required.
    EXPECT_EQ(UxTheme::PartSize(theme, nullptr, BP_CHECKBOX, CBS_CHECKEDNORMAL, TS_TRUE, size),
              S_OK);
    EXPECT_GT(size.cx, 0);
    UxTheme::Close(theme);
}

} // namespace
} // namespace vorlan::platform
