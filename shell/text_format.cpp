/*
 * Parses printf-style formats into the list of arguments they consume, and uses that list to
 * decide whether a translated format can replace the program's own. ChooseFormat asks
 * FormatAccepted, which runs FormatArguments on both texts and compares the results. Literal text,
 * flags and field sizes play no part in the comparison, except that a "*" counts as an argument.
 */
#include "shell/text_format.h"

namespace vorlan::shell {
namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// One pass from left to right, reading each conversion in the fixed order flags, width, precision,
// length, letter. For example "%-*.*f" gives Int, Int, Double.
std::optional<std::vector<FormatArgument>> FormatArguments(std::u16string_view format) {
    std::vector<FormatArgument> arguments;
    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n) {
        if (format[i++] != u'%')
            continue;
        if (i < n && format[i] == u'%') {
            ++i;
            continue;
        }
        // Flags go first so that the 0 of "%05d" is taken as a flag and the 5 as the width.
        while (i < n && std::u16string_view(u"-+ #0'").find(format[i]) != std::u16string_view::npos)
            ++i;
        // A width and a precision, each digits or a "*" that takes an int argument.
        auto skip_count = [&] {
            // The "*" argument is recorded before the conversion's own, which is the order in
            // which formatting consumes them.
            if (i < n && format[i] == u'*') {
                arguments.push_back(FormatArgument::Int);
                ++i;
            }
            while (i < n && IsDigit(format[i]))
                ++i;
        };
        skip_count();
        if (i < n && format[i] == u'.') {
            ++i;
            skip_count();
        }
        // Length: h, hh, l, ll, L, q, j, z, t, w and the I32/I64 forms.
        enum class Length { None, Short, Long, LongLong, Wide };
        // Short and Long make no difference to integers below: a short is promoted to int when
        // passed, and a Windows long is 32 bits wide. They matter for strings.
        Length length = Length::None;
        if (i < n && (format[i] == u'h' || format[i] == u'l')) {
            const char16_t c = format[i++];
            length = c == u'h' ? Length::Short : Length::Long;
            if (i < n && format[i] == c) {
                ++i;
                length = c == u'h' ? Length::Short : Length::LongLong;
            }
        } else if (i < n && (format[i] == u'q' || format[i] == u'j' || format[i] == u'L')) {
            ++i;
            length = Length::LongLong;
        } else if (i < n && (format[i] == u'z' || format[i] == u't')) {
            ++i;
        } else if (i < n && format[i] == u'w') {
            ++i;
            length = Length::Wide;
        } else if (format.substr(i, 3) == u"I64") {
            i += 3;
            length = Length::LongLong;
        } else if (format.substr(i, 3) == u"I32") {
            i += 3;
        }
        // Also reached by a lone "%" at the end of the text.
        if (i >= n)
            return std::nullopt; // a conversion cut off by the end
        const char16_t conversion = format[i++];
        switch (conversion) {
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            // Signedness and base are ignored, so a translation may use "%x" where the program has
            // "%d"; "%lld" and "%I64d" both give Int64.
            arguments.push_back(length == Length::LongLong ? FormatArgument::Int64
                                                           : FormatArgument::Int);
            break;
        case u'c':
        case u'C': arguments.push_back(FormatArgument::Int); break;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': arguments.push_back(FormatArgument::Double); break;
        case u's':
            // Plain "%s" gets its own kind because its width depends on the formatting function;
            // "%hs" and "%ls" state theirs.
            arguments.push_back(length == Length::Short  ? FormatArgument::NarrowString
                                : length == Length::None ? FormatArgument::String
                                                         : FormatArgument::WideString);
            break;
        case u'S': // the other width from "%s"
            arguments.push_back(length == Length::Long || length == Length::Wide
                                    ? FormatArgument::WideString
                                    : FormatArgument::NarrowString);
            break;
        case u'p': arguments.push_back(FormatArgument::Pointer); break;
        // Positional forms end here too: in "%1$s" the 1 reads as a width and the "$" as an
        // unknown letter.
        default: return std::nullopt; // "%n" writes through an argument; others are unknown
        }
    }
    return arguments;
}

bool FormatAccepted(std::u16string_view own, std::u16string_view candidate) {
    const auto theirs = FormatArguments(candidate);
    if (!theirs)
        return false;
    // A text without conversions reads no arguments, so it is accepted before the program's own
    // format is even parsed.
    if (theirs->empty())
        return true;
    const auto ours = FormatArguments(own);
    // If the program's own format does not parse, a candidate with conversions is refused.
    return ours && *ours == *theirs;
}

std::u16string ChooseFormat(std::u16string_view own, std::u16string_view candidate) {
    return std::u16string(FormatAccepted(own, candidate) ? candidate : own);
}

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace vorlan::shell
