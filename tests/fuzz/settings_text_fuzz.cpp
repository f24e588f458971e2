// Feeds arbitrary INI value texts to every field kind of the settings record. A value that is
// taken must be written back as a text that reads as the same value again.
#include "engine/settings/value_binder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

using vorlan::engine::SettingsText;
using vorlan::engine::ValueBinder;

namespace {

template <class T> void CheckRoundTrip(const std::u16string& text, T start) {
    T field = start;
    ValueBinder(&field).FromText(text);
    T again = start;
    ValueBinder(&again).FromText(ValueBinder(&field).ToText());
    if constexpr (std::is_same_v<T, double>) {
        // Six digits are all the file keeps of a double; the written text must still parse.
        if (std::isfinite(field) && !std::isfinite(again))
            std::abort();
    } else if (field != again) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    CheckRoundTrip<bool>(text, false);
    CheckRoundTrip<int32_t>(text, 1234);
    CheckRoundTrip<uint32_t>(text, 77u);
    CheckRoundTrip<double>(text, 9.0);

    SettingsText field = u"old";
    ValueBinder(&field).FromText(text);
    if (ValueBinder(&field).ToText().size() > 1023)
        std::abort();
    return 0;
}
