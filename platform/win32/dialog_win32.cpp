// The dialog procedure thunk: the object arrives with WM_INITDIALOG and lives in DWLP_USER.
#include "platform/win32/dialog_win32.h"

#include "platform/win32/window_win32.h"

namespace vorlan::platform {
namespace {

// Messages whose answer the dialog procedure returns itself instead of DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message) {
    // For these the system reads the procedure's return value as the answer. A brush for
    // WM_CTLCOLORDLG left in DWLP_MSGRESULT would be lost, and the TRUE returned with it would be
    // taken for the brush.
    switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON: return true;
    default: return false;
    }
}

} // namespace

DialogBase::~DialogBase() {
    if (m_window && !m_modal) {
        // Cleared first, because DestroyWindow sends messages at once and the derived part that
        // serves them is already gone. With no object to find, the procedure ignores them, so
        // OnFinalMessage does not run on this path.
        SetWindowLongPtrW(m_window, DWLP_USER, 0);
        DestroyWindow(m_window);
    }
}

INT_PTR DialogBase::DoModal(HWND parent, HINSTANCE module, UINT template_id) {
    // Set before the call, which returns only after the dialog has ended: End, even from within
    // WM_INITDIALOG, relies on it to choose EndDialog.
    m_modal = true;
    return DialogBoxParamW(module, MAKEINTRESOURCEW(template_id), parent,
                           &DialogBase::DialogProcedure, reinterpret_cast<LPARAM>(this));
}

INT_PTR DialogBase::DoModal(HWND parent, const DLGTEMPLATE* dialog_template) {
    m_modal = true;
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog_template, parent,
                                   &DialogBase::DialogProcedure, reinterpret_cast<LPARAM>(this));
}

HWND DialogBase::Create(HWND parent, HINSTANCE module, UINT template_id) {
    m_modal = false;
    // WM_INITDIALOG is served inside this call, so m_window is already set when a successful
    // creation returns.
    return CreateDialogParamW(module, MAKEINTRESOURCEW(template_id), parent,
                              &DialogBase::DialogProcedure, reinterpret_cast<LPARAM>(this));
}

HWND DialogBase::Create(HWND parent, const DLGTEMPLATE* dialog_template) {
    m_modal = false;
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialog_template, parent,
                                      &DialogBase::DialogProcedure, reinterpret_cast<LPARAM>(this));
}

void DialogBase::End(INT_PTR result) {
    if (!m_window)
        return;
    if (m_modal)
        EndDialog(m_window, result);
    else
        DestroyWindow(m_window);
}

INT_PTR CALLBACK DialogBase::DialogProcedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
    auto* self = reinterpret_cast<DialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogBase*>(lparam);
        self->m_window = window;
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    }
    // Some messages, such as WM_SETFONT, come before WM_INITDIALOG has stored the object.
    if (!self)
        return FALSE;

    LRESULT result = 0;
    bool handled = false;
    RunGuarded("dialog procedure",
               [&] { handled = self->HandleMessage(message, wparam, lparam, result); });

    if (message == WM_NCDESTROY) {
        // The link and m_window are cleared before OnFinalMessage, which may delete the object;
        // self must not be used after it.
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_window = nullptr;
        if (!self->m_modal)
            self->OnFinalMessage();
        return FALSE;
    }
    if (!handled)
        return message == WM_INITDIALOG ? TRUE : FALSE; // default focus
    if (ReturnsDirectly(message))
        return static_cast<INT_PTR>(result);
    // Stored only after the handler is done, since messages nested inside it may write the same
    // slot.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

} // namespace vorlan::platform
