// The check tree's messages and images; its rules are the portable check_tree_model.
#include "shell/settings/check_tree_win32.h"

#include "platform/win32/visual_styles_win32.h"

#include <vector>
#include <vsstyle.h>

namespace vorlan::shell {

using platform::OnMessage;
using platform::UxTheme;

namespace {

using namespace check_tree;

// Must agree with MaskRows, which has 16 rows of 16 bits: DrawStateImage indexes the rows and
// shifts the bits by this size.
constexpr int ImageSize = 16;

struct ThemePart {
    int part;
    int state;
};

// The "Button" part and state of state images 1 to 8.
ThemePart ButtonPartOf(int image) {
    switch (image) {
    case CheckedImage: return {BP_CHECKBOX, CBS_CHECKEDNORMAL};
    case UncheckedImage: return {BP_CHECKBOX, CBS_UNCHECKEDNORMAL};
    case RadioSelectedImage: return {BP_RADIOBUTTON, RBS_CHECKEDNORMAL};
    case RadioClearImage: return {BP_RADIOBUTTON, RBS_UNCHECKEDNORMAL};
    case CheckedHotImage: return {BP_CHECKBOX, CBS_CHECKEDHOT};
    case UncheckedHotImage: return {BP_CHECKBOX, CBS_UNCHECKEDHOT};
    case RadioSelectedHotImage: return {BP_RADIOBUTTON, RBS_CHECKEDHOT};
    case RadioClearHotImage: return {BP_RADIOBUTTON, RBS_UNCHECKEDHOT};
    default: return {0, 0};
    }
}

// The low byte of GetVersion's low word is the major version, the only part compared here.
bool IsWindowsSixOrLater() {
    return LOBYTE(LOWORD(GetVersion())) >= 6;
}

} // namespace

std::span<const platform::MessageEntry<CheckTree>> CheckTree::MessageMap() {
    // Static storage, because the returned span refers to this array after the function has ended.
    static constexpr platform::MessageEntry<CheckTree> map[] = {
        OnMessage(WM_LBUTTONDOWN, &CheckTree::OnLeftButtonDown),
        OnMessage(WM_LBUTTONDBLCLK, &CheckTree::OnLeftDoubleClick),
        OnMessage(WM_MOUSEMOVE, &CheckTree::OnMouseMove),
        OnMessage(WM_MOUSELEAVE, &CheckTree::OnMouseLeave),
        OnMessage(WM_THEMECHANGED, &CheckTree::OnThemeChanged),
    };
    return map;
}

bool CheckTree::Attach(HWND tree) {
    // The styles below are set only once the subclass is in place; on failure the control is left
    // as it was.
    if (!platform::SubclassBase::Attach(tree))
        return false;
    if (IsWindowsSixOrLater()) {
        // The first argument is the mask of style bits to change, so other extended styles the
        // tree has stay as they are.
        SendMessageW(tree, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
        UxTheme::SetWindowTheme(tree, L"explorer", nullptr);
    }
    return true;
}

void CheckTree::DrawStateImage(HDC dc, int image, HTHEME theme) const {
    const RECT all = {0, 0, ImageSize, ImageSize};
    // The caller reuses one bitmap for all nine images, and the plain drawing below sets only ink
    // pixels. Without this fill the previous image would show through.
    HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(dc, &all, window);
    DeleteObject(window);
    if (image == PlaceholderImage) {
        // An icon loaded with LR_SHARED belongs to the system, so it is not destroyed here.
        HICON icon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                                                   ImageSize, ImageSize,
                                                   LR_SHARED)); // IDI_APPLICATION
        if (icon)
            DrawIconEx(dc, 0, 0, icon, ImageSize, ImageSize, 0, nullptr, DI_NORMAL);
        return;
    }
    if (theme) {
        const ThemePart p = ButtonPartOf(image);
        UxTheme::DrawBackground(theme, dc, p.part, p.state, all);
        return;
    }
    const MaskRows rows = StateMaskRows(MaskForImage(image));
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    for (int y = 0; y < ImageSize; ++y) {
        for (int x = 0; x < ImageSize; ++x) {
            // Column 0 is bit 15 and column 15 is bit 0, the order in which the rows were packed.
            if ((rows[static_cast<std::size_t>(y)] >> (15 - x)) & 1)
                SetPixel(dc, x, y, ink);
        }
    }
}

