// The page procedure thunk (the object comes with the PROPSHEETPAGE of WM_INITDIALOG) and the
// modal sheet, whose callback finds its object through the thread's running sheet.
#include "platform/win32/property_sheet_win32.h"

#include "platform/win32/window_win32.h"

namespace vorlan::platform {
namespace {

// PropertySheetW's callback carries no user data; a modal sheet runs on its thread until it
// returns, so the thread's innermost running sheet is the one called back.
thread_local PropertySheetBase* t_running_sheet = nullptr;

bool IsWithin(HWND window, HWND ancestor) {
    for (; window; window = GetParent(window)) {
        if (window == ancestor)
            return true;
    }
    return false;
}

// Offers a key message meant for the running sheet to its current page as
// PSN_TRANSLATEACCELERATOR before the sheet's loop sees it; a page that answers
// PSNRET_MESSAGEHANDLED keeps it (say Enter or Escape typed as a key to assign) from the
// sheet's dialog navigation. Not every property-sheet control sends the notification itself,
// and one that does finds the handled message gone.
LRESULT CALLBACK OfferKeyToPage(int code, WPARAM wparam, LPARAM lparam) {
    auto* message = reinterpret_cast<MSG*>(lparam);
    PropertySheetBase* sheet = t_running_sheet;
    if (code == HC_ACTION && wparam == PM_REMOVE && sheet && sheet->Handle() &&
        message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST &&
        IsWithin(message->hwnd, sheet->Handle())) {
        HWND page =
            reinterpret_cast<HWND>(SendMessageW(sheet->Handle(), PSM_GETCURRENTPAGEHWND, 0, 0));
        if (page) {
            PSHNOTIFY notify = {};
            notify.hdr.hwndFrom = sheet->Handle();
            notify.hdr.code = static_cast<UINT>(PSN_TRANSLATEACCELERATOR);
            notify.lParam = reinterpret_cast<LPARAM>(message);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
            if (GetWindowLongPtrW(page, DWLP_MSGRESULT) == PSNRET_MESSAGEHANDLED)
                message->message = WM_NULL;
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

} // namespace

PropertyPageBase::PropertyPageBase(HINSTANCE module, UINT template_id) {
    m_record.dwSize = sizeof m_record;
    m_record.dwFlags = PSP_USECALLBACK;
    m_record.hInstance = module;
    m_record.pszTemplate = MAKEINTRESOURCEW(template_id);
    m_record.pfnDlgProc = &PropertyPageBase::PageProcedure;
    m_record.pfnCallback = &PropertyPageBase::PageCallback;
    m_record.lParam = reinterpret_cast<LPARAM>(this);
}

void PropertyPageBase::SetModified(bool modified) {
    if (HWND sheet = Sheet())
        SendMessageW(sheet, modified ? PSM_CHANGED : PSM_UNCHANGED,
                     reinterpret_cast<WPARAM>(m_window), 0);
}

INT_PTR CALLBACK PropertyPageBase::PageProcedure(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
    // The dialog thunk expects the object itself with WM_INITDIALOG.
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<PROPSHEETPAGEW*>(lparam);
        lparam = page->lParam;
    }
    return DialogProcedure(window, message, wparam, lparam);
}

UINT CALLBACK PropertyPageBase::PageCallback(HWND, UINT message, PROPSHEETPAGEW*) {
    return message == PSPCB_CREATE ? 1 : 0; // 1: let the page's dialog be made
}

PropertySheetBase::PropertySheetBase() {
    m_header.dwSize = sizeof m_header;
    m_header.dwFlags = PSH_USECALLBACK;
    m_header.pfnCallback = &PropertySheetBase::SheetCallback;
}

PropertySheetBase::~PropertySheetBase() {
    for (HPROPSHEETPAGE page : m_pages)
        DestroyPropertySheetPage(page);
}

void PropertySheetBase::SetCaption(std::u16string caption) {
    m_caption = std::move(caption);
    m_header.dwFlags &= ~PSH_PROPTITLE;
}

HPROPSHEETPAGE PropertySheetBase::AddPage(PROPSHEETPAGEW& page) {
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
    if (!handle)
        return nullptr;
    if (!m_window) {
        m_pages.push_back(handle);
        return handle;
    }
    if (!SendMessageW(m_window, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle))) {
        DestroyPropertySheetPage(handle);
        return nullptr;
    }
    return handle;
}

INT_PTR PropertySheetBase::DoModal(HWND owner) {
    m_header.dwFlags &= ~(PSH_MODELESS | PSH_PROPSHEETPAGE);
    m_header.dwFlags |= PSH_USECALLBACK;
    m_header.pfnCallback = &PropertySheetBase::SheetCallback;
    m_header.hwndParent = owner;
    m_header.pszCaption = m_caption.empty() ? nullptr : Wide(m_caption);
    m_header.nPages = static_cast<UINT>(m_pages.size());
    m_header.phpage = m_pages.data();

    PropertySheetBase* outer = t_running_sheet;
    t_running_sheet = this;
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &OfferKeyToPage, nullptr, GetCurrentThreadId());
    const INT_PTR result = PropertySheetW(&m_header);
    if (hook)
        UnhookWindowsHookEx(hook);
    t_running_sheet = outer;

    // The control owns the pages it was given, whether it ran or not.
    m_pages.clear();
    m_header.phpage = nullptr;
    m_header.nPages = 0;
    m_window = nullptr;
    return result;
}

void PropertySheetBase::OnSheetCallback(HWND, UINT, LPARAM) {}

int CALLBACK PropertySheetBase::SheetCallback(HWND window, UINT message, LPARAM lparam) {
    PropertySheetBase* self = t_running_sheet;
    if (!self)
        return 0;
    if (message == PSCB_INITIALIZED) {
        self->m_window = window;
        self->m_pages.clear(); // the sheet owns them now
    }
    RunGuarded("property sheet callback", [&] { self->OnSheetCallback(window, message, lparam); });
    return 0;
}

DWORD& DialogTemplateStyle(void* dialog_template) {
    auto* words = static_cast<WORD*>(dialog_template);
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    // DLGTEMPLATEEX: version, signature, help id and extended style come before the style.
    return *reinterpret_cast<DWORD*>(static_cast<BYTE*>(dialog_template) + (extended ? 12 : 0));
}

} // namespace vorlan::platform
