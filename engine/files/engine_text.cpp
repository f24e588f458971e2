// Filling a text's "%s" places.
#include "engine/files/engine_text.h"

namespace vorlan::engine {

std::u16string FillText(std::u16string_view format, std::initializer_list<std::u16string_view> args,
                        std::size_t max_chars) {
    std::u16string out;
    const std::u16string_view* next = args.begin();
    for (std::size_t i = 0; i < format.size() && out.size() < max_chars; ++i) {
        const char16_t c = format[i];
        if (c == u'%' && i + 1 < format.size()) {
            const char16_t kind = format[i + 1];
            if (kind == u'%') {
                out.push_back(u'%');
                ++i;
                continue;
            }
            if (kind == u's' && next != args.end()) {
                // The argument goes in whole and is not scanned, so a "%s" inside a path takes no
                // further argument.
                out.append(*next++);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    // The loop checks the length only between steps, so one argument can overshoot: with max_chars
    // at 4097, a path of 5000 characters is appended whole and cut here.
    if (out.size() > max_chars)
        out.resize(max_chars);
    return out;
}

} // namespace vorlan::engine
