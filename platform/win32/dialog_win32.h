// Modal and modeless dialogs from a resource module (or an in-memory template) as message-map
// classes: `Dialog<Derived>` routes messages through Derived::MessageMap() and tells the dialog
// manager what the map served. Control ids come from resources/.
#pragma once

#include "platform/win32/message_map_win32.h"

namespace vorlan::platform {

class DialogBase {
public:
    DialogBase() = default;
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;
    virtual ~DialogBase();

    HWND Handle() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    bool IsModal() const { return m_modal; }

    // Modal: returns the value given to End, or -1 when the dialog could not be made.
    INT_PTR DoModal(HWND parent, HINSTANCE module, UINT template_id);
    INT_PTR DoModal(HWND parent, const DLGTEMPLATE* dialog_template);
    // Modeless: the dialog's window, or null. Register it with the MessageLoop so that its
    // keyboard navigation works.
    HWND Create(HWND parent, HINSTANCE module, UINT template_id);
    HWND Create(HWND parent, const DLGTEMPLATE* dialog_template);

    // Ends a modal dialog with result; destroys a modeless one.
    void End(INT_PTR result);

protected:
    virtual bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) = 0;
    // After WM_NCDESTROY of a modeless dialog; a self-owned dialog deletes itself here.
    virtual void OnFinalMessage() {}

    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);

    HWND m_window = nullptr;
    bool m_modal = false;
};

template <class Derived> class Dialog : public DialogBase {
protected:
    bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        return DispatchMessageMap<Derived>(static_cast<Derived&>(*this), Derived::MessageMap(),
                                           message, wparam, lparam, result);
    }
};

} // namespace vorlan::platform
