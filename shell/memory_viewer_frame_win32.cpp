// The memory viewer's frame: the address strip, Tab routing, the history and the settings.
#include "shell/memory_viewer_frame_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"

#include <commctrl.h>

namespace vorlan::shell {

using platform::OnMessage;

// The header spells the box's id out as a literal, while resources use their own constant.
// OnCommand routes by the header's value, so the two must stay equal.
static_assert(MemoryViewerFrame::AddressBoxId == ControlMemoryViewerAddress);
// Restore and SaveHistory take the settings array by reference with its exact length, so both
// sides must have the same number of slots.
static_assert(engine::MemoryViewerAddressCount == MemoryViewerModel::HistoryLimit);

MemoryViewerFrame::MemoryViewerFrame(int number, platform::MessageLoop& loop)
    : m_number(number), m_loop(loop) {}

MemoryViewerFrame::~MemoryViewerFrame() {
    // The window outlives the object only here: WindowBase destroys it without a WM_DESTROY of
    // ours, so the settings are saved now.
    SaveSettings();
    // Still set only if OnDestroy has not run. The loop holds plain pointers to this object, which
    // must be gone before its memory is.
    if (m_registered) {
        m_loop.RemoveMessageFilter(this);
        m_loop.RemoveIdleHandler(this);
        m_registered = false;
    }
    if (m_label_font)
        DeleteObject(m_label_font);
}

// Most of the work happens inside CreateRaw: WM_CREATE arrives before it returns, so OnCreate has
// by then built the strip and the view and restored the settings. A -1 from OnCreate comes back
// here as a failed creation.
bool MemoryViewerFrame::Open(HWND owner, HINSTANCE instance) {
    if (m_window) {
        SetFocus(m_window);
        return true;
    }
    m_instance = instance;
    if (!RegisterClassOnce(ClassName(), instance, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, nullptr,
                           nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
        return false;
    std::u16string title;
    // The four titles have consecutive string ids, so the viewer's number is simply added to the
    // first.
    if (Context().resources)
        title = Context().resources->LoadString(StringMemoryViewer1 + m_number);
    // Without a string the title is built from the number: viewer 2 becomes "Memory viewer 3". The
    // sum yields a single digit character, which suits numbers 0 to 3.
    if (title.empty())
        title = u"Memory viewer " + std::u16string(1, static_cast<char16_t>(u'1' + m_number));
    if (!CreateRaw(ClassName(), instance, owner, platform::Wide(title),
                   WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_TOOLWINDOW,
                   DefaultRect(), nullptr))
        return false;
    ShowWindow(m_window, SW_SHOWNORMAL);
    // Until this call the view paints none of its text, and no timer runs.
    m_view.StartRefresh();
    return true;
}

void MemoryViewerFrame::ReadSettings() {
    if (Context().engine && Context().settings)
        Context().engine->TransferSettings(Context().settings, 0);
}

void MemoryViewerFrame::WriteSettings() {
    if (Context().engine && Context().settings)
        Context().engine->TransferSettings(Context().settings, 1);
}

std::span<const platform::MessageEntry<MemoryViewerFrame>> MemoryViewerFrame::MessageMap() {
    static constexpr platform::MessageEntry<MemoryViewerFrame> map[] = {
        OnMessage(WM_CREATE, &MemoryViewerFrame::OnCreate),
        OnMessage(WM_DESTROY, &MemoryViewerFrame::OnDestroy),
        OnMessage(WM_SIZE, &MemoryViewerFrame::OnSize),
        OnMessage(WM_SETFOCUS, &MemoryViewerFrame::OnSetFocus),
        platform::OnCommand(AddressBoxId, &MemoryViewerFrame::OnAddressBox),
    };
    return map;
}

// Builds the frame in an order that matters: the view gets its context, then its window, then its
// row count, and only then the stored address, because scrolling clamps against the row count.
LRESULT MemoryViewerFrame::OnCreate(WPARAM, LPARAM) {
    m_loop.AddMessageFilter(this);
    m_loop.AddIdleHandler(this);
    // Set before the first step that can fail, so that OnDestroy or the destructor withdraws both
    // registrations even after a -1.
    m_registered = true;

    m_view.SetContext(Context());
    if (!CreateStrip() || !m_view.Create(m_window, m_instance))
        return -1;
    m_view.Initialize();
    m_created = true;

    ReadSettings();
    engine::SettingsBlock* settings = Context().settings;
    const engine::WindowPosition* record = PlacementRecord();
    // An empty or inverted rectangle counts as no placement at all.
    if (!record || record->right - record->left <= 0 || record->bottom - record->top <= 0) {
        // Never placed: the client area takes the view's preferred size under the strip.
        const SIZE view = m_view.PreferredSize();
        RECT strip = {};
        GetWindowRect(m_rebar, &strip);
        // This is a client size. AdjustWindowRectEx grows it by the caption and borders, since
        // SetWindowPos expects the outer size.
        RECT rect = {0, 0, view.cx, view.cy + (strip.bottom - strip.top)};
        AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(m_window, GWL_EXSTYLE)));
        SetWindowPos(m_window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (settings) {
        m_view.Model().Restore(settings->memory_viewer_address[m_number],
                               settings->memory_viewer_last_address[m_number]);
        // Nothing was jumped to yet, so the list is filled but the edit field stays empty.
        FillAddressBox(false);
        m_view.Refresh();
    }
    // From here on SaveSettings has something to save. A creation that failed earlier leaves the
    // flag false and the stored settings untouched.
    m_active = true;
    RestorePlacement(m_window);
    return 0;
}

bool MemoryViewerFrame::CreateStrip() {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_COOL_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    m_rebar = CreateWindowExW(WS_EX_TOOLWINDOW, REBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                                  RBS_VARHEIGHT | RBS_BANDBORDERS | CCS_NODIVIDER | CCS_TOP,
                              0, 0, 0, 0, m_window, nullptr, m_instance, nullptr);
    if (!m_rebar)
        return false;
    // For a drop-down box the height of 200 includes the opened list; the closed box takes its
    // height from its font.
    m_address_box = CreateWindowExW(
        0, WC_COMBOBOXW, nullptr,
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 0, 120,
        200, m_rebar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(AddressBoxId)), m_instance,
        nullptr);
    if (!m_address_box)
        return false;
    // The box is the strip's child; the strip passes its notifications on to the frame.
    SendMessageW(m_address_box, WM_SETFONT,
                 reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    SendMessageW(m_address_box, CB_LIMITTEXT, AddressTextLimit, 0);

    std::u16string label;
    if (Context().resources)
        label = Context().resources->LoadString(StringMemoryViewerAddress);
    label += u":";
    RECT box = {};
    // Measured after the font was set, because the box's closed height follows the font and
    // becomes the band's minimum height.
    GetWindowRect(m_address_box, &box);
    REBARBANDINFOW band = {};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_STYLE | RBBIM_TEXT | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE;
    band.fStyle = RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS;
    // The structure wants a writable pointer although inserting only reads the text. The label
    // must live until the insert message below has returned.
    band.lpText = const_cast<wchar_t*>(platform::Wide(label));
    band.hwndChild = m_address_box;
    band.cxMinChild = 120;
    band.cyMinChild = box.bottom - box.top;
    band.cx = 200;
    SendMessageW(m_rebar, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return SendMessageW(m_rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(&band)) != 0;
}

// Saving comes first, while the model, the frame window and its placement can still be read. The
// handles are then cleared so that later calls to OnSize or FillAddressBox skip them.
LRESULT MemoryViewerFrame::OnDestroy(WPARAM, LPARAM) {
    SaveSettings();
    m_view.Destroy();
    if (m_address_box)
        DestroyWindow(m_address_box);
    m_address_box = nullptr;
    m_rebar = nullptr;
    m_created = false;
    if (m_registered) {
        m_loop.RemoveMessageFilter(this);
        m_loop.RemoveIdleHandler(this);
        m_registered = false;
    }
    return 0;
}

// Both OnDestroy and the destructor come here; m_active lets the first one through and turns the
// second away.
void MemoryViewerFrame::SaveSettings() {
    if (!m_active)
        return;
    // The block is fetched afresh before this viewer's slots are changed, because WriteSettings
    // hands the same block back and would otherwise return older values with it.
    ReadSettings();
    if (engine::SettingsBlock* settings = Context().settings) {
        m_view.Model().SaveHistory(settings->memory_viewer_address[m_number]);
        settings->memory_viewer_last_address[m_number] =
            static_cast<std::int32_t>(m_view.Model().TopAddress());
    }
    if (m_created && m_window)
        SavePlacement(m_window);
    WriteSettings();
    // The history and top address are already copied out, so the view can give up its memory
    // interface.
    m_view.ReleaseMemory();
    m_active = false;
}

LRESULT MemoryViewerFrame::OnSize(WPARAM wparam, LPARAM) {
    // A minimized frame has no client area: the view keeps its rows and its cursor.
    if (wparam == SIZE_MINIMIZED)
        return 0;
    // The forwarded message makes the rebar fit itself to the new width, which can change its
    // height. LayoutView measures that height, so it has to follow.
    if (m_rebar)
        SendMessageW(m_rebar, WM_SIZE, 0, 0);
    LayoutView();
    return 0;
}

void MemoryViewerFrame::LayoutView() {
    if (!m_view.Handle())
        return;
    RECT client = {};
    GetClientRect(m_window, &client);
    int top = 0;
    if (m_rebar) {
        RECT strip = {};
        GetWindowRect(m_rebar, &strip);
        top = strip.bottom - strip.top;
    }
    // With a strip 28 pixels high and a client height of 300, the view starts at 28 and gets 272.
    // A client shorter than the strip gives 0 instead of a negative height.
    SetWindowPos(m_view.Handle(), nullptr, 0, top, client.right,
                 client.bottom > top ? client.bottom - top : 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The frame handles no typing itself, so focus given to it, as by a second Open, moves on to the
// hex view.
LRESULT MemoryViewerFrame::OnSetFocus(WPARAM, LPARAM) {
    if (m_view.Handle())
        SetFocus(m_view.Handle());
    return 0;
}

void MemoryViewerFrame::OnAddressBox(UINT, UINT code, HWND) {
    if (code != CBN_SELCHANGE)
        return;
    const LRESULT index = SendMessageW(m_address_box, CB_GETCURSEL, 0, 0);
    const auto& history = m_view.Model().History();
    // List and history share their order, so the index serves both; CB_ERR is negative and fails
    // the test. JumpTo takes the address by value, which matters because it rearranges this very
    // vector.
    if (index >= 0 && static_cast<std::size_t>(index) < history.size())
        JumpTo(history[static_cast<std::size_t>(index)]);
}

void MemoryViewerFrame::JumpTo(std::int64_t address) {
    m_view.Model().JumpTo(address);
    FillAddressBox(true);
    m_view.Refresh();
}

void MemoryViewerFrame::FillAddressBox(bool select_first) {
    if (!m_address_box)
        return;
    // Emptying the list also clears the edit field, so after a jump the first entry is selected
    // again to show the address. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not lead back
    // into JumpTo.
    SendMessageW(m_address_box, CB_RESETCONTENT, 0, 0);
    for (std::uint32_t address : m_view.Model().History()) {
        const std::u16string text = platform::WidenUtf8(MemoryViewerModel::HistoryText(address));
        SendMessageW(m_address_box, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(platform::Wide(text)));
    }
    if (select_first && !m_view.Model().History().empty())
        SendMessageW(m_address_box, CB_SETCURSEL, 0, 0);
}

// The buffer holds the box's text limit plus the terminator. Empty text parses as 0 and therefore
// jumps to address 000000.
void MemoryViewerFrame::JumpToTyped() {
    wchar_t text[AddressTextLimit + 1] = {};
    GetWindowTextW(m_address_box, text, AddressTextLimit + 1);
    JumpTo(MemoryViewerModel::ParseAddress(platform::FromWide(text)));
}

bool MemoryViewerFrame::IsInFrame(HWND window) const {
    return m_window && window && (window == m_window || IsChild(m_window, window));
}

// Keystrokes go to the edit control inside the combo box, not to the box itself, hence the test
// for children.
bool MemoryViewerFrame::IsAddressEdit(HWND window) const {
    return m_address_box && window && (window == m_address_box || IsChild(m_address_box, window));
}

// The loop offers messages of other windows too, so the first test lets everything through except
// key presses inside this frame.
bool MemoryViewerFrame::PreTranslateMessage(MSG& message) {
    if (message.message != WM_KEYDOWN || !IsInFrame(message.hwnd))
        return false;
    const bool in_box = IsAddressEdit(message.hwnd);
    if (message.wParam == VK_TAB) {
        // Tab toggles between two stops: from the box to the view, and from anywhere else in the
        // frame to the box.
        SetFocus(in_box ? m_view.Handle() : m_address_box);
        return true;
    }
    if (message.wParam == VK_RETURN && in_box) {
        // With the list dropped, Enter picks the entry, and the selection jumps there.
        if (SendMessageW(m_address_box, CB_GETDROPPEDSTATE, 0, 0))
            return false;
        JumpToTyped();
        return true;
    }
    return false;
}

} // namespace vorlan::shell
