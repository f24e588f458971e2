// The report-style list views of the shortcut and controller pages: set up with grid lines and
// full-row selection, rows carrying their table row as item data, sorted by a column's text when
// its header is clicked.
#pragma once

#include "platform/win32/windows_win32.h"

#include <string>

namespace vorlan::shell {

// Grid lines, full-row selection, single selection; no rows or columns left.
void ResetReportList(HWND list);
void AddListColumn(HWND list, int column, const std::u16string& title, int width);
// Appends a row whose item data is row_data; returns its index.
int AddListRow(HWND list, const std::u16string& first_text, LPARAM row_data);
void SetListText(HWND list, int item, int column, const std::u16string& text);
// The item data of the selected row, or -1 when none is selected.
LPARAM SelectedRowData(HWND list);
// The index of the row with this item data, or -1.
int FindRowByData(HWND list, LPARAM row_data);
// Sorts the rows by the column's text, as the platform compares texts for the user.
void SortListByColumn(HWND list, int column);

} // namespace vorlan::shell
