// The text forms of the settings file. They follow what a default-formatted wide string stream
// reads and writes, written out by hand so that neither the locale nor the width of wchar_t
// (32 bits on Linux) can change them.
#include "engine/settings/value_binder.h"

#include "engine/settings/settings_paths.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace vorlan::engine {
namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

struct Cursor {
    std::u16string_view text;
    size_t pos = 0;

    char16_t Peek() const { return pos < text.size() ? text[pos] : u'\0'; }
    void SkipSpace() {
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
    }
    // Takes an optional sign; true when it was a minus.
    bool TakeSign() {
        const char16_t c = Peek();
        if (c != u'+' && c != u'-')
            return false;
        ++pos;
        return c == u'-';
    }
};

// The magnitude of a decimal number, or nothing when there is no digit or it exceeds limit.
std::optional<uint64_t> ReadMagnitude(Cursor& cur, uint64_t limit) {
    if (!IsDigit(cur.Peek()))
        return std::nullopt;
    uint64_t value = 0;
    bool too_big = false;
    while (IsDigit(cur.Peek())) {
        value = value * 10 + (cur.Peek() - u'0');
        if (value > limit) {
            too_big = true;
            value = limit; // keep the sum bounded while the rest of the digits are skipped
        }
        ++cur.pos;
    }
    if (too_big)
        return std::nullopt;
    return value;
}

std::optional<uint32_t> ReadUnsigned(std::u16string_view text) {
    Cursor cur{text};
    cur.SkipSpace();
    const bool negative = cur.TakeSign();
    const std::optional<uint64_t> magnitude = ReadMagnitude(cur, 0xFFFFFFFFu);
    if (!magnitude)
        return std::nullopt;
    const uint32_t value = static_cast<uint32_t>(*magnitude);
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

std::optional<int32_t> ReadSigned(std::u16string_view text) {
    Cursor cur{text};
    cur.SkipSpace();
    const bool negative = cur.TakeSign();
    const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    const std::optional<uint64_t> magnitude = ReadMagnitude(cur, limit);
    if (!magnitude)
        return std::nullopt;
    const int64_t value = negative ? -static_cast<int64_t>(*magnitude) : *magnitude;
    return static_cast<int32_t>(value);
}

// A decimal floating number: digits with an optional fraction and an optional exponent. An
// exponent mark without digits spoils the number, as it does for the stream.
std::optional<double> ReadDouble(std::u16string_view text) {
    Cursor cur{text};
    cur.SkipSpace();
    const bool negative = cur.TakeSign();
    std::string number;
    size_t mantissa_digits = 0;
    while (IsDigit(cur.Peek())) {
        number += static_cast<char>(cur.Peek());
        ++mantissa_digits;
        ++cur.pos;
    }
    if (cur.Peek() == u'.') {
        number += '.';
        ++cur.pos;
        while (IsDigit(cur.Peek())) {
            number += static_cast<char>(cur.Peek());
            ++mantissa_digits;
            ++cur.pos;
        }
    }
    if (mantissa_digits == 0)
        return std::nullopt;
    if (cur.Peek() == u'e' || cur.Peek() == u'E') {
        number += 'e';
        ++cur.pos;
        if (cur.Peek() == u'+' || cur.Peek() == u'-') {
            number += static_cast<char>(cur.Peek());
            ++cur.pos;
        }
        if (!IsDigit(cur.Peek()))
            return std::nullopt;
        while (IsDigit(cur.Peek())) {
            number += static_cast<char>(cur.Peek());
            ++cur.pos;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::u16string DecimalText(int64_t value) {
    return WidenAscii(std::to_string(value));
}

std::u16string DoubleText(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return WidenAscii(std::string_view(buffer, result.ptr - buffer));
}

} // namespace

std::u16string ValueBinder::ToText() const {
    switch (m_kind) {
    case FieldKind::Bool: return *static_cast<const bool*>(m_field) ? u"1" : u"0";
    case FieldKind::Int32: return DecimalText(*static_cast<const int32_t*>(m_field));
    case FieldKind::Uint32: return DecimalText(*static_cast<const uint32_t*>(m_field));
    case FieldKind::Double: return DoubleText(*static_cast<const double*>(m_field));
    case FieldKind::Text: return std::u16string(*static_cast<const SettingsText*>(m_field));
    }
    return {};
}

void ValueBinder::FromText(std::u16string_view text) const {
    switch (m_kind) {
    case FieldKind::Bool:
        if (const auto value = ReadUnsigned(text); value && *value <= 1)
            *static_cast<bool*>(m_field) = *value == 1;
        return;
    case FieldKind::Int32:
        if (const auto value = ReadSigned(text))
            *static_cast<int32_t*>(m_field) = *value;
        return;
    case FieldKind::Uint32:
        if (const auto value = ReadUnsigned(text))
            *static_cast<uint32_t*>(m_field) = *value;
        return;
    case FieldKind::Double:
        if (const auto value = ReadDouble(text))
            *static_cast<double*>(m_field) = *value;
        return;
    case FieldKind::Text: {
        // A text may stop at an embedded terminator; the field takes what comes before it.
        const size_t end = text.find(u'\0');
        CopySettingsText(*static_cast<SettingsText*>(m_field), text.substr(0, end));
        return;
    }
    }
}

} // namespace vorlan::engine
