// The settings sheet's dialog resources as the pages use them: every control with its class
// and text, the radio groups' extents (through the data exchange), the key-capture dialog's
// single tab stop, the directory panel's order, the templates' font and style, the icons.
#include "platform/win32/data_exchange_win32.h"
#include "platform/win32/property_sheet_win32.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"
#include "tests/support/display.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

constexpr const char* NeedsWindows = "dialogs cannot be created";

// Does nothing of its own, so the controls keep the state the template gives them. TRUE for
// WM_INITDIALOG lets the system set the default focus; FALSE leaves other messages to the dialog
// manager.
INT_PTR CALLBACK QuietProcedure(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// One dialog of the program's own resources, made as a child of a hidden popup.
class OpenDialog {
public:
    // The common control classes must be registered before the dialog is made, because a template
    // naming an unknown class makes the creation fail. ICC_DATE_CLASSES covers the date and time
    // pickers of DialogBsx, ICC_WIN95_CLASSES the tree, the lists and the trackbar.
    explicit OpenDialog(UINT id) {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
        InitCommonControlsEx(&classes);
        // The page templates are WS_CHILD and need a parent window. This one has no WS_VISIBLE, so
        // it stays off the screen.
        m_parent = CreateWindowExW(0, L"Static", L"host", WS_POPUP, 0, 0, 600, 600, nullptr,
                                   nullptr, nullptr, nullptr);
        m_dialog = CreateDialogParamW(ResourceManager::OwnModule(), MAKEINTRESOURCEW(id), m_parent,
                                      &QuietProcedure, 0);
    }
    // The dialog goes before its parent, since destroying the parent first would take the dialog
    // with it and leave m_dialog stale. The handle is null if the creation failed.
    ~OpenDialog() {
        if (m_dialog)
            DestroyWindow(m_dialog);
        DestroyWindow(m_parent);
    }
    // Null when the template could not be turned into a dialog, which is why the tests assert on
    // it before looking up controls.
    HWND Handle() const { return m_dialog; }
    HWND Parent() const { return m_parent; }

private:
    HWND m_parent = nullptr;
    HWND m_dialog = nullptr;
};

std::wstring ClassOf(HWND window) {
    // Zeroed, so a failed call returns an empty string, which matches no class in the table.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 63);
    return name;
}

// Returns UTF-16 text so that it compares directly with the u"" literals of the table. The buffer
// is zeroed, so a window without text gives an empty string.
std::u16string TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 255);
    return platform::FromWide(text);
}

// One expected control: the dialog and id that locate it, then what it must be.
struct ControlCase {
    UINT dialog;
    int id;
    const wchar_t* window_class;
    const char16_t* text; // null: not checked (edits, lists)
};

