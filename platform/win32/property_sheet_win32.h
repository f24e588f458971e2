// Property sheets and their pages over the message-map layer. A page is a message-map dialog
// whose PROPSHEETPAGE carries the object (lParam); its notification answers go back through
// DWLP_MSGRESULT, PSNRET_INVALID and PSNRET_MESSAGEHANDLED included. The sheet runs modally
// through PropertySheetW with PSH_USECALLBACK and hands the callback to the object; while it
// runs, each key message for it goes first to the current page as PSN_TRANSLATEACCELERATOR.
//
//     class MyPage final : public PropertyPage<MyPage> {
//     public:
//         MyPage() : PropertyPage(module, DialogMine) {}
//         static std::span<const MessageEntry<MyPage>> MessageMap(); // OnNotify(PSN_APPLY, 0, ..)
//     };
#pragma once

#include "platform/win32/dialog_win32.h"

#include <commctrl.h>
#include <string>
#include <vector>

namespace vorlan::platform {

class PropertyPageBase : public DialogBase {
public:
    // The page's record, filled for the template from module with PSP_USECALLBACK and the
    // object in lParam. Its owner may add a title, an icon or flags before the page is made.
    PROPSHEETPAGEW& Record() { return m_record; }

    // The sheet that holds the page (null before the page's dialog exists).
    HWND Sheet() const { return m_window ? GetParent(m_window) : nullptr; }
    // PSM_CHANGED (the sheet's Apply button lights up) or PSM_UNCHANGED for this page.
    void SetModified(bool modified = true);

protected:
    PropertyPageBase(HINSTANCE module, UINT template_id);

private:
    static INT_PTR CALLBACK PageProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static UINT CALLBACK PageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);

    PROPSHEETPAGEW m_record = {};
};

template <class Derived> class PropertyPage : public PropertyPageBase {
protected:
    using PropertyPageBase::PropertyPageBase;
    bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        return DispatchMessageMap<Derived>(static_cast<Derived&>(*this), Derived::MessageMap(),
                                           message, wparam, lparam, result);
    }
};

class PropertySheetBase {
public:
    PropertySheetBase();
    PropertySheetBase(const PropertySheetBase&) = delete;
    PropertySheetBase& operator=(const PropertySheetBase&) = delete;
    virtual ~PropertySheetBase();

    // The sheet's window while it runs; null before and after.
    HWND Handle() const { return m_window; }
    // PropertySheetW's header; DoModal fills in the pages, the owner and the callback.
    PROPSHEETHEADERW& Header() { return m_header; }
    // The caption before the window exists (PSH_PROPTITLE cleared: the text is the whole title).
    void SetCaption(std::u16string caption);
    void SetStartPage(UINT index) { m_header.nStartPage = index; }

    // Makes the page (CreatePropertySheetPageW) and adds it: to the header's list before the
    // window exists, with PSM_ADDPAGE after. A page that cannot be added is destroyed again;
    // null then.
    HPROPSHEETPAGE AddPage(PROPSHEETPAGEW& page);
    std::size_t PendingPageCount() const { return m_pages.size(); }

    // Runs the sheet modally over owner and returns PropertySheetW's result (-1: not run).
    INT_PTR DoModal(HWND owner);

protected:
    // PSCB_PRECREATE (lparam: the sheet's dialog template, window null) and PSCB_INITIALIZED
    // (the window is known by then). The base has recorded the window and dropped its page
    // list before PSCB_INITIALIZED arrives here.
    virtual void OnSheetCallback(HWND window, UINT message, LPARAM lparam);

private:
    static int CALLBACK SheetCallback(HWND window, UINT message, LPARAM lparam);

    PROPSHEETHEADERW m_header = {};
    std::u16string m_caption;
    std::vector<HPROPSHEETPAGE> m_pages;
    HWND m_window = nullptr;
};

// The style word of a dialog template in memory (DLGTEMPLATE or DLGTEMPLATEEX).
DWORD& DialogTemplateStyle(void* dialog_template);

} // namespace vorlan::platform
