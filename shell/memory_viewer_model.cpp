/*
 * Keeps a window of 16-byte rows over a 24-bit address space and a nibble cursor inside it. The
 * scroll position counts rows from address 0, and the cursor row counts from the top visible row,
 * so a byte's address is the top address plus 16 times the row plus half the column. Scroll
 * changes pass through SetPosition, which clamps to a range that depends on the row count; Resize
 * must therefore run before a stored address is restored. Keys, typing and the wheel move the
 * cursor first where they can and scroll at the edges through ApplyScroll. Bytes are not cached:
 * painting and typing read them from the engine each time.
 */
#include "shell/memory_viewer_model.h"

#include "shell/text_format.h"

#include <algorithm>
#include <cstdio>

namespace vorlan::shell {

// With 28 visible rows the highest position is 0x100000 - 28 = 0xFFFE4, which puts the row at
// FFFFF0 last on screen.
std::int32_t MemoryViewerModel::ScrollMax() const {
    return std::max(0, TotalRows - m_row_count);
}

void MemoryViewerModel::Resize(std::int32_t client_height) {
    // A height of 368 gives (368 - 32) / 12 = 28 rows, and anything under 44 gives none. The count
    // comes first because both clamps below depend on it.
    m_row_count = std::max(0, (client_height - 32) / RowHeight);
    SetPosition(m_position);
    m_row = std::clamp(m_row, 0, LastRow());
}

void MemoryViewerModel::SetCursor(std::int32_t row, std::int32_t column) {
    m_row = std::clamp(row, 0, LastRow());
    m_column = std::clamp(column, 0, Columns - 1);
}

void MemoryViewerModel::SetPosition(std::int32_t position) {
    m_position = std::clamp(position, 0, ScrollMax());
}

void MemoryViewerModel::ScrollToAddress(std::uint32_t address) {
    // The low digit is dropped: 012345 lands on row 0x1234. Near the end of the space the clamp
    // leaves the address further down the screen instead of on the top row.
    SetPosition(static_cast<std::int32_t>((address & AddressMask) / RowBytes));
}

void MemoryViewerModel::ApplyScroll(Scroll kind, std::int32_t track_position) {
    switch (kind) {
    case Scroll::LineUp: SetPosition(m_position - 1); break;
    case Scroll::LineDown: SetPosition(m_position + 1); break;
    // A page is a fixed 16 rows, or 256 bytes, whatever the window's height.
    case Scroll::PageUp: SetPosition(m_position - 16); break;
    case Scroll::PageDown: SetPosition(m_position + 16); break;
    case Scroll::Track: SetPosition(track_position); break;
    case Scroll::Top: SetPosition(0); break;
    case Scroll::Bottom: SetPosition(ScrollMax()); break;
    case Scroll::EndScroll: break;
    }
}

void MemoryViewerModel::Wheel(std::int32_t delta, std::uint32_t key_state) {
    // An exact comparison: Ctrl together with Shift or a mouse button scrolls by lines.
    const bool page = key_state == WheelControlOnly;
    const bool up = delta > 0;
    const std::int64_t magnitude = delta < 0 ? -static_cast<std::int64_t>(delta) : delta;
    // Rounds up, so a started step counts: 120 gives 4 steps, 40 gives 2 and 0 gives none. The
    // 64-bit magnitude lets even the smallest 32-bit delta be negated.
    const std::int64_t steps = (magnitude + WheelStep - 1) / WheelStep;
    const Scroll kind =
        page ? (up ? Scroll::PageUp : Scroll::PageDown) : (up ? Scroll::LineUp : Scroll::LineDown);
    for (std::int64_t i = 0; i < steps; ++i)
        ApplyScroll(kind);
}

void MemoryViewerModel::AdvanceRow() {
    const std::uint32_t next_row_address =
        TopAddress() + static_cast<std::uint32_t>(m_row + 1) * RowBytes;
    // From the row at FFFFF0 the next address would be 0x1000000, so the cursor stays on the last
    // nibble.
    if (next_row_address > AddressMask) {
        m_column = Columns - 1;
        return;
    }
    m_column = 0;
    if (++m_row > LastRow()) {
        m_row = LastRow();
        ApplyScroll(Scroll::LineDown);
    }
}

// Moves by whole bytes: the vertical keys clear the column's low bit and so land on a high nibble,
// while Home and End keep the column. At the window's edge the cursor row stays and the contents
// scroll.
void MemoryViewerModel::PressKey(Key key) {
    switch (key) {
    case Key::Up:
        m_column &= ~1;
        if (--m_row < 0) {
            m_row = 0;
            ApplyScroll(Scroll::LineUp);
        }
        break;
    case Key::Down:
        m_column &= ~1;
        if (++m_row > LastRow()) {
            m_row = LastRow();
            ApplyScroll(Scroll::LineDown);
        }
        break;
    case Key::Left:
        // From a low nibble the cursor goes to the same byte's high one, 5 to 4; from a high
        // nibble it goes to the previous byte, 4 to 2. A negative result means the row's start was
        // passed.
        m_column = (m_column & 1) ? m_column - 1 : m_column - 2;
        if (m_column < 0) {
            if (m_row > 0) {
                --m_row;
                m_column = Columns - 1;
            } else {
                m_column = 0;
                ApplyScroll(Scroll::LineUp);
            }
        }
        break;
    case Key::Right:
        // Columns 4 and 5 both go to 6; 30 and 31 give 32 and move on to the next row.
        m_column = (m_column & ~1) + 2;
        if (m_column >= Columns)
            AdvanceRow();
        break;
    case Key::PageUp:
        m_column &= ~1;
        if (m_row - 16 >= 0) {
            m_row -= 16;
        } else {
            ApplyScroll(Scroll::PageUp);
            // After a page scroll the cursor keeps its screen row, unless the view has reached the
            // top, where it goes to the first row.
            if (TopAddress() == 0)
                m_row = 0;
        }
        break;
    case Key::PageDown:
        m_column &= ~1;
        if (m_row + 16 <= LastRow()) {
            m_row += 16;
        } else {
            ApplyScroll(Scroll::PageDown);
            // At the last position the sum is 0x1000000; one row higher it is 0xFFFFF0, below the
            // mask. So this holds just at the bottom.
            if (TopAddress() + static_cast<std::uint32_t>(m_row_count) * RowBytes >= AddressMask)
                m_row = LastRow();
        }
        break;
    case Key::Home:
        m_row = 0;
        ApplyScroll(Scroll::Top);
        break;
    case Key::End:
        m_row = LastRow();
        ApplyScroll(Scroll::Bottom);
        break;
    }
}

bool MemoryViewerModel::Type(char16_t ch) {
    if (m_row_count <= 0 || !m_memory)
        return false;
    if (ch >= u'a' && ch <= u'z')
        ch = static_cast<char16_t>(ch - u'a' + u'A');
    std::uint8_t nibble;
    if (ch >= u'0' && ch <= u'9')
        nibble = static_cast<std::uint8_t>(ch - u'0');
    else if (ch >= u'A' && ch <= u'F')
        nibble = static_cast<std::uint8_t>(ch - u'A' + 10);
    else
        return false;
    // Two columns make a byte: top 001000, row 2 and column 5 give 001022, low nibble.
    const std::uint32_t address = (TopAddress() + static_cast<std::uint32_t>(m_row) * RowBytes +
                                   static_cast<std::uint32_t>(m_column / 2)) &
                                  AddressMask;
    std::uint8_t value = 0;
    // A byte that could not be read is left alone rather than overwritten with a guess.
    if (m_memory->ReadByte(&value, address) < 0)
        return false;
    // The other nibble is kept from the byte just read: typing A over 3C gives AC on an even
    // column and 3A on an odd one.
    value = (m_column & 1) ? static_cast<std::uint8_t>((value & 0xF0) | nibble)
                           : static_cast<std::uint8_t>((value & 0x0F) | (nibble << 4));
    m_memory->WriteByte(address, value);
    if (++m_column >= Columns)
        AdvanceRow();
    return true;
}

bool MemoryViewerModel::Click(std::int32_t x, std::int32_t y) {
    const std::int32_t dx = x - 52;
    const std::int32_t dy = y - FirstRowTop;
    // A byte takes 18 pixels, 12 for its digits and 6 for the gap, which is refused. At x = 106,
    // dx is 54, so byte 3 and column 6. A miss leaves the cursor where it was.
    if (dx < 0 || dx >= 288 || dy < 0 || dy >= RowHeight * m_row_count || dx % 18 >= 12)
        return false;
    m_column = 2 * (dx / 18);
    m_row = dy / RowHeight;
    return true;
}

void MemoryViewerModel::JumpTo(std::int64_t address) {
    const std::uint32_t masked = static_cast<std::uint32_t>(address) & AddressMask;
    ScrollToAddress(masked);
    // Removing an earlier entry first makes a repeated jump move it to the front, so the history
    // holds no duplicates.
    m_history.erase(std::remove(m_history.begin(), m_history.end(), masked), m_history.end());
    m_history.insert(m_history.begin(), masked);
    if (m_history.size() > HistoryLimit)
        m_history.resize(HistoryLimit);
}

// Reads up to the first character that is no hex digit, so "12G4" is 0x12 and text without digits
// is 0. Out-of-range values saturate: "FFFFFFFF" gives 7FFFFFFF, which JumpTo then masks to
// FFFFFF.
std::int64_t MemoryViewerModel::ParseAddress(std::u16string_view text) {
    constexpr std::int64_t LongMax = 0x7FFFFFFF;
    constexpr std::int64_t LongMin = -LongMax - 1;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    auto digit = [&](std::size_t at) { return at < text.size() ? HexDigitValue(text[at]) : -1; };
    // "0x" counts as a prefix only when a digit follows it.
    if (digit(i) == 0 && i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        digit(i + 2) >= 0)
        i += 2;
    std::int64_t value = 0;
    bool overflow = false;
    for (int d; (d = digit(i)) >= 0; ++i) {
        value = value * 16 + d;
        // One more than LongMax is let through because its negative is exactly LongMin. Capping
        // here also keeps the next multiplication within 64 bits.
        if (value > LongMax + 1) {
            overflow = true;
            value = LongMax + 1;
        }
    }
    if (negative)
        return overflow || -value < LongMin ? LongMin : -value;
    return overflow || value > LongMax ? LongMax : value;
}

void MemoryViewerModel::Restore(const std::int32_t (&history)[HistoryLimit],
                                std::int32_t last_address) {
    m_history.clear();
    for (const std::int32_t stored : history) {
        // Tested before masking, which would turn the empty mark into the valid address FFFFFF.
        if (stored == -1)
            continue;
        const std::uint32_t masked = static_cast<std::uint32_t>(stored) & AddressMask;
        if (std::find(m_history.begin(), m_history.end(), masked) == m_history.end())
            m_history.push_back(masked);
    }
    ScrollToAddress(static_cast<std::uint32_t>(last_address));
}

void MemoryViewerModel::SaveHistory(std::int32_t (&history)[HistoryLimit]) const {
    // Entries are at most FFFFFF, so none can be mistaken for the -1 of an empty slot.
    for (std::size_t i = 0; i < m_history.size() && i < HistoryLimit; ++i)
        history[i] = static_cast<std::int32_t>(m_history[i]);
}

std::string MemoryViewerModel::HistoryText(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", address);
    return text;
}

std::vector<std::uint8_t> MemoryViewerModel::ReadVisible() const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_row_count + 1) * RowBytes, 0);
    // A failed read may have filled part of the buffer, so all of it is zeroed again.
    if (m_memory && m_memory->ReadBlock(bytes.data(), TopAddress(),
                                        static_cast<std::uint32_t>(bytes.size())) < 0)
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

