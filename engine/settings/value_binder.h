// Reads and writes one field of the settings record as the text the INI file stores.
#pragma once

#include "engine/settings/settings_block.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan::engine {

enum class FieldKind : uint8_t { Bool, Int32, Uint32, Double, Text };

// A typed pointer to a field. The text forms:
//  - bool: written "1" or "0"; read as an unsigned number, where only 0 and 1 are taken.
//  - signed 32: decimal; a number outside the 32-bit range is not taken.
//  - unsigned 32: decimal; a leading minus negates modulo 2^32 ("-1" is 4294967295); a number
//    above 4294967295 is not taken.
//  - double: six significant digits as printf's %g gives them (1 is "1", 1.25 is "1.25");
//    a number that does not fit a double is not taken.
//  - text: copied up to its terminator, cut to 1023 characters.
// Numbers are read after leading white space, as far as they go ("75x" reads 75). A text that
// holds no number, or a number not taken, leaves the field unchanged.
class ValueBinder {
public:
    explicit ValueBinder(bool* field) : m_kind(FieldKind::Bool), m_field(field) {}
    explicit ValueBinder(int32_t* field) : m_kind(FieldKind::Int32), m_field(field) {}
    explicit ValueBinder(uint32_t* field) : m_kind(FieldKind::Uint32), m_field(field) {}
    explicit ValueBinder(double* field) : m_kind(FieldKind::Double), m_field(field) {}
    explicit ValueBinder(SettingsText* field) : m_kind(FieldKind::Text), m_field(field) {}

    std::u16string ToText() const;
    void FromText(std::u16string_view text) const;
    FieldKind Kind() const { return m_kind; }

private:
    FieldKind m_kind;
    void* m_field;
};

} // namespace vorlan::engine
