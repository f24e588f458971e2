/*
 * Shows the shortcut commands as a two-column list and lets the user change a command's keys with
 * a double click. The dialog's start copies the key pairs from the settings into m_pairs, edits
 * change that copy, and applying writes it back and hands the settings to the engine. Rows can be
 * sorted, so a command is known by the table row stored as item data, not by its position in the
 * list.
 */
#include "shell/settings/shortcut_page_win32.h"

#include "engine/engine_interfaces.h"
#include "resources/resource_ids.h"
#include "shell/settings/key_capture_dialog_win32.h"
#include "shell/settings/sortable_list_win32.h"
#include "shell/shortcut_table.h"

#include <algorithm>

namespace vorlan::shell {
namespace {

constexpr std::uint32_t StringFunctionColumn = 155;
constexpr std::uint32_t StringKeyColumn = 156;
constexpr int FunctionColumnWidth = 240;
constexpr int ListMargin = 6;

} // namespace

ShortcutPage::ShortcutPage() : SettingsPage(DialogShortcut) {}

std::span<const platform::MessageEntry<ShortcutPage>> ShortcutPage::MessageMap() {
    using P = ShortcutPage;
    // Static storage keeps the entries alive after the return, since the span handed out owns
    // nothing.
    static constexpr platform::MessageEntry<P> map[] = {
        platform::OnMessage(WM_INITDIALOG, &P::OnInitDialog),
        platform::OnNotify(NM_DBLCLK, ControlShortcutList, &P::OnEditShortcut),
        platform::OnNotify(LVN_COLUMNCLICK, ControlShortcutList, &P::OnColumnClick),
        platform::OnNotify(PSN_APPLY, 0, &P::OnApply),
    };
    return map;
}

LRESULT ShortcutPage::OnInitDialog(WPARAM, LPARAM) {
    InitializingScope scope(*this);
    const engine::SettingsBlock& block = Settings();
    const bool merge = block.renderer.merge_lr_modifier_key;
    const HWND list = Item(ControlShortcutList);
    ResetReportList(list);
    AddListColumn(list, 0, LoadText(StringFunctionColumn), FunctionColumnWidth);
    AddListColumn(list, 1, LoadText(StringKeyColumn), 0);
    // The loop index serves three purposes: it picks the command's name, its place in m_pairs and
    // the row's item data. The three must stay the same number, or an edit after a sort would
    // change another command.
    for (std::size_t row = 0; row < engine::ShortcutCount; ++row) {
        m_pairs[row] = block.renderer.shortcuts[row];
        const int item =
            AddListRow(list, LoadText(ShortcutTable[row].text_id), static_cast<LPARAM>(row));
        SetListText(list, item, 1, KeyCaptureDialog::KeyPairText(Engine(), m_pairs[row], merge));
    }

    RECT page{};
    GetClientRect(Handle(), &page);
    MoveWindow(list, ListMargin, ListMargin, std::max<LONG>(page.right - 2 * ListMargin, 0),
               std::max<LONG>(page.bottom - 2 * ListMargin, 0), TRUE);
    // The second column was added with width 0 because its room is known only now, with the list
    // resized and filled. The client width leaves out a vertical scroll bar: at 400 the key column
    // gets 400 - 240 = 160.
    RECT inside{};
    GetClientRect(list, &inside);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1,
                 std::max<LONG>(inside.right - FunctionColumnWidth, 0));
    return TRUE;
}

LRESULT ShortcutPage::OnColumnClick(NMHDR* header) {
    SortListByColumn(header->hwndFrom, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
    return 0;
}

LRESULT ShortcutPage::OnEditShortcut(NMHDR*) {
    const HWND list = Item(ControlShortcutList);
    // The row is a table row, not a list position. With nothing selected it is -1 and the double
    // click does nothing.
    const LPARAM row = SelectedRowData(list);
    if (row < 0 || static_cast<std::size_t>(row) >= engine::ShortcutCount)
        return 0;
    // The dialog works on a local copy, so a result other than 1 leaves m_pairs as it was.
    engine::KeyPair pair = m_pairs[static_cast<std::size_t>(row)];
    KeyCaptureDialog dialog(Engine(), pair, nullptr, true);
    if (dialog.Run(GetActiveWindow(), Record().hInstance) != 1)
        return 0;
    m_pairs[static_cast<std::size_t>(row)] = pair;
    // The position is looked up from the item data, because sorting may have moved the row.
    SetListText(
        list, FindRowByData(list, row), 1,
        KeyCaptureDialog::KeyPairText(Engine(), pair, Settings().renderer.merge_lr_modifier_key));
    MarkChanged();
    return 0;
}

LRESULT ShortcutPage::OnApply(NMHDR*) {
    std::copy(m_pairs.begin(), m_pairs.end(), Settings().renderer.shortcuts.begin());
    return ApplyToEngine();
}

} // namespace vorlan::shell
