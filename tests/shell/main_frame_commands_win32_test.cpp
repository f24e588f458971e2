// The main window's commands and messages over the recording engine, in this process: every
// command id of the map with the engine calls and on-screen texts it gives, the open dialog's
// pause, languages, extension tools, the log window, drops, hand-over payloads from another
// thread, the system commands, the focus posts and closing.
#include "shell/utf8.h"
#include "tests/shell/main_frame_rig_win32.h"
#include "tests/support/message_box_watcher_win32.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <shlobj.h>
#include <thread>

namespace vorlan::shell {
namespace {

using tests::Called;
using tests::FrameRig;

// Commands that open windows of their own, tested with those windows: the settings sheet
// (settings_command_win32_test.cpp), the about box and the capture dialog
// (main_frame_win32_test.cpp) and the memory viewers (memory_viewer_win32_test.cpp).
const std::set<UINT> TestedWithTheirWindows = {CommandSetting,           CommandAbout,
                                               CommandScreenCapture,     CommandMemoryViewer1,
                                               CommandMemoryViewer1 + 1, CommandMemoryViewer1 + 2,
                                               CommandMemoryViewer1 + 3};

std::string Number(int n) {
    return std::to_string(n);
}

// Tests a prefix: rfind with position 0 can match at the start and nowhere else. It complements
// Called, which needs the whole string, so a check that no call was made holds whatever the
// arguments would have been. An empty list gives false.
bool HasCallStartingWith(const std::vector<std::string>& calls, const std::string& start) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& call) { return call.rfind(start, 0) == 0; });
}

// One command and what must follow it. The cases are brace-initialised by position, so a case that
// sets text must also give state, if need be as nullptr. The calls are a subset: further calls the
// engine received are not reported.
struct CommandCase {
    UINT id;
    std::vector<std::string> calls;        // each among the engine's calls
    std::function<bool()> state = nullptr; // and this holds afterwards
    // True demands nothing by itself; the expected text then stands among the calls.
    bool text = true;                      // false: no on-screen text at all
};

