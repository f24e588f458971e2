// Filling a text's "%s" places without printf: engine texts come from language DLLs outside
// the program, so a wrong or extra conversion in one must never reach a printf.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vorlan::engine {

// Each "%s" takes the next argument while there are any; a "%s" past them and any other "%"
// sequence are copied as they stand, and "%%" gives "%". The result is cut to max_chars.
std::u16string FillText(std::u16string_view format, std::initializer_list<std::u16string_view> args,
                        std::size_t max_chars);

} // namespace vorlan::engine
