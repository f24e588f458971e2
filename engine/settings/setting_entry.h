// One key of the settings file: its section and key, the field it fills and its default text.
#pragma once

#include "engine/settings/value_binder.h"

#include <string>
#include <string_view>
#include <utility>

namespace vorlan::engine {

class SettingEntry {
public:
    SettingEntry(std::u16string section, std::u16string key, ValueBinder value,
                 std::u16string default_text)
        : m_value(value), m_default_text(std::move(default_text)), m_section(std::move(section)),
          m_key(std::move(key)) {}

    std::u16string GetValueText() const { return m_value.ToText(); }
    const std::u16string& GetDefaultText() const { return m_default_text; }
    const std::u16string& GetSection() const { return m_section; }
    const std::u16string& GetKey() const { return m_key; }
    FieldKind Kind() const { return m_value.Kind(); }

    // Stores the value the text denotes; a text that does not parse leaves the field as it was.
    void SetValueFromText(std::u16string_view text) const { m_value.FromText(text); }

private:
    ValueBinder m_value;
    std::u16string m_default_text;
    std::u16string m_section;
    std::u16string m_key;
};

} // namespace vorlan::engine