// Adds a table runner and views of the window's state to the rig. SetUp has created the engine
// before a test body runs, so the tests can set Stored() and the engine's script before Open()
// builds the frame on them.
class FrameCommands : public FrameRig {
protected:
    // Runs the cases in order; returns the ids they covered.
    std::set<UINT> Run(const std::vector<CommandCase>& cases) {
        std::set<UINT> covered;
        for (const CommandCase& c : cases) {
            // Command clears the call log first, so a case sees the calls of its own command
            // alone. The frame's state does carry over to the next case, which makes the order of
            // a table part of its meaning.
            const std::vector<std::string> calls = Command(c.id);
            for (const std::string& call : c.calls) {
                EXPECT_TRUE(Called(calls, call)) << c.id << ": " << call;
            }
            if (c.state) {
                EXPECT_TRUE(c.state()) << c.id << ": the window or settings state";
            }
            if (!c.text) {
                EXPECT_FALSE(HasCallStartingWith(calls, "ShowText(")) << c.id;
            }
            // An id counts as covered even when its expectations failed, so a broken command is
            // reported once and not again as a menu item without a case. Ids that appear twice,
            // such as a switch and its way back, merge in the set.
            covered.insert(c.id);
        }
        return covered;
    }
    // The engine's live block, not a copy. It can be read after the frame is gone too, because the
    // test holds its own reference to the engine until TearDown.
    engine::SettingsBlock& Stored() { return m_engine->Settings(); }
    bool HasMenu() const { return GetMenu(m_window) != nullptr; }
    bool HasCaption() const { return (GetWindowLongPtrW(m_window, GWL_STYLE) & WS_CAPTION) != 0; }
    bool Topmost() const { return (GetWindowLongPtrW(m_window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
};

// Every id of menu 128 and of the shortcut-only commands, each with what it must do. Ids served
// by the tests below are listed where they are covered; TestedWithTheirWindows holds the rest.
TEST_F(FrameCommands, EveryCommandCallsTheEngineAndShowsItsText) {
    m_engine->Script().rom_name = u"demo";
    // Thirty entries fill indices 0 to 29. The letters repeat after 26: index 0 gives ra.sfc and
    // index 29 gives 29 % 26 = 3, so rd.sfc, the two names the recent cases below expect.
    for (int i = 0; i < 30; ++i)
        engine::CopySettingsText(Stored().load_rom[i],
                                 u"C:\\roms\\r" + std::u16string(1, u'a' + i % 26) + u".sfc");
    ASSERT_NE(Open(CommandLine({u"vorlan.exe", u"C:\\roms\\game.sfc"}, u"C:\\")), nullptr);
    // Taken before the cases run, since the sound case checks that the setting has become the
    // opposite of this value.
    const bool sound = Stored().renderer.output_sound;

    // The two screen cases are a pair: the first leaves window mode and loses menu and caption,
    // the second brings them back. The engine call is the same in both, so the state tells them
    // apart, and the later menu cases rely on the menu being back.
    std::vector<CommandCase> cases = {
        {CommandResetSoft, {"Reset(0)"}},
        {CommandResetHard, {"Reset(1)"}},
        {CommandDumpSpc, {"DumpSpc()"}},
        {CommandSwitchScreen,
         {"SwitchScreen(0)"},
         [&] { return !Stored().renderer.windowing && !HasMenu() && !HasCaption(); }},
        {CommandSwitchScreen,
         {"SwitchScreen(0)"},
         [&] { return Stored().renderer.windowing && HasMenu() && HasCaption(); }},
    };
    // Counting down matters: the range chosen last sets the tens digit of the slots below. With 2
    // last, slot command n acts on slot 20 + n; counting up would end on 9 and make them 90 to 99.
    for (int n = 9; n >= 2; --n) // ends on range 2 for the slot cases
        cases.push_back({CommandChangeSlotRange0 + UINT(n),
                         {"ShowText(セーブスロット範囲" + Number(n * 10) + "～" +
                          Number(n * 10 + 9) + "が選択されました)"}});
    // Ranges 0 and 1 go to the front of the table. Appended after the loop, they would leave range
    // 1 selected and break the slot numbers expected below.
    cases.insert(
        cases.begin(),
        {{CommandChangeSlotRange0, {"ShowText(セーブスロット範囲0～9が選択されました)"}},
         {CommandChangeSlotRange0 + 1, {"ShowText(セーブスロット範囲10～19が選択されました)"}}});
    for (int n = 0; n < 10; ++n)
        cases.push_back({CommandSaveSlot0 + UINT(n),
                         {"SaveState(" + Number(20 + n) + ")",
                          "ShowText(スロット" + Number(20 + n) + "に状態を保存しました)"}});
    // The second argument tells the two kinds of restore apart: 0 here for a save slot, 1 for the
    // history entries further down. History numbers ignore the range, so entry 3 stays 3 while
    // slot command 3 means slot 23.
    for (int n = 0; n < 10; ++n)
        cases.push_back({CommandRestoreSlot0 + UINT(n),
                         {"RestoreState(" + Number(20 + n) + ", 0)",
                          "ShowText(スロット" + Number(20 + n) + "から状態を復元しました)"}});
    // The last of these leaves slot 29 selected, which is where the increment case starts.
    for (int n = 0; n < 10; ++n)
        cases.push_back({CommandChangeSaveSlot0 + UINT(n),
                         {"ShowText(スロット" + Number(20 + n) + "番が選択されました)"}});
    for (int n = 0; n < 10; ++n)
        cases.push_back({CommandRestoreHistory0 + UINT(n),
                         {"RestoreState(" + Number(n) + ", 1)",
                          "ShowText(スロット" + Number(n) + "から状態を復元しました)"}});
    // These cases form a chain. The controller goes from mouse (1) to multitap (2) to joypad (0),
    // and the joypad text names the multitap because that is what it turns off; choosing joypad
    // again changes nothing and shows no text. Pause, menu and topmost come in pairs that return
    // to the start. Release stands last because it takes the ROM away.
    const std::vector<CommandCase> rest = {
        // From slot 9 of range 2: the next wraps to 0, the previous back to 9.
        {CommandIncrementSlot, {"ShowText(スロット20番が選択されました)"}},
        {CommandDecrementSlot, {"ShowText(スロット29番が選択されました)"}},
        {CommandSaveCurrentSlot, {"SaveState(29)", "ShowText(スロット29に状態を保存しました)"}},
        {CommandRestoreCurrentSlot,
         {"RestoreState(29, 0)", "ShowText(スロット29から状態を復元しました)"}},
        {CommandMouseSwitch,
         {"ShowText(マウスが有効になりました)"},
         [&] { return Stored().controller_type == 1; }},
        {CommandMultitapSwitch,
         {"ShowText(マルチタップが有効になりました)"},
         [&] { return Stored().controller_type == 2; }},
        {CommandJoypadSwitch,
         {"ShowText(マルチタップが無効になりました)"},
         [&] { return Stored().controller_type == 0; }},
        {CommandJoypadSwitch, {}, [&] { return Stored().controller_type == 0; }, false},
        {CommandPause, {"Pause()"}},
        {CommandPause, {"Resume()"}},
        {CommandSoundSwitch,
         {"TransferSettings(1)"},
         [&] { return Stored().renderer.output_sound != sound; }},
        {CommandSwitchMenu, {}, [&] { return !HasMenu(); }},
        {CommandSwitchMenu, {}, [&] { return HasMenu(); }},
        {CommandTopMost, {}, [&] { return Topmost() && Stored().window_top_most; }},
        {CommandTopMost, {}, [&] { return !Topmost() && !Stored().window_top_most; }},
        {CommandRecentFirst, {"LoadRom(C:\\roms\\ra.sfc)"}},
        {CommandRecentFirst + 29, {"LoadRom(C:\\roms\\rd.sfc)"}},
        {CommandRelease, {"ReleaseRom()"}, [&] { return Title() == L"VORLAN - 無題"; }},
    };
    // Appended after the slot cases, since the chain starts from the slot they selected.
    cases.insert(cases.end(), rest.begin(), rest.end());
    std::set<UINT> covered = Run(cases);

    // Served by the other tests of this file and of main_frame_window_win32_test.cpp.
    for (UINT id :
         {CommandLoadRom, CommandExit, CommandShowLog, CommandWindowSize1, CommandWindowSize2,
          CommandWindowSize3, CommandLanguageOwn, CommandLanguageFirst, CommandToolFirst})
        covered.insert(id);
    std::vector<UINT> menu_ids;
    // A std::function, because the lambda has to call itself by name for submenus. Separators have
    // the id 0 and are left out.
    std::function<void(HMENU)> collect = [&](HMENU menu) {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            if (HMENU sub = GetSubMenu(menu, i))
                collect(sub);
            else if (GetMenuItemID(menu, i) != 0)
                menu_ids.push_back(GetMenuItemID(menu, i));
        }
    };
    // The walk takes a new copy of the resource and not the window's menu, which the cases above
    // have been working on. A menu attached to no window is not freed by the system, hence the
    // DestroyMenu. Commands reachable by shortcut alone do not appear in this walk, so a new one
    // needs its case added by hand.
    HMENU fresh = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(MenuMain));
    collect(fresh);
    DestroyMenu(fresh);
    for (UINT id : menu_ids) {
        // The language and tool placeholders are one command each, the recent list's first
        // item stands for the range.
        const bool placeholder = (id > CommandLanguageFirst && id <= CommandLanguageLast) ||
                                 (id > CommandToolFirst && id <= CommandToolFirst + 9);
        EXPECT_TRUE(placeholder || covered.count(id) || TestedWithTheirWindows.count(id))
            << "menu item " << id << " has no case";
    }
}

TEST_F(FrameCommands, FailedSavesBeepAndRestoresShowTheFailure) {
    m_engine->Script().save_fails = true;
    ASSERT_NE(Open(), nullptr);
    // Set directly in the script, so the commands find a ROM without a load having run.
    m_engine->Script().rom_loaded = true;
    // No range was chosen, so slot command 4 means slot 4. A failed save is recognised here by the
    // absence of on-screen text; a failed restore does put a text on the screen.
    Run({
        {CommandSaveSlot0 + 4, {"SaveState(4)"}, nullptr, false},
        // The log names the file; the screen tells that the dump was not written.
        {CommandDumpSpc, {"DumpSpc()", "ShowText(ファイルのオープンに失敗しました。)"}},
        {CommandRestoreSlot0 + 4,
         {"RestoreState(4, 0)", "ShowText(スロット4からの状態復元に失敗しました)"}},
        {CommandRestoreHistory0 + 2,
         {"RestoreState(2, 1)", "ShowText(スロット2からの状態復元に失敗しました)"}},
    });
}

// A failed load leaves no ROM running: the title says so. The engine's own box, when it gave
// one (the save that could not be written), stands for the load's; otherwise the generic box.
TEST_F(FrameCommands, AFailedLoadShowsOneBoxAndTheUntitledTitle) {
    m_engine->Script().rom_name = u"demo";
    ASSERT_NE(Open(), nullptr);
    // A successful load first gives the title a game name, so the untitled name seen later must
    // come from the failure.
    ASSERT_TRUE(m_frame->LoadRom(u"C:\\demo.sfc"));
    ASSERT_EQ(Title(), L"VORLAN - demo");
    struct Case {
        const char* why;
        const char16_t* engine_box;
        std::wstring shown;
    };
    const Case cases[] = {
        {"no box of the engine's", nullptr,
         L"ファイルのオープンに失敗しました。\n詳細は\"オプション->ログ表示\"の\nログメッセ"
         L"ージを参照してください。"},
        {"the engine named the save", u"not written: C:\\save\\demo.srm",
         L"not written: C:\\save\\demo.srm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Loaded again in each round, because the round before ended with no ROM and the untitled
        // title.
        ASSERT_TRUE(m_frame->LoadRom(u"C:\\demo.sfc"));
        m_engine->Script().load_fails = true;
        m_engine->Script().rom_loaded = false; // the failed load leaves no ROM
        // Runs inside the engine's load and reports through the frame's sink, as an engine does
        // that explains its failure itself. With a null engine_box it stays silent, and the frame
        // has to show its generic text.
        m_engine->Script().on_load = [&] {
            if (c.engine_box)
                m_engine->Sink()->ShowMessage(c.engine_box);
        };
        // Has to exist before the load, or a box could appear with nobody to answer it.
        tests::MessageBoxWatcher boxes(L"Error");
        EXPECT_FALSE(m_frame->LoadRom(u"C:\\text.sfc"));
        tests::PumpUntil([&] { return boxes.Count() > 0; });
        // Gives a second box the chance to appear; without it, a count of one would prove little.
        tests::PumpPending();
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], c.shown);
        EXPECT_EQ(Title(), L"VORLAN - 無題");
        // Both are put back, or the successful load that opens the next round would fail and show
        // a box.
        m_engine->Script().load_fails = false;
        m_engine->Script().on_load = nullptr;
    }
}

