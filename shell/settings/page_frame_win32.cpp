// The frame's windows: built on the private message once the control has placed its pages,
// kept in step with the current page, and drawn themed or plain.
#include "shell/settings/page_frame_win32.h"

#include "platform/win32/client_drag_win32.h"
#include "platform/win32/visual_styles_win32.h"

#include <vsstyle.h>

namespace vorlan::shell {

using platform::OnMessage;
using platform::UxTheme;

namespace {

// Extends a property sheet with a category tree, a frame and an optional caption in place of the
// visible tab row. AddPage records a level and an icon for each page; the sheet callback hides the
// sheet and posts MsgCreateFrame, whose handler widens the sheet, moves the existing children and
// creates the new windows. The tab control stays alive as the source of page titles and of the
// current index. Selecting a category switches the page, and after a button press
// FollowCurrentPage moves the selection the other way. Drawing uses the tab theme when there is
// one and a plain fallback otherwise.
RECT ToRect(const FrameRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// GetVersion keeps the major version in the lowest byte, so 6.1 yields 6 here.
bool IsWindowsSixOrLater() {
    return LOBYTE(LOWORD(GetVersion())) >= 6;
}

// The tab theme of a window, closed when it goes; null without visual styles.
class TabTheme {
public:
    // Callers must test Get() for null and take their plain drawing path.
    TabTheme(HWND window, const wchar_t* class_list)
        : m_theme(UxTheme::IsActive() ? UxTheme::Open(window, class_list) : nullptr) {}
    ~TabTheme() { UxTheme::Close(m_theme); }
    // Copying is barred because two owners would close the same handle twice.
    TabTheme(const TabTheme&) = delete;
    TabTheme& operator=(const TabTheme&) = delete;
    HTHEME Get() const { return m_theme; }

private:
    HTHEME m_theme;
};

TRIVERTEX Vertex(LONG x, LONG y, COLORREF colour) {
    TRIVERTEX v = {};
    v.x = x;
    v.y = y;
    // Vertex colours have 16 bits a channel, so the 8-bit value goes into the high byte: 255
    // becomes 0xFF00.
    v.Red = static_cast<COLOR16>(GetRValue(colour) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(colour) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(colour) << 8);
    v.Alpha = 0;
    return v;
}

// Two opposite corners are enough to describe the rectangle; the mesh names them by index, and the
// colour runs from left to right.
void FillGradient(HDC dc, const RECT& rect, COLORREF left, COLORREF right) {
    TRIVERTEX vertices[2] = {Vertex(rect.left, rect.top, left),
                             Vertex(rect.right, rect.bottom, right)};
    GRADIENT_RECT mesh = {0, 1};
    GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
}

} // namespace

std::span<const platform::MessageEntry<PageFrame>> PageFrame::MessageMap() {
    static constexpr platform::MessageEntry<PageFrame> map[] = {
        OnMessage(MsgCreateFrame, &PageFrame::OnCreateFrame),
        OnMessage(WM_NOTIFY, &PageFrame::OnNotifyMessage),
        OnMessage(WM_DRAWITEM, &PageFrame::OnDrawItem),
        OnMessage(WM_PAINT, &PageFrame::OnPaint),
        OnMessage(WM_LBUTTONDOWN, &PageFrame::OnLeftButtonDown),
        OnMessage(WM_THEMECHANGED, &PageFrame::OnThemeChanged),
        OnMessage(WM_NCDESTROY, &PageFrame::OnNcDestroy),
        OnMessage(WM_COMMAND, &PageFrame::OnButton),
        OnMessage(PSM_PRESSBUTTON, &PageFrame::OnPressButton),
    };
    return map;
}

PageFrame::PageFrame() = default;

// The tree view does not destroy its normal image list, so the frame does.
PageFrame::~PageFrame() {
    if (m_image_list)
        ImageList_Destroy(m_image_list);
}

// Call this for the pages in sheet order: the position of a record is later taken as the index of
// its tab.
HPROPSHEETPAGE PageFrame::AddPage(PROPSHEETPAGEW& page, std::int32_t level) {
    HPROPSHEETPAGE handle = platform::PropertySheetBase::AddPage(page);
    CategoryRecord record;
    record.level = level;
    record.page_flags = page.dwFlags;
    // The page structure holds the icon handle and the icon resource in the same storage, so the
    // flags decide which one is read. They are kept in the record to interpret the value again
    // later.
    if (page.dwFlags & PSP_USEHICON)
        record.icon = reinterpret_cast<std::uintptr_t>(page.hIcon);
    else if (page.dwFlags & PSP_USEICONID)
        record.icon = reinterpret_cast<std::uintptr_t>(page.pszIcon);
    // A page that could not be created gets no record, which keeps records and tabs in step.
    if (handle)
        m_categories.push_back(record);
    return handle;
}

void PageFrame::OnSheetCallback(HWND window, UINT message, LPARAM lparam) {
    // At this stage there is no window yet; lparam points to the dialog template, so the styles
    // can still be changed before creation.
    if (message == PSCB_PRECREATE && lparam) {
        // Hidden until the frame is built, and no help button.
        platform::DialogTemplateStyle(reinterpret_cast<void*>(lparam)) &=
            ~(WS_VISIBLE | DS_CONTEXTHELP);
        return;
    }
    if (message != PSCB_INITIALIZED)
        return;
    // Later steps use Handle(), so the sheet is attached before the tab control is asked for.
    Attach(window);
    HWND tabs = TabControl();
    SetWindowLongPtrW(tabs, GWL_STYLE, GetWindowLongPtrW(tabs, GWL_STYLE) & ~TCS_MULTILINE);
    // Posted, not sent, because the sheet is still initialising inside this callback and the frame
    // needs the final positions of its children.
    PostMessageW(window, MsgCreateFrame, 0, 0);
}

void PageFrame::OnCategorySelected(int) {}

HWND PageFrame::TabControl() const {
    return reinterpret_cast<HWND>(SendMessageW(Handle(), PSM_GETTABCONTROL, 0, 0));
}

// Gives the child's rectangle in sheet client coordinates, the form that MoveWindow expects. Both
// corners are mapped in one call.
RECT PageFrame::ChildRect(HWND child) const {
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Moves direct children sideways only and keeps their size. MoveWindow leaves the Z order alone,
// so the walk through the siblings stays valid.
void PageFrame::PlaceChildren(int dx) {
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT r = ChildRect(child);
        MoveWindow(child, r.left + dx, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

// The tab and the sheet are measured before anything moves, since the geometry is computed from
// their old places.
LRESULT PageFrame::OnCreateFrame(WPARAM, LPARAM) {
    HWND sheet = Handle();
    HWND tabs = TabControl();
    const RECT tab = ChildRect(tabs);
    RECT window = {};
    GetWindowRect(sheet, &window);
    const FrameGeometry g = ComputeFrameGeometry(
        window.right - window.left, {tab.left, tab.top, tab.right, tab.bottom}, m_tree_width);

    SetWindowPos(sheet, nullptr, 0, 0, g.sheet_width, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // This has to come before the frame, caption and tree are created, or they would be shifted a
    // second time.
    PlaceChildren(g.shift);
    m_tree_rect = ToRect(g.tree);

    const RECT frame = ToRect(g.frame);
    // Being owner-drawn, the static control sends WM_DRAWITEM to the sheet, where OnDrawItem
    // recognises it by this handle.
    m_frame = CreateWindowExW(0, L"STATIC", L"PageFrame",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_OWNERDRAW, frame.left,
                              frame.top, frame.right - frame.left, frame.bottom - frame.top, sheet,
                              nullptr, nullptr, nullptr);
    if (m_caption_on) {
        CreateCaption();
    } else {
        // Disabling the hidden tab row as well keeps it from taking the keyboard focus.
        ShowWindow(tabs, m_tab_row_shown ? SW_SHOW : SW_HIDE);
        EnableWindow(tabs, m_tab_row_shown);
    }
    CreateCategoryTree();
    InvalidateRect(sheet, nullptr, TRUE);
    InvalidateRect(m_frame, nullptr, TRUE);
    // The visible style was removed from the template, so this is where the sheet first appears,
    // already complete.
    ShowWindow(sheet, SW_SHOW);
    return 0;
}

// Runs when the frame is built and again after a theme change. The tab control is only hidden, as
// its place, item height and theme are still needed.
void PageFrame::CreateCaption() {
    HWND tabs = TabControl();
    ShowWindow(tabs, SW_HIDE);
    EnableWindow(tabs, FALSE);

    const RECT tab = ChildRect(tabs);
    RECT item = {};
    SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // The caption is as tall as the first tab: an item from 2 to 22 gives 20, so a tab control at
    // top 10 yields a caption from 10 to 30.
    const LONG height = item.bottom - item.top;
    RECT caption = {tab.left, tab.top, tab.right, tab.top + height};
    TabTheme theme(tabs, L"Tab");
    if (theme.Get()) {
        HDC dc = GetDC(tabs);
        RECT content = caption;
        if (SUCCEEDED(UxTheme::ContentRect(theme.Get(), dc, TABP_PANE, 0, caption, content))) {
            caption = content;
            // The content rectangle covers the whole pane, so only its left, top and right are
            // kept and the caption height is put back.
            caption.bottom = caption.top + height;
        }
        ReleaseDC(tabs, dc);
    }
    m_caption_rect = caption;
    // A second run would otherwise leave the old caption window behind the new one.
    if (m_caption)
        DestroyWindow(m_caption);
    m_caption = CreateWindowExW(0, L"STATIC", L"PageCaption", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW,
                                caption.left, caption.top, caption.right - caption.left,
                                caption.bottom - caption.top, Handle(), nullptr, nullptr, nullptr);
    // Read anew on each run, so that the colours follow a change of theme.
    m_gradient_left = GetSysColor(COLOR_ACTIVECAPTION);
    m_gradient_right = GetSysColor(COLOR_BTNFACE);
}

// Needs m_tree_rect from OnCreateFrame, and the tab control already filled, because the item texts
// come from the tabs.
void PageFrame::CreateCategoryTree() {
    HWND tabs = TabControl();
    const RECT& r = m_tree_rect;
    m_category_tree = CreateWindowExW(
        WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, WC_TREEVIEWW, L"CategoryTree",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | TVS_TRACKSELECT |
            TVS_FULLROWSELECT | TVS_NONEVENHEIGHT,
        r.left, r.top, r.right - r.left, r.bottom - r.top, Handle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(CategoryTreeId)), nullptr, nullptr);
    if (!m_category_tree)
        return;
    // The double-buffer extended style exists from Windows Vista on, which is version 6.0.
    if (IsWindowsSixOrLater()) {
        SendMessageW(m_category_tree, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER,
                     TVS_EX_DOUBLEBUFFER);
        UxTheme::SetWindowTheme(m_category_tree, L"explorer", nullptr);
    }
    SendMessageW(m_category_tree, TVM_SETITEMHEIGHT, static_cast<WPARAM>(m_item_height), 0);

    HIMAGELIST images =
        ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, static_cast<int>(m_categories.size()), 1);
    // Icons are drawn over the window colour, matching the background of the tree.
    ImageList_SetBkColor(images, GetSysColor(COLOR_WINDOW));
    if (m_image_list)
        ImageList_Destroy(m_image_list);
    m_image_list = images;
    SendMessageW(m_category_tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));

    std::vector<std::int32_t> levels;
    for (const CategoryRecord& record : m_categories)
        levels.push_back(record.level);
    const std::vector<int> parents = CategoryParents(levels);
    HIMAGELIST tab_images =
        reinterpret_cast<HIMAGELIST>(SendMessageW(tabs, TCM_GETIMAGELIST, 0, 0));
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    // Indexed by page, so a parent's handle can be found from its page number. A skipped page
    // keeps null.
    std::vector<HTREEITEM> inserted(static_cast<std::size_t>(count), nullptr);
    // Bounded by both counts, because each step reads a tab and the record at the same index.
    for (int i = 0; i < count && i < static_cast<int>(m_categories.size()); ++i) {
        wchar_t text[128] = {};
        TCITEMW tab_item = {};
        tab_item.mask = TCIF_TEXT | TCIF_IMAGE;
        tab_item.pszText = text;
        tab_item.cchTextMax = 128;
        // A tab that cannot be read gets no tree item; children naming it as parent go to the root
        // instead.
        if (!SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&tab_item)))
            continue;
        const CategoryRecord& record = m_categories[static_cast<std::size_t>(i)];
        HICON icon = nullptr;
        // Set only for the icon made by ImageList_GetIcon, which the caller must destroy.
        // LoadIconW returns a shared icon, and a page's own icon handle still belongs to the page.
        bool owned = false;
        if (record.page_flags & PSP_USEICONID) {
            icon = LoadIconW(Header().hInstance, reinterpret_cast<const wchar_t*>(record.icon));
        } else if (record.page_flags & PSP_USEHICON) {
            icon = reinterpret_cast<HICON>(record.icon);
        } else if (tab_images && tab_item.iImage >= 0) {
            icon = ImageList_GetIcon(tab_images, tab_item.iImage, ILD_NORMAL);
            owned = true;
        }
        TVINSERTSTRUCTW insert = {};
        const int parent = parents[static_cast<std::size_t>(i)];
        // A parent's index is lower than that of its child, so its item has already been tried.
        // With parents -1, 0, 0, pages 1 and 2 both go under page 0.
        insert.hParent = parent >= 0 ? inserted[static_cast<std::size_t>(parent)] : TVI_ROOT;
        if (!insert.hParent)
            insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
        insert.item.pszText = text;
        // The page index in lParam is the link between item and page, used by both
        // OnCategoryChanged and FollowCurrentPage.
        insert.item.lParam = i;
        insert.item.state = TVIS_EXPANDED;
        insert.item.stateMask = TVIS_EXPANDED;
        if (icon) {
            ImageList_AddIcon(images, icon);
            insert.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            insert.item.iImage = i;
            insert.item.iSelectedImage = i;
        }
        if (owned)
            DestroyIcon(icon);
        inserted[static_cast<std::size_t>(i)] = reinterpret_cast<HTREEITEM>(
            SendMessageW(m_category_tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    // Moving the caret makes the tree send a selection notification, so m_category_tree must
    // already be set for OnNotifyMessage to recognise the sender.
    const int current = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
    if (current >= 0 && current < count && inserted[static_cast<std::size_t>(current)])
        SendMessageW(m_category_tree, TVM_SELECTITEM, TVGN_CARET,
                     reinterpret_cast<LPARAM>(inserted[static_cast<std::size_t>(current)]));
}

// Everything but the tree's own selection change goes on to the default handling, which the
// property sheet needs for its tabs and pages. Both the wide and the ANSI code are accepted, as
// either can be sent depending on the notification format.
LRESULT PageFrame::OnNotifyMessage(WPARAM, LPARAM lparam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header->idFrom == static_cast<UINT_PTR>(CategoryTreeId) &&
        header->hwndFrom == m_category_tree &&
        (header->code == TVN_SELCHANGEDW || header->code == TVN_SELCHANGEDA)) {
        OnCategoryChanged();
        return 0;
    }
    UseDefault();
    return 0;
}

void PageFrame::OnCategoryChanged() {
    // Page 0 is chosen when there is no caret item or it cannot be read.
    int index = 0;
    TVITEMW item = {};
    item.mask = TVIF_PARAM;
    item.hItem =
        reinterpret_cast<HTREEITEM>(SendMessageW(m_category_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (item.hItem &&
        SendMessageW(m_category_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        index = static_cast<int>(item.lParam);
    SendMessageW(Handle(), PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The caption draws the selected item's text and icon, so it is out of date after each change.
    if (m_caption_on && m_caption)
        InvalidateRect(m_caption, nullptr, TRUE);
    OnCategorySelected(index);
}

// Yields an empty string for a null handle or a failed query, and at most 127 characters
// otherwise.
std::wstring PageFrame::ItemText(HTREEITEM handle) const {
    wchar_t text[128] = {};
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = handle;
    item.pszText = text;
    item.cchTextMax = 128;
    if (!handle || !SendMessageW(m_category_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return {};
    return text;
}

LRESULT PageFrame::OnDrawItem(WPARAM, LPARAM lparam) {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (m_caption && item.hwndItem == m_caption) {
        DrawCaption(item);
        return TRUE;
    }
    // DrawFrame returns false without a theme, and the message then falls through to the default
    // handling.
    if (m_frame && item.hwndItem == m_frame && DrawFrame(item))
        return TRUE;
    UseDefault();
    return 0;
}

void PageFrame::DrawCaption(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& rect = item.rcItem;
    TabTheme theme(Handle(), L"Tab");
    if (theme.Get()) {
        UxTheme::DrawBackground(theme.Get(), dc, TABP_BODY, 0, rect);
        // With a theme the gradient is only a line one pixel high along the bottom edge; without
        // one it fills the whole caption.
        FillGradient(dc, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, m_gradient_left,
                     m_gradient_right);
    } else {
        FillGradient(dc, rect, m_gradient_left, m_gradient_right);
    }

    HTREEITEM selected = m_category_tree ? reinterpret_cast<HTREEITEM>(SendMessageW(
                                               m_category_tree, TVM_GETNEXTITEM, TVGN_CARET, 0))
                                         : nullptr;
    // These sizes stand in when there is no image list, so the text position can still be
    // computed.
    int icon_width = 16;
    int icon_height = 16;
    if (m_image_list)
        ImageList_GetIconSize(m_image_list, &icon_width, &icon_height);
    if (selected && m_image_list) {
        TVITEMW tree_item = {};
        tree_item.mask = TVIF_IMAGE;
        tree_item.hItem = selected;
        // The index is checked against the list because an item inserted without an icon has no
        // image of its own to draw.
        if (SendMessageW(m_category_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tree_item)) &&
            tree_item.iImage >= 0 && tree_item.iImage < ImageList_GetImageCount(m_image_list))
            ImageList_Draw(m_image_list, tree_item.iImage, dc, rect.left + icon_width / 4,
                           rect.top + (rect.bottom - rect.top - icon_height) / 2, ILD_TRANSPARENT);
    }

    RECT text_rect = rect;
    // Leaves a quarter of the icon width on each side: for 16 pixels that is 4 + 16 + 4, so the
    // text starts 24 from the left.
    text_rect.left = rect.left + icon_width + 2 * (icon_width / 4);
    const std::wstring text = ItemText(selected);
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // A positive height asks for the full cell height, so a caption 20 high gets a font cell
        // of 18.
        metrics.lfCaptionFont.lfHeight = (text_rect.bottom - text_rect.top) - 2;
        font = CreateFontIndirectW(&metrics.lfCaptionFont);
    }
    // If no font could be made, the text is drawn with the one already in the device context.
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_rect, DT_VCENTER);
    SetBkMode(dc, old_mode);
    if (font) {
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a device context.
        SelectObject(dc, old_font);
        DeleteObject(font);
    }
}

// Paints the pane with its border first, then the tab body inside the content area. False means
// nothing was drawn and the caller has to fall back.
bool PageFrame::DrawFrame(const DRAWITEMSTRUCT& item) {
    TabTheme theme(Handle(), L"Tab");
    if (!theme.Get())
        return false;
    UxTheme::DrawBackground(theme.Get(), item.hDC, TABP_PANE, 0, item.rcItem);
    RECT content = item.rcItem;
    UxTheme::ContentRect(theme.Get(), item.hDC, TABP_PANE, 0, item.rcItem, content);
    UxTheme::DrawBackground(theme.Get(), item.hDC, TABP_BODY, 0, content);
    return true;
}

LRESULT PageFrame::OnPaint(WPARAM, LPARAM) {
    TabTheme theme(Handle(), L"TAB");
    // Tested before BeginPaint, which would validate the update region and leave the default
    // handler nothing to paint.
    if (!theme.Get()) {
        UseDefault();
        return 0;
    }
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(Handle(), &paint);
    RECT client = {};
    GetClientRect(Handle(), &client);
    UxTheme::DrawBackground(theme.Get(), dc, TABP_BODY, 0, client);
    EndPaint(Handle(), &paint);
    return 0;
}

LRESULT PageFrame::OnLeftButtonDown(WPARAM, LPARAM lparam) {
    if (m_drag_by_client)
        platform::DragByClientArea(Handle(), lparam);
    return 0;
}

LRESULT PageFrame::OnThemeChanged(WPARAM, LPARAM) {
    // Before OnCreateFrame has run there is no frame, and the children are not yet in the places
    // the caption is measured from.
    if (m_caption_on && m_frame)
        CreateCaption();
    UseDefault();
    return 0;
}

// The default handling runs first because a button can change the current page; only then is there
// a new index to follow. Its result is returned unchanged.
LRESULT PageFrame::OnButton(WPARAM wparam, LPARAM lparam) {
    const LRESULT result = CallDefault(WM_COMMAND, wparam, lparam);
    FollowCurrentPage();
    return result;
}

// A press requested by message can switch pages just as a click can, so it is followed in the same
// way.
LRESULT PageFrame::OnPressButton(WPARAM wparam, LPARAM lparam) {
    const LRESULT result = CallDefault(PSM_PRESSBUTTON, wparam, lparam);
    FollowCurrentPage();
    return result;
}

void PageFrame::FollowCurrentPage() {
    // The default handling of a button may already have closed the sheet's windows.
    if (!m_category_tree || !IsWindow(m_category_tree))
        return;
    HWND tabs = TabControl();
    const LPARAM current = SendMessageW(tabs, TCM_GETCURSEL, 0, 0);
    HTREEITEM selected =
        reinterpret_cast<HTREEITEM>(SendMessageW(m_category_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    TVITEMW item = {};
    item.mask = TVIF_PARAM;
    item.hItem = selected;
    // Stops when no page is current or the caret is already on it, which avoids a needless round
    // of selection notifications.
    if (current < 0 ||
        (selected &&
         SendMessageW(m_category_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) &&
         item.lParam == current))
        return;
    // The items are in page order with lParam = page; a depth-first walk finds any level.
    HTREEITEM found = nullptr;
    // Each entry is the first item of a sibling list. An entry may be null, for an empty tree or
    // an item without children, and the inner loop then ends at once.
    std::vector<HTREEITEM> pending = {
        reinterpret_cast<HTREEITEM>(SendMessageW(m_category_tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))};
    while (!pending.empty() && !found) {
        HTREEITEM at = pending.back();
        pending.pop_back();
        for (; at && !found;
             at = reinterpret_cast<HTREEITEM>(SendMessageW(
                 m_category_tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(at)))) {
            item.hItem = at;
            if (SendMessageW(m_category_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) &&
                item.lParam == current)
                found = at;
            // Children wait on the stack while the rest of this level is searched.
            pending.push_back(reinterpret_cast<HTREEITEM>(SendMessageW(
                m_category_tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(at))));
        }
    }
    // This selection comes back through OnCategoryChanged, which sets the same page again and
    // redraws the caption with the new title.
    if (found)
        SendMessageW(m_category_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
}

// Child windows are already destroyed when this message arrives, so the handles are cleared for
// the null tests elsewhere. The image list is left to the destructor.
LRESULT PageFrame::OnNcDestroy(WPARAM, LPARAM) {
    m_category_tree = nullptr;
    m_caption = nullptr;
    m_frame = nullptr;
    UseDefault();
    return 0;
}

} // namespace vorlan::shell