// Draws each image into one 32-bit bitmap and copies it over the list entry of the same index.
// Item image numbers therefore stay valid when this runs again on a list already in use, as
// OnThemeChanged does.
HIMAGELIST CheckTree::BuildStateImages(HIMAGELIST images) {
    // Without an active theme, or if the "Button" class cannot be opened, the handle is null. The
    // built-in masks are then drawn and SetHotItem stops marking items.
    HTHEME theme = UxTheme::IsActive() ? UxTheme::Open(m_window, L"Button") : nullptr;
    m_themed = theme != nullptr;

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = ImageSize;
    // A negative height makes the bitmap top-down.
    info.bmiHeader.biHeight = -ImageSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(ImageSize, ImageSize, 1, 1, nullptr); // all opaque
    HDC mask_dc = CreateCompatibleDC(screen);
    HGDIOBJ old_mask = SelectObject(mask_dc, mask);
    // CreateBitmap without initial bits leaves the contents undefined, so the mask is blackened
    // explicitly. Black in an image list mask means opaque.
    PatBlt(mask_dc, 0, 0, ImageSize, ImageSize, BLACKNESS);
    // A bitmap can be selected into only one device context at a time, so the mask is released
    // before the image list functions use it.
    SelectObject(mask_dc, old_mask);
    DeleteDC(mask_dc);
    ReleaseDC(nullptr, screen);

    // These entries only reserve indices 0 to 8; the loop below draws over them. A list that
    // already holds nine or more images is not extended.
    while (ImageList_GetImageCount(images) < StateImageCount)
        ImageList_Add(images, bitmap, mask);
    for (int image = 0; image < StateImageCount; ++image) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        DrawStateImage(dc, image, theme);
        // GDI may batch its drawing. The flush makes sure the pixels have reached the bitmap's
        // memory before they are changed directly.
        GdiFlush();
        // Opaque where drawn: the 32-bit list takes the alpha channel as it is.
        auto* pixel = static_cast<std::uint32_t*>(bits);
        for (int i = 0; i < ImageSize * ImageSize; ++i)
            pixel[i] |= 0xFF000000u;
        // ImageList_Replace needs the bitmap free of any device context, hence the select and
        // deselect in each round.
        SelectObject(dc, old);
        ImageList_Replace(images, image, bitmap, mask);
    }
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(mask);
    UxTheme::Close(theme);

    ImageList_SetBkColor(images, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<HIMAGELIST>(
        SendMessageW(m_window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images)));
}

// The new item has flags 0 and so counts as a group heading until SetItemFlags gives it a kind. If
// the control refuses the insertion, the returned item is null while the tree pointer is still
// set.
CheckTreeItem CheckTree::InsertItem(HTREEITEM parent, const wchar_t* text, int image) {
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.lParam = 0;
    auto* item = reinterpret_cast<HTREEITEM>(
        SendMessageW(m_window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    return {item, this};
}

// Changes only the lParam. The picture does not follow until RefreshItemImage is called, so
// callers that alter Checked or Hot do both, in this order.
void CheckTree::SetItemFlags(HTREEITEM item, std::uint32_t flags) {
    TVITEMW tree_item = {};
    tree_item.mask = TVIF_PARAM;
    tree_item.hItem = item;
    tree_item.lParam = static_cast<LPARAM>(flags);
    SendMessageW(m_window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tree_item));
}

// A null item or a failed query gives 0, which the rest of the class reads as an unchecked
// heading.
std::uint32_t CheckTree::ItemFlags(HTREEITEM item) const {
    TVITEMW tree_item = {};
    tree_item.mask = TVIF_PARAM;
    tree_item.hItem = item;
    if (!item || !SendMessageW(m_window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tree_item)))
        return 0;
    return static_cast<std::uint32_t>(tree_item.lParam);
}