TEST_F(FrameCommands, RecentIndexAboveTwentyNineShowsTheRangeBox) {
    ASSERT_NE(Open(), nullptr);
    // The two ends of the refused ids. The stored list has entries 0 to 29, so index 30 is the
    // first one past it.
    for (UINT id : {CommandRecentFirst + 30, CommandRecentLast}) {
        tests::MessageBoxWatcher boxes(L"");
        const std::vector<std::string> calls = Command(id);
        EXPECT_FALSE(HasCallStartingWith(calls, "LoadRom(")) << id;
        ASSERT_EQ(boxes.Texts().size(), 1u) << id;
        EXPECT_EQ(boxes.Texts()[0], L"Specified history slot is out of range.");
    }
}

TEST_F(FrameCommands, TheOpenDialogHoldsThePauseWhileItIsOpen) {
    // The rig lets the engine run in the background and turns off the pause for menus, so this
    // setting is what makes the engine pause here.
    Stored().wait_for_load = true;
    ASSERT_TRUE(tests::WriteWholeFile(m_temp / L"game.sfc", std::string(512, '\0')));
    engine::CopySettingsText(Stored().load_rom[0], PathOf(L"game.sfc"));
    ASSERT_NE(Open(), nullptr);
    std::vector<std::string> while_open;
    // The callback runs while the dialog is up and takes a snapshot of the calls so far. The list
    // returned by Command is complete only after the dialog has closed and cannot show what held
    // during it.
    tests::MessageBoxWatcher dialog(
        L"Open", [&](const std::wstring&) { while_open = m_engine->CallNames(); });
    const std::vector<std::string> calls = Command(CommandLoadRom);
    ASSERT_EQ(dialog.Count(), 1u) << "the open dialog was shown";
    EXPECT_TRUE(Called(while_open, "Pause"));
    EXPECT_FALSE(Called(while_open, "Resume"));
    // The index of a call in the log, or the size of the log when it is missing. A missing Pause
    // fails the first comparison below, and a missing Resume fails the second, since the load is
    // known to be there. The expected order gives, for example, 0, 1, 2.
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // OK takes the initial name, the first recent entry.
    const std::string load = "LoadRom(" + EncodeUtf8(PathOf(L"game.sfc")) + ")";
    ASSERT_TRUE(Called(calls, load));
    EXPECT_LT(at("Pause()"), at("Resume()"));
    EXPECT_LT(at("Resume()"), at(load)) << "the pause ends with the dialog, before the load";
}