bool MemoryViewerModel::IsShown(std::uint8_t byte, Charset charset) {
    if (byte >= 0x20 && byte <= 0x7E)
        return true;
    // The Japanese code page's half-width katakana are single-byte characters; its lead
    // bytes (0x81-0x9F, 0xE0-0xFC) are not.
    return charset == Charset::ShiftJis && byte >= 0xA1 && byte <= 0xDF;
}

// The line is 8 + 48 + 1 + 16 = 73 characters long. Each byte yields exactly one character at the
// end, a dot if it cannot be shown, so that the cursor cells line up.
std::string MemoryViewerModel::RowText(std::int32_t row, const std::uint8_t* bytes,
                                       Charset charset) const {
    char text[16];
    std::snprintf(text, sizeof text, "%06X  ",
                  (TopAddress() + static_cast<std::uint32_t>(row) * RowBytes) & AddressMask);
    std::string line = text;
    for (std::int32_t i = 0; i < RowBytes; ++i) {
        std::snprintf(text, sizeof text, "%02X ", bytes[i]);
        line += text;
    }
    line += ' ';
    for (std::int32_t i = 0; i < RowBytes; ++i)
        line += IsShown(bytes[i], charset) ? static_cast<char>(bytes[i]) : '.';
    return line;
}

std::int32_t MemoryViewerModel::HexCellX(std::int32_t column) {
    // Three character cells go to a byte, two digits and a space: column 5 is 51 + 6 * 7 = 93.
    return 51 + CellWidth * (3 * (column / 2) + column % 2);
}

std::int32_t MemoryViewerModel::CharCellX(std::int32_t column) {
    // Both nibbles of a byte share one character, so columns 4 and 5 both give 357.
    return 345 + CellWidth * (column / 2);
}

} // namespace vorlan::shell