// Rows are picked by their dialog field, so their order carries no meaning. DialogDirectory has no
// rows; for it the control test checks only that the dialog can be created.
constexpr ControlCase Controls[] = {
    {DialogOptions, ControlOptionsTree, L"SysTreeView32", nullptr},

    {DialogDirectoryPanel, ControlDirCommonBesideRom, L"Button",
     u"ROMイメージファイルと同じ場所に保存する"},
    {DialogDirectoryPanel, ControlDirCommonFolder, L"Button", u"保存する場所を指定する"},
    {DialogDirectoryPanel, ControlDirCommonPath, L"Edit", nullptr},
    {DialogDirectoryPanel, ControlDirCommonBrowse, L"Button", u"参照"},
    {DialogDirectoryPanel, ControlDirPerType, L"Button", u"ファイルタイプ別に指定する"},
    {DialogDirectoryPanel, ControlDirSramBesideRom, L"Button",
     u"ROMイメージファイルと同じ場所に保存する"},
    {DialogDirectoryPanel, ControlDirSramFolder, L"Button", u"保存する場所を指定する"},
    {DialogDirectoryPanel, ControlDirSramPath, L"Edit", nullptr},
    {DialogDirectoryPanel, ControlDirSramBrowse, L"Button", u"参照"},
    {DialogDirectoryPanel, ControlDirStateBesideRom, L"Button",
     u"ROMイメージファイルと同じ場所に保存する"},
    {DialogDirectoryPanel, ControlDirStateFolder, L"Button", u"保存する場所を指定する"},
    {DialogDirectoryPanel, ControlDirStatePath, L"Edit", nullptr},
    {DialogDirectoryPanel, ControlDirStateBrowse, L"Button", u"参照"},
    {DialogDirectoryPanel, ControlDirSpcBesideRom, L"Button",
     u"ROMイメージファイルと同じ場所に保存する"},
    {DialogDirectoryPanel, ControlDirSpcFolder, L"Button", u"保存する場所を指定する"},
    {DialogDirectoryPanel, ControlDirSpcPath, L"Edit", nullptr},
    {DialogDirectoryPanel, ControlDirSpcBrowse, L"Button", u"参照"},

    {DialogController, ControlControllerPlayer, L"ComboBox", nullptr},
    {DialogController, ControlControllerClear, L"Button", u"クリア"},
    {DialogController, ControlControllerFunctionList, L"SysListView32", nullptr},
    {DialogController, ControlButtonA, L"Edit", nullptr},
    {DialogController, ControlButtonB, L"Edit", nullptr},
    {DialogController, ControlButtonX, L"Edit", nullptr},
    {DialogController, ControlButtonY, L"Edit", nullptr},
    {DialogController, ControlButtonL, L"Edit", nullptr},
    {DialogController, ControlButtonR, L"Edit", nullptr},
    {DialogController, ControlButtonStart, L"Edit", nullptr},
    {DialogController, ControlButtonSelect, L"Edit", nullptr},
    {DialogController, ControlButtonUp, L"Edit", nullptr},
    {DialogController, ControlButtonDown, L"Edit", nullptr},
    {DialogController, ControlButtonLeft, L"Edit", nullptr},
    {DialogController, ControlButtonRight, L"Edit", nullptr},

    {DialogSpeed, ControlSpeedNormalFps, L"Edit", nullptr},
    {DialogSpeed, ControlSpeedNormalSkip, L"Edit", nullptr},
    {DialogSpeed, ControlSpeedNormalLimit, L"Button", u"ウェイト有効"},
    {DialogSpeed, ControlSpeedNormalAuto, L"Button", u"オートスキップ"},
    {DialogSpeed, ControlSpeedFastFps, L"Edit", nullptr},
    {DialogSpeed, ControlSpeedFastSkip, L"Edit", nullptr},
    {DialogSpeed, ControlSpeedFastLimit, L"Button", u"ウェイト有効"},
    {DialogSpeed, ControlSpeedFastAuto, L"Button", u"オートスキップ"},
    {DialogSpeed, ControlSpeedFast2Fps, L"Edit", nullptr},
    {DialogSpeed, ControlSpeedFast2Skip, L"Edit", nullptr},
    {DialogSpeed, ControlSpeedFast2Limit, L"Button", u"ウェイト有効"},
    {DialogSpeed, ControlSpeedFast2Auto, L"Button", u"オートスキップ"},

    {DialogSound, ControlSoundOutput, L"Button", u"サウンド出力有効"},
    {DialogSound, ControlSoundRate, L"ComboBox", nullptr},
    {DialogSound, ControlSoundBuffer, L"ComboBox", nullptr},
    {DialogSound, ControlSoundVolume, L"msctls_trackbar32", nullptr},
    {DialogSound, ControlSoundVolumeText, L"Static", u"0 dB"},
    {DialogSound, ControlSoundLinear, L"Button", u"線形補間"},
    {DialogSound, ControlSoundSinc, L"Button", u"sinc関数による補間"},
    {DialogSound, ControlSoundGaussian, L"Button", u"ガウス関数による補間"},
    {DialogSound, ControlSoundTempo, L"Button", u"サウンドのテンポを常に一定にする"},

    {DialogShortcut, ControlShortcutList, L"SysListView32", nullptr},

    {DialogScreen, ControlScreenFilter, L"ComboBox", nullptr},
    {DialogScreen, ControlScreenConfigure, L"Button", u"設定"},
    {DialogScreen, ControlScreenInfo, L"Button", u"情報"},
    {DialogScreen, ControlScreenWaitVblank, L"Button", u"画面更新の同期を取る"},
    {DialogScreen, ControlScreenShowFps, L"Button", u"FPSを表示する"},
    {DialogScreen, ControlScreenSleep, L"Button", u"同期時にCPUを休ませる"},
    {DialogScreen, ControlScreenShowText, L"Button", u"システムメッセージを表示する"},
    {DialogScreen, ControlScreenStretch, L"Button", u"画面全体に拡大する"},
    {DialogScreen, ControlScreenCentre, L"Button", u"整数倍して中央に配置する"},
    {DialogScreen, ControlScreenKeepAspect, L"Button", u"アスペクト比を4:3に保つ"},
    {DialogScreen, ControlScreenMode, L"ComboBox", nullptr},
    {DialogScreen, ControlScreenFixAspect, L"Button", u"ウィンドウのアスペクト比を4:3に固定する"},

    {DialogKeyCapture, ControlCaptureCurrent, L"Edit", nullptr},
    {DialogKeyCapture, ControlCaptureNew, L"Edit", nullptr},
    {DialogKeyCapture, ControlCaptureAssign, L"Button", u"割り当て"},
    {DialogKeyCapture, ControlCaptureDelete, L"Button", u"削除"},
    {DialogKeyCapture, ControlCaptureToggle, L"Button", u"トグル動作"},

    {DialogBsx, ControlBsxUseRom, L"Button", u"BS-X ROM を使用する"},
    {DialogBsx, ControlBsxBootFromRom, L"Button", u"BS-X ROM から起動を行う"},
    {DialogBsx, ControlBsxSaveSeparately, L"Button", u"BS-X 側の情報を個別に保存する"},
    {DialogBsx, ControlBsxRomFile, L"Edit", nullptr},
    {DialogBsx, ControlBsxBrowse, L"Button", u"参照"},
    {DialogBsx, ControlBsxDate, L"SysDateTimePick32", nullptr},
    {DialogBsx, ControlBsxTime, L"SysDateTimePick32", nullptr},
};