// A folder the dialog moved the process to would be searched for the DLLs that plug-ins lack.
TEST_F(FrameCommands, TheOpenDialogLeavesTheCurrentFolderWhereItWas) {
    // The ROM lies one level below the current folder. Were it in the current folder itself, a
    // dialog that moved the process there would go unnoticed.
    m_temp.MakeFolder(L"roms");
    ASSERT_TRUE(tests::WriteWholeFile(m_temp / L"roms\\game.sfc", std::string(512, '\0')));
    engine::CopySettingsText(Stored().load_rom[0], PathOf(L"roms\\game.sfc"));
    ASSERT_NE(Open(), nullptr);
    wchar_t before[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
    tests::MessageBoxWatcher dialog(L"Open");
    const std::vector<std::string> calls = Command(CommandLoadRom);
    ASSERT_EQ(dialog.Count(), 1u) << "the open dialog was shown";
    // Shows that the dialog really ended with this file chosen; after a cancelled dialog an
    // unchanged folder would prove nothing.
    ASSERT_TRUE(Called(calls, "LoadRom(" + EncodeUtf8(PathOf(L"roms\\game.sfc")) + ")"));
    wchar_t after[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_STREQ(after, before);
}

TEST_F(FrameCommands, LanguageCommandsReloadTheMenuFromTheChosenModule) {
    InstallEnglish();
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(tests::MenuItemText(GetMenu(m_window), 0), u"ファイル(&F)");
    // Positions count from 0: the fifth item of the second top-level menu. Opened sends the
    // message a menu sends before it drops down, so the frame updates the items first.
    // GetMenuState answers UINT(-1) for an id that is not in the menu.
    HMENU languages = Opened({1, 4});
    ASSERT_NE(GetMenuState(languages, CommandLanguageFirst, MF_BYCOMMAND), UINT(-1))
        << "the English DLL is listed";

    // The command replaces the window's menu, so the handle held in languages is not used from
    // here on and the drop-downs are fetched anew.
    Command(CommandLanguageFirst);
    EXPECT_EQ(tests::MenuItemText(GetMenu(m_window), 0), u"&File");
    EXPECT_EQ(Title(), L"VORLAN - Untitled") << "no ROM: the untitled name in the new language";
    EXPECT_EQ(std::u16string(Stored().dll_name), u"english.dll");
    // The new menu's drop-downs are known to the updater too.
    EXPECT_TRUE(tests::Checked(Opened({1, 4}), CommandLanguageFirst));
    EXPECT_EQ(tests::MenuItemText(Opened({0, 8}), 0), u"No ROM image is loaded");

    // With a ROM loaded the title keeps the game's name.
    m_engine->Script().rom_name = u"demo";
    ASSERT_TRUE(m_frame->LoadRom(u"C:\\demo.sfc"));
    Command(CommandLanguageOwn);
    EXPECT_EQ(tests::MenuItemText(GetMenu(m_window), 0), u"ファイル(&F)");
    EXPECT_EQ(Title(), L"VORLAN - demo");
    EXPECT_EQ(std::u16string(Stored().dll_name), u"");
}

TEST_F(FrameCommands, ToolCommandsRunTheLoadedToolOnly) {
    InstallTestTool();
    ASSERT_NE(Open(), nullptr);
    Command(CommandToolFirst);
    Command(CommandToolFirst + 1); // no second tool: nothing happens
    char window[16];
    // The handle as eight lower-case hexadecimal digits, the form in the tool's report: 0x1A0B2C
    // becomes 001a0b2c. A long has 32 bits on Windows, and window handles carry no more than that
    // even in a 64-bit process.
    std::snprintf(window, sizeof window, "%08lx",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(m_window)));
    const std::vector<std::string> report = ToolReport();
    // Both tool commands were sent, so a single execute line means that the second did nothing.
    // The count ignores the window value; the search below checks that separately.
    ASSERT_EQ(
        std::count_if(report.begin(), report.end(),
                      [](const std::string& line) { return line.rfind("well:execute", 0) == 0; }),
        1)
        << ::testing::PrintToString(report);
    EXPECT_NE(std::find_if(report.begin(), report.end(),
                           [&](const std::string& line) {
                               return line.rfind(std::string("well:execute window=") + window, 0) ==
                                      0;
                           }),
              report.end())
        << "the command block carries the main window";
}

// The LPARAM carries the address of the caller's vector. Returning TRUE keeps the enumeration
// going after a match, so a second log window would be collected too and fail the count.
BOOL CALLBACK CollectLogWindows(HWND window, LPARAM found) {
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 63);
    if (std::wstring(caption) == L"VORLAN Log")
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

TEST_F(FrameCommands, TheLogWindowShowsTheStartUpLinesOnce) {
    // Loading the library registers the window class of the rich edit; a dialog holding a control
    // of an unregistered class cannot be created.
    LoadLibraryW(L"riched32.dll"); // as the program's start does, for the log's rich edit
    ASSERT_NE(Open(), nullptr);
    Command(CommandShowLog);
    Command(CommandShowLog); // the open window only receives the focus
    std::vector<HWND> logs;
    EnumThreadWindows(GetCurrentThreadId(), &CollectLogWindows, reinterpret_cast<LPARAM>(&logs));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(IsWindowVisible(logs[0]));
    wchar_t text[8192] = {};
    GetWindowTextW(GetDlgItem(logs[0], ControlLogEdit), text, 8191);
    const std::wstring shown = text;
    // These lines were logged during start-up, before the log window existed, so finding them
    // shows that the window is filled with earlier entries and not just new ones.
    EXPECT_NE(shown.find(L"Initializing MainFrame."), std::wstring::npos) << shown;
    EXPECT_NE(shown.find(L"All initialization phases are completed."), std::wstring::npos);
}

// A DROPFILES block as the shell builds it: wide paths, each terminated, then one more NUL.
HGLOBAL DropBlock(const std::vector<std::wstring>& files) {
    std::wstring list;
    for (const std::wstring& file : files)
        list += file + L'\0';
    list += L'\0';
    // For the single path C:\a.sfc the list has 8 characters and two NULs, 10 units or 20 bytes,
    // behind a header of 20 bytes: 40 in all.
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // An offset from the start of the block, not a pointer.
    drop->pFiles = sizeof(DROPFILES);
    // Without it the paths would be read as single-byte text and end at the zero byte after the
    // first letter.
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    // The caller does not free the block: under the rules of WM_DROPFILES its receiver releases it
    // with DragFinish.
    return block;
}

TEST_F(FrameCommands, ADropLoadsTheFirstFileOnly) {
    ASSERT_NE(Open(), nullptr);
    // The shell offers drops only to windows with this style. The message sent below reaches the
    // window without it, so the style needs its own check.
    EXPECT_NE(GetWindowLongPtrW(m_window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    m_engine->ClearCalls();
    SendMessageW(m_window, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropBlock({L"C:\\a.sfc", L"C:\\b.sfc", L"C:\\c.sfc"})),
                 0);
    const std::vector<std::string> calls = m_engine->Calls();
    EXPECT_TRUE(Called(calls, "LoadRom(C:\\a.sfc)"));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("LoadRom(", 0) == 0; }),
              1);
}

