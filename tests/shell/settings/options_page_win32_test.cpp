// The options page in the program's own sheet over the recording engine, clicked through its
// tree from a watcher thread: it opens with seven collapsed headings, shows stored values
// outside a radio group as the group's last member, keeps the history link, and an apply
// changes only what was clicked.
#include "engine/settings/settings_block.h"
#include "shell/resource_manager_win32.h"
#include "shell/settings/check_tree_model.h"
#include "shell/settings/settings_sheet_win32.h"
#include "tests/shell/settings/sheet_runner_win32.h"
#include "tests/support/display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/ui_wait_win32.h"
#include "tests/support/watchdog.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vorlan::shell {
namespace {

using tests::RunSheet;
using tests::WaitUntil;

// Opens the real settings sheet on its options page and works the tree control from a script that
// runs beside the sheet's modal loop. Rows are found by their visible text under a given parent,
// and their state is read from the flags kept in the item's lParam. Click waits for the clicked
// row to change; effects on other rows and on the Apply button are waited for separately. Each
// script ends by pressing OK or Cancel, since RunSheet comes back once the sheet has closed, and
// the settings are compared after that.
HTREEITEM Child(HWND tree, HTREEITEM parent, const std::wstring& text) {
    HTREEITEM item = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        wchar_t buffer[256] = {};
        TVITEMW data = {};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = buffer;
        data.cchTextMax = 256;
        TreeView_GetItem(tree, &data);
        if (text == buffer)
            return item;
    }
    return nullptr;
}

// The page keeps its own check and radio bits in the lParam, so that is what has to be read, not
// the tree view's state image.
std::uint32_t Flags(HWND tree, HTREEITEM item) {
    TVITEMW data = {};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    TreeView_GetItem(tree, &data);
    return static_cast<std::uint32_t>(data.lParam);
}

bool Checked(HWND tree, HTREEITEM item) {
    return (Flags(tree, item) & check_tree::Checked) != 0;
}

