// A tree-view control turned into a list of grouped options: each item is a group heading, a
// check box or a radio button (its flags in lParam, the rules in check_tree_model.h), drawn
// with the "Button" theme's images or built-in ones, highlighted under the mouse when themed,
// and toggled by a click anywhere on its row. The tree's own procedure handles the rest.
#pragma once

#include "platform/win32/window_win32.h"
#include "shell/settings/check_tree_model.h"

#include <commctrl.h>
#include <cstdint>
#include <uxtheme.h>

namespace vorlan::shell {

class CheckTree;

struct CheckTreeItem {
    HTREEITEM item = nullptr;
    CheckTree* tree = nullptr;
};

class CheckTree final : public platform::SubclassWindow<CheckTree> {
public:
    // Subclasses the tree; from Windows 6 on with double buffering and the "explorer" theme.
    bool Attach(HWND tree);

    // Makes the list hold at least the nine state images, draws images 0 to 8 over its first
    // nine (the owner's images from 9 on stay), sets its background to COLOR_WINDOW and makes
    // it the tree's normal image list. Returns the tree's previous normal list.
    HIMAGELIST BuildStateImages(HIMAGELIST images);
    bool IsThemed() const { return m_themed; }

    // Inserts last under parent (null: the root) with the image as image and selected image.
    CheckTreeItem InsertItem(HTREEITEM parent, const wchar_t* text, int image);
    void SetItemFlags(HTREEITEM item, std::uint32_t flags);
    std::uint32_t ItemFlags(HTREEITEM item) const;
    // A radio item, selected (so the last one added under a parent is the selected one) and
    // made visible.
    CheckTreeItem AddRadioItem(HTREEITEM parent, const wchar_t* text);

    bool IsChecked(HTREEITEM item) const;
    void SetChecked(HTREEITEM item, bool value);
    void Toggle(HTREEITEM item);
    void RefreshItemImage(HTREEITEM item);
    // Marks item (null: none) as the one under the mouse; the hot look shows only when themed.
    void SetHotItem(HTREEITEM item);

    // Load: SetChecked(value != 0); save: the check state.
    void ExchangeBool(HTREEITEM item, bool& value, bool save);
    void ExchangeInt(HTREEITEM item, std::int32_t& value, bool save);

    // The item the last click toggled (null when it hit none).
    HTREEITEM LastClicked() const { return m_last_clicked; }
    // Whether the last click changed its item's check: a click on the selected radio of a
    // group, or on a heading, changes none.
    bool LastClickChangedCheck() const { return m_last_click_changed; }

    static std::span<const platform::MessageEntry<CheckTree>> MessageMap();

private:
    LRESULT OnLeftButtonDown(WPARAM, LPARAM);
    LRESULT OnLeftDoubleClick(WPARAM, LPARAM);
    void ClickAt(LPARAM point);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    LRESULT OnThemeChanged(WPARAM, LPARAM);

    HTREEITEM HitRow(LPARAM point, UINT* where = nullptr) const;
    void DrawStateImage(HDC dc, int image, HTHEME theme) const;

    bool m_themed = false;
    bool m_tracking_leave = false;
    HTREEITEM m_last_clicked = nullptr;
    bool m_last_click_changed = false;
};

} // namespace vorlan::shell
