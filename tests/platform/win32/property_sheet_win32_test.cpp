// The property-sheet layer: a modal sheet driven from a watcher thread the way a user's input
// drives it (pages made on first view, applies in page order for visited pages only, a refusal
// through DWLP_MSGRESULT keeping the sheet open, a page added while it runs), the data
// exchange over a real page template, and the scrolling mixin moving a dialog's children.
#include "platform/win32/data_exchange_win32.h"
#include "platform/win32/property_sheet_win32.h"
#include "platform/win32/scrolling_window_win32.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"
#include "tests/support/display.h"
#include "tests/support/wait.h"
#include "tests/support/watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlan::platform {
namespace {

// Runs real property sheets and dialogs and reads back what the layer did with them. In the sheet
// tests DoModal blocks the test thread, so a watcher thread waits for the window handles that
// sheet and pages publish as atomics, then sends or posts messages that are handled on the test
// thread. The handlers write to a shared Journal, and the order of its lines is the main evidence.
// The watcher is started before DoModal and joined before its findings are checked. The later
// tests need no second thread and drive their dialogs directly.
constexpr const char* NeedsWindows = "property sheets cannot be created";
// A sent message runs on the thread that owns the receiving window, so these two let the watcher
// have AddPage and SetModified called on the sheet's own thread.
constexpr UINT MsgAddPage = WM_APP + 1;
constexpr UINT MsgModify = WM_APP + 2;

// The common control classes have to be registered before a template that uses them is turned into
// a dialog, otherwise creating that dialog fails.
void InitControls() {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&classes);
}

