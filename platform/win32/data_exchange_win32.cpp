// The control side of the data exchange: check states, radio groups in dialog order, numbers
// and texts.
#include "platform/win32/data_exchange_win32.h"

#include <algorithm>
#include <vector>

namespace vorlan::platform {
namespace {

// Moves values between a dialog's controls and the program's variables, with m_save choosing the
// direction: set, the controls are read; clear, they are written. A number or text that cannot be
// taken goes through Fail, which sets m_failed and focuses the control. Later exchanges then
// return without touching their values, so the focus stays on the first bad entry, but values read
// before it are already stored.
bool IsRadioButton(HWND control) {
    if (!(SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
        return false;
    const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The radio buttons of the group that starts at first, in dialog order.
std::vector<HWND> RadioGroup(HWND first) {
    std::vector<HWND> buttons;
    for (HWND control = first; control; control = GetWindow(control, GW_HWNDNEXT)) {
        // The first button is exempt because it normally carries WS_GROUP itself, which would end
        // the walk with an empty list.
        if (control != first && (GetWindowLongPtrW(control, GWL_STYLE) & WS_GROUP))
            break;
        if (IsRadioButton(control))
            buttons.push_back(control);
    }
    return buttons;
}

} // namespace

void DataExchange::Check(int id, bool& value) {
    if (m_failed)
        return;
    if (m_save)
        value = IsDlgButtonChecked(m_dialog, id) == BST_CHECKED;
    else
        CheckDlgButton(m_dialog, id, value ? BST_CHECKED : BST_UNCHECKED);
}

void DataExchange::Check(int id, std::int32_t& value) {
    bool checked = value != 0;
    Check(id, checked);
    // Only a completed read writes back; when loading, a value of 5 checks the box and stays 5.
    if (m_save && !m_failed)
        value = checked ? 1 : 0;
}

void DataExchange::Radio(int first_id, std::int32_t& value) {
    if (m_failed)
        return;
    const std::vector<HWND> buttons = RadioGroup(GetDlgItem(m_dialog, first_id));
    if (m_save) {
        // Stays -1 when no button of the group is checked.
        value = -1;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (SendMessageW(buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
                value = static_cast<std::int32_t>(i);
                break;
            }
        }
        return;
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // With three buttons, 2 checks the last one, while -1 or 3 matches none and unchecks them
        // all.
        const bool on = value >= 0 && static_cast<std::size_t>(value) == i;
        SendMessageW(buttons[i], BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void DataExchange::Int(int id, std::int32_t& value) {
    if (m_failed)
        return;
    if (!m_save) {
        SetDlgItemInt(m_dialog, id, static_cast<UINT>(value), TRUE);
        return;
    }
    BOOL ok = FALSE;
    value = static_cast<std::int32_t>(GetDlgItemInt(m_dialog, id, &ok, TRUE));
    // Empty, non-numeric or out-of-range text clears ok; the old value is lost and becomes 0.
    if (!ok) {
        value = 0;
        Fail(id);
    }
}

void DataExchange::Text(int id, std::span<char16_t> field) {
    if (m_failed || field.empty())
        return;
    if (!m_save) {
        // A field with no terminator gives its full size as length, so the copy is cut to size -
        // 1: 8 units show 7 characters.
        const std::size_t length = std::find(field.begin(), field.end(), u'\0') - field.begin();
        std::u16string text(field.data(), std::min(length, field.size() - 1));
        SetDlgItemTextW(m_dialog, id, Wide(text));
        return;
    }
    HWND control = GetDlgItem(m_dialog, id);
    // The full length is taken because GetWindowTextW cuts silently. With a field of 8, a text of
    // 8 characters is stored as its first 7 and then fails.
    const int length = GetWindowTextLengthW(control);
    GetWindowTextW(control, Wide(field.data()), static_cast<int>(field.size()));
    field.back() = u'\0';
    if (length >= 0 && static_cast<std::size_t>(length) > field.size() - 1)
        Fail(id);
}

void DataExchange::Fail(int id) {
    m_failed = true;
    MessageBeep(0xFFFFFFFF);
    HWND control = GetDlgItem(m_dialog, id);
    // WM_NEXTDLGCTL moves the focus the way the dialog manager does (an edit's text is selected).
    SendMessageW(m_dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

} // namespace vorlan::platform