// The control test loops over this array and not over the table, so a new dialog has to be listed
// here before its rows in Controls are checked.
constexpr UINT AllDialogs[] = {
    DialogOptions, DialogDirectoryPanel, DialogDirectory, DialogController, DialogSpeed,
    DialogSound,   DialogShortcut,       DialogScreen,    DialogKeyCapture, DialogBsx};

TEST(SettingsDialogs, EveryControlHasItsClassAndText) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    for (UINT dialog_id : AllDialogs) {
        // Created anew for each id and destroyed at the end of the pass, so only one dialog exists
        // at a time.
        OpenDialog dialog(dialog_id);
        ASSERT_NE(dialog.Handle(), nullptr) << dialog_id;
        for (const ControlCase& c : Controls) {
            if (c.dialog != dialog_id)
                continue;
            HWND control = GetDlgItem(dialog.Handle(), c.id);
            // An assertion and not an expectation, because the class and text checks below need a
            // valid handle.
            ASSERT_NE(control, nullptr) << dialog_id << " lacks " << c.id;
            // Window class names are case-insensitive, hence the TRUE for ignoring case. The
            // lengths of -1 mean null-terminated strings, and equality is the value CSTR_EQUAL,
            // not zero as with strcmp.
            EXPECT_EQ(CompareStringOrdinal(ClassOf(control).c_str(), -1, c.window_class, -1, TRUE),
                      CSTR_EQUAL)
                << dialog_id << "/" << c.id;
            if (c.text) {
                EXPECT_EQ(TextOf(control), c.text) << dialog_id << "/" << c.id;
            }
        }
    }
}

// Reads the templates straight from the resources and creates no window, so unlike its neighbours
// it needs no display.
TEST(SettingsDialogs, TemplatesUseTheShellFontAndPagesAreChildren) {
    for (UINT dialog_id : AllDialogs) {
        HMODULE own = ResourceManager::OwnModule();
        HRSRC found = FindResourceW(own, MAKEINTRESOURCEW(dialog_id), MAKEINTRESOURCEW(5));
        ASSERT_NE(found, nullptr) << dialog_id;
        auto* data = static_cast<BYTE*>(LockResource(LoadResource(own, found)));
        // The locked resource belongs to the module and is not freed here. The copy gives
        // DialogTemplateStyle a separate, writable buffer of exactly the template's size.
        std::vector<BYTE> copy(data, data + SizeofResource(own, found));
        const DWORD style = platform::DialogTemplateStyle(copy.data());
        // DS_SHELLFONT combines two style bits, DS_SETFONT and DS_FIXEDSYS. Comparing the masked
        // value with the whole constant requires both; a test for nonzero would pass with just
        // one.
        EXPECT_EQ(style & DS_SHELLFONT, DWORD(DS_SHELLFONT)) << dialog_id;
        // The capture dialog is the one template expected to stand as a window of its own; the
        // others must be WS_CHILD so that they can sit inside another window.
        const bool popup = dialog_id == DialogKeyCapture;
        EXPECT_EQ((style & WS_CHILD) != 0, !popup) << dialog_id;
        EXPECT_EQ((style & WS_SYSMENU) != 0, popup) << dialog_id << ": only the capture closes";
    }
}