// Lines are added on the sheet's thread and read by the watcher, so each method holds the lock for
// its whole body.
struct Journal {
    std::mutex lock;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard guard(lock);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Take() {
        std::lock_guard guard(lock);
        // The lines are moved out and an empty vector is left under the same lock, so a line added
        // meanwhile lands in exactly one of two successive takes.
        return std::exchange(lines, {});
    }
    bool Has(const std::string& line) {
        std::lock_guard guard(lock);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// Declared ahead because TestPage keeps a pointer to the sheet; OnAddPage needs the complete type
// and is therefore defined after TestSheet.
class TestSheet;

// A page that journals what the sheet asks of it. Its handle is published from WM_INITDIALOG, so a
// non-null window also tells the watcher that the page has been created, and a page never shown
// keeps null.
class TestPage final : public PropertyPage<TestPage> {
public:
    TestPage(std::string name, UINT template_id, Journal& journal)
        : PropertyPage(shell::ResourceManager::OwnModule(), template_id), m_name(std::move(name)),
          m_journal(journal) {}

    static std::span<const MessageEntry<TestPage>> MessageMap() {
        static constexpr MessageEntry<TestPage> map[] = {
            OnMessage(WM_INITDIALOG, &TestPage::OnInitDialog),
            OnMessage(MsgAddPage, &TestPage::OnAddPage),
            OnMessage(MsgModify, &TestPage::OnModify),
            OnNotify(PSN_APPLY, 0, &TestPage::OnApply),
            OnNotify(PSN_TRANSLATEACCELERATOR, 0, &TestPage::OnTranslateAccelerator),
        };
        return map;
    }

    int refusals = 0; // applies to refuse before accepting
    std::atomic<bool> swallow_keys{false}; // answer key presses PSNRET_MESSAGEHANDLED
    TestSheet* sheet = nullptr;
    TestPage* to_add = nullptr;
    std::atomic<HWND> window{nullptr};

private:
    LRESULT OnInitDialog(WPARAM, LPARAM) {
        window = Handle();
        m_journal.Add("init " + m_name);
        return TRUE;
    }
    LRESULT OnAddPage(WPARAM, LPARAM);
    LRESULT OnModify(WPARAM, LPARAM) {
        SetModified();
        return 0;
    }
    // Counts the refusals down: with refusals at 1 the first OK gets PSNRET_INVALID and the second
    // PSNRET_NOERROR. The sheet has to receive this value as the result of the notification, not
    // as the dialog procedure's own return value, or the refusal would be lost.
    LRESULT OnApply(NMHDR*) {
        if (refusals > 0) {
            --refusals;
            m_journal.Add("refuse " + m_name);
            return PSNRET_INVALID;
        }
        m_journal.Add("apply " + m_name);
        return PSNRET_NOERROR;
    }

    // The NMHDR is the first member of a PSHNOTIFY, whose lParam points to the message about to be
    // translated. Only WM_KEYDOWN is swallowed, and only while the flag is set; with
    // PSNRET_NOERROR the sheet goes on to treat the key as usual.
    LRESULT OnTranslateAccelerator(NMHDR* header) {
        const MSG* message =
            reinterpret_cast<const MSG*>(reinterpret_cast<PSHNOTIFY*>(header)->lParam);
        if (!swallow_keys || message->message != WM_KEYDOWN)
            return PSNRET_NOERROR;
        m_journal.Add("swallow " + std::to_string(message->wParam));
        return PSNRET_MESSAGEHANDLED;
    }

    std::string m_name;
    // Only a reference is kept, so the journal has to outlive the page; the tests declare it
    // before sheet and pages.
    Journal& m_journal;
};

class TestSheet final : public PropertySheetBase {
public:
    explicit TestSheet(Journal& journal) : m_journal(journal) {}
    std::atomic<HWND> window{nullptr};

protected:
    // At PSCB_PRECREATE there is no window yet, so only the dialog template in lparam can be
    // examined. At PSCB_INITIALIZED the handle is published for the watcher and compared with
    // Handle(), which the layer must have set by then; the journal line differs if it has not.
    void OnSheetCallback(HWND hwnd, UINT message, LPARAM lparam) override {
        if (message == PSCB_PRECREATE) {
            const DWORD style = DialogTemplateStyle(reinterpret_cast<void*>(lparam));
            m_journal.Add(std::string("precreate") + (style & WS_POPUP ? " popup" : ""));
        } else if (message == PSCB_INITIALIZED) {
            window = hwnd;
            m_journal.Add(hwnd == Handle() ? "initialized" : "initialized without handle");
        }
    }

private:
    Journal& m_journal;
};

// Runs while the sheet is open, so the page goes to the live control; the AddPage calls made
// before DoModal only leave pages pending. A null page handle becomes the answer 0.
LRESULT TestPage::OnAddPage(WPARAM, LPARAM) {
    return sheet->AddPage(to_add->Record()) != nullptr;
}

HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// The sheet starts on its second page, so the first is created only when the watcher selects it.
// The first OK is refused by the first page and the second page is not asked; the second OK
// applies both in page order, although they were created the other way round. The late page gets a
// tab but never a window, so it has nothing to apply.
TEST(ModalSheet, AppliesVisitedPagesInOrderAndStaysOpenOnARefusal) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    // DoModal waits until the sheet is closed, and the watcher returns early when the windows do
    // not appear; the watchdog is given 60 seconds for such a run.
    tests::Watchdog watchdog(std::chrono::seconds(60));
    InitControls();
    Journal journal;
    TestSheet sheet(journal);
    TestPage first("first", DialogSpeed, journal);
    TestPage second("second", DialogSound, journal);
    TestPage late("late", DialogScreen, journal);
    second.sheet = &sheet;
    second.to_add = &late;
    first.refusals = 1;
    sheet.SetCaption(u"layer sheet");
    sheet.SetStartPage(1);
    ASSERT_NE(sheet.AddPage(first.Record()), nullptr);
    ASSERT_NE(sheet.AddPage(second.Record()), nullptr);
    EXPECT_EQ(sheet.PendingPageCount(), 2u);

    // Filled in by the watcher and read only after the join, which orders the writes before the
    // reads. The expectations themselves stay on the test thread.
    struct Seen {
        bool started_on_second = false;
        int tabs_after_add = 0;
        bool apply_lit = false;
        bool open_after_refusal = false;
        bool refusal_shows_first = false;
        std::vector<std::string> after_refusal;
    } seen;
    std::thread watcher([&] {
        if (!tests::WaitUntil([&] { return sheet.window.load() && second.window.load(); }))
            return;
        HWND window = sheet.window;
        seen.started_on_second = CurrentPage(window) == second.window.load();
        // SendMessageW returns only after the handler has run, so the tab count read next already
        // includes the new page: 2 + 1 = 3.
        SendMessageW(second.window, MsgAddPage, 0, 0);
        HWND tabs = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETTABCONTROL, 0, 0));
        seen.tabs_after_add = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
        SendMessageW(window, PSM_SETCURSEL, 0, 0);
        tests::WaitUntil([&] { return first.window.load() != nullptr; });
        SendMessageW(first.window, MsgModify, 0, 0);
        seen.apply_lit = IsWindowEnabled(GetDlgItem(window, 0x3021)); // the Apply button
        SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
        seen.open_after_refusal = IsWindow(window) && IsWindowVisible(window);
        seen.refusal_shows_first = CurrentPage(window) == first.window.load();
        // Taken between the two presses of OK, so that whatever the journal holds at the end
        // belongs to the second press alone.
        seen.after_refusal = journal.Take();
        SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    const INT_PTR result = sheet.DoModal(nullptr);
    watcher.join();

    EXPECT_GE(result, 1) << "a sheet closed by OK after a change";
    EXPECT_EQ(sheet.Handle(), nullptr) << "no window once the sheet has closed";
    EXPECT_EQ(sheet.PendingPageCount(), 0u) << "the control took the pages";
    EXPECT_TRUE(seen.started_on_second);
    EXPECT_EQ(seen.tabs_after_add, 3) << "PSM_ADDPAGE while running";
    EXPECT_TRUE(seen.apply_lit) << "PSM_CHANGED enables Apply";
    EXPECT_TRUE(seen.open_after_refusal) << "PSNRET_INVALID reached the sheet";
    EXPECT_TRUE(seen.refusal_shows_first);
    const std::vector<std::string> opening = {"precreate popup", "initialized", "init second",
                                              "init first", "refuse first"};
    EXPECT_EQ(seen.after_refusal, opening);
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"apply first", "apply second"}))
        << "in page order, and never the page that was not shown";
    EXPECT_EQ(late.window.load(), nullptr);
}

