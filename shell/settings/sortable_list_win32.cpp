/*
 * Wraps the list view messages that the pages use to set up, fill, search and sort a report list.
 * ResetReportList comes first, then the columns, then the rows, whose further columns are filled
 * by SetListText. Each row carries a caller's number as item data, which stays with it when
 * sorting changes its index. Nothing is kept here between calls; the list control holds all the
 * state.
 */
#include "shell/settings/sortable_list_win32.h"

#include <commctrl.h>

namespace vorlan::shell {
namespace {

// What the comparison needs besides the two item indices. It lives on the stack of
// SortListByColumn, which is enough because the sort ends before SendMessageW returns.
struct SortContext {
    HWND list;
    int column;
};

// Reads one cell into a fixed buffer of 256 characters, terminator included, so a longer text is
// cut to 255 and sorts by that part.
std::wstring ItemText(HWND list, int item, int column) {
    wchar_t text[256] = {};
    LVITEMW request{};
    request.iSubItem = column;
    request.pszText = text;
    request.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&request));
    return text;
}

// Receives item indices, not item data. CompareStringW answers 1, 2 or 3 for less, equal or
// greater, and taking off CSTR_EQUAL (2) gives the -1, 0 or 1 a sort callback returns. Digits
// compare as text, so "10" comes before "9".
int CALLBACK CompareByText(LPARAM first, LPARAM second, LPARAM context) {
    const auto* sort = reinterpret_cast<const SortContext*>(context);
    const std::wstring a = ItemText(sort->list, static_cast<int>(first), sort->column);
    const std::wstring b = ItemText(sort->list, static_cast<int>(second), sort->column);
    return CompareStringW(LOCALE_USER_DEFAULT, 0, a.c_str(), -1, b.c_str(), -1) - CSTR_EQUAL;
}

} // namespace

void ResetReportList(HWND list) {
    // The mask names the same two bits as the value, so other extended styles keep their state.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) | LVS_SINGLESEL);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // Deleting column 0 moves the next one into its place; the loop ends when the message fails
    // because no column is left.
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0))
        ;
}

void AddListColumn(HWND list, int column, const std::u16string& title, int width) {
    LVCOLUMNW entry{};
    entry.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    entry.pszText = const_cast<wchar_t*>(platform::Wide(title));
    entry.cx = width;
    entry.iSubItem = column;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&entry));
}

int AddListRow(HWND list, const std::u16string& first_text, LPARAM row_data) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // The current count is the index just past the last row, so the new row is appended.
    item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<wchar_t*>(platform::Wide(first_text));
    item.lParam = row_data;
    return static_cast<int>(
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void SetListText(HWND list, int item, int column, const std::u16string& text) {
    LVITEMW entry{};
    entry.iSubItem = column;
    entry.pszText = const_cast<wchar_t*>(platform::Wide(text));
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&entry));
}

LPARAM SelectedRowData(HWND list) {
    // Starting from -1 makes the search include item 0.
    const int item = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (item < 0)
        return -1;
    LVITEMW entry{};
    entry.mask = LVIF_PARAM;
    entry.iItem = item;
    if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&entry)))
        return -1;
    return entry.lParam;
}

int FindRowByData(HWND list, LPARAM row_data) {
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = row_data;
    // The search also starts before the first row. Item data should be unique in a list, since the
    // first match is the one returned.
    return static_cast<int>(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(&find)));
}

void SortListByColumn(HWND list, int column) {
    SortContext context{list, column};
    // The item-index form, so the comparison reads the rows' own texts.
    SendMessageW(list, LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(&context),
                 reinterpret_cast<LPARAM>(&CompareByText));
}

} // namespace vorlan::shell
