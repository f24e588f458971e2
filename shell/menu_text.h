// The texts the menu updater puts into the main menu's drop-downs: slot items with the state
// file's time, recent files with their names, state-file names, and shortcut labels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan::shell {

struct CalendarTime {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "%d : %04d/%02d/%02d %02d:%02d:%02d", or "%d : ----/--/-- --:--:--" without a time.
std::u16string SlotItemText(std::int32_t number, const CalendarTime* time);
// "%d : %s" with the path's file name, every "&" doubled so that it shows literally.
std::u16string RecentItemText(std::int32_t index, std::u16string_view path);
// The state-file path with its extension replaced: suffix ".s23.svx", ".sv5" or ".r03.svx".
std::u16string StateFilePath(std::u16string_view base, std::u16string_view suffix);
// printf of one number into a short suffix format (".s%02d.svx", ".sv%d", ".r%02d.svx").
std::u16string NumberedSuffix(const char* format, std::int32_t number);
// An item's text with the shortcut label: a text that already has one (after a tab) is first
// replaced by the fresh menu's; "N/A" adds nothing.
std::u16string ItemTextWithLabel(std::u16string_view current, std::u16string_view fresh,
                                 std::u16string_view label);

} // namespace vorlan::shell