// The same key is posted twice with only swallow_keys changed in between, so a different outcome
// can come only from the page's answer.
TEST(ModalSheet, APageThatHandlesAKeyKeepsItFromTheSheet) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    tests::Watchdog watchdog(std::chrono::seconds(60));
    InitControls();
    Journal journal;
    TestSheet sheet(journal);
    TestPage page("keys", DialogSpeed, journal);
    page.swallow_keys = true;
    sheet.SetCaption(u"key sheet");
    ASSERT_NE(sheet.AddPage(page.Record()), nullptr);
    bool open_after_escape = false, swallowed = false;
    std::thread watcher([&] {
        if (!tests::WaitUntil([&] { return page.window.load() != nullptr; }))
            return;
        HWND edit = GetDlgItem(page.window, ControlSpeedNormalFps);
        // Posted and not sent: the key has to be retrieved by the sheet's message loop to be
        // offered for translation, while a sent message would go straight to the edit's window
        // procedure.
        PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        // 27 is the value of VK_ESCAPE, written in decimal by std::to_string.
        swallowed = tests::WaitUntil([&] { return journal.Has("swallow 27"); });
        // Anything the sheet did with the key has happened once the page has answered.
        SendMessageW(sheet.window, WM_NULL, 0, 0);
        open_after_escape = IsWindow(sheet.window) && IsWindowVisible(sheet.window);
        // Cleared only after the first key has been answered and before the second is posted, so
        // neither key meets the wrong setting.
        page.swallow_keys = false;
        PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001); // now the sheet's Cancel
        // If the sheet outlives the wait, a press of Cancel lets DoModal return, so that the join
        // is reached.
        if (!tests::WaitUntil([&] { return !IsWindow(sheet.window); }))
            PostMessageW(sheet.window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    const INT_PTR result = sheet.DoModal(nullptr);
    watcher.join();
    EXPECT_TRUE(swallowed) << "the page was offered the key";
    EXPECT_TRUE(open_after_escape) << "PSNRET_MESSAGEHANDLED kept Escape from the sheet";
    EXPECT_EQ(result, 0) << "the second Escape cancelled";
}

// Page-less dialog over a real template for the data exchange.
class SpeedDialog final : public Dialog<SpeedDialog> {
public:
    // An empty map: the dialog handles nothing itself, and the tests work on its controls from
    // outside.
    static std::span<const MessageEntry<SpeedDialog>> MessageMap() { return {}; }
};

// SetUp runs before the display check in a test's body, so it does not report a failed creation.
// The body checks for a display first and only then asserts that the dialog has a handle.
struct SpeedFixture : ::testing::Test {
    void SetUp() override {
        InitControls();
        host = CreateWindowExW(0, L"Static", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400,
                               nullptr, nullptr, nullptr, nullptr);
        dialog.Create(host, shell::ResourceManager::OwnModule(), DialogSpeed);
        SetForegroundWindow(host);
    }
    void TearDown() override {
        // The dialog goes before its host, since destroying a window also destroys its child and
        // owned windows.
        dialog.End(0);
        DestroyWindow(host);
    }
    HWND Item(int id) const { return dialog.Item(id); }

    HWND host = nullptr;
    SpeedDialog dialog;
};

// Loads variables into controls, edits the controls, then saves them back. The order of the saves
// matters: two good fields come before the bad one and two after it, which shows that a failure
// spares what was already stored and makes the rest of the exchange do nothing.
TEST_F(SpeedFixture, ExchangeLoadsAndSavesAndStopsAtTheFirstBadField) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    ASSERT_NE(dialog.Handle(), nullptr);
    std::int32_t fps = -3, skip = 7, later = 42;
    bool autoskip = true;
    std::int32_t limit = 1;
    {
        // The flag gives the direction: false goes from the variables to the controls, true from
        // the controls to the variables.
        DataExchange load(dialog.Handle(), false);
        load.Int(ControlSpeedNormalFps, fps);
        load.Int(ControlSpeedNormalSkip, skip);
        load.Check(ControlSpeedNormalAuto, autoskip);
        load.Check(ControlSpeedNormalLimit, limit);
    }
    wchar_t text[16] = {};
    GetWindowTextW(Item(ControlSpeedNormalFps), text, 16);
    EXPECT_STREQ(text, L"-3") << "signed";
    EXPECT_EQ(IsDlgButtonChecked(dialog.Handle(), ControlSpeedNormalAuto), BST_CHECKED);

    SetWindowTextW(Item(ControlSpeedNormalSkip), L"12");
    CheckDlgButton(dialog.Handle(), ControlSpeedNormalAuto, BST_UNCHECKED);
    // The bad field is itself overwritten, fps going from -3 to 0; only the fields after it are
    // left alone.
    SetWindowTextW(Item(ControlSpeedNormalFps), L"fast");
    SetWindowTextW(Item(ControlSpeedFastFps), L"500");
    DataExchange save(dialog.Handle(), true);
    save.Check(ControlSpeedNormalAuto, autoskip);
    save.Int(ControlSpeedNormalSkip, skip);
    EXPECT_FALSE(save.Failed());
    save.Int(ControlSpeedNormalFps, fps);
    EXPECT_TRUE(save.Failed());
    // The control holds a valid 500, so 42 surviving here means that the field was skipped and not
    // that it failed to parse.
    save.Int(ControlSpeedFastFps, later);
    save.Check(ControlSpeedNormalLimit, limit);
    EXPECT_FALSE(autoskip);
    EXPECT_EQ(skip, 12);
    EXPECT_EQ(fps, 0) << "a field without a number stores 0";
    EXPECT_EQ(later, 42) << "fields after the bad one keep their values";
    EXPECT_EQ(limit, 1);
    EXPECT_EQ(GetFocus(), Item(ControlSpeedNormalFps)) << "the focus goes to the bad field";
}

