// The seven pages in a property sheet over the recording engine, in this process: a watcher
// thread drives the modal sheet through its controls with the messages a user's input sends,
// presses OK, and the test reads back what reached the engine.
#include "engine/settings/settings_block.h"
#include "output/plugins/video_plugin_manager.h"
#include "shell/resource_manager_win32.h"
#include "shell/settings/bsx_page_win32.h"
#include "shell/settings/controller_page_win32.h"
#include "shell/settings/directory_page_win32.h"
#include "shell/settings/screen_page_win32.h"
#include "shell/settings/shortcut_page_win32.h"
#include "shell/settings/sound_page_win32.h"
#include "shell/settings/speed_page_win32.h"
#include "shell/shortcut_table.h"
#include "tests/support/display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/ui_wait_win32.h"
#include "tests/support/watchdog.h"

#include <atomic>
#include <chrono>
#include <commctrl.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <prsht.h>
#include <thread>

namespace vorlan::shell {
namespace {

using engine::SettingsBlock;
using tests::RecordingEngine;

// The settings sheet's order.
enum PageIndex { Screen, Sound, Speed, Controller, Shortcuts, Directories, Bsx };

class PlainSheet final : public platform::PropertySheetBase {
public:
    // Written by the sheet's thread and polled by the watcher thread, hence atomic. Null means
    // that the sheet is not up yet.
    std::atomic<HWND> window{nullptr};

protected:
    void OnSheetCallback(HWND hwnd, UINT message, LPARAM) override {
        if (message == PSCB_INITIALIZED)
            window = hwnd;
    }
};

// The shortcut list shows these two as Key0x2a and Key0x3b, which is the text the capture test
// compares.
constexpr engine::KeyCode Shift = 0x2A;
constexpr engine::KeyCode F1 = 0x3B;

// The sheet as the watcher thread sees it: pages chosen by index, controls of the current page.
class SheetDriver {
public:
    // Show has to run before any method that looks up a control: until then m_page is null.
    explicit SheetDriver(HWND sheet) : m_sheet(sheet) {}

