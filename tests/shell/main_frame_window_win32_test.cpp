// The main window's drop-downs and frame over the recording engine, in this process: each
// drop-down of the real menu 128 as WM_INITMENUPOPUP leaves it (items, grays, checks, slot
// times, history, recent files, tools, shortcut labels), the size commands, WM_SIZING, the
// caption rule when maximised and the placement record.
#include "shell/shortcut_table.h"
#include "tests/shell/main_frame_rig_win32.h"
#include "tests/support/display.h"
#include "tests/support/drag_win32.h"

namespace vorlan::shell {
namespace {

using tests::Checked;
using tests::FrameRig;
using tests::Grayed;
using tests::MenuIds;
using tests::MenuItemText;

// Positions in menu 128: File, Options, Tools.
constexpr std::initializer_list<int> FileMenu = {0};
// These lists are paths of zero-based positions from the menu bar down: {0, 1} is position 1
// inside File. Moving an item in menu 128 can call for new numbers here.
constexpr std::initializer_list<int> RecentMenu = {0, 1};
constexpr std::initializer_list<int> SaveMenu = {0, 8};
constexpr std::initializer_list<int> RestoreMenu = {0, 9};
constexpr std::initializer_list<int> HistoryMenu = {0, 10};
constexpr std::initializer_list<int> RangeMenu = {0, 11};
constexpr std::initializer_list<int> ScreenMenu = {1, 1};
constexpr std::initializer_list<int> SoundMenu = {1, 2};
constexpr std::initializer_list<int> InputMenu = {1, 3};
constexpr std::initializer_list<int> ToolMenu = {2, 4};

std::vector<UINT> Range(UINT first, UINT count) {
    std::vector<UINT> ids;
    for (UINT i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

// Puts state files with known times beside a scripted ROM and looks at what a drop-down makes of
// them. A changed setting goes through Stored into the engine's block; where the frame works from
// its own copy, Reread has to follow before the drop-down is opened.
class FrameMenus : public FrameRig {
protected:
    // A ROM whose state files live in the test's folder as "game.*".
    void LoadGame() {
        m_engine->Script().rom_loaded = true;
        // The state files take this path with its extension replaced, so game.st0 leads to
        // game.s05.svx in the same folder.
        m_engine->Script().battery_path = PathOf(L"game.st0");
    }
    // A state file written at the given local time.
    void WriteStateFile(const std::wstring& name, WORD hour) {
        // A fatal check returns from this helper alone; the calling test runs on.
        ASSERT_TRUE(tests::WriteWholeFile(m_temp / name, "state"));
        // The third value is the day of the week, which SystemTimeToFileTime ignores; the 3 after
        // it is the day of the month.
        SYSTEMTIME local{2014, 3, 0, 3, hour, 5, 9, 0};
        FILETIME local_time{}, written{};
        ASSERT_TRUE(SystemTimeToFileTime(&local, &local_time));
        // File times are kept in UTC, so the local time is converted first; otherwise the times in
        // the menus would be off by the zone's offset.
        ASSERT_TRUE(LocalFileTimeToFileTime(&local_time, &written));
        HANDLE file = CreateFileW((m_temp / name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // The time is set after the contents, since a later write would replace it. The two nulls
        // leave the creation and access times alone.
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }
    engine::SettingsBlock& Stored() { return m_engine->Settings(); }
    // The settings sheet edits the frame's own copy; here the screen drop-down, which re-reads
    // the settings, brings a change of the engine's block into it.
    void Reread() { Opened(ScreenMenu); }
};

TEST_F(FrameMenus, WithoutARomTheSlotMenusHoldOneGrayedItem) {
    ASSERT_NE(Open(), nullptr);
    const std::u16string not_loaded = u"ROMイメージが読み込まれていません";
    // The single item takes the first command id of its menu, so the id alone doesn't tell it from
    // a real slot 0; the gray state and the text do.
    for (const auto& [menu, base] : {std::pair{SaveMenu, UINT(CommandSaveSlot0)},
                                     std::pair{RestoreMenu, UINT(CommandRestoreSlot0)},
                                     std::pair{HistoryMenu, UINT(CommandRestoreHistory0)}}) {
        HMENU popup = Opened(menu);
        EXPECT_EQ(MenuIds(popup), std::vector<UINT>{base});
        EXPECT_TRUE(Grayed(popup, base)) << base;
        EXPECT_EQ(MenuItemText(popup, 0), not_loaded) << base;
    }
    HMENU file = Opened(FileMenu);
    for (UINT id : {CommandResetSoft, CommandResetHard, CommandRelease, CommandPause})
        EXPECT_TRUE(Grayed(file, id)) << id;
    HMENU tools = Popup({2});
    SendMessageW(m_window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tools), 0);
    EXPECT_TRUE(Grayed(tools, CommandScreenCapture));
    EXPECT_TRUE(Grayed(tools, CommandDumpSpc));
}

TEST_F(FrameMenus, SlotItemsShowTheStateFilesTimes) {
    LoadGame();
    ASSERT_NE(Open(), nullptr);
    WriteStateFile(L"game.s05.svx", 13);
    WriteStateFile(L"game.sv6", 14); // the older name, tried when the first is missing
    WriteStateFile(L"game.s23.svx", 13);

    // In the starting range 0, item 5 finds game.s05.svx, while item 6 has no game.s06.svx and
    // falls back to game.sv6; the hour 14 shows which file was read.
    HMENU save = Opened(SaveMenu);
    EXPECT_EQ(MenuIds(save), Range(CommandSaveSlot0, 10));
    EXPECT_EQ(MenuItemText(save, 0), u"0 : ----/--/-- --:--:--");
    EXPECT_FALSE(Grayed(save, CommandSaveSlot0)) << "a save needs no file";
    EXPECT_EQ(MenuItemText(save, 5), u"5 : 2014/03/03 13:05:09");
    EXPECT_EQ(MenuItemText(save, 6), u"6 : 2014/03/03 14:05:09");

    HMENU restore = Opened(RestoreMenu);
    EXPECT_EQ(MenuIds(restore), Range(CommandRestoreSlot0, 10));
    EXPECT_TRUE(Grayed(restore, CommandRestoreSlot0));
    EXPECT_FALSE(Grayed(restore, CommandRestoreSlot0 + 5));
    EXPECT_FALSE(Grayed(restore, CommandRestoreSlot0 + 6));

    // Range 2 makes the items stand for slots 20 to 29, so the item at position 3 shows 2 * 10 + 3
    // = 23 with the time of game.s23.svx.
    Command(CommandChangeSlotRange0 + 2);
    restore = Opened(RestoreMenu);
    EXPECT_EQ(MenuItemText(restore, 3), u"23 : 2014/03/03 13:05:09");
    EXPECT_EQ(MenuItemText(restore, 0), u"20 : ----/--/-- --:--:--");
    HMENU range = Opened(RangeMenu);
    for (UINT n = 0; n < 10; ++n)
        EXPECT_EQ(Checked(range, CommandChangeSlotRange0 + n), n == 2) << n;
}

TEST_F(FrameMenus, HistoryListsTheEntriesOnDiskAndIsRebuiltAfterEntryZeroWentMissing) {
    LoadGame();
    Stored().save_state_rotate = false;
    ASSERT_NE(Open(), nullptr);
    HMENU history = Opened(HistoryMenu);
    EXPECT_EQ(MenuIds(history), std::vector<UINT>{CommandRestoreHistory0});
    EXPECT_TRUE(Grayed(history, CommandRestoreHistory0));
    EXPECT_EQ(MenuItemText(history, 0), u"状態保存の履歴がありません");

    Stored().save_state_rotate = true;
    Stored().save_state_rotate_num = 10;
    // The history drop-down goes by the frame's copy of the settings, so the two changes above
    // have to be brought into it first.
    Reread();
    for (int i = 0; i < 10; ++i)
        WriteStateFile(L"game.r0" + std::to_wstring(i) + L".svx", 10);
    history = Opened(HistoryMenu);
    EXPECT_EQ(MenuIds(history), Range(CommandRestoreHistory0, 10));
    EXPECT_EQ(MenuItemText(history, 3), u"3 : 2014/03/03 10:05:09");

    ASSERT_TRUE(DeleteFileW((m_temp / L"game.r00.svx").c_str()));
    // A missing entry is left out and the others don't move up: entry 1 now stands first but keeps
    // the id CommandRestoreHistory0 + 1. The drop-down thus begins with an id other than its usual
    // one and must still be recognised at the next opening.
    history = Opened(HistoryMenu);
    EXPECT_EQ(MenuIds(history), Range(CommandRestoreHistory0 + 1, 9)) << "entries keep their index";
    WriteStateFile(L"game.r00.svx", 11);
    history = Opened(HistoryMenu);
    EXPECT_EQ(MenuIds(history), Range(CommandRestoreHistory0, 10))
        << "the drop-down that began with 40128 is still rebuilt";
    EXPECT_EQ(MenuItemText(history, 0), u"0 : 2014/03/03 11:05:09");
}

// The history length sets the number of items, not of files: ten allowed and three paths stored
// leave seven grayed. A new length is taken from the engine's block as the drop-down opens, with
// no Reread in between.
TEST_F(FrameMenus, RecentFilesFollowTheHistoryLengthAndComeBackAfterZero) {
    Stored().load_history_num = 10;
    engine::CopySettingsText(Stored().load_rom[0], u"C:\\roms\\a.sfc");
    engine::CopySettingsText(Stored().load_rom[1], u"C:\\roms\\R&B.smc");
    engine::CopySettingsText(Stored().load_rom[2], u"D:\\c.zip");
    ASSERT_NE(Open(), nullptr);
    HMENU recent = Opened(RecentMenu);
    ASSERT_EQ(MenuIds(recent), Range(CommandRecentFirst, 10));
    EXPECT_EQ(MenuItemText(recent, 0), u"0 : a.sfc");
    EXPECT_EQ(MenuItemText(recent, 1), u"1 : R&&B.smc");
    int grayed = 0;
    for (UINT i = 0; i < 10; ++i)
        grayed += Grayed(recent, CommandRecentFirst + i);
    EXPECT_EQ(grayed, 7);

    // Length 0 leaves no item, hence no command id by which to know this drop-down once the length
    // is 10 again.
    Stored().load_history_num = 0;
    EXPECT_TRUE(MenuIds(Opened(RecentMenu)).empty());
    Stored().load_history_num = 10;
    EXPECT_EQ(MenuIds(Opened(RecentMenu)), Range(CommandRecentFirst, 10))
        << "the emptied drop-down is still recognised";
}

TEST_F(FrameMenus, ChecksFollowThePauseScreenInputAndSound) {
    LoadGame();
    ASSERT_NE(Open(), nullptr);
    HMENU file = Opened(FileMenu);
    EXPECT_FALSE(Grayed(file, CommandResetSoft));
    EXPECT_FALSE(Checked(file, CommandPause));
    Command(CommandPause);
    EXPECT_TRUE(Checked(Opened(FileMenu), CommandPause));

    struct Case {
        std::int32_t controller;
        UINT checked;
    };
    // Type 7 is out of range and shows as the joypad, so it too leaves exactly one item checked.
    for (const Case& c : {Case{0, CommandJoypadSwitch}, Case{1, CommandMouseSwitch},
                          Case{2, CommandMultitapSwitch}, Case{7, CommandJoypadSwitch}}) {
        Stored().controller_type = c.controller;
        HMENU input = Opened(InputMenu);
        for (UINT id : {CommandJoypadSwitch, CommandMouseSwitch, CommandMultitapSwitch})
            EXPECT_EQ(Checked(input, id), id == c.checked) << c.controller << " " << id;
    }

    const bool sound = Stored().renderer.output_sound;
    EXPECT_EQ(Checked(Opened(SoundMenu), CommandSoundSwitch), sound);
    Command(CommandSoundSwitch);
    EXPECT_EQ(Checked(Opened(SoundMenu), CommandSoundSwitch), !sound);

    Stored().window_top_most = true;
    HMENU screen = Opened(ScreenMenu);
    EXPECT_TRUE(Checked(screen, CommandTopMost));
    EXPECT_FALSE(Grayed(screen, CommandWindowSize2));
    // Window sizes and the top-most switch have nothing to act on in full screen, so their items
    // go gray although window_top_most is still set.
    Stored().renderer.windowing = false;
    screen = Opened(ScreenMenu);
    for (UINT id : {CommandWindowSize1, CommandWindowSize2, CommandWindowSize3, CommandTopMost})
        EXPECT_TRUE(Grayed(screen, id)) << "full screen: " << id;
}

TEST_F(FrameMenus, TheToolMenuListsTheToolsOrSaysThereAreNone) {
    ASSERT_NE(Open(), nullptr);
    // The grayed placeholder has the same id, CommandToolFirst, that the first real tool gets
    // below; the gray state and the text make the difference.
    HMENU tools = Opened(ToolMenu);
    EXPECT_EQ(MenuIds(tools), std::vector<UINT>{CommandToolFirst});
    EXPECT_TRUE(Grayed(tools, CommandToolFirst));
    EXPECT_EQ(MenuItemText(tools, 0), u"有効な拡張ツールは存在しません");
    Close();

    InstallTestTool();
    ASSERT_NE(Open(), nullptr);
    tools = Opened(ToolMenu);
    EXPECT_EQ(MenuIds(tools), std::vector<UINT>{CommandToolFirst});
    EXPECT_FALSE(Grayed(tools, CommandToolFirst));
    EXPECT_EQ(MenuItemText(tools, 0), u"Well Tool");
}

TEST_F(FrameMenus, ShortcutLabelsAppearOnceAndGoWhenTheKeyIsCleared) {
    LoadGame();
    std::size_t row = 0;
    // The stored keys run parallel to ShortcutTable, so the command's row is also its index in
    // shortcuts. The search relies on the command being in the table.
    while (ShortcutTable[row].command != CommandResetSoft)
        ++row;
    for (engine::KeyPair& keys : Stored().renderer.shortcuts)
        keys = {};
    Stored().renderer.shortcuts[row] = {0x3F, 0};
    m_engine->Script().key_names[0x3F] = u"F5";
    ASSERT_NE(Open(), nullptr);
    // Opens the drop-down on each call, which labels the items anew; that is how the second call
    // below would show a label added twice.
    const auto reset_text = [&] {
        wchar_t text[128] = {};
        GetMenuStringW(Opened(FileMenu), CommandResetSoft, text, 127, MF_BYCOMMAND);
        return std::wstring(text);
    };
    EXPECT_EQ(reset_text(), L"リセット(&R)\tF5");
    EXPECT_EQ(reset_text(), L"リセット(&R)\tF5") << "never doubled";
    // The second code is the modifier and is written first: 0x3F with 0x1D reads Ctrl + F5, joined
    // from the two scripted key names.
    Stored().renderer.shortcuts[row] = {0x3F, 0x1D};
    m_engine->Script().key_names[0x1D] = u"Ctrl";
    Reread();
    EXPECT_EQ(reset_text(), L"リセット(&R)\tCtrl + F5");
    Stored().renderer.shortcuts[row] = {};
    Reread();
    EXPECT_EQ(reset_text(), L"リセット(&R)") << "a cleared key takes its label away";
}

class FrameWindow : public FrameRig {
protected:
    // What the frame adds around the client area, measured so that the theme and the scaling don't
    // matter. A client rectangle starts at 0, 0, so its right and bottom are its width and height.
    SIZE Extra() const {
        RECT window{}, client{};
        GetWindowRect(m_window, &window);
        GetClientRect(m_window, &client);
        return SIZE{(window.right - window.left) - client.right,
                    (window.bottom - window.top) - client.bottom};
    }
    engine::SettingsBlock& Stored() { return m_engine->Settings(); }
};

int g_frame_move_loops = 0; // WM_ENTERSIZEMOVE on this thread: a move loop began

// Sees a message sent to a window of the hooked thread before the window does. A hook must pass a
// negative code on unread, so code is tested before lparam is taken as a CWPSTRUCT.
LRESULT CALLBACK CountMoveLoops(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && reinterpret_cast<const CWPSTRUCT*>(lparam)->message == WM_ENTERSIZEMOVE)
        ++g_frame_move_loops;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// A click on the picture is no drag: a move begun on the press alone outlives the click under a
// window manager, which then takes the next click (on the menu, say) to end it.
TEST_F(FrameWindow, AClickOnThePictureStartsNoMoveAndADragMovesTheWindow) {
    VORLAN_NEEDS_DISPLAY("a window to click on");
    VORLAN_NEEDS_INPUT_RUN();
    Stored().renderer.windowing = true;
    ASSERT_NE(Open(), nullptr);
    ShowWindow(m_window, SW_SHOWNORMAL);
    SetForegroundWindow(m_window);
    // Lets the messages of showing and activating run first, so that they affect neither the count
    // nor the starting rectangle.
    tests::PumpFor(200);
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &CountMoveLoops, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    RECT client{};
    GetClientRect(m_window, &client);
    POINT centre{client.right / 2, client.bottom / 2};
    ClientToScreen(m_window, &centre);
    RECT before{};
    GetWindowRect(m_window, &before);

    g_frame_move_loops = 0;
    tests::ClickOn(m_window, centre);
    RECT after{};
    GetWindowRect(m_window, &after);
    EXPECT_EQ(g_frame_move_loops, 0) << "a click starts no move";
    EXPECT_TRUE(EqualRect(&after, &before));

    g_frame_move_loops = 0;
    // The distances are exact: a move that begins after the press has turned into a drag must not
    // lose the first pixels.
    tests::DragBy(m_window, centre, 40, 30);
    GetWindowRect(m_window, &after);
    EXPECT_EQ(g_frame_move_loops, 1) << "a press that moves drags the window";
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);
    // From the hook's own check down to here there are just EXPECT checks, so a failed one still
    // gets here and the hook doesn't stay on the thread for later tests.
    UnhookWindowsHookEx(hook);
}

TEST_F(FrameWindow, AMenuHoldsThePauseAndShowsTheCursorUntilItCloses) {
    Stored().wait_for_menu = true;
    ASSERT_NE(Open(), nullptr);
    m_engine->ClearCalls();
    // Sent by hand, since a real menu loop would hold the test until the menu closed. FALSE means
    // a window's menu, not a tracked popup.
    SendMessageW(m_window, WM_ENTERMENULOOP, FALSE, 0);
    EXPECT_TRUE(m_frame->HasCursorReason(CursorMenu)) << "the pointer stays over a drop-down";
    EXPECT_TRUE(tests::Called(m_engine->Calls(), "Pause()"));
    m_engine->ClearCalls();
    SendMessageW(m_window, WM_EXITMENULOOP, FALSE, 0);
    EXPECT_FALSE(m_frame->HasCursorReason(CursorMenu));
    EXPECT_TRUE(tests::Called(m_engine->Calls(), "Resume()"));
}

TEST_F(FrameWindow, ActivationActsOnlyOnAnInitializedEngine) {
    Stored().renderer.run_background = false;
    ASSERT_NE(Open(), nullptr);
    // While the engine isn't ready, losing the activation must bring neither SetActive nor Pause.
    // The same message is sent again once it is ready and must then do both.
    m_engine->Script().initialized = false;
    m_engine->ClearCalls();
    SendMessageW(m_window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(tests::Called(m_engine->Calls(), "SetActive(0)"));
    EXPECT_FALSE(tests::Called(m_engine->Calls(), "Pause()")) << "no inactive reason was added";
    m_engine->Script().initialized = true;
    SendMessageW(m_window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_TRUE(tests::Called(m_engine->Calls(), "SetActive(0)"));
    EXPECT_TRUE(tests::Called(m_engine->Calls(), "Pause()"));
    m_engine->ClearCalls();
    SendMessageW(m_window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(tests::Called(m_engine->Calls(), "SetActive(1)"));
    EXPECT_TRUE(tests::Called(m_engine->Calls(), "Resume()"));
}

TEST_F(FrameWindow, SizeCommandsGiveTheTablesClientSizes) {
    struct Case {
        bool fix_aspect;
        UINT command;
        LONG width, height;
    };
    // With fix_aspect the sizes 256 x 240, 512 x 480 and 768 x 720 are widened to 4:3: 240 * 4 / 3
    // = 320, 480 gives 640 and 720 gives 960.
    const Case cases[] = {
        {true, CommandWindowSize1, 320, 240},  {true, CommandWindowSize2, 640, 480},
        {true, CommandWindowSize3, 960, 720},  {false, CommandWindowSize1, 298, 224},
        {false, CommandWindowSize2, 597, 448}, {false, CommandWindowSize3, 896, 672},
    };
    for (const bool fix_aspect : {true, false}) {
        Stored().renderer.fix_aspect = fix_aspect;
        ASSERT_NE(Open(), nullptr);
        ShowWindow(m_window, SW_MAXIMIZE);
        for (const Case& c : cases) {
            if (c.fix_aspect != fix_aspect)
                continue;
            Command(c.command);
            EXPECT_FALSE(IsZoomed(m_window)) << "shown normally first";
            const SIZE client = ClientSize();
            EXPECT_EQ(client.cy, c.height) << c.command << " fix_aspect " << fix_aspect;
        }
        Close();
    }
}

TEST_F(FrameWindow, SizingKeepsFourByThreeOnTheFramesMeasuredEdges) {
    ASSERT_NE(Open(), nullptr);
    Command(CommandWindowSize1);
    const SIZE extra = Extra();
    RECT window{};
    GetWindowRect(m_window, &window);
    struct Case {
        WPARAM edge;
        LONG client_width, client_height; // proposed
        LONG width, height;               // client size after the rule
    };
    // The system's minimum is that of the whole window, so the frame's width is taken off below to
    // get the client width.
    const LONG min_width = GetSystemMetrics(SM_CXMINTRACK);
    // 400 x 240 is wider than 4:3 and gets the height 400 * 3 / 4 = 300; 320 x 300 is too tall for
    // it and gets the width 300 * 4 / 3 = 400. A height of 3 alone would give a width of 4.
    const Case cases[] = {
        {WMSZ_RIGHT, 400, 240, 400, 300},
        {WMSZ_LEFT, 400, 240, 400, 300},
        {WMSZ_BOTTOM, 320, 300, 400, 300},
        {WMSZ_TOPRIGHT, 400, 240, 400, 300},
        {WMSZ_BOTTOMLEFT, 320, 300, 400, 300},
        // The width from a short drag of the top edge stays at the system's minimum.
        {WMSZ_TOP, 320, 3, min_width - extra.cx, 3},
    };
    for (const Case& c : cases) {
        // The proposal keeps the window's top-left corner whichever edge is dragged. Sizes alone
        // are compared, so it doesn't matter here which edge the rule moves.
        RECT proposed{window.left, window.top, window.left + c.client_width + extra.cx,
                      window.top + c.client_height + extra.cy};
        SendMessageW(m_window, WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&proposed));
        EXPECT_EQ(proposed.right - proposed.left - extra.cx, c.width) << "edge " << c.edge;
        EXPECT_EQ(proposed.bottom - proposed.top - extra.cy, c.height) << "edge " << c.edge;
    }
    Close();

    Stored().renderer.fix_aspect = false;
    ASSERT_NE(Open(), nullptr);
    RECT free{0, 0, 400 + extra.cx, 240 + extra.cy};
    const RECT before = free;
    SendMessageW(m_window, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&free));
    EXPECT_TRUE(EqualRect(&free, &before)) << "without fix_aspect the drag is free";
}

TEST_F(FrameWindow, AMaximisedWindowHidesItsCaptionWithAutoHide) {
    Stored().auto_hide_caption = true;
    ASSERT_NE(Open(), nullptr);
    // WS_CAPTION is two bits, the border and the dialog frame; the caption counts as hidden when
    // neither is left.
    const auto caption = [&] { return (GetWindowLongPtrW(m_window, GWL_STYLE) & WS_CAPTION) != 0; };
    ShowWindow(m_window, SW_SHOWNORMAL);
    EXPECT_TRUE(caption());
    ShowWindow(m_window, SW_MAXIMIZE);
    tests::PumpPending();
    EXPECT_FALSE(caption());
    ShowWindow(m_window, SW_RESTORE);
    tests::PumpPending();
    EXPECT_TRUE(caption());
    EXPECT_NE(GetMenu(m_window), nullptr);
    Close();

    Stored().auto_hide_caption = false;
    ASSERT_NE(Open(), nullptr);
    ShowWindow(m_window, SW_MAXIMIZE);
    tests::PumpPending();
    EXPECT_TRUE(caption()) << "kept without auto_hide_caption";
}

TEST_F(FrameWindow, PlacementIsRestoredAndAnEmptyRecordGivesTwiceTheSize) {
    Stored().renderer.fix_aspect = true;
    // An empty record has no size to restore, so the window gets the doubled 512 x 480, which the
    // 4:3 rule widens to 640 x 480.
    Stored().main_window_position = {};
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(ClientSize().cx, 640);
    EXPECT_EQ(ClientSize().cy, 480);
    ASSERT_TRUE(CloseWindow());
    Close();
    // The record holds the outer rectangle, frame included, hence a width above the client's 640.
    const engine::WindowPosition saved = Stored().main_window_position;
    EXPECT_GT(saved.right - saved.left, 640) << "the closed window's rectangle is stored";

    // Left, top, right, bottom and the show state: a 500 x 400 window at 120, 90 that opens
    // maximised.
    Stored().main_window_position = {120, 90, 120 + 500, 90 + 400, SW_SHOWMAXIMIZED};
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(tests::PumpUntil([&] { return IsZoomed(m_window) != FALSE; }, 2000));
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement needs the length set beforehand. Its normal position is the rectangle to
    // go back to, so the bottom is 90 + 400 = 490 even while the window is maximised.
    placement.length = sizeof placement;
    GetWindowPlacement(m_window, &placement);
    EXPECT_EQ(placement.rcNormalPosition.left, 120);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 490);
    ASSERT_TRUE(CloseWindow());
    Close();
    // Closing while maximised stores that state together with the normal rectangle, not the one
    // that fills the screen; otherwise the next run would have no size to go back to.
    EXPECT_EQ(Stored().main_window_position.state, SW_SHOWMAXIMIZED);
    EXPECT_EQ(Stored().main_window_position.left, 120);
}

} // namespace
} // namespace vorlan::shell