// The field has room for three characters and the terminator. "abcd" is therefore stored as "abc"
// and reported as failed, while an empty text is stored as empty and is no failure.
TEST_F(SpeedFixture, TextsKeepWhatFitsAndFailWhenCut) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    ASSERT_NE(dialog.Handle(), nullptr);
    struct Case {
        const wchar_t* typed;
        std::u16string kept;
        bool failed;
    };
    const Case cases[] = {
        {L"abc", u"abc", false}, // exactly the three characters that fit
        {L"abcd", u"abc", true},
        {L"", u"", false},
    };
    for (const Case& c : cases) {
        SetWindowTextW(Item(ControlSpeedNormalFps), c.typed);
        // Filled with x, so that the empty case can pass only if the save writes a terminator
        // itself.
        char16_t field[4] = {u'x', u'x', u'x', u'x'};
        DataExchange save(dialog.Handle(), true);
        save.Text(ControlSpeedNormalFps, field);
        EXPECT_EQ(std::u16string(field), c.kept) << c.failed;
        EXPECT_EQ(save.Failed(), c.failed) << std::u16string(field).size();
    }
    // Three characters and no terminator: the load has to go by the array's size, and it shows two
    // of them because the last place counts as the terminator's.
    char16_t unterminated[3] = {u'a', u'b', u'c'};
    DataExchange(dialog.Handle(), false).Text(ControlSpeedFastFps, unterminated);
    wchar_t text[8] = {};
    GetWindowTextW(Item(ControlSpeedFastFps), text, 8);
    EXPECT_STREQ(text, L"ab") << "a load never reads past the field";
}