TEST_F(FrameCommands, ADroppedNameTooLongIsRefusedWithTheOpenBoxNotCut) {
    ASSERT_NE(Open(), nullptr);
    // 3 + 1016 + 4 = 1023 characters.
    const std::wstring longest = L"C:\\" + std::wstring(1016, L'x') + L".sfc";
    struct Case {
        std::wstring dropped;
        bool loads;
        const char* why;
    };
    const Case cases[] = {
        {longest, true, "1023 characters: the longest name a hand-over takes"},
        {longest + L"x", false, "1024: cut, it would open another file"},
        {L"C:\\" + std::wstring(5000, L'y') + L".sfc", false, "far longer"},
    };
    // Ties the sum above to the constant, so a changed limit stops the test here and not with a
    // puzzling result in the cases.
    ASSERT_EQ(longest.size(), MaxHandOverPath);
    for (const Case& c : cases) {
        m_engine->ClearCalls();
        tests::MessageBoxWatcher boxes(L"Error");
        SendMessageW(m_window, WM_DROPFILES, reinterpret_cast<WPARAM>(DropBlock({c.dropped})), 0);
        const std::vector<std::string> calls = m_engine->Calls();
        if (c.loads) {
            EXPECT_TRUE(
                Called(calls, "LoadRom(" + EncodeUtf8(platform::FromWide(c.dropped.c_str())) + ")"))
                << c.why;
            EXPECT_EQ(boxes.Count(), 0u) << c.why;
            continue;
        }
        EXPECT_FALSE(HasCallStartingWith(calls, "LoadRom(")) << c.why;
        ASSERT_EQ(boxes.Texts().size(), 1u) << c.why;
        // Compares the opening sentence alone; the box goes on with a hint about the log.
        EXPECT_EQ(boxes.Texts()[0].rfind(L"ファイルのオープンに失敗しました。", 0), 0u) << c.why;
    }
}

