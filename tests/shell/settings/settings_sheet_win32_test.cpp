// The settings sheet over the recording engine, driven from a watcher thread with the messages
// a user's input sends: the frame it builds (tree, caption, frame, widened sheet), the start
// page, applies of visited pages only and in page order, Cancel, a page's refusal, and the
// caption drawn with and without visual styles.
#include "engine/settings/settings_block.h"
#include "platform/win32/visual_styles_win32.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"
#include "shell/settings/settings_sheet_win32.h"
#include "tests/shell/settings/sheet_runner_win32.h"
#include "tests/shell/shell_files_win32.h"
#include "tests/support/display.h"
#include "tests/support/drag_win32.h"
#include "tests/support/recording_engine.h"
#include "tests/support/watchdog.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlan::shell {
namespace {

// Each test builds a SettingsSheet over TestPages and hands RunSheet a script, which runs on a
// watcher thread while the sheet's modal loop holds the test thread. The script sends window
// messages and copies what it sees into locals of the test, because the windows are gone by the
// time most expectations run. The pages report through a shared journal and the engine through its
// list of calls, so a test can compare both the set of events and their order. The journal and the
// refusal count are globals that outlive a fixture, so SetUp resets them before each test.
constexpr const char* NeedsWindows = "the settings sheet cannot be created";

// Guards g_journal alone. g_refusals goes without it: a test sets it before the sheet runs, and
// from then on OnApply reads and lowers it on the sheet's thread.
std::mutex g_lock;
std::vector<std::string> g_journal; // what the test pages did, in order
int g_refusals = 0;                 // applies page 5 refuses before it accepts

void Note(std::string line) {
    std::lock_guard guard(g_lock);
    g_journal.push_back(std::move(line));
}
// Hands over the lines and leaves the journal empty, so a second call returns just what was noted
// since the first. SetUp uses it purely to clear.
std::vector<std::string> TakeJournal() {
    std::lock_guard guard(g_lock);
    return std::exchange(g_journal, {});
}

// A page that notes its first view and its applies; page 5 refuses while g_refusals > 0.
template <int Index, UINT Template>
class NotingPage final : public SettingsPage<NotingPage<Index, Template>> {
public:
    NotingPage() : SettingsPage<NotingPage>(Template) {}
    static std::span<const platform::MessageEntry<NotingPage>> MessageMap() {
        // Static storage is required here: the returned span points into this array and is used
        // after the function has returned.
        static constexpr platform::MessageEntry<NotingPage> map[] = {
            platform::OnMessage(WM_INITDIALOG, &NotingPage::OnInitDialog),
            platform::OnNotify(PSN_APPLY, 0, &NotingPage::OnApply),
        };
        return map;
    }

private:
    // A property sheet creates a page's dialog when the page is first shown, so one "init" line
    // marks the first visit and going back to the page adds none. TRUE leaves the initial focus to
    // the dialog manager.
    LRESULT OnInitDialog(WPARAM, LPARAM) {
        Note("init " + std::to_string(Index));
        return TRUE;
    }
    // PSN_APPLY reaches just the pages whose dialogs exist, which is why a page never visited
    // leaves no "apply" line.
    LRESULT OnApply(NMHDR*) {
        // The index is tested first, so the other pages neither refuse nor use up the count. With
        // g_refusals at 1, the first OK lowers it to 0 and is refused, and the second goes
        // through. A refusal returns before the settings are touched.
        if (Index == 5 && g_refusals > 0) {
            --g_refusals;
            Note("refuse 5");
            // The base class depends on the template parameters, so its members are found only
            // through this->.
            return this->RefuseApply();
        }
        Note("apply " + std::to_string(Index));
        this->Settings().memory_viewer_last_address[0] = Index; // the block says who wrote last
        return this->ApplyToEngine();
    }
};

// One instantiation per page type gives a plain function whose address fits a table row. Each call
// makes a new page and passes its ownership to the caller.
template <class Page> std::unique_ptr<SettingsPageBase> Make() {
    return std::make_unique<Page>();
}

// A row's position, the Index argument of its NotingPage, the tree item's lParam and the sheet's
// page index are all the same number. Moving a row without changing its Index would make the
// journal name the wrong page.
const SettingsPageEntry TestPages[] = {
    {131, IconPageScreen, &Make<NotingPage<0, DialogScreen>>},
    {150, IconPageSound, &Make<NotingPage<1, DialogSound>>},
    {136, IconPageSpeed, &Make<NotingPage<2, DialogSpeed>>},
    {159, IconPageController, &Make<NotingPage<3, DialogController>>},
    {148, IconPageShortcut, &Make<NotingPage<4, DialogShortcut>>},
    {132, IconPageDirectory, &Make<NotingPage<5, DialogDirectory>>},
    {133, IconPageBsx, &Make<NotingPage<6, DialogBsx>>},
    {134, IconPageOptions, &Make<NotingPage<7, DialogOptions>>},
};

// Takes two steps: the sheet first gives the current page's window, then turns that window into a
// zero-based index. The sheet must still be open, so scripts call this before the press that
// closes it.
int CurrentPageIndex(HWND sheet) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    return static_cast<int>(
        SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
}

// The tree item whose lParam is index.
HTREEITEM TreeItemFor(HWND tree, int index) {
    // The tree is flat, so walking the root's siblings reaches the categories; an item nested
    // under another would not be found.
    for (HTREEITEM item = TreeView_GetRoot(tree); item;
         item = TreeView_GetNextSibling(tree, item)) {
        TVITEMW data = {};
        data.mask = TVIF_PARAM;
        data.hItem = item;
        TreeView_GetItem(tree, &data);
        if (data.lParam == index)
            return item;
    }
    // Selecting a null item clears the tree's selection instead of changing the page, so an index
    // outside the table shows up later as a missing "init" line.
    return nullptr;
}

// The tree's item texts, in order.
std::vector<std::wstring> TreeTexts(HWND tree) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = TreeView_GetRoot(tree); item;
         item = TreeView_GetNextSibling(tree, item)) {
        // Zeroed for each item, so a failed read adds an empty string and not the text of the item
        // before it.
        wchar_t text[128] = {};
        TVITEMW data = {};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = 128;
        TreeView_GetItem(tree, &data);
        texts.push_back(text);
    }
    return texts;
}