// The data exchange's group walk over the real templates: each group holds exactly its
// buttons, in order, and stops before the next group.
TEST(SettingsDialogs, RadioGroupsHoldTheirButtonsInOrder) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    struct Group {
        UINT dialog;
        std::vector<int> ids;
    };
    // The first id of each row is the one handed to Radio; the position of an id in the row is the
    // value that stands for it. For DialogSound, 0 is ControlSoundLinear and 2 is
    // ControlSoundGaussian.
    const Group groups[] = {
        {DialogDirectoryPanel, {ControlDirCommonBesideRom, ControlDirCommonFolder}},
        {DialogDirectoryPanel, {ControlDirSramBesideRom, ControlDirSramFolder}},
        {DialogDirectoryPanel, {ControlDirStateBesideRom, ControlDirStateFolder}},
        {DialogDirectoryPanel, {ControlDirSpcBesideRom, ControlDirSpcFolder}},
        {DialogSound, {ControlSoundLinear, ControlSoundSinc, ControlSoundGaussian}},
        {DialogScreen, {ControlScreenStretch, ControlScreenCentre, ControlScreenKeepAspect}},
    };
    for (const Group& g : groups) {
        OpenDialog dialog(g.dialog);
        ASSERT_NE(dialog.Handle(), nullptr);
        const std::int32_t count = static_cast<std::int32_t>(g.ids.size());
        // Runs one step past both ends. For a group of three the values are -1, 0, 1, 2 and 3. The
        // dialog stays open throughout, so each load must also clear the button that the previous
        // value checked.
        for (std::int32_t chosen = -1; chosen <= count; ++chosen) {
            // Radio takes the value by reference, so a copy is passed and chosen stays intact for
            // the comparisons.
            std::int32_t value = chosen;
            // With false the exchange loads the value into the buttons; the second exchange below,
            // made with true, reads the buttons back into the same variable.
            platform::DataExchange(dialog.Handle(), false).Radio(g.ids[0], value);
            for (std::int32_t i = 0; i < count; ++i)
                EXPECT_EQ(IsDlgButtonChecked(dialog.Handle(), g.ids[i]) == BST_CHECKED, i == chosen)
                    << g.ids[0] << " loaded " << chosen << ", button " << i;
            platform::DataExchange save(dialog.Handle(), true);
            save.Radio(g.ids[0], value);
            // Loading 3 into a group of three checks nothing, so saving yields -1 and not the 3
            // that went in. Values inside the group come back unchanged.
            EXPECT_EQ(value, chosen >= 0 && chosen < count ? chosen : -1)
                << g.ids[0] << ": a value outside the group leaves none checked";
        }
    }
}