TEST_F(FrameCommands, HandOverPayloadsFromAnotherThreadLoadOrAreIgnored) {
    ASSERT_NE(Open(), nullptr);
    const std::u16string path = u"C:\\a.sfc";
    // The length is given because construction from the bare literal would stop at the NUL: 8
    // characters of path, the NUL and 4 of junk make 13.
    const std::u16string embedded = std::u16string(u"C:\\a.sfc\0junk", 13);
    const std::u16string longest = u"C:\\" + std::u16string(1016, u'x') + u".sfc";
    const std::u16string too_long = longest + u"x";
    struct Case {
        const char* what;
        std::uintptr_t kind;
        const std::u16string* text; // null: no data
        DWORD bytes;
        std::string loaded; // empty: refused
    };
    // Sizes are in bytes, two per character. The path has 8 characters: 18 bytes include the
    // terminator, 16 leave it out, so the reader must stop at the size, and 15 hold 7 whole units
    // and give C:\a.sf.
    const Case cases[] = {
        {"terminated", 0, &path, DWORD((path.size() + 1) * 2), "C:\\a.sfc"},
        {"odd size: the last half unit dropped", 0, &path, DWORD(path.size() * 2 - 1), "C:\\a.sf"},
        {"no terminator", 0, &path, DWORD(path.size() * 2), "C:\\a.sfc"},
        {"embedded NUL", 0, &embedded, DWORD(embedded.size() * 2), "C:\\a.sfc"},
        {"empty", 0, &path, 0, ""},
        {"1023 characters", 0, &longest, DWORD((longest.size() + 1) * 2), EncodeUtf8(longest)},
        {"1024 characters", 0, &too_long, DWORD((too_long.size() + 1) * 2), ""},
        {"dwData 1", 1, &path, DWORD((path.size() + 1) * 2), ""},
        {"no data", 0, nullptr, 16, ""},
    };
    ASSERT_EQ(longest.size(), MaxHandOverPath);
    for (const Case& c : cases) {
        m_engine->ClearCalls();
        COPYDATASTRUCT data{c.kind, c.bytes,
                            c.text ? const_cast<char16_t*>(c.text->data()) : nullptr};
        std::atomic<bool> sent{false};
        // A message sent to a window of another thread blocks the sender until that thread handles
        // it. This thread therefore has to pump messages before it joins, or both would wait for
        // each other.
        std::thread sender([&] {
            SendMessageW(m_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
            sent = true;
        });
        const bool done = tests::PumpUntil([&] { return sent.load(); });
        // Joined before the assertion, which returns from the test on failure; destroying a thread
        // that is still joinable ends the process. The join also keeps data and sent alive as long
        // as the sender uses them.
        sender.join();
        ASSERT_TRUE(done) << c.what;
        tests::PumpPending(); // the posted open of an accepted path
        const std::vector<std::string> calls = m_engine->Calls();
        if (c.loaded.empty())
            EXPECT_FALSE(HasCallStartingWith(calls, "LoadRom(")) << c.what;
        else
            EXPECT_TRUE(Called(calls, "LoadRom(" + c.loaded + ")")) << c.what;
    }
}

TEST_F(FrameCommands, ScreenSaverAndMonitorPowerAreHeldOffOnlyWhileAGameRuns) {
    ASSERT_NE(Open(), nullptr);
    for (const bool running : {true, false}) {
        m_engine->Script().running = running;
        for (WPARAM command : {WPARAM(SC_SCREENSAVE), WPARAM(SC_MONITORPOWER)}) {
            const LRESULT result = SendMessageW(m_window, WM_SYSCOMMAND, command, 0);
            // Compares both ways: 1 is required while the game runs and must not come back when it
            // does not.
            EXPECT_EQ(result == 1, running) << command << " running " << running;
        }
    }
}

TEST_F(FrameCommands, FocusChangesPostTheFocusMessageToItself) {
    ASSERT_NE(Open(), nullptr);
    for (const auto& [message, expected] :
         {std::pair{UINT(WM_KILLFOCUS), WPARAM(0)}, std::pair{UINT(WM_SETFOCUS), WPARAM(1)}}) {
        // Removes focus messages left by the window's creation or the round before, which could be
        // taken for the one expected here.
        tests::PumpPending();
        SendMessageW(m_window, message, 0, 0);
        MSG posted{};
        // Finds posted messages only, so a direct call inside the handler would not pass. The
        // message is removed without being dispatched, and a missing one fails at once where
        // GetMessage would wait.
        ASSERT_TRUE(PeekMessageW(&posted, m_window, WM_APP, WM_APP, PM_REMOVE)) << message;
        EXPECT_EQ(posted.wParam, expected) << message;
    }
}

TEST_F(FrameCommands, ConfirmExitAnsweredNoKeepsTheWindow) {
    Stored().confirm_exit = true;
    ASSERT_NE(Open(), nullptr);
    {
        tests::MessageBoxWatcher confirm(L"確認", nullptr, IDNO);
        Command(CommandExit);
        EXPECT_TRUE(tests::PumpUntil([&] { return confirm.Count() == 1; }));
        // The condition never holds, so this pumps for the whole time given and lets a second
        // question or a late close show itself before the count is checked again.
        tests::PumpUntil([] { return false; }, 300);
        ASSERT_EQ(confirm.Count(), 1u);
        EXPECT_EQ(confirm.Texts()[0], L"VORLANを終了します。\nよろしいですか?");
    }
    EXPECT_TRUE(IsWindow(m_window));
    EXPECT_FALSE(Called(m_engine->Calls(), "Pause()")) << "nothing happens on No";
}

TEST_F(FrameCommands, ClosingInFullScreenStoresItAndTheWindowModeRectangle) {
    Stored().confirm_exit = true;
    Stored().save_screen_mode = true;
    Stored().renderer.windowing = false; // closed in full screen last time
    Stored().main_window_position = {100, 80, 100 + 400, 80 + 300, SW_SHOWNORMAL};
    // The renderer's part: the window covers the screen in full screen and comes back after.
    RECT window_mode{};
    // Installed before Open, because the return to full screen belongs to the start-up. The
    // window's rectangle has to be read before the window is resized, or the way back would
    // restore the screen's size.
    m_engine->Script().switch_screen = [&](bool windowing) {
        if (!windowing) {
            GetWindowRect(m_window, &window_mode);
            SetWindowPos(m_window, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                         GetSystemMetrics(SM_CYSCREEN), SWP_NOZORDER);
        } else {
            SetWindowPos(m_window, nullptr, window_mode.left, window_mode.top,
                         window_mode.right - window_mode.left, window_mode.bottom - window_mode.top,
                         SWP_NOZORDER);
        }
    };
    ASSERT_NE(Open(), nullptr);
    tests::PumpUntil([&] { return !Stored().renderer.windowing; }, 2000);
    const std::vector<std::string> names = m_engine->CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "SwitchScreen"), 1) << "switched once";
    ASSERT_FALSE(Stored().renderer.windowing);
    {
        tests::MessageBoxWatcher confirm(L"確認", nullptr, IDYES);
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(confirm.Count(), 1u);
    }
    // Ends the frame before the stored values are read, so whatever its teardown writes is
    // included.
    Close();
    const engine::WindowPosition& stored = Stored().main_window_position;
    EXPECT_FALSE(Stored().renderer.windowing) << "full screen is stored for the next start";
    // The full-screen window lay at 0, 0 in the size of the screen; 100, 80 and 400 by 300 show
    // that the rectangle from before the switch was kept.
    EXPECT_EQ(stored.left, 100);
    EXPECT_EQ(stored.top, 80);
    EXPECT_EQ(stored.right - stored.left, 400);
    EXPECT_EQ(stored.bottom - stored.top, 300);
}

} // namespace
} // namespace vorlan::shell