bool Expanded(HWND tree, HTREEITEM item) {
    return (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Clicks the item's text as a user does and checks the click's effect on it: a check or radio
// toggled, a heading opened or closed.
void Click(HWND tree, HTREEITEM item) {
    // Both values are taken before the click. A check or radio row shows its change in the flags
    // and a heading in the expanded state, so a change in either counts as the effect. A row that
    // does not react fails here.
    const std::uint32_t before = Flags(tree, item);
    const bool expanded = Expanded(tree, item);
    EXPECT_TRUE(tests::ClickTreeRow(tree, item, "a click on a row", [&] {
        return Flags(tree, item) != before || Expanded(tree, item) != expanded;
    }));
}

struct OptionsFixture : ::testing::Test {
    // The sheet opens on the page stored in the settings, so this must be set before a test runs
    // it. OptionsTree looks for control 1005 on whichever page is current.
    void SetUp() override { engine->Settings().settings_last_page = 7; }

    HWND OptionsTree(HWND sheet) {
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        return GetDlgItem(page, 1005);
    }

    // The rig has to stay the first member: the two below are initialised from it, and members are
    // initialised in the order of their declaration.
    tests::SheetRig rig;
    tests::RecordingEngine* engine = rig.engine;
    UiContext& context = rig.context;
};

TEST_F(OptionsFixture, OpensCollapsedAndShowsOutOfRangeValuesAsTheLastMember) {
    VORLAN_NEEDS_DISPLAY("the settings sheet cannot be created");
    // The sheet runs modally, so a script that never got to its closing button would hang the test
    // without a time limit.
    tests::Watchdog watchdog(std::chrono::seconds(60));
    engine->Settings().save_state_rotate_num = 7;
    engine->Settings().load_history_num = 12;
    engine->Settings().cpu_priority = 2;
    SettingsSheet sheet;
    int headings = 0, expanded = 0;
    bool rotate_ten = false, history_thirty = false, normal = false, placed = false;
    RunSheet(sheet, context, [&](HWND window) {
        HWND tree = OptionsTree(window);
        // Walks the siblings of the root item, which are the top-level headings and nothing below
        // them.
        for (HTREEITEM item = TreeView_GetRoot(tree); item;
             item = TreeView_GetNextSibling(tree, item)) {
            ++headings;
            expanded += Expanded(tree, item);
        }
        HTREEITEM state = Child(tree, nullptr, L"ステートセーブ");
        HTREEITEM rotate = Child(tree, state, L"ステートセーブの履歴保存数");
        // The default of 5 is checked to be off as well, so the mark on 10 cannot be a second one
        // beside it.
        rotate_ten =
            Checked(tree, Child(tree, rotate, L"10")) && !Checked(tree, Child(tree, rotate, L"5"));
        HTREEITEM ui = Child(tree, nullptr, L"ユーザーインターフェース");
        HTREEITEM history = Child(tree, ui, L"読み込み履歴の数");
        history_thirty = Checked(tree, Child(tree, history, L"30"));
        HTREEITEM priority = Child(tree, nullptr, L"OS内の実行優先度");
        normal = Checked(tree, Child(tree, priority, L"標準")) &&
                 !Checked(tree, Child(tree, priority, L"低い"));
        const RECT r = tests::RectIn(tree, GetParent(tree));
        placed = r.left == 6 && r.top == 6;
        // OK applies the page although nothing was clicked, so the stored 7, 12 and 2 are replaced
        // by what the page shows: 10, 30 and 0.
        SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(headings, 7);
    EXPECT_EQ(expanded, 0);
    EXPECT_TRUE(rotate_ten);
    EXPECT_TRUE(history_thirty);
    EXPECT_TRUE(normal) << "a priority of 2 shows 標準";
    EXPECT_TRUE(placed);
    EXPECT_EQ(engine->Settings().save_state_rotate_num, 10);
    EXPECT_EQ(engine->Settings().load_history_num, 30);
    EXPECT_EQ(engine->Settings().cpu_priority, 0);
}

// The first selected radio item below item, depth first.
HTREEITEM SelectedRadio(HWND tree, HTREEITEM item) {
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        const std::uint32_t flags = Flags(tree, item);
        // Both bits are needed, since a ticked check box also carries the Checked bit.
        if ((flags & check_tree::RadioItem) && (flags & check_tree::Checked))
            return item;
        // The children are searched before the next sibling, which makes the result the first
        // match in the order the rows are shown.
        if (HTREEITEM found = SelectedRadio(tree, TreeView_GetChild(tree, item)))
            return found;
    }
    return nullptr;
}

// Reads the button state from the sheet window, not from the page: control 0x3021 belongs to the
// sheet.
bool ApplyLit(HWND sheet) {
    return IsWindowEnabled(GetDlgItem(sheet, 0x3021)) != FALSE;
}

TEST_F(OptionsFixture, OnlyAChangedCheckLightsApply) {
    VORLAN_NEEDS_DISPLAY("the settings sheet cannot be created");
    tests::Watchdog watchdog(std::chrono::seconds(60));
    // Each flag starts at the opposite of what is expected, so a script that stops early fails the
    // test instead of passing it.
    bool lit_on_open = true, lit_by_heading = true, lit_by_selected_radio = true;
    bool lit_by_check = false;
    SettingsSheet sheet;
    RunSheet(sheet, context, [&](HWND window) {
        HWND tree = OptionsTree(window);
        // Messages posted while the page opened could still change the button, so they are worked
        // off before its state is read.
        ASSERT_TRUE(tests::DrainPosted(window)) << "what the page posted itself as it opened";
        lit_on_open = ApplyLit(window);
        for (HTREEITEM heading = TreeView_GetRoot(tree); heading;
             heading = TreeView_GetNextSibling(tree, heading))
            Click(tree, heading); // every heading open
        lit_by_heading = ApplyLit(window);
        // The first selected radio of the whole tree will do, as the point is a click that selects
        // what is selected already.
        HTREEITEM radio = SelectedRadio(tree, TreeView_GetRoot(tree));
        ASSERT_NE(radio, nullptr);
        const std::uint32_t radio_before = Flags(tree, radio);
        // Its effect is none: one click, handled, is the whole of it.
        ASSERT_TRUE(tests::ClickTreeRow(tree, radio, "the selected radio", [] { return true; }));
        EXPECT_EQ(Flags(tree, radio), radio_before) << "the radio stays selected";
        lit_by_selected_radio = ApplyLit(window);
        HTREEITEM sound = Child(tree, nullptr, L"サウンド");
        HTREEITEM mask = Child(tree, sound, L"チャンネルマスク");
        // The mask is a heading inside the sound heading and is still closed, so it has to be
        // opened before the ch3 row can be clicked.
        Click(tree, mask);
        Click(tree, Child(tree, mask, L"ch3"));
        // Click returns once the row itself has changed. The Apply button may follow later, hence
        // the wait.
        lit_by_check = WaitUntil([&] { return ApplyLit(window); });
        // Cancel leaves the sheet without applying the change to ch3.
        SendMessageW(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_FALSE(lit_on_open);
    EXPECT_FALSE(lit_by_heading) << "opening headings changes nothing";
    EXPECT_FALSE(lit_by_selected_radio) << "the selected radio clicked again changes nothing";
    EXPECT_TRUE(lit_by_check);
}

TEST_F(OptionsFixture, UncheckingChannelThreeChangesOnlyItAndTheHistoryLinkHolds) {
    VORLAN_NEEDS_DISPLAY("the settings sheet cannot be created");
    tests::Watchdog watchdog(std::chrono::seconds(60));
    // Both items that depend on the history start ticked, so that switching the history off has
    // something to clear in each.
    engine->Settings().save_state_save_last = true;
    engine->Settings().save_state_restore_first = true;
    // Taken after the two settings above and before the sheet opens, so that what differs later
    // comes from the page.
    auto original = std::make_unique<engine::SettingsBlock>(engine->Settings());
    bool both_off = false, history_back = false;
    {
        SettingsSheet sheet;
        RunSheet(sheet, context, [&](HWND window) {
            HWND tree = OptionsTree(window);
            HTREEITEM sound = Child(tree, nullptr, L"サウンド");
            Click(tree, sound);
            HTREEITEM mask = Child(tree, sound, L"チャンネルマスク");
            Click(tree, mask);
            Click(tree, Child(tree, mask, L"ch3"));
            SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
        });
    }
    // The expected change is made in the copy, and the whole block is then compared byte by byte.
    // This also catches a change in a field that the test does not name.
    original->sound.ch_enabled[3] = false;
    EXPECT_FALSE(engine->Settings().sound.ch_enabled[3]);
    EXPECT_EQ(std::memcmp(&engine->Settings(), original.get(), sizeof *original), 0)
        << "only \"ch3_enabled\" changed";

    {
        // A new sheet over the settings applied by the first one, so ch3 is already off and both
        // dependent items are still on.
        SettingsSheet sheet;
        RunSheet(sheet, context, [&](HWND window) {
            HWND tree = OptionsTree(window);
            HTREEITEM start = Child(tree, nullptr, L"起動と終了");
            Click(tree, start);
            HTREEITEM files = Child(tree, start, L"ファイルの読み込みと保存");
            // The two dependent checks sit one level deeper than the history check, so two
            // headings are opened for them and one for the history.
            Click(tree, files);
            HTREEITEM state = Child(tree, nullptr, L"ステートセーブ");
            Click(tree, state);
            HTREEITEM history = Child(tree, state, L"ステートセーブの履歴を取る");
            HTREEITEM save_last = Child(tree, files, L"終了時に状態保存を行う");
            HTREEITEM restore = Child(tree, files, L"起動時に状態復元を行う");
            Click(tree, history); // off: both that need it go off
            // Click waited for the history row alone. The link changes other rows, possibly a
            // little later, so one of them is awaited before all three are read.
            EXPECT_TRUE(WaitUntil([&] { return !Checked(tree, save_last); }));
            both_off =
                !Checked(tree, history) && !Checked(tree, save_last) && !Checked(tree, restore);
            // The link works one way for each item: ticking save on exit brings back the history
            // it needs but not the restore, which stays off as the earlier step left it.
            Click(tree, save_last); // on again: the history comes back
            EXPECT_TRUE(WaitUntil([&] { return Checked(tree, history); }));
            history_back =
                Checked(tree, history) && Checked(tree, save_last) && !Checked(tree, restore);
            SendMessageW(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
        });
    }
    EXPECT_TRUE(both_off);
    EXPECT_TRUE(history_back);
    // The rows showed the link on the page; these three show that OK stored the same state in the
    // engine's settings.
    EXPECT_TRUE(engine->Settings().save_state_rotate);
    EXPECT_TRUE(engine->Settings().save_state_save_last);
    EXPECT_FALSE(engine->Settings().save_state_restore_first);
}

} // namespace
} // namespace vorlan::shell
