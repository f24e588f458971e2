// UTF-16 text to UTF-8, for files and messages written as bytes.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::shell {

// An unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);

} // namespace vorlan::shell
