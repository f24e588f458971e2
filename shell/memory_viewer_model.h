// The memory viewer's state without its window: the cursor, the scroll position, the address
// history, the mapping of clicks, keys and wheel turns, nibble typing and the text of a row.
// The window feeds it its messages and paints what it says. Every address the model hands to
// the engine lies inside the 24-bit space: single-byte reads and writes reach the console
// unchanged, so an address typed or stored beyond it must never get there.
#pragma once

#include "engine/engine_interfaces.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::shell {

class MemoryViewerModel {
public:
    static constexpr std::int32_t RowBytes = 16;
    static constexpr std::int32_t Columns = 32; // nibbles a row
    static constexpr std::int32_t TotalRows = 0x100000;
    static constexpr std::int32_t HistoryLimit = 10;
    static constexpr std::uint32_t AddressMask = 0xFFFFFF;
    static constexpr std::int32_t TextLeft = 4;
    static constexpr std::int32_t FirstRowTop = 28;
    static constexpr std::int32_t RowHeight = 12;
    static constexpr std::int32_t CellWidth = 6;
    static constexpr std::int32_t WheelStep = 30;
    static constexpr std::uint32_t WheelControlOnly = 0x0008; // the key state of Ctrl alone
    static constexpr const char* HeaderLine =
        "ADDR    +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F  0123456789ABCDEF";

    enum class Scroll { LineUp, LineDown, PageUp, PageDown, Track, Top, Bottom, EndScroll };
    enum class Key { Up, Down, Left, Right, PageUp, PageDown, Home, End };
    // Which characters the font shows: the Japanese code page's single-byte ones, or the
    // C locale's when the view fell back to character set 0.
    enum class Charset { ShiftJis, Plain };

    // The memory may be null (the engine refused it): reads give zeros and typing does nothing.
    // The model holds no reference; its owner keeps the interface alive.
    explicit MemoryViewerModel(engine::IEngineMemory* memory = nullptr) : m_memory(memory) {}
    void SetMemory(engine::IEngineMemory* memory) { m_memory = memory; }

    // The row count from the client height, the range follows; position and cursor row are
    // clamped into them.
    void Resize(std::int32_t client_height);
    std::int32_t RowCount() const { return m_row_count; }
    std::int32_t ScrollMax() const;
    std::int32_t ScrollPosition() const { return m_position; }
    std::uint32_t TopAddress() const { return static_cast<std::uint32_t>(m_position) * RowBytes; }
    std::int32_t CursorColumn() const { return m_column; }
    std::int32_t CursorRow() const { return m_row; }
    void SetCursor(std::int32_t row, std::int32_t column);

    // One scroll-bar message; track_position is used only by Track.
    void ApplyScroll(Scroll kind, std::int32_t track_position = 0);
    // A wheel turn: one line (or page, with Ctrl alone) for each started step of 30.
    void Wheel(std::int32_t delta, std::uint32_t key_state);
    void PressKey(Key key);
    // A typed character; returns whether it was a hex digit that was written.
    bool Type(char16_t ch);
    // A left click in client coordinates; returns whether it landed on a byte's digits.
    bool Click(std::int32_t x, std::int32_t y);

    // Scrolls to an address (masked, its row clamped to the range) and puts it at the front
    // of the history.
    void JumpTo(std::int64_t address);
    // What the address box's text means, as wcstol with base 16 reads it (a 32-bit long).
    static std::int64_t ParseAddress(std::u16string_view text);
    // The stored values: the history slots (-1 empty), newest first, and the last top address.
    void Restore(const std::int32_t (&history)[HistoryLimit], std::int32_t last_address);
    // Writes the used history slots in order and leaves the rest as they are.
    void SaveHistory(std::int32_t (&history)[HistoryLimit]) const;
    const std::vector<std::uint32_t>& History() const { return m_history; }
    static std::string HistoryText(std::uint32_t address); // "%06x"

    // (row count + 1) rows of bytes from the top address, zeros where nothing could be read.
    std::vector<std::uint8_t> ReadVisible() const;
    // Row r's text from its 16 bytes: "%06X  ", 16 × "%02X ", " ", the characters.
    std::string RowText(std::int32_t row, const std::uint8_t* bytes, Charset charset) const;
    static bool IsShown(std::uint8_t byte, Charset charset);
    // Where the cursor's two inverted cells lie.
    static std::int32_t HexCellX(std::int32_t column);
    static std::int32_t CharCellX(std::int32_t column);

private:
    std::int32_t LastRow() const { return m_row_count > 0 ? m_row_count - 1 : 0; }
    void SetPosition(std::int32_t position);
    void ScrollToAddress(std::uint32_t address);
    // Moves to the next row's first nibble, or stays on column 31 when that row would start
    // beyond the address space.
    void AdvanceRow();

    engine::IEngineMemory* m_memory;
    std::int32_t m_row_count = 0;
    std::int32_t m_position = 0;
    std::int32_t m_column = 0;
    std::int32_t m_row = 0;
    std::vector<std::uint32_t> m_history; // newest first
};

} // namespace vorlan::shell