struct SheetFixture : ::testing::Test {
    void SetUp() override {
        TakeJournal();
        g_refusals = 0;
    }

    // Returns once the sheet has closed and the watcher has been joined, so the script's locals
    // can then be read without a lock. The tests:: prefix is needed because this member hides the
    // free function of the same name.
    void RunSheet(SettingsSheet& sheet, const std::function<void(HWND)>& script) {
        tests::RunSheet(sheet, context, script);
    }

    // Must stay the first member: members are initialised in declaration order, and the three
    // below are taken from it. context is a reference, so a test's change to it reaches the next
    // RunSheet.
    tests::SheetRig rig;
    tests::RecordingEngine* engine = rig.engine;
    engine::SettingsBlock* working = rig.working.get();
    UiContext& context = rig.context;
};

TEST_F(SheetFixture, BuildsTheTreeCaptionAndFrameBesideTheMovedPageArea) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    tests::Watchdog watchdog(std::chrono::seconds(60));
    SettingsSheet sheet(TestPages);
    std::vector<std::wstring> items;
    std::wstring title, caption_class, frame_text, caption_text;
    RECT tree = {}, tab = {}, frame = {}, caption = {};
    // These start at the opposite of what is expected, so the checks pass only if the script has
    // really looked.
    bool tab_hidden = false, has_help = true;
    int tree_id = 0;
    RunSheet(sheet, [&](HWND window) {
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 127);
        title = text;
        items = TreeTexts(sheet.CategoryTree());
        tree_id = GetDlgCtrlID(sheet.CategoryTree());
        // The tab control is hidden but still exists, and its rectangle still marks where the
        // frame and caption belong. That makes it the reference for the position checks below.
        HWND tabs = PropSheet_GetTabControl(window);
        tab_hidden = !IsWindowVisible(tabs);
        // Mapping all four rectangles into the sheet's client coordinates makes them comparable
        // wherever the sheet opens on the screen.
        tree = tests::RectIn(sheet.CategoryTree(), window);
        tab = tests::RectIn(tabs, window);
        frame = tests::RectIn(sheet.FrameWindow(), window);
        caption = tests::RectIn(sheet.CaptionWindow(), window);
        GetWindowTextW(sheet.FrameWindow(), text, 127);
        frame_text = text;
        GetWindowTextW(sheet.CaptionWindow(), text, 127);
        caption_text = text;
        has_help = (GetWindowLongPtrW(window, GWL_STYLE) & DS_CONTEXTHELP) != 0;
    });
    EXPECT_EQ(title, L"設定");
    EXPECT_EQ(items, (std::vector<std::wstring>{L"画面", L"サウンド", L"速度", L"コントローラー",
                                                L"ショートカットキー", L"ディレクトリ",
                                                L"BS-X 設定", L"詳細"}));
    EXPECT_EQ(tree_id, PageFrame::CategoryTreeId);
    EXPECT_TRUE(tab_hidden);
    EXPECT_FALSE(has_help);
    EXPECT_EQ(frame_text, L"PageFrame");
    EXPECT_EQ(caption_text, L"PageCaption");
    EXPECT_EQ(tree.right - tree.left, 140) << "the settings sheet's tree width";
    EXPECT_EQ(tree.top, tab.top);
    EXPECT_EQ(frame.left, tab.left) << "the frame lies over the moved tab control";
    EXPECT_EQ(frame.right, tab.right);
    const int margin = frame.left - tree.right;
    EXPECT_GE(margin, 0);
    EXPECT_LE(margin, 16) << "half the sheet's border around the tab control";
    EXPECT_GE(caption.top, tab.top) << "at the tab row, or inside the themed pane's edge";
    EXPECT_LE(caption.top, tab.top + 4);
    EXPECT_GE(caption.left, tab.left);
    EXPECT_LE(caption.right, tab.right);
    // The runner depends on this too: after a script has closed the sheet, its last IsWindow test
    // gets a null handle and posts no Cancel.
    EXPECT_EQ(sheet.Handle(), nullptr);
}

