// Texts by string id in the current language, as the engine sink and the front end read them.
#pragma once

#include <cstdint>
#include <string>

namespace vorlan::shell {

class StringSource {
public:
    // The text in the current language; empty when it has no such string.
    virtual std::u16string LoadString(std::uint32_t id) = 0;
    // A text the program passes to printf-style formatting: the current language's when its
    // conversions are the program's own string's (or it has none), else the program's own.
    virtual std::u16string LoadFormat(std::uint32_t id) = 0;

protected:
    ~StringSource() = default;
};

} // namespace vorlan::shell
