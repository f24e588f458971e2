/*
 * Lets the user assign inputs to each player's pad buttons and to the function keys, working on
 * copies that reach the renderer settings only when the sheet is applied. A timer polls the engine
 * for a pressed input and hands it to the sweep together with the player and the focused field;
 * the sweep answers with the field to focus next. Function keys are changed through a capture
 * dialog opened by a double click in the list. List rows carry their function key index as data,
 * so the code finds them whatever order the list is sorted in.
 */
#include "shell/settings/controller_page_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_paths.h"
#include "resources/resource_ids.h"
#include "shell/settings/key_capture_dialog_win32.h"
#include "shell/settings/sortable_list_win32.h"

#include <algorithm>

namespace vorlan::shell {

using platform::OnMessage;
using platform::OnNotify;

namespace {

constexpr UINT_PTR SweepTimer = 1;
constexpr UINT SweepEveryMs = 25;
constexpr std::uint32_t StringFunctionColumn = 155;
constexpr std::uint32_t StringKeyColumn = 156;
constexpr std::uint32_t StringToggleColumn = 203;

std::u16string KeyName(engine::IEngine& engine, engine::KeyCode key) {
    // The zeroed buffer and the terminator forced into its last place keep the conversion to a
    // string within the buffer, whatever the engine writes.
    char16_t name[engine::SettingsTextChars] = {};
    engine.GetKeyName(name, engine::SettingsTextChars, key, 0);
    name[engine::SettingsTextChars - 1] = u'\0';
    return name;
}

} // namespace

ControllerPage::ControllerPage() : SettingsPage(DialogController) {}

std::span<const platform::MessageEntry<ControllerPage>> ControllerPage::MessageMap() {
    using P = ControllerPage;
    // Static storage, because the returned span points into this array.
    static constexpr platform::MessageEntry<P> map[] = {
        OnMessage(WM_INITDIALOG, &P::OnInitDialog),
        OnMessage(WM_TIMER, &P::OnTimer),
        OnMessage(WM_DESTROY, &P::OnDestroy),
        OnMessage(WM_CTLCOLORSTATIC, &P::OnControlColor),
        platform::OnCommand(ControlControllerPlayer, &P::OnPlayerChanged),
        platform::OnCommand(ControlControllerClear, &P::OnClear),
        platform::OnCommandRange(ControlButtonA, ControlButtonRight, &P::OnEditFocus),
        OnNotify(NM_DBLCLK, ControlControllerFunctionList, &P::OnEditFunctionKey),
        OnNotify(LVN_COLUMNCLICK, ControlControllerFunctionList, &P::OnColumnClick),
        OnNotify(PSN_TRANSLATEACCELERATOR, 0, &P::OnTranslateAccelerator),
        OnNotify(PSN_APPLY, 0, &P::OnApply),
    };
    return map;
}

LRESULT ControllerPage::OnInitDialog(WPARAM, LPARAM) {
    InitializingScope scope(*this);
    const engine::RendererSettings& renderer = Settings().renderer;
    // The sweep and m_function_keys take the current assignments as their starting point; later
    // edits go to them, and OnApply stores them back.
    m_sweep = ControllerSweep(renderer.pad_buttons);
    std::copy_n(renderer.function_keys.begin(), engine::FunctionKeyCount, m_function_keys.begin());

    const HWND players = Item(ControlControllerPlayer);
    // The entry texts count from 1 but the list positions from 0, so "1P" is position 0, the index
    // Player() returns.
    for (int player = 1; player <= PlayerCount; ++player) {
        const std::u16string text = engine::FormatText("%dP", player);
        SendMessageW(players, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::Wide(text)));
    }
    // Must come before RefreshButtons, which shows nothing while no player is selected. Setting
    // the selection from code sends no CBN_SELCHANGE, so the fields have to be filled explicitly.
    SendMessageW(players, CB_SETCURSEL, 0, 0);
    SetTimer(Handle(), SweepTimer, SweepEveryMs, nullptr);
    RefreshButtons();

    const HWND list = Item(ControlControllerFunctionList);
    ResetReportList(list);
    RECT inside{};
    GetClientRect(list, &inside);
    AddListColumn(list, 0, LoadText(StringFunctionColumn), 100);
    AddListColumn(list, 1, LoadText(StringKeyColumn), 80);
    // The last column takes the width left by the first two (100 + 80): 120 in a list 300 wide,
    // and 0 rather than a negative width in one narrower than 180.
    AddListColumn(list, 2, LoadText(StringToggleColumn), std::max<LONG>(inside.right - 180, 0));
    for (std::size_t row = 0; row < engine::FunctionKeyCount; ++row) {
        AddListRow(list, LoadText(FunctionKeyRows[row]), static_cast<LPARAM>(row));
        ShowFunctionKey(row);
    }
    return TRUE;
}

LRESULT ControllerPage::OnDestroy(WPARAM, LPARAM) {
    KillTimer(Handle(), SweepTimer);
    return 0;
}

// Zero-based, or -1 (CB_ERR) when nothing is selected.
int ControllerPage::Player() {
    return static_cast<int>(SendMessageW(Item(ControlControllerPlayer), CB_GETCURSEL, 0, 0));
}