TEST_F(SheetFixture, StartsOnTheStoredPageClampedIntoTheEight) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    tests::Watchdog watchdog(std::chrono::seconds(60));
    struct Case {
        std::int32_t stored;
        int page;
    };
    // 6 is a valid index and stays, 99 lies past the last page and becomes 7, and -4 becomes 0.
    const Case cases[] = {{6, 6}, {99, 7}, {-4, 0}};
    for (const Case& c : cases) {
        // Set in the engine's block and not in working, so the last expectation also shows that
        // the clamped page reached the working copy during the run.
        engine->Settings().settings_last_page = c.stored;
        SettingsSheet sheet(TestPages);
        int shown = -1, selected = -1;
        RunSheet(sheet, [&](HWND window) {
            shown = CurrentPageIndex(window);
            // The tree is asked separately from the sheet, so a selection that does not match the
            // page shown is caught.
            HTREEITEM item = TreeView_GetSelection(sheet.CategoryTree());
            TVITEMW data = {};
            data.mask = TVIF_PARAM;
            data.hItem = item;
            TreeView_GetItem(sheet.CategoryTree(), &data);
            selected = static_cast<int>(data.lParam);
        });
        EXPECT_EQ(shown, c.page) << c.stored;
        EXPECT_EQ(selected, c.page) << c.stored << ": the tree shows the page";
        EXPECT_EQ(working->settings_last_page, c.page) << "the working copy keeps the page";
    }
}