CheckTreeItem CheckTree::AddRadioItem(HTREEITEM parent, const wchar_t* text) {
    // Inserted with the selected image already, because SetChecked below finds this item's Checked
    // bit set, sees no change in it and so does not refresh its picture. That call is there to
    // clear the radios added before it.
    const CheckTreeItem added = InsertItem(parent, text, RadioSelectedImage);
    SetItemFlags(added.item, RadioItem | Checked);
    SetChecked(added.item, true);
    SendMessageW(m_window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(added.item));
    return added;
}

bool CheckTree::IsChecked(HTREEITEM item) const {
    return (ItemFlags(item) & Checked) != 0;
}

// Gathers the flags of all items under the same parent, lets SetCheckedAmong apply the rules to
// the copy, then writes back only what differs. Selecting another radio in a group of five thus
// updates two items, not five.
void CheckTree::SetChecked(HTREEITEM item, bool value) {
    if (!item)
        return;
    HTREEITEM parent = reinterpret_cast<HTREEITEM>(
        SendMessageW(m_window, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
    // Top-level items have no parent to ask for a first child, so their sibling chain starts at
    // the tree's first root item.
    HTREEITEM first =
        parent ? reinterpret_cast<HTREEITEM>(SendMessageW(m_window, TVM_GETNEXTITEM, TVGN_CHILD,
                                                          reinterpret_cast<LPARAM>(parent)))
               : reinterpret_cast<HTREEITEM>(SendMessageW(m_window, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    std::vector<HTREEITEM> siblings;
    std::vector<std::uint32_t> flags;
    std::size_t index = 0;
    for (HTREEITEM s = first; s;
         s = reinterpret_cast<HTREEITEM>(
             SendMessageW(m_window, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(s)))) {
        if (s == item)
            index = siblings.size();
        siblings.push_back(s);
        flags.push_back(ItemFlags(s));
    }
    const std::vector<std::uint32_t> before = flags;
    if (!SetCheckedAmong(flags, index, value))
        return;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (flags[i] == before[i])
            continue;
        SetItemFlags(siblings[i], flags[i]);
        RefreshItemImage(siblings[i]);
    }
}

// A click on a selected radio still ends in SetChecked with true, which then finds nothing to
// change.
void CheckTree::Toggle(HTREEITEM item) {
    switch (ActionForClick(ItemFlags(item))) {
    case ClickAction::Check: SetChecked(item, true); break;
    case ClickAction::Uncheck: SetChecked(item, false); break;
    case ClickAction::Select: SetChecked(item, true); break;
    case ClickAction::ExpandOrCollapse:
        SendMessageW(m_window, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(item));
        break;
    }
}

void CheckTree::RefreshItemImage(HTREEITEM item) {
    // Reads the stored flags, so they must be written first. A heading yields -1 and keeps the
    // icon it was inserted with.
    const int image = CheckTreeImage(ItemFlags(item));
    if (image < 0)
        return;
    TVITEMW tree_item = {};
    tree_item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tree_item.hItem = item;
    tree_item.iImage = image;
    tree_item.iSelectedImage = image;
    SendMessageW(m_window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tree_item));
}

// Moving from one row to another clears the old item and marks the new one, while a move within a
// row changes nothing and causes no repaint. With null no item matches, so the walk only clears.
void CheckTree::SetHotItem(HTREEITEM hot) {
    for (HTREEITEM item = reinterpret_cast<HTREEITEM>(
             SendMessageW(m_window, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
         item; item = reinterpret_cast<HTREEITEM>(SendMessageW(
                   m_window, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)))) {
        const std::uint32_t flags = ItemFlags(item);
        const std::uint32_t wanted = WithHot(flags, item == hot, m_themed);
        if (wanted == flags)
            continue;
        SetItemFlags(item, wanted);
        RefreshItemImage(item);
    }
}

// Loading false into a radio item does nothing, so the selection of a group comes from the member
// that is loaded with true.
void CheckTree::ExchangeBool(HTREEITEM item, bool& value, bool save) {
    if (save)
        value = IsChecked(item);
    else
        SetChecked(item, value);
}

// Saving reduces the number to 0 or 1: a value of 5 loads as checked and is saved as 1.
void CheckTree::ExchangeInt(HTREEITEM item, std::int32_t& value, bool save) {
    if (save)
        value = IsChecked(item) ? 1 : 0;
    else
        SetChecked(item, value != 0);
}

HTREEITEM CheckTree::HitRow(LPARAM point, UINT* where) const {
    TVHITTESTINFO hit = {};
    // The coordinates are signed 16-bit values. The casts keep a point left of or above the client
    // area negative: 0xFFFF becomes -1, not 65535.
    hit.pt = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    SendMessageW(m_window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (where)
        *where = hit.flags;
    // Any part of a row: the label, the icon, the indent and the space to its right.
    const UINT row = TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT | TVHT_ONITEMBUTTON;
    return (hit.flags & row) ? hit.hItem : nullptr;
}

// Records the item and whether its check changed, for LastClicked() and LastClickChangedCheck(). A
// click on a heading's button is still recorded as a click on that heading, though nothing is
// toggled here.
void CheckTree::ClickAt(LPARAM point) {
    UINT where = 0;
    m_last_clicked = HitRow(point, &where);
    // A heading's own button expands it already; toggling it too would undo the click.
    const bool on_button = (where & TVHT_ONITEMBUTTON) && IsGroupHeading(ItemFlags(m_last_clicked));
    m_last_click_changed = false;
    if (!m_last_clicked || on_button)
        return;
    // The check is compared before and after because Toggle does not report whether it changed
    // anything.
    const bool was_checked = IsChecked(m_last_clicked);
    Toggle(m_last_clicked);
    m_last_click_changed = IsChecked(m_last_clicked) != was_checked;
}

LRESULT CheckTree::OnLeftButtonDown(WPARAM, LPARAM lparam) {
    // Runs ahead of the default handling, so the results of the click are already recorded by
    // then.
    ClickAt(lparam);
    UseDefault();
    return 0;
}

// The second press of a fast double click arrives as a double click: it is a click like the
// first, and the tree's own double click (which would expand or collapse once more) is not run.
LRESULT CheckTree::OnLeftDoubleClick(WPARAM wparam, LPARAM lparam) {
    ClickAt(lparam);
    return CallDefault(WM_LBUTTONDOWN, wparam, lparam);
}

LRESULT CheckTree::OnMouseMove(WPARAM, LPARAM lparam) {
    // TrackMouseEvent delivers one leave message per request, so one request is made per visit of
    // the mouse. If it fails the flag stays false and the next move tries again.
    if (!m_tracking_leave) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_window, 0};
        m_tracking_leave = TrackMouseEvent(&track) != FALSE;
    }
    SetHotItem(HitRow(lparam));
    UseDefault();
    return 0;
}

LRESULT CheckTree::OnMouseLeave(WPARAM wparam, LPARAM lparam) {
    // The request is used up by this message; clearing the flag lets the next move ask for a new
    // one.
    m_tracking_leave = false;
    const LRESULT result = CallDefault(WM_MOUSELEAVE, wparam, lparam);
    SetHotItem(nullptr);
    return result;
}

LRESULT CheckTree::OnThemeChanged(WPARAM, LPARAM) {
    HIMAGELIST images =
        reinterpret_cast<HIMAGELIST>(SendMessageW(m_window, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    // Redraws the state images inside the list the tree already uses, so the owner's icons from
    // FirstGroupIcon on are kept. Before a list has been set there is nothing to redraw.
    if (images)
        BuildStateImages(images);
    UseDefault();
    return 0;
}

} // namespace vorlan::shell