void ControllerPage::RefreshButtons() {
    const int player = Player();
    if (player < 0 || player >= PlayerCount)
        return;
    const auto& keys = m_sweep.Pads()[static_cast<std::size_t>(player)];
    for (std::size_t button = 0; button < engine::PadButtonCount; ++button) {
        SetDlgItemTextW(Handle(), ButtonEditIds[button],
                        platform::Wide(KeyName(Engine(), keys[button])));
    }
}

void ControllerPage::ShowFunctionKey(std::size_t row) {
    const HWND list = Item(ControlControllerFunctionList);
    // The row argument is a function key index, not a list position. The two differ once a column
    // click has sorted the list, so the position is looked up each time.
    const int item = FindRowByData(list, static_cast<LPARAM>(row));
    if (item < 0)
        return;
    SetListText(list, item, 1, KeyName(Engine(), m_function_keys[row].key));
    SetListText(list, item, 2, m_function_keys[row].toggle ? u"ON" : u"OFF");
}

LRESULT ControllerPage::OnTimer(WPARAM timer, LPARAM) {
    if (timer != SweepTimer)
        return 0;
    engine::KeyCode input = 0;
    // Without a pressed input the sweep is not ticked at all.
    if (Engine().GetPressedKey(&input) != platform::result::Ok)
        return 0;
    const HWND focus = GetFocus();
    // Only a direct child of this page counts as the focused field; focus anywhere else is passed
    // as 0.
    const int focused_id = focus && GetParent(focus) == Handle() ? GetDlgCtrlID(focus) : 0;
    const std::optional<int> next = m_sweep.Tick(input, GetTickCount(), Player(), focused_id);
    if (!next)
        return 0;
    // Moving the focus also repaints the old and new field through OnEditFocus. An empty answer
    // from the sweep returned earlier, so the page is marked changed only when there is a next
    // field.
    SetFocus(Item(*next));
    RefreshButtons();
    MarkChanged();
    return 0;
}

// The focused field is white: it takes the next input. The other fields are light grey.
LRESULT ControllerPage::OnControlColor(WPARAM wparam, LPARAM lparam) {
    const HWND control = reinterpret_cast<HWND>(lparam);
    // Read-only and disabled edit controls send WM_CTLCOLORSTATIC just as labels do, so the button
    // fields are told apart by their ids. Returning 0 leaves the other controls alone.
    if (!ButtonOfField(GetDlgCtrlID(control)))
        return 0;
    SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(
        GetStockObject(GetFocus() == control ? WHITE_BRUSH : LTGRAY_BRUSH));
}

void ControllerPage::OnEditFocus(UINT, UINT code, HWND control) {
    // The background depends on the focus, so the whole field is repainted both when it gains and
    // when it loses it.
    if (code == EN_SETFOCUS || code == EN_KILLFOCUS)
        InvalidateRect(control, nullptr, TRUE);
}

void ControllerPage::OnPlayerChanged(UINT, UINT code, HWND) {
    if (code != CBN_SELCHANGE || Player() < 0)
        return;
    RefreshButtons();
    SetFocus(Item(ButtonFocusOrder.front()));
}

void ControllerPage::OnClear(UINT, UINT code, HWND) {
    if (code != BN_CLICKED)
        return;
    m_sweep.Clear(Player());
    RefreshButtons();
    MarkChanged();
}

LRESULT ControllerPage::OnEditFunctionKey(NMHDR*) {
    // The row data is negative when no row is selected, for example after a double click on empty
    // list space.
    const LPARAM row = SelectedRowData(Item(ControlControllerFunctionList));
    if (row < 0 || static_cast<std::size_t>(row) >= engine::FunctionKeyCount)
        return 0;
    engine::FunctionKeyRecord& record = m_function_keys[static_cast<std::size_t>(row)];
    engine::KeyPair pair = {record.key, 0};
    bool toggle = record.toggle;
    KeyCaptureDialog dialog(Engine(), pair, &toggle, false);
    // The record is written only after the dialog returns 1; any other result leaves the key and
    // its toggle as they were.
    if (dialog.Run(GetActiveWindow(), Record().hInstance) != 1)
        return 0;
    record.key = pair.main; // a function key never keeps a modifier
    record.toggle = toggle;
    ShowFunctionKey(static_cast<std::size_t>(row));
    MarkChanged();
    return 0;
}

LRESULT ControllerPage::OnColumnClick(NMHDR* header) {
    SortListByColumn(header->hwndFrom, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
    return 0;
}

// Keys pressed for an assignment (Enter, Escape, Tab, arrows, Alt combinations) are not the
// sheet's navigation while this page is shown.
LRESULT ControllerPage::OnTranslateAccelerator(NMHDR* header) {
    const auto* message =
        reinterpret_cast<const MSG*>(reinterpret_cast<PSHNOTIFY*>(header)->lParam);
    // Only key-down messages are claimed; everything else gets the sheet's normal handling.
    if (message && (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN))
        return PSNRET_MESSAGEHANDLED;
    return PSNRET_NOERROR;
}

LRESULT ControllerPage::OnApply(NMHDR*) {
    // The copies go into the settings before ApplyToEngine runs, so that it finds the new keys
    // there.
    StoreControllerKeys(Settings().renderer, m_sweep.Pads(), m_function_keys);
    return ApplyToEngine();
}

} // namespace vorlan::shell