TEST_F(SheetFixture, OkAppliesOnlyVisitedPagesInPageOrderAndCancelWritesNothing) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    tests::Watchdog watchdog(std::chrono::seconds(60));
    engine->Settings().settings_last_page = 6;
    {
        SettingsSheet sheet(TestPages);
        RunSheet(sheet, [&](HWND window) {
            // The message is sent, not posted, so the sheet's thread has handled the selection and
            // created page 2 before OK is pressed.
            TreeView_SelectItem(sheet.CategoryTree(), TreeItemFor(sheet.CategoryTree(), 2));
            SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
        });
    }
    // The pages were visited as 6, 2 but are applied as 2, 6, and the six others leave no line at
    // all.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"init 6", "init 2", "apply 2", "apply 6"}));
    // One TransferSettings(0) comes from opening the sheet, then one TransferSettings(1) from each
    // of the two applied pages.
    EXPECT_EQ(engine->Calls(),
              (std::vector<std::string>{"TransferSettings(0)", "TransferSettings(1)",
                                        "TransferSettings(1)"}));
    EXPECT_EQ(engine->Settings().memory_viewer_last_address[0], 6) << "page 6 wrote last";
    EXPECT_EQ(engine->Settings().settings_last_page, 2) << "the page chosen in the tree";

    // Drops the first sheet's calls so the Cancel run is judged alone. The journal needs no such
    // step, because TakeJournal has already emptied it.
    engine->ClearCalls();
    {
        SettingsSheet sheet(TestPages);
        RunSheet(sheet, [&](HWND window) {
            TreeView_SelectItem(sheet.CategoryTree(), TreeItemFor(sheet.CategoryTree(), 4));
            SendMessageW(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
    }
    // The second sheet opens on page 2 because the first one stored it. Both visited pages are
    // missing an "apply" line, since Cancel sends none.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"init 2", "init 4"}));
    EXPECT_EQ(engine->Calls(), std::vector<std::string>{"TransferSettings(0)"}) << "Cancel";
    EXPECT_EQ(working->settings_last_page, 4) << "for the main window's final transfer";
}

TEST_F(SheetFixture, ARefusalKeepsTheSheetOpenOnThatPage) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    tests::Watchdog watchdog(std::chrono::seconds(60));
    engine->Settings().settings_last_page = 5;
    g_refusals = 1;
    bool open = false;
    int page = -1, tree_page = -1, last_page = -1;
    SettingsSheet sheet(TestPages);
    RunSheet(sheet, [&](HWND window) {
        // Moves away from page 5 before OK, so finding page 5 current afterwards proves that the
        // refusal brought the sheet back to it.
        TreeView_SelectItem(sheet.CategoryTree(), TreeItemFor(sheet.CategoryTree(), 7));
        SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
        open = IsWindow(window) && IsWindowVisible(window);
        page = CurrentPageIndex(window);
        TVITEMW data = {};
        data.mask = TVIF_PARAM;
        data.hItem = TreeView_GetSelection(sheet.CategoryTree());
        TreeView_GetItem(sheet.CategoryTree(), &data);
        tree_page = static_cast<int>(data.lParam);
        last_page = working->settings_last_page;
        // The count is now 0, so this press is accepted and closes the sheet. The values above had
        // to be read before it.
        SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(page, 5);
    EXPECT_EQ(tree_page, 5) << "the tree and caption follow the sheet to the refusing page";
    EXPECT_EQ(last_page, 5);
    // Page 7 has no line between "refuse 5" and "apply 5": a refusal ends the pass, and the next
    // OK starts again from the lowest visited page.
    EXPECT_EQ(TakeJournal(),
              (std::vector<std::string>{"init 5", "init 7", "refuse 5", "apply 5", "apply 7"}));
    // The second TransferSettings(0) belongs to the refused pass, as a plain OK over two pages has
    // just one. The two TransferSettings(1) come from pages 5 and 7 on the second press.
    EXPECT_EQ(engine->Calls(),
              (std::vector<std::string>{"TransferSettings(0)", "TransferSettings(0)",
                                        "TransferSettings(1)", "TransferSettings(1)"}));
}

// A language module holds what its maker chose: the English fixture has the menu, the log
// dialog and a few strings, none of the pages' dialogs and none of their titles. Its sheet
// shows the program's own pages and labels, and every way a user closes a sheet closes it.
TEST_F(SheetFixture, ALanguageWithoutThePagesShowsTheProgramsOwnAndEveryWayOutClosesIt) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    tests::Watchdog watchdog(std::chrono::seconds(120));
    // The assignment destroys the manager that context.resources still points to, so the pointer
    // has to be set again before a sheet runs.
    rig.resources = std::make_unique<ResourceManager>(
        platform::FromWide(tests::FixturePath(L"lang_english.dll").c_str()), LanguageProbeId, true);
    context.resources = rig.resources.get();
    // These two checks secure the premise. If the language module had not loaded, or held the page
    // itself, the program's own pages would appear for another reason and the test would prove
    // nothing.
    ASSERT_FALSE(rig.resources->IsOwnModule());
    ASSERT_EQ(FindResourceW(rig.resources->Module(), MAKEINTRESOURCEW(DialogSound), RT_DIALOG),
              nullptr)
        << "the fixture holds no page";
    struct Exit {
        const char* why;
        void (*press)(HWND sheet);
    };
    // The buttons get a sent click, but Esc is posted: a dialog's keys are translated in the
    // message loop, and a sent message would go straight to the window procedure and bypass it.
    const Exit exits[] = {
        {"OK clicked", [](HWND sheet) { SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0); }},
        {"Cancel clicked",
         [](HWND sheet) { SendMessageW(GetDlgItem(sheet, IDCANCEL), BM_CLICK, 0, 0); }},
        {"Esc typed", [](HWND sheet) { PostMessageW(sheet, WM_KEYDOWN, VK_ESCAPE, 0x00010001); }},
        {"the close box", [](HWND sheet) { PostMessageW(sheet, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    // Set once for all four passes, since none of the scripts leaves page 1.
    engine->Settings().settings_last_page = 1;
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.why);
        TakeJournal();
        SettingsSheet sheet(TestPages);
        std::wstring title;
        std::vector<std::wstring> items;
        bool page_shown = false, closed = false;
        RunSheet(sheet, [&](HWND window) {
            wchar_t text[128] = {};
            GetWindowTextW(window, text, 127);
            title = text;
            items = TreeTexts(sheet.CategoryTree());
            page_shown = SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0) != 0;
            exit.press(window);
            // Has to be observed inside the script. RunSheet presses Cancel on a sheet left open,
            // so after it returns the window would be gone whether or not this way out worked.
            closed = tests::WaitUntil([&] { return !IsWindow(window); });
        });
        EXPECT_EQ(title, L"設定");
        EXPECT_EQ(items, (std::vector<std::wstring>{L"画面", L"サウンド", L"速度",
                                                    L"コントローラー", L"ショートカットキー",
                                                    L"ディレクトリ", L"BS-X 設定", L"詳細"}));
        EXPECT_TRUE(page_shown);
        const std::vector<std::string> journal = TakeJournal();
        // front() on an empty vector is undefined, so an empty journal is compared as "" and fails
        // as an ordinary expectation.
        EXPECT_EQ(journal.empty() ? "" : journal.front(), "init 1")
            << "the stored page, from our own resources";
        EXPECT_TRUE(closed);
    }
}

// Atomic because the hook counts on the sheet's thread while the script reads the value on the
// watcher's.
std::atomic<int> g_sheet_move_loops{0};

// Windows sends WM_ENTERSIZEMOVE once as a window enters its modal move loop, so the count is the
// number of moves begun, however far each one went. The message is always passed on, and
// CallNextHookEx ignores its first argument.
LRESULT CALLBACK CountMoveLoops(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && reinterpret_cast<CWPSTRUCT*>(lparam)->message == WM_ENTERSIZEMOVE)
        ++g_sheet_move_loops;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// The sheet's own area (left of OK, below the page) moves the sheet when dragged. A click there
// must leave nothing running: a move begun on the press alone outlived the click under a window
// manager, which took the next click (on OK) to end it, so OK needed two clicks.
TEST_F(SheetFixture, ItsOwnAreaDragsTheSheetAndAClickThereLeavesOneClickOnOkClosingIt) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    VORLAN_NEEDS_INPUT_RUN();
    tests::Watchdog watchdog(std::chrono::seconds(60));
    g_sheet_move_loops = 0;
    // Installed on the test's thread before RunSheet, as that thread will own the sheet. Inside
    // the script, GetCurrentThreadId would name the watcher and the hook would see nothing of the
    // sheet.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &CountMoveLoops, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    RECT before{}, after{};
    bool lands_on_sheet = false;
    int loops_after_drag = -1, loops_after_click = -1;
    bool closed_by_one_click = false;
    SettingsSheet sheet(TestPages);
    RunSheet(sheet, [&](HWND window) {
        using tests::MouseAt;
        // A quick click: the release follows the press at once.
        auto click = [](POINT at) {
            MouseAt(at, 0);
            Sleep(200);
            MouseAt(at, MOUSEEVENTF_LEFTDOWN);
            MouseAt(at, MOUSEEVENTF_LEFTUP);
            Sleep(300);
        };
        // Measured anew on each use, because the drag moves the sheet and its OK button with it; a
        // rectangle kept from before would put the later clicks in the wrong place.
        auto ok_rect = [&] {
            RECT ok{};
            GetWindowRect(GetDlgItem(window, IDOK), &ok);
            return ok;
        };
        // A point 20 pixels left of OK at half its height: a button spanning 200 to 275 across and
        // 300 to 323 down gives (180, 311).
        auto own_point = [&] {
            const RECT ok = ok_rect();
            return POINT{ok.left - 20, (ok.top + ok.bottom) / 2};
        };
        GetWindowRect(window, &before);
        const POINT start = own_point();
        // If a child control or another window lay at this point, the drag would test something
        // else.
        lands_on_sheet = WindowFromPoint(start) == window;
        MouseAt(start, 0);
        Sleep(200);
        MouseAt(start, MOUSEEVENTF_LEFTDOWN);
        // The lead gets the move started, and the drag proper is counted from here. That is why 40
        // and 30 are expected below, the distance from lead to end and not from start to end.
        const POINT lead = {start.x + tests::DragLead.x, start.y + tests::DragLead.y};
        MouseAt(lead, 0);
        Sleep(300);
        const POINT end = {lead.x + 40, lead.y + 30};
        MouseAt(end, 0);
        Sleep(200);
        MouseAt(end, MOUSEEVENTF_LEFTUP);
        Sleep(300);
        GetWindowRect(window, &after);
        loops_after_drag = g_sheet_move_loops;

        click(own_point());
        // The counter is not reset after the drag, so a click that begins no move leaves it at 1.
        loops_after_click = g_sheet_move_loops;

        const RECT ok = ok_rect();
        click({(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
        closed_by_one_click = tests::WaitUntil([&] { return !IsWindow(window); });
    });
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(lands_on_sheet) << "left of OK is the sheet's own area";
    EXPECT_EQ(after.left - before.left, 40) << "the sheet follows the pointer";
    EXPECT_EQ(after.top - before.top, 30);
    EXPECT_EQ(loops_after_drag, 1);
    EXPECT_EQ(loops_after_click, 1) << "the click began no move";
    EXPECT_TRUE(closed_by_one_click);
    // back() needs a non-empty list, so this check has to stop the test first. After a Cancel the
    // last call would be TransferSettings(0).
    ASSERT_FALSE(engine->Calls().empty());
    EXPECT_EQ(engine->Calls().back(), "TransferSettings(1)") << "closed by OK, not Cancel";
}

// The plain run (shell_tests_plain_theme) switches the prefix's theme off and says so here.
bool PlainThemeRun() {
    // Only the first character counts: "1" and "10" select the plain run, while an unset variable,
    // an empty one or "0" does not.
    const char* value = std::getenv("VORLAN_PLAIN_THEME");
    return value && *value == '1';
}

struct Colour {
    int r, g, b;
};
Colour ColourOf(COLORREF c) {
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}
// The horizontal gradient's colour at x of width.
Colour GradientAt(int x, int width) {
    const Colour left = ColourOf(GetSysColor(COLOR_ACTIVECAPTION));
    const Colour right = ColourOf(GetSysColor(COLOR_BTNFACE));
    // Multiplies before dividing to keep the precision of whole numbers: from 0 to 200 at x 75 of
    // 100 gives 150, where dividing first would give 0. The channels are ints so that b - a may be
    // negative. width must not be 0.
    auto mix = [&](int a, int b) { return a + (b - a) * x / width; };
    return {mix(left.r, right.r), mix(left.g, right.g), mix(left.b, right.b)};
}
// Each channel may differ by up to 12 inclusive, so 100 and 112 match but 100 and 113 do not.
bool Near(Colour a, Colour b) {
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}

TEST_F(SheetFixture, CaptionIsAFullGradientPlainAndATabBodyWithAGradientLineThemed) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    tests::Watchdog watchdog(std::chrono::seconds(60));
    EXPECT_EQ(platform::UxTheme::IsActive(), !PlainThemeRun())
        << "Wine's light theme is on by default";
    SettingsSheet sheet(TestPages);
    Colour top = {}, bottom = {}, bottom_left = {};
    int width = 0;
    HWND caption_before = nullptr, caption_after = nullptr;
    RECT before = {}, after = {};
    RunSheet(sheet, [&](HWND window) {
        HWND caption = sheet.CaptionWindow();
        // RDW_UPDATENOW has the windows painted before the call returns, so the pixels read below
        // are freshly drawn ones.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT r = {};
        GetClientRect(caption, &r);
        width = r.right;
        HDC dc = GetDC(caption);
        // Three quarters along, clear of the icon and the title.
        top = ColourOf(GetPixel(dc, r.right * 3 / 4, 0));
        bottom = ColourOf(GetPixel(dc, r.right * 3 / 4, r.bottom - 1));
        bottom_left = ColourOf(GetPixel(dc, 0, r.bottom - 1));
        ReleaseDC(caption, dc);

        caption_before = caption;
        before = tests::RectIn(caption, window);
        // Sent, so the sheet has finished handling the change when the caption is asked for again.
        // The old handle and rectangle were saved first because that window does not survive it.
        SendMessageW(window, WM_THEMECHANGED, 0, 0);
        caption_after = sheet.CaptionWindow();
        after = tests::RectIn(caption_after, window);
    });
    // Stops before GradientAt divides by the width, which is still 0 if the script never measured
    // the caption.
    ASSERT_GT(width, 40);
    const Colour expected = GradientAt(width * 3 / 4, width);
    EXPECT_TRUE(Near(bottom, expected))
        << "the gradient line: " << bottom.r << "," << bottom.g << "," << bottom.b;
    EXPECT_TRUE(Near(bottom_left, ColourOf(GetSysColor(COLOR_ACTIVECAPTION))));
    // The gradient runs horizontally, so in a plain caption the top and bottom rows have the same
    // colour at the same x. With a theme just the bottom row carries it.
    if (PlainThemeRun()) {
        EXPECT_TRUE(Near(top, expected))
            << "a full gradient: " << top.r << "," << top.g << "," << top.b;
    } else {
        EXPECT_FALSE(Near(top, expected)) << "the tab body above the line";
    }
    EXPECT_NE(caption_after, caption_before) << "the caption is made anew on a theme change";
    EXPECT_FALSE(IsWindow(caption_before));
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

} // namespace
} // namespace vorlan::shell
