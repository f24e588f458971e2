// A property sheet whose row of tabs gives way to three windows of its own: a category tree in
// a column on the left, a caption bar over the page area with the selected category's icon and
// title on a gradient, and a frame around the page area. The sheet is created hidden; once the
// control has placed its pages, the frame widens it, builds the three windows and shows it.
#pragma once

#include "platform/win32/property_sheet_win32.h"
#include "platform/win32/window_win32.h"
#include "shell/settings/page_frame_layout.h"

#include <cstdint>
#include <vector>

namespace vorlan::shell {

// One added page: its level in the tree (0: top), its icon (a handle with PSP_USEHICON, a
// resource id with PSP_USEICONID) and the page's flags.
struct CategoryRecord {
    std::int32_t level = 0;
    std::uintptr_t icon = 0;
    DWORD page_flags = 0;
};

class PageFrame : public platform::PropertySheetBase, public platform::SubclassWindow<PageFrame> {
public:
    // The private message on which the frame is built, after the control placed its pages.
    static constexpr UINT MsgCreateFrame = WM_USER + 201;
    static constexpr int CategoryTreeId = 0x1000;

    using platform::PropertySheetBase::Handle;

    // Adds the page as PropertySheetBase::AddPage does and keeps its category record. A page
    // the control refused gets none, so that record i stays the record of tab item i.
    HPROPSHEETPAGE AddPage(PROPSHEETPAGEW& page, std::int32_t level = 0);

    HWND CategoryTree() const { return m_category_tree; }
    HWND CaptionWindow() const { return m_caption; }
    HWND FrameWindow() const { return m_frame; }
    const std::vector<CategoryRecord>& Categories() const { return m_categories; }
    // Forgets the records of an earlier run; before the first page of a new one.
    void ClearCategories() { m_categories.clear(); }

    static std::span<const platform::MessageEntry<PageFrame>> MessageMap();

protected:
    PageFrame();
    ~PageFrame() override;

    void OnSheetCallback(HWND window, UINT message, LPARAM lparam) override;
    // A category was chosen in the tree (after the sheet switched to it).
    virtual void OnCategorySelected(int index);

    std::int32_t m_tree_width = 120;
    std::int32_t m_item_height = 24;
    bool m_caption_on = true;
    bool m_tab_row_shown = false;
    bool m_drag_by_client = true;

private:
    LRESULT OnCreateFrame(WPARAM, LPARAM);
    LRESULT OnNotifyMessage(WPARAM, LPARAM);
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnLeftButtonDown(WPARAM, LPARAM);
    LRESULT OnThemeChanged(WPARAM, LPARAM);
    LRESULT OnNcDestroy(WPARAM, LPARAM);
    LRESULT OnButton(WPARAM, LPARAM);
    LRESULT OnPressButton(WPARAM, LPARAM);

    HWND TabControl() const;
    RECT ChildRect(HWND child) const;
    void PlaceChildren(int dx);
    void CreateCaption();
    void CreateCategoryTree();
    void OnCategoryChanged();
    // Selects the tree item of the current page when the sheet changed pages by itself (an
    // apply that a page refused shows that page).
    void FollowCurrentPage();
    void DrawCaption(const DRAWITEMSTRUCT& item);
    bool DrawFrame(const DRAWITEMSTRUCT& item);
    std::wstring ItemText(HTREEITEM item) const;

    HWND m_category_tree = nullptr;
    HWND m_caption = nullptr;
    HWND m_frame = nullptr;
    HIMAGELIST m_image_list = nullptr;
    RECT m_tree_rect = {};
    RECT m_caption_rect = {};
    COLORREF m_gradient_left = 0;
    COLORREF m_gradient_right = 0;
    std::vector<CategoryRecord> m_categories;
};

} // namespace vorlan::shell
