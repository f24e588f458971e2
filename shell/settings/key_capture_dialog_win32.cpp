/*
 * Runs a modal dialog that captures a key or a key combination from the engine's held inputs. A
 * timer polls KeyCapture while the capture field has the focus, and each new result is shown in
 * that field. The caller's pair and toggle are held by reference and pointer, so they must outlive
 * the dialog; they are written only when the user assigns or deletes, and closing leaves them
 * untouched. The end code is 1 after a change and 0 after a close.
 */
#include "shell/settings/key_capture_dialog_win32.h"

#include "engine/engine_interfaces.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"
#include "shell/shortcut_table.h"

namespace vorlan::shell {

using platform::OnCommand;
using platform::OnMessage;

namespace {

constexpr UINT_PTR PollTimer = 1;
constexpr UINT PollEveryMs = 25;

void CentreOnOwner(HWND dialog) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT area{};
    // Without an owner, or if its rectangle cannot be read, the dialog is centred on the desktop's
    // work area.
    if (!owner || !GetWindowRect(owner, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT own{};
    GetWindowRect(dialog, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // Half of the spare room goes on each side: an owner from 100 to 500 and a dialog 200 wide
    // give 100 + (400 - 200) / 2 = 200. The zero size is ignored because of SWP_NOSIZE.
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

KeyCaptureDialog::KeyCaptureDialog(engine::IEngine& engine, engine::KeyPair& pair, bool* toggle,
                                   bool allow_combination)
    : m_engine(engine), m_pair(pair), m_toggle(toggle), m_capture(pair, allow_combination) {}

INT_PTR KeyCaptureDialog::Run(HWND owner, HINSTANCE module) {
    // The page's language module may hold the page without this dialog.
    return DoModal(owner, ResourceManager::ModuleWithDialog(module, DialogKeyCapture),
                   DialogKeyCapture);
}

std::u16string KeyCaptureDialog::KeyPairText(engine::IEngine& engine, const engine::KeyPair& pair,
                                             bool merge_left_right) {
    return ShortcutLabel(engine, pair, merge_left_right);
}

std::span<const platform::MessageEntry<KeyCaptureDialog>> KeyCaptureDialog::MessageMap() {
    using D = KeyCaptureDialog;
    // WM_CLOSE needs its own entry: the default handling turns it into IDCANCEL, which is
    // swallowed here, and the dialog could not be closed.
    static constexpr platform::MessageEntry<D> map[] = {
        OnMessage(WM_INITDIALOG, &D::OnInitDialog),
        OnMessage(WM_TIMER, &D::OnTimer),
        OnMessage(WM_CTLCOLORSTATIC, &D::OnControlColor),
        OnMessage(WM_CLOSE, &D::OnClose),
        OnMessage(WM_DESTROY, &D::OnDestroy),
        OnCommand(ControlCaptureAssign, &D::OnAssign),
        OnCommand(ControlCaptureDelete, &D::OnDelete),
        // Enter and Escape are keys to capture, not ways to close the dialog.
        OnCommand(IDOK, &D::OnSwallowed),
        OnCommand(IDCANCEL, &D::OnSwallowed),
        OnCommand(ControlCaptureCurrent, &D::OnEditChanged),
        OnCommand(ControlCaptureNew, &D::OnEditChanged),
    };
    return map;
}

LRESULT KeyCaptureDialog::OnInitDialog(WPARAM, LPARAM) {
    CentreOnOwner(Handle());
    const std::u16string current = KeyPairText(m_engine, m_pair, false);
    SetDlgItemTextW(Handle(), ControlCaptureCurrent, platform::Wide(current));
    // Both fields start with the current key, matching m_capture, which starts from the same pair.
    SetDlgItemTextW(Handle(), ControlCaptureNew, platform::Wide(current));
    SetTimer(Handle(), PollTimer, PollEveryMs, nullptr);
    // OnTimer polls only while this field has the focus, so capture would not start without it.
    SetFocus(Item(ControlCaptureNew));
    // A caller that passes no toggle gets the check box greyed out.
    EnableWindow(Item(ControlCaptureToggle), m_toggle != nullptr);
    if (m_toggle)
        CheckDlgButton(Handle(), ControlCaptureToggle, *m_toggle ? BST_CHECKED : BST_UNCHECKED);
    return FALSE; // the focus is set
}

LRESULT KeyCaptureDialog::OnTimer(WPARAM timer, LPARAM) {
    // With the focus on a button, keys work the dialog: Space pressed on the assign button does
    // not become the captured key.
    if (timer != PollTimer || GetFocus() != Item(ControlCaptureNew))
        return 0;
    if (m_capture.Poll(m_engine))
        ShowCaptured();
    return 0;
}

void KeyCaptureDialog::ShowCaptured() {
    // The text is a temporary that lives until the call returns, long enough for the control to
    // copy it.
    SetDlgItemTextW(Handle(), ControlCaptureNew,
                    platform::Wide(KeyPairText(m_engine, m_capture.Captured(), false)));
}

// Both fields are read-only edits: their text on white for the capture, light grey for the
// current key.
LRESULT KeyCaptureDialog::OnControlColor(WPARAM wparam, LPARAM lparam) {
    const HWND control = reinterpret_cast<HWND>(lparam);
    const int id = GetDlgCtrlID(control);
    if (id != ControlCaptureNew && id != ControlCaptureCurrent)
        return 0;
    // Transparent text lets the returned brush show behind the letters. The brushes are stock
    // objects, so nobody has to delete them.
    SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(
        GetStockObject(id == ControlCaptureNew ? WHITE_BRUSH : LTGRAY_BRUSH));
}

LRESULT KeyCaptureDialog::OnClose(WPARAM, LPARAM) {
    End(0);
    return 0;
}

LRESULT KeyCaptureDialog::OnDestroy(WPARAM, LPARAM) {
    KillTimer(Handle(), PollTimer);
    return 0;
}

void KeyCaptureDialog::OnAssign(UINT, UINT, HWND) {
    // If nothing was pressed, this is still the pair the dialog started from, and assigning
    // changes only the toggle.
    m_pair = m_capture.Captured();
    if (m_toggle)
        *m_toggle = IsDlgButtonChecked(Handle(), ControlCaptureToggle) == BST_CHECKED;
    End(1);
}

void KeyCaptureDialog::OnDelete(UINT, UINT, HWND) {
    // Two zero keys stand for no assignment; the toggle keeps its value, whatever the check box
    // shows.
    m_pair = {0, 0};
    End(1);
}

void KeyCaptureDialog::OnEditChanged(UINT, UINT code, HWND control) {
    if (code == EN_CHANGE)
        InvalidateRect(control, nullptr, TRUE);
}

} // namespace vorlan::shell