    HWND Sheet() const { return m_sheet; }
    // A page's window is created when the page is first shown, so the handle is asked for after
    // the selection. Sent messages make the page's WM_INITDIALOG finish before Show returns.
    void Show(int page) {
        SendMessageW(m_sheet, PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
        m_page = reinterpret_cast<HWND>(SendMessageW(m_sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    HWND Page() const { return m_page; }
    HWND Control(int id) const { return FindControl(m_page, id); }

    void Click(int id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }
    bool IsChecked(int id) { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // An edit control tells its parent of the new text by itself, so no notification is added
    // here, unlike in Choose and Slide.
    void SetText(int id, const wchar_t* text) {
        SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE of a user's choice is sent by
    // hand. It goes to the control's real parent, which on the directory page is the panel and not
    // m_page.
    void Choose(int id, int index) {
        const HWND box = Control(id);
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
    }
    // TBM_SETPOS is silent too, so the scroll message follows it. The position travels in the
    // upper 16 bits of wParam: -75 goes out as 0xFFB5 and is -75 again only when read as a signed
    // 16-bit value.
    void Slide(int id, int position) {
        const HWND bar = Control(id);
        SendMessageW(bar, TBM_SETPOS, TRUE, position);
        SendMessageW(GetParent(bar), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
                     reinterpret_cast<LPARAM>(bar));
    }
    void SetDate(int id, SYSTEMTIME time) {
        const HWND picker = Control(id);
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
        // May live on the stack because SendMessageW returns only after the parent has handled it;
        // the posted double click below needs a member instead.
        NMDATETIMECHANGE change{};
        change.nmhdr = {picker, static_cast<UINT_PTR>(id), DTN_DATETIMECHANGE};
        change.dwFlags = GDT_VALID;
        change.st = time;
        SendMessageW(GetParent(picker), WM_NOTIFY, static_cast<WPARAM>(id),
                     reinterpret_cast<LPARAM>(&change));
    }
    // A double click on a list row: the row is selected, then the list tells its parent. Posted,
    // since the parent answers it with a modal dialog.
    void DoubleClickRow(int id, int row) {
        const HWND list = Control(id);
        LVITEMW state{};
        // Only bits named in the mask are changed; with an empty mask the message would select
        // nothing.
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&state));
        // Kept in the driver because the posted message carries its address and is read after this
        // function has returned. A second double click overwrites it, so the first must have been
        // handled by then.
        m_click = {};
        m_click.hdr = {list, static_cast<UINT_PTR>(id), static_cast<UINT>(NM_DBLCLK)};
        m_click.iItem = row;
        PostMessageW(GetParent(list), WM_NOTIFY, static_cast<WPARAM>(id),
                     reinterpret_cast<LPARAM>(&m_click));
    }
    // Sent, so the page has dealt with the click, including any sorting, before the caller reads a
    // row.
    void ClickColumn(int id, int column) {
        const HWND list = Control(id);
        NMLISTVIEW click{};
        click.hdr = {list, static_cast<UINT_PTR>(id), static_cast<UINT>(LVN_COLUMNCLICK)};
        click.iItem = -1;
        click.iSubItem = column;
        SendMessageW(GetParent(list), WM_NOTIFY, static_cast<WPARAM>(id),
                     reinterpret_cast<LPARAM>(&click));
    }
    // The list writes straight into this buffer, which works because both threads share one
    // process. Longer text is cut at 255 characters, and a row that does not exist leaves the text
    // empty.
    std::wstring RowText(int id, int row, int column) {
        wchar_t text[256] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(Control(id), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return text;
    }
    std::wstring Text(int id) {
        wchar_t text[256] = {};
        GetWindowTextW(Control(id), text, 256);
        return text;
    }
    bool ApplyLit() { return IsWindowEnabled(GetDlgItem(m_sheet, 0x3021)); }
    // Posted because the apply may stop in a message box: a sent press would hold the script here,
    // and it could never go on to Answer the question.
    void Ok() { PostMessageW(m_sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); }
    void Cancel() { PostMessageW(m_sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); }

    // Tries the parent's own children first, then the children of each child, one level down and
    // no deeper. Returns null if the id is in neither place.
    static HWND FindControl(HWND parent, int id) {
        if (HWND direct = GetDlgItem(parent, id))
            return direct;
        // The directory page's controls sit on its panel, a child dialog.
        for (HWND child = GetWindow(parent, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (HWND nested = GetDlgItem(child, id))
                return nested;
        }
        return nullptr;
    }

private:
    HWND m_sheet;
    HWND m_page = nullptr;
    NMITEMACTIVATE m_click{};
};

// Carries the question into the enumeration and the answer out of it, since the callback gets a
// single LPARAM. found stays null unless a window matches.
struct Search {
    const wchar_t* title; // a window of this title; null: one with a Yes button
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    // A dialog can exist before it is shown; hidden windows are passed over, so the callers go on
    // polling until it is on screen.
    if (!IsWindowVisible(window))
        return TRUE;
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    const bool match =
        search->title ? lstrcmpW(text, search->title) == 0 : GetDlgItem(window, IDYES) != nullptr;
    if (!match)
        return TRUE;
    search->found = window;
    // FALSE ends the enumeration, so the first match is kept.
    return FALSE;
}

// Looks only at the top-level windows of the given thread and does not wait. Null means not there
// yet, so callers wrap it in WaitUntil.
HWND FindDialog(DWORD thread, const wchar_t* title) {
    Search search{title, nullptr};
    EnumThreadWindows(thread, &MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The working copy, the engine and the plug-in list a sheet runs over.
struct SheetRig : ::testing::Test {
    void SetUp() override {
        VORLAN_NEEDS_DISPLAY("the settings sheet");
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
        InitCommonControlsEx(&classes);
        ASSERT_EQ(platform::CreateComObject(engine.Put()), platform::result::Ok);
        // The process id keeps test processes that run at the same time out of each other's
        // folder; whatever an earlier process with the same id left is removed first.
        root = std::filesystem::temp_directory_path() /
               ("vorlan_pages_" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        // The engine's block is filled first and then copied to the working one, so both are equal
        // when a test starts. Tests that change the engine's block repeat that copy before they
        // open the sheet.
        SettingsBlock& stored = engine->Settings();
        engine::CopySettingsText(stored.program_folder, root.u16string() + u"\\");
        engine::CopySettingsText(stored.plugin_filter_dir, u".\\no_plugins\\");
        *block = stored;
        // Gets the address of the working copy. The tests assign through *block and never replace
        // the object, so this address and the one in the context stay the same.
        plugins.SetSettings(block.get());
        plugins.SetResources(&resources);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Runs the sheet on this thread while the script drives it from another; the script ends
    // by pressing OK or Cancel.
    void RunSheet(const std::function<void(SheetDriver&)>& script) {
        UiContext context;
        context.settings = block.get();
        context.resources = &resources;
        context.videoPlugins = &plugins;
        context.engine = engine.Get();
        // Pages are made anew for each run, so no page state passes from one run to the next. They
        // are declared before the sheet and therefore outlive it.
        ScreenPage screen;
        SoundPage sound;
        SpeedPage speed;
        ControllerPage controller;
        ShortcutPage shortcuts;
        DirectoryPage directories;
        BsxPage bsx;
        PlainSheet sheet;
        sheet.SetCaption(u"pages");
        // This order gives the pages their index in the sheet and must match PageIndex, since Show
        // selects by that number.
        for (SettingsPageBase* page : std::initializer_list<SettingsPageBase*>{
                 &screen, &sound, &speed, &controller, &shortcuts, &directories, &bsx}) {
            page->SetContext(context);
            ASSERT_NE(sheet.AddPage(page->Record()), nullptr);
        }
        // Capturing by reference is sound because the thread is joined before RunSheet returns.
        // The script runs on this second thread, so GetCurrentThreadId inside it does not name the
        // sheet's thread.
        std::thread watcher([&] {
            if (!tests::WaitUntil([&] { return sheet.window.load() != nullptr; })) {
                ADD_FAILURE() << "the sheet did not open";
                return;
            }
            SheetDriver driver(sheet.window);
            script(driver);
        });
        // Blocks until the script's OK or Cancel closes the sheet. After the join the caller may
        // read what the script wrote to its variables.
        sheet.DoModal(nullptr);
        watcher.join();
    }

    // Waits for the key-capture dialog, holds the keys poll by poll, then assigns.
    void CaptureKeys(DWORD ui_thread, std::vector<std::vector<engine::KeyCode>> polls) {
        HWND dialog = nullptr;
        // The double click that opens the dialog was only posted, so the dialog may not exist yet.
        ASSERT_TRUE(tests::WaitUntil([&] {
            return (dialog = FindDialog(ui_thread, L"ショートカットキーの設定")) != nullptr;
        }));
        // Each set is held for four polls before the next replaces it: {{Shift}, {Shift, F1}} is
        // Shift alone for four polls, then both keys for four. The sets are moved out, which is
        // why polls is taken by value.
        for (std::vector<engine::KeyCode>& held : polls)
            ASSERT_TRUE(engine->HoldKeysForPolls(4, std::move(held))) << "the dialog polls no keys";
        // Released before the button is clicked, so what gets assigned is what the dialog took
        // during the polls.
        engine->SetPressedKeys({});
        SendMessageW(GetDlgItem(dialog, 1051), BM_CLICK, 0, 0);
        // The click only starts the closing; waiting for the window to go keeps the script from
        // pressing OK while the modal dialog is still up.
        ASSERT_TRUE(tests::WaitUntil([&] { return !IsWindow(dialog); }));
    }

    // Presses a button of the question a page asks with a message box.
    void Answer(int button) {
        // Any visible window of the sheet's thread with a Yes button counts as the question,
        // whatever its title. The function does not wait for the box to close or for the apply
        // behind it to end.
        HWND box = nullptr;
        ASSERT_TRUE(
            tests::WaitUntil([&] { return (box = FindDialog(m_ui_thread, nullptr)) != nullptr; }));
        SendMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
    }

    // The fixture is built on the thread that later runs DoModal, so this is the sheet's thread;
    // Answer needs it because it is called from the watcher.
    DWORD m_ui_thread = GetCurrentThreadId();
    tests::Watchdog watchdog{std::chrono::seconds(180)};
    platform::ComPtr<RecordingEngine> engine;
    std::unique_ptr<SettingsBlock> block = std::make_unique<SettingsBlock>();
    ResourceManager resources{u"", LanguageProbeId, false};
    // Declared after the block and the resources it is given, so it is destroyed before them.
    output::VideoPluginManager plugins;
    std::filesystem::path root;
};

// One page's row: what the user does on it, and what the engine must hold after OK.
struct PageRow {
    // A PageIndex value; the page is shown before act runs.
    int page;
    std::function<void(SettingsBlock& stored)> before; // the engine's block before the sheet opens
    std::function<void(SheetDriver&)> act;
    // Gets the engine's block and not the working copy, so a value that OK did not carry over
    // fails the row.
    std::function<void(const SettingsBlock& applied)> check;
    const char* why;
};

TEST_F(SheetRig, EveryPageAppliesWhatItsControlsSay) {
    // The rows share one engine, and what one applies is still stored when the next begins. A row
    // should set in before whatever it depends on, or its place in the table matters.
    const PageRow rows[] = {
        {Screen, [](SettingsBlock& s) { s.renderer.filter_type = 2; },
         [](SheetDriver& d) {
             d.Choose(1047, 0);
             EXPECT_FALSE(IsWindowEnabled(d.Control(1071))) << "a built-in filter has no set-up";
             EXPECT_FALSE(IsWindowEnabled(d.Control(1072))) << "nor an information box";
         },
         [](const SettingsBlock& s) { EXPECT_EQ(s.renderer.filter_type, 0); }, "filter 0"},
        {Screen,
         [](SettingsBlock& s) {
             s.renderer.wait_vblank = true;
             s.renderer.sleep_for_sync = true;
         },
         [](SheetDriver& d) {
             // A click toggles the box, so the row stores wait_vblank as true first; otherwise
             // this would turn it on.
             d.Click(1041);
             EXPECT_FALSE(IsWindowEnabled(d.Control(1068))) << "1041 off disables 1068";
         },
         [](const SettingsBlock& s) {
             EXPECT_FALSE(s.renderer.wait_vblank);
             EXPECT_TRUE(s.renderer.sleep_for_sync) << "the disabled box's state still applies";
         },
         "vertical-blank wait off"},
        {Screen, [](SettingsBlock&) {}, [](SheetDriver& d) { d.Click(1045); },
         [](const SettingsBlock& s) { EXPECT_EQ(s.renderer.screen_mode, 1); }, "radio 1045"},
        {Screen, [](SettingsBlock& s) { s.renderer.screen_mode = 5; },
         [](SheetDriver& d) {
             for (int id : {1044, 1045, 1046})
                 EXPECT_FALSE(d.IsChecked(id)) << "a stored 5 checks no radio";
             // Touches no radio, so the -1 the row expects comes from none of the three being
             // checked and not from a choice.
             d.Click(1041);
         },
         [](const SettingsBlock& s) { EXPECT_EQ(s.renderer.screen_mode, -1); },
         "no placement chosen stores -1"},
        {Sound, [](SettingsBlock&) {},
         [](SheetDriver& d) {
             // The page moves -75 to -50 and shows it as -0.5 dB, so one unit is a hundredth of a
             // decibel. Slide's message is sent, so label and position have settled when they are
             // read.
             d.Slide(1077, -75);
             EXPECT_EQ(d.Text(1078), L"-0.5 dB");
             EXPECT_EQ(SendMessageW(d.Control(1077), TBM_GETPOS, 0, 0), -50) << "snapped";
         },
         [](const SettingsBlock& s) { EXPECT_EQ(s.renderer.sound_volume, -50); },
         "-75 on the track bar"},
        {Sound, [](SettingsBlock& s) { s.sound.param = 0x32; },
         [](SheetDriver& d) { d.Click(1030); },
         [](const SettingsBlock& s) { EXPECT_EQ(s.sound.param, 0x22u); }, "linear over 0x32"},
        {Sound, [](SettingsBlock& s) { s.renderer.sound_sampling_rate = 16000; },
         [](SheetDriver& d) { d.Choose(1033, 6); },
         [](const SettingsBlock& s) {
             EXPECT_EQ(s.renderer.sound_sampling_rate, 48000);
             EXPECT_EQ(s.renderer.sound_buffer_length, 300);
         },
         "an unlisted rate applies as 48000"},
        {Speed, [](SettingsBlock&) {},
         [](SheetDriver& d) {
             const HWND edit = d.Control(1011);
             // The two focus notifications are sent directly, so the row does not depend on which
             // window really has the focus.
             SendMessageW(d.Page(), WM_COMMAND, MAKEWPARAM(1011, EN_SETFOCUS),
                          reinterpret_cast<LPARAM>(edit));
             SendMessageW(d.Page(), WM_COMMAND, MAKEWPARAM(1011, EN_KILLFOCUS),
                          reinterpret_cast<LPARAM>(edit));
             EXPECT_FALSE(d.ApplyLit()) << "entering and leaving an edit changes nothing";
             // Lights Apply at once, but the number is limited when it is applied: 12 is typed and
             // 9 reaches the engine.
             d.SetText(1011, L"12");
             EXPECT_TRUE(d.ApplyLit());
         },
         [](const SettingsBlock& s) { EXPECT_EQ(s.renderer.normal_skip, 9); }, "\"12\" in 1011"},
        {Speed, [](SettingsBlock&) {},
         [](SheetDriver& d) {
             d.SetText(1012, L"fast");
             // A good number in a field after the bad one. The engine ends up with 999 and not
             // 300, which shows that reading stopped at the word in 1012.
             d.SetText(1016, L"300");
         },
         [](const SettingsBlock& s) {
             EXPECT_EQ(s.renderer.normal_fps, 1);
             EXPECT_EQ(s.renderer.fast_fps, 999) << "fields after the bad one are not read";
         },
         "text in normal_fps"},
        {Bsx, [](SettingsBlock&) {},
         [](SheetDriver& d) {
             // The weekday is passed as 0, yet 6 is expected: 1 January 2000 was a Saturday,
             // counting from Sunday as 0. The hour passed is 0 as well and must not replace the
             // stored 18. Placed after the row that stores hour 10, this row would find 10.
             d.SetDate(1081, {2000, 1, 0, 1, 0, 0, 0, 0});
         },
         [](const SettingsBlock& s) {
             EXPECT_EQ(s.year, 2000);
             EXPECT_EQ(s.week, 6);
             EXPECT_EQ(s.hour, 18) << "the time is kept";
         },
         "2000-01-01"},
        {Bsx, [](SettingsBlock&) {},
         [](SheetDriver& d) {
             d.SetText(1059, L"C:\\bs.smc");
             d.Click(1064);
         },
         [](const SettingsBlock& s) { EXPECT_EQ(std::u16string(s.rom_name), u""); },
         "the file is not stored with the BS-X ROM off"},
        {Bsx, [](SettingsBlock& s) { s.month = 13; },
         [](SheetDriver& d) { d.SetDate(1082, {2026, 12, 0, 24, 10, 20, 30, 0}); },
         [](const SettingsBlock& s) {
             // The time sent to 1082 carries a date too, 24 December 2026. The month must stay 13,
             // so only the time of day is taken from that picker.
             EXPECT_EQ(s.month, 13) << "the date the picker could not show is kept";
             EXPECT_EQ(s.hour, 10);
             EXPECT_EQ(s.min, 20);
         },
         "a stored month 13 while only the time changes"},
        {Bsx, [](SettingsBlock& s) { s.month = 13; }, [](SheetDriver&) {},
         [](const SettingsBlock& s) { EXPECT_EQ(s.month, 13); },
         "a stored month 13 through an apply that changed nothing on the page"},
    };
    for (const PageRow& row : rows) {
        SCOPED_TRACE(row.why);
        // Changes the engine's block, which is then copied to the working one, so the sheet opens
        // with both in agreement.
        row.before(engine->Settings());
        *block = engine->Settings();
        RunSheet([&](SheetDriver& d) {
            d.Show(row.page);
            row.act(d);
            // Only posted, but RunSheet returns after the sheet has closed, so check below sees
            // the finished apply.
            d.Ok();
        });
        row.check(engine->Settings());
    }
}

// Each page is shown in turn, as a user walks through them, and Apply stays grey: the change
// notifications the controls send while a page fills them (an edit's text set, a picker that
// refuses a stored month 13) are not the user's.
TEST_F(SheetRig, NoPageLightsApplyBeforeTheUserChangesSomething) {
    engine->Settings().month = 13;
    *block = engine->Settings();
    RunSheet([&](SheetDriver& d) {
        for (int page : {Screen, Sound, Speed, Controller, Shortcuts, Directories, Bsx}) {
            d.Show(page);
            // Messages the page posted to itself while filling could light Apply a little later;
            // they are worked off before the button is read.
            ASSERT_TRUE(tests::DrainPosted(d.Sheet())) << "what page " << page << " posted itself";
            EXPECT_FALSE(d.ApplyLit()) << "page " << page;
        }
        // The time picker was made with the time format: it shows hours, not a date.
        const HWND time = d.Control(1082);
        // Compared with the whole constant because DTS_TIMEFORMAT has two bits and shares one with
        // DTS_UPDOWN; a test for non-zero would accept a date picker with an up-down control.
        EXPECT_EQ(GetWindowLongPtrW(time, GWL_STYLE) & DTS_TIMEFORMAT, DTS_TIMEFORMAT);
        EXPECT_NE(d.Text(1082).find(L':'), std::wstring::npos) << "shows " << d.Text(1082).size();
        EXPECT_EQ(d.Text(1082).find(L'/'), std::wstring::npos);
        d.Cancel();
    });
}

TEST_F(SheetRig, ScreenPageOffersOnlyDrawableModes) {
    // The 8 and 24 bit modes drop out. That leaves 800 x 600 x 16 as entry 0 and 640 x 480 x 32 as
    // entry 1.
    engine->Script().display_modes = {
        {640, 480, 8, 60}, {640, 480, 24, 60}, {800, 600, 16, 60}, {640, 480, 32, 75}};
    engine->Settings().renderer.full_screen_width = 1024; // no longer offered
    *block = engine->Settings();
    // -1 is also what CB_GETCURSEL returns for no selection, so an empty choice cannot pass for
    // entry 1.
    LRESULT listed = 0, selected = -1;
    // CB_GETLBTEXT is told no buffer size, so this must hold the longest entry; the one expected
    // has 21 characters.
    wchar_t first[64] = {};
    RunSheet([&](SheetDriver& d) {
        d.Show(Screen);
        listed = SendMessageW(d.Control(1040), CB_GETCOUNT, 0, 0);
        selected = SendMessageW(d.Control(1040), CB_GETCURSEL, 0, 0);
        SendMessageW(d.Control(1040), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
        // Chosen only after the selection and the text were read. The engine must then hold width,
        // height, depth and rate of this one entry.
        d.Choose(1040, 0);
        d.Ok();
    });
    EXPECT_EQ(listed, 2) << "8 and 24 bpp are left out";
    EXPECT_EQ(selected, 1) << "the first 640 x 480 mode stands in for the stored one";
    EXPECT_STREQ(first, L" 800x  600 16bpp 60Hz");
    const engine::RendererSettings& r = engine->Settings().renderer;
    EXPECT_EQ(r.full_screen_width, 800u);
    EXPECT_EQ(r.full_screen_height, 600u);
    EXPECT_EQ(r.full_screen_bpp, 16u);
    EXPECT_EQ(r.full_screen_refresh_rate, 60u);
}

TEST_F(SheetRig, ControllerPageSweepsAndCapturesFunctionKeys) {
    // Taken here because inside the script the current thread is the watcher, and the capture
    // dialog belongs to the sheet's thread.
    const DWORD ui_thread = GetCurrentThreadId();
    RunSheet([&](SheetDriver& d) {
        d.Show(Controller);
        // The sheet's thread moves its own focus. The page may still be taking the focus as
        // it comes up: ask until the field has it.
        auto focus = [&] {
            // GetFocus would report only on the watcher's own thread; this asks the sheet's
            // thread. The call fails unless cbSize is set.
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            GetGUIThreadInfo(GetWindowThreadProcessId(d.Sheet(), nullptr), &info);
            return info.hwndFocus;
        };
        tests::WaitUntil([&] {
            if (focus() == d.Control(1108))
                return true;
            SendMessageW(d.Sheet(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Control(1108)),
                         TRUE);
            return false;
        });
        EXPECT_EQ(focus(), d.Control(1108)) << "the first player's Up field has the focus";
        engine->SetPressedKeys({}, 0x10);
        // Held until the sweep has taken it: on a loaded machine the page's 25 ms timer can
        // stay away for longer than a short press would last.
        tests::WaitUntil([&] { return d.Text(1108) == L"Key0x10"; });
        // And on for a few more sweeps, which must not assign it again.
        EXPECT_TRUE(engine->HoldKeysForPolls(3, {}, 0x10)) << "the page sweeps no keys";
        // Let go before the player is switched, so that no sweep can put the key into the fields
        // shown next.
        engine->SetPressedKeys({}, 0);
        // Both players share the same fields, and 1039 picks whose keys they show. So 1108 can
        // read N/A for the second player and Key0x10 again for the first.
        d.Choose(1039, 1);
        d.Click(1067);
        EXPECT_EQ(d.Text(1108), L"N/A") << "the second player's fields are cleared";
        d.Choose(1039, 0);
        EXPECT_EQ(d.Text(1108), L"Key0x10") << "the first player's are not";

        // Builds by hand what a sheet does with a key: it passes the page the pending message and
        // lets the page claim it.
        MSG key{d.Control(1108), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        PSHNOTIFY translate{};
        translate.hdr = {d.Sheet(), 0, static_cast<UINT>(PSN_TRANSLATEACCELERATOR)};
        translate.lParam = reinterpret_cast<LPARAM>(&key);
        SendMessageW(d.Page(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&translate));
        // A dialog procedure hands back the result of a notification in this window slot, so it is
        // read from there once the sent message returns.
        EXPECT_EQ(GetWindowLongPtrW(d.Page(), DWLP_MSGRESULT), PSNRET_MESSAGEHANDLED)
            << "Enter goes to the assignment, not to the sheet";
        d.DoubleClickRow(1038, 1);
        // The shortcut page's test holds the same keys and gets a pair; here the first key settles
        // it, so only Shift is stored.
        CaptureKeys(ui_thread, {{Shift}, {Shift, F1}});
        EXPECT_EQ(d.RowText(1038, 1, 2), L"ON");
        d.Ok();
    });
    const engine::RendererSettings& r = engine->Settings().renderer;
    EXPECT_EQ(r.pad_buttons[0][3], 0x10u) << "a scripted key on the Up field";
    EXPECT_EQ(r.pad_buttons[0][2], engine::DefaultPadButtons()[0][2])
        << "Down, focused next, kept its key: the held key was taken once";
    EXPECT_EQ(r.function_keys[1].key, Shift) << "no combination: the F1 pressed later is dropped";
    EXPECT_TRUE(r.function_keys[1].toggle) << "fast_forward2's toggle kept";
}

TEST_F(SheetRig, ShortcutPageEditsTheRowItShows) {
    const DWORD ui_thread = GetCurrentThreadId();
    std::wstring edited_name;
    RunSheet([&](SheetDriver& d) {
        d.Show(Shortcuts);
        d.ClickColumn(1038, 1);
        // Read after the sort and before the edit: the test does not know which shortcut sorting
        // puts first, and this name is how it finds the entry again.
        edited_name = d.RowText(1038, 0, 0);
        d.DoubleClickRow(1038, 0);
        CaptureKeys(ui_thread, {{Shift}, {Shift, F1}});
        EXPECT_EQ(d.RowText(1038, 0, 1), L"Key0x2a + Key0x3b") << "modifier first";
        d.Ok();
    });
    // The row shown first after sorting by key is found by its description.
    std::size_t edited = engine::ShortcutCount;
    for (std::size_t row = 0; row < engine::ShortcutCount; ++row) {
        if (resources.LoadString(ShortcutTable[row].text_id) ==
            platform::FromWide(edited_name.c_str()))
            edited = row;
    }
    ASSERT_LT(edited, engine::ShortcutCount);
    EXPECT_EQ(engine->Settings().renderer.shortcuts[edited].main, F1);
    EXPECT_EQ(engine->Settings().renderer.shortcuts[edited].sub, Shift);
}

TEST_F(SheetRig, DirectoryPanelFollowsThePerKindBoxAndScrolls) {
    // All of these start at values that fail the checks below, so a step of the script that did
    // not run shows up as a failure.
    bool common_path_before = false, sram_shown_before = true;
    bool common_path_after = true, common_radio_after = true, sram_shown_after = false;
    int range = 0, page_height = 0;
    LONG top_before = 0, top_after = 0;
    RunSheet([&](SheetDriver& d) {
        d.Show(Directories);
        common_path_before = IsWindowEnabled(d.Control(1010));
        sram_shown_before = IsWindowVisible(d.Control(1013));
        d.Click(1027);
        common_path_after = IsWindowEnabled(d.Control(1010));
        common_radio_after = IsWindowEnabled(d.Control(1008));
        sram_shown_after = IsWindowVisible(d.Control(1013));

        SCROLLINFO bar{};
        bar.cbSize = sizeof bar;
        bar.fMask = SIF_ALL;
        GetScrollInfo(d.Page(), SB_VERT, &bar);
        // Both ends of a scroll range belong to it, hence the 1: from 0 to 499 there are 500
        // positions.
        range = bar.nMax - bar.nMin + 1;
        RECT client{};
        GetClientRect(d.Page(), &client);
        page_height = client.bottom;
        // 1027 sits on the panel and not on the page itself, so its parent is the window that
        // scrolling moves.
        const HWND panel = GetParent(d.Control(1027));
        RECT place{};
        GetWindowRect(panel, &place);
        top_before = place.top;
        // The two tops are screen coordinates and nothing moves the sheet between the readings, so
        // their difference comes from this scroll alone.
        SendMessageW(d.Page(), WM_VSCROLL, SB_PAGEDOWN, 0);
        GetWindowRect(panel, &place);
        top_after = place.top;
        d.Cancel();
    });
    EXPECT_TRUE(common_path_before) << "the default common folder is a folder of its own";
    EXPECT_FALSE(sram_shown_before) << "the per-kind groups are hidden";
    EXPECT_FALSE(common_radio_after) << "per kind greys the common group";
    EXPECT_FALSE(common_path_after) << "its path too";
    EXPECT_TRUE(sram_shown_after);
    EXPECT_GT(range, page_height) << "the panel is taller than the page";
    EXPECT_LT(top_after, top_before) << "a page down moves the panel up";
}

TEST_F(SheetRig, DirectoryPageCreatesAMissingFolderOnYes) {
    SettingsBlock& stored = engine->Settings();
    // Together with the existing folder for save_spc_dir below, these flags leave the sram folder
    // as the only missing one, so a single question is expected and answered once.
    stored.save_common_dir = 0;
    stored.save_sram_to_rom_dir = 0;
    stored.save_rom_dir = 1;
    stored.save_state_to_rom_dir = 1;
    // Neither of the two levels exists, so creating the folder means creating its parent too. It
    // has no separator at the end; the check expects the page to add one.
    const std::u16string sram = root.u16string() + u"\\sram\\deep";
    engine::CopySettingsText(stored.save_sram_dir, sram);
    engine::CopySettingsText(stored.save_spc_dir, root.u16string());
    *block = stored;
    RunSheet([&](SheetDriver& d) {
        d.Show(Directories);
        d.SetText(1013, platform::Wide(sram.c_str()));
        d.Ok();
        Answer(IDYES);
    });
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(sram)));
    EXPECT_EQ(std::u16string(engine->Settings().save_sram_dir), sram + u"\\")
        << "one separator appended";
}

TEST_F(SheetRig, DirectoryPageRefusalKeepsTheSheetOnThePage) {
    SettingsBlock& stored = engine->Settings();
    stored.save_rom_dir = 0;
    engine::CopySettingsText(stored.save_dir, root.u16string() + u"\\missing");
    *block = stored;
    int page_after_refusal = -1;
    bool same_as_engine = false;
    // Goes into the working copy after the blocks were made equal, so they differ when the sheet
    // opens. They can match again only if the refusal copies the engine's block back.
    engine::CopySettingsText(block->rom_name, u"an edit the refusal takes back");
    RunSheet([&](SheetDriver& d) {
        d.Show(Directories);
        // Posted for the same reason as in Ok: the apply waits in the question that the next line
        // answers.
        PostMessageW(d.Sheet(), PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
        Answer(IDNO);
        // Answer returns while the apply may still be running; the block is compared only after
        // the sheet's thread has worked through it.
        ASSERT_TRUE(tests::DrainPosted(d.Sheet())) << "the refused apply did not end";
        same_as_engine = std::memcmp(block.get(), &engine->Settings(), sizeof(SettingsBlock)) == 0;
        // Tabs are numbered as the pages were added, so the selected tab compares directly with a
        // PageIndex value.
        HWND tabs = reinterpret_cast<HWND>(SendMessageW(d.Sheet(), PSM_GETTABCONTROL, 0, 0));
        page_after_refusal = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
        d.Cancel();
    });
    EXPECT_EQ(page_after_refusal, Directories);
    EXPECT_TRUE(same_as_engine) << "the working copy took the engine's block back";
    EXPECT_FALSE(std::filesystem::exists(root / "missing"));
}

} // namespace
} // namespace vorlan::shell