// The handlers are inherited from the mixin, so their pointers have the type of a ScrollingWindow
// member. Naming ScrolledDialog as the template argument converts them; left to deduction, the
// entries would not match the map's type.
class ScrolledDialog final : public Dialog<ScrolledDialog>, public ScrollingWindow {
public:
    static std::span<const MessageEntry<ScrolledDialog>> MessageMap() {
        static constexpr MessageEntry<ScrolledDialog> map[] = {
            OnMessage<ScrolledDialog>(WM_VSCROLL, &ScrolledDialog::OnVerticalScroll),
            OnMessage<ScrolledDialog>(WM_HSCROLL, &ScrolledDialog::OnHorizontalScroll),
            OnMessage<ScrolledDialog>(WM_MOUSEWHEEL, &ScrolledDialog::OnMouseWheel),
            OnMessage<ScrolledDialog>(WM_SIZE, &ScrolledDialog::OnScrollViewSize),
        };
        return map;
    }
};

// After each step three things must agree: the model's position, the child's place at start less
// position, and the position shown by the window's scroll bar.
TEST(ScrollingWindow, MovesTheChildrenWithTheScrollBar) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    InitControls();
    HWND host = CreateWindowExW(0, L"Static", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400,
                                nullptr, nullptr, nullptr, nullptr);
    ScrolledDialog dialog;
    ASSERT_NE(dialog.Create(host, shell::ResourceManager::OwnModule(), DialogDirectoryPanel),
              nullptr);
    SetWindowPos(dialog.Handle(), nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_SHOWWINDOW);
    HWND child = dialog.Item(ControlDirPerType);
    // Mapped from the screen to the dialog's client area, so the result does not depend on where
    // the dialog stands.
    auto child_top = [&] {
        RECT r = {};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog.Handle(), reinterpret_cast<POINT*>(&r), 2);
        return r.top;
    };
    // Measured before scrolling is attached, so this is the child's place at position 0, from
    // which the later expectations subtract.
    const LONG start = child_top();
    dialog.AttachScrolling(dialog.Handle(), SW_SCROLLCHILDREN | SW_INVALIDATE);
    dialog.SetScrollSize(100, 1000); // line 10, page 100
    // Read back and not assumed to be 200, since a frame or a scroll bar takes part of the
    // window's height.
    const int view = dialog.Scrolling().Vertical().view;
    ASSERT_GT(view, 0);
    ASSERT_LT(view, 1000);

    struct Step {
        WORD code;
        int position;
    };
    // The steps build on each other: 0 + 10 = 10, + 100 = 110, - 10 = 100. The bottom is 1000 -
    // view, where a further page changes nothing, and the top leads back to 0.
    const Step steps[] = {{SB_LINEDOWN, 10},        {SB_PAGEDOWN, 110},         {SB_LINEUP, 100},
                          {SB_BOTTOM, 1000 - view}, {SB_PAGEDOWN, 1000 - view}, {SB_TOP, 0}};
    for (const Step& s : steps) {
        SendMessageW(dialog.Handle(), WM_VSCROLL, MAKEWPARAM(s.code, 0), 0);
        EXPECT_EQ(dialog.Scrolling().Vertical().position, s.position) << s.code;
        EXPECT_EQ(child_top(), start - s.position) << s.code;
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS;
        GetScrollInfo(dialog.Handle(), SB_VERT, &info);
        EXPECT_EQ(info.nPos, s.position) << "the bar follows";
    }
    // The wheel delta travels in the high word, and a negative one scrolls down. Only the
    // direction is checked, not the distance.
    SendMessageW(dialog.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_GT(dialog.Scrolling().Vertical().position, 0) << "a wheel turn toward the user";
    // Once the content is shorter than the view the only position left is 0, so the children have
    // to be moved back by whatever the wheel had scrolled.
    dialog.SetScrollSize(100, 50);
    EXPECT_EQ(dialog.Scrolling().Vertical().position, 0);
    EXPECT_EQ(child_top(), start) << "a content that fits comes back to its place";
    dialog.End(0);
    DestroyWindow(host);
}

} // namespace
} // namespace vorlan::platform
