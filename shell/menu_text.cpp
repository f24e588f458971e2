/*
 * Formats menu captions and state-file names as UTF-16 strings without touching a menu or the
 * disk; numbers go through snprintf into small stack buffers, which one shared helper then widens.
 */
#include "shell/menu_text.h"

#include <cstdio>

namespace vorlan::shell {

namespace {

// Going through unsigned char keeps a byte from 0x80 up in the range 0x80 to 0xFF; a signed char
// would be sign-extended to 0xFF80 or more.
std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

} // namespace

std::u16string SlotItemText(std::int32_t number, const CalendarTime* time) {
    char text[96];
    if (time)
        std::snprintf(text, sizeof(text), "%d : %04d/%02d/%02d %02d:%02d:%02d", number, time->year,
                      time->month, time->day, time->hour, time->minute, time->second);
    else
        std::snprintf(text, sizeof(text), "%d : ----/--/-- --:--:--", number);
    return Ascii(text);
}

std::u16string RecentItemText(std::int32_t index, std::u16string_view path) {
    const std::size_t separator = path.find_last_of(u"\\/");
    const std::u16string_view name =
        separator == std::u16string_view::npos ? path : path.substr(separator + 1);
    char prefix[24];
    std::snprintf(prefix, sizeof(prefix), "%d : ", index);
    std::u16string text = Ascii(prefix);
    for (char16_t c : name) {
        text.push_back(c);
        if (c == u'&')
            text.push_back(u'&');
    }
    return text;
}

std::u16string StateFilePath(std::u16string_view base, std::u16string_view suffix) {
    const std::size_t separator = base.find_last_of(u"\\/");
    const std::size_t dot = base.find_last_of(u'.');
    std::u16string path(base);
    // A dot counts as the start of an extension only after the last separator: "C:\v1.2\game" with
    // ".sv5" gives "C:\v1.2\game.sv5", not "C:\v1.sv5".
    if (dot != std::u16string_view::npos &&
        (separator == std::u16string_view::npos || dot > separator))
        path.resize(dot);
    path += suffix;
    return path;
}

std::u16string NumberedSuffix(const char* format, std::int32_t number) {
    char text[32];
    std::snprintf(text, sizeof(text), format, number);
    return Ascii(text);
}

std::u16string ItemTextWithLabel(std::u16string_view current, std::u16string_view fresh,
                                 std::u16string_view label) {
    // Starting again from the fresh text keeps labels from piling up when the same item is
    // labelled at one opening after another.
    std::u16string text(current.find(u'\t') != std::u16string_view::npos ? fresh : current);
    if (label != u"N/A" && !label.empty()) {
        text += u'\t';
        text += label;
    }
    return text;
}

} // namespace vorlan::shell
