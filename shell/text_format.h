// Checks a translated printf-style format against the program's own before it is used: a
// translation whose conversions differ (a "%s" where the program passes a number) would make
// the formatting read its arguments wrongly and crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::shell {

// What one conversion takes from the argument list.
enum class FormatArgument { Int, Int64, Double, NarrowString, WideString, String, Pointer };

// The arguments the format's conversions take, in order ("*" widths and precisions included);
// nothing for a malformed format or one with "%n".
std::optional<std::vector<FormatArgument>> FormatArguments(std::u16string_view format);

// Whether the candidate may stand for the program's own format: it has no conversions, or the
// same arguments in the same order.
bool FormatAccepted(std::u16string_view own, std::u16string_view candidate);

// The candidate when accepted, else the program's own format.
std::u16string ChooseFormat(std::u16string_view own, std::u16string_view candidate);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char16_t c);

} // namespace vorlan::shell