// The dialog has to receive keys as input for a shortcut, so the usual keyboard handling of a
// dialog must find as little as possible to act on: no second control to tab to and no button that
// Enter would press.
TEST(SettingsDialogs, KeyCaptureHasOneTabStopAndNoDefaultButton) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    OpenDialog dialog(DialogKeyCapture);
    ASSERT_NE(dialog.Handle(), nullptr);
    EXPECT_EQ(TextOf(dialog.Handle()), u"ショートカットキーの設定");
    std::vector<int> tab_stops;
    // Walks the direct children themselves instead of a list of ids, so a control added to the
    // template later is checked too.
    for (HWND child = GetWindow(dialog.Handle(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if (style & WS_TABSTOP)
            tab_stops.push_back(GetDlgCtrlID(child));
        // A button reports DLGC_DEFPUSHBUTTON when it is the default one, the button the dialog
        // manager presses on Enter.
        EXPECT_FALSE(SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            << GetDlgCtrlID(child);
    }
    // Comparing whole vectors checks the number of tab stops and the identity of the one that
    // remains.
    EXPECT_EQ(tab_stops, std::vector<int>{ControlCaptureNew});
    // IDOK and IDCANCEL are the commands that the dialog manager makes of Enter and Escape; here
    // no control carries either id.
    EXPECT_EQ(GetDlgItem(dialog.Handle(), IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(dialog.Handle(), IDCANCEL), nullptr);
    // Read-only edits can still hold the focus and show text set by the program, but typed
    // characters do not land in them.
    for (int id : {ControlCaptureCurrent, ControlCaptureNew})
        EXPECT_NE(GetWindowLongPtrW(GetDlgItem(dialog.Handle(), id), GWL_STYLE) & ES_READONLY, 0)
            << id;
}

// UpdateLayout enables the part above 1027 and shows the part below it.
TEST(SettingsDialogs, DirectoryPanelHasTheCommonGroupAboveThePerKindBox) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    OpenDialog dialog(DialogDirectoryPanel);
    ASSERT_NE(dialog.Handle(), nullptr);
    // Returns screen coordinates. That is enough because the results are only compared with each
    // other inside one dialog, where the window's own position cancels out.
    auto top = [&](int id) {
        RECT r = {};
        GetWindowRect(GetDlgItem(dialog.Handle(), id), &r);
        return r.top;
    };
    // The check box is the dividing line: the common group must start strictly above it and the
    // controls for the separate kinds strictly below.
    const LONG per_type = top(ControlDirPerType);
    for (int id : {ControlDirCommonBesideRom, ControlDirCommonFolder, ControlDirCommonPath,
                   ControlDirCommonBrowse})
        EXPECT_LT(top(id), per_type) << id;
    // Takes controls from each of the three kinds, SRAM, state and SPC, so a group moved above the
    // box as a whole is noticed.
    const int below[] = {ControlDirSramBesideRom, ControlDirSramFolder,     ControlDirSramPath,
                         ControlDirSramBrowse,    ControlDirStateBesideRom, ControlDirStatePath,
                         ControlDirSpcBesideRom,  ControlDirSpcFolder,      ControlDirSpcBrowse};
    for (int id : below)
        EXPECT_GT(top(id), per_type) << id;
    // Every child, group boxes included, lies clearly on one side.
    for (HWND child = GetWindow(dialog.Handle(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r = {};
        GetWindowRect(child, &r);
        // The box is left out because its top would be compared with itself. For any other child
        // an equal top would put it neither above nor below the line.
        if (child != GetDlgItem(dialog.Handle(), ControlDirPerType)) {
            EXPECT_NE(r.top, per_type);
        }
    }
}

// Twelve icons in two sizes make 24 loads, each checked for the width of its colour bitmap.
TEST(SettingsDialogs, PageAndHeadingIconsLoadInBothSizes) {
    constexpr int icons[] = {IconPageScreen,       IconPageSound,
                             IconPageSpeed,        IconPageController,
                             IconPageShortcut,     IconPageDirectory,
                             IconPageBsx,          IconPageOptions,
                             IconHeadingStateSave, IconHeadingUserInterface,
                             IconHeadingStartExit, IconHeadingBackground};
    for (int id : icons) {
        for (int size : {16, 32}) {
            // The size is passed explicitly, so the result doesn't depend on the system's icon
            // metrics. Without LR_SHARED the icon belongs to the caller and has to be destroyed
            // below.
            HICON icon = static_cast<HICON>(LoadImageW(
                ResourceManager::OwnModule(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
            ASSERT_NE(icon, nullptr) << id << " at " << size;
            ICONINFO info = {};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            // Zeroed, so if the icon had no colour bitmap and GetObjectW failed, the width would
            // stay 0 and the comparison would report it.
            BITMAP bitmap = {};
            GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
            EXPECT_EQ(bitmap.bmWidth, size) << id;
            // GetIconInfo creates new colour and mask bitmaps for its caller. DestroyIcon does not
            // release them, so both are deleted separately; otherwise each pass would leak two GDI
            // objects.
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
}

} // namespace
} // namespace vorlan::shell
