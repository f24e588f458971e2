// The memory viewer's model against a recording engine: history order, nibble typing through
// ReadByte and WriteByte, the cursor keys at the ends of the address space, the wheel, clicks,
// the 24-bit address rule and the row text.
#include "shell/memory_viewer_model.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

using tests::RecordingEngine;
using Model = MemoryViewerModel;

// The header takes 28 pixels and a row 12, so 32 full rows end at 412. The 4 pixels left over show
// part of one more row, which is why a read of the visible area covers 33 rows.
constexpr std::int32_t ClientHeight = 416; // the view's preferred client size: 32 rows

// A model over a scripted engine that records its calls, with a ROM marked as loaded and 32 rows
// in view. The fixture owns the engine reference that CreateComObject hands it and releases it in
// the destructor.
struct ViewerFixture {
    ViewerFixture() {
        platform::CreateComObject(&engine);
        engine->Script().rom_loaded = true;
        model.SetMemory(engine);
        model.Resize(ClientHeight);
    }
    ~ViewerFixture() { engine->Release(); }
    RecordingEngine* engine = nullptr;
    Model model;
};

// A row holds 16 bytes, so the 24-bit space has 0x100000 rows, and the highest scroll position
// leaves the last full page in view: 0x100000 - 32 = 0xFFFE0. With no full row there is nothing to
// subtract.
TEST(MemoryViewerModel, PreferredSizeGivesThirtyTwoRowsAndTheRange) {
    ViewerFixture f;
    EXPECT_EQ(f.model.RowCount(), 32);
    EXPECT_EQ(f.model.ScrollMax(), 0x100000 - 32);
    f.model.Resize(20); // smaller than the header: no rows, cursor row stays 0
    EXPECT_EQ(f.model.RowCount(), 0);
    EXPECT_EQ(f.model.ScrollMax(), 0x100000);
}

TEST(MemoryViewerModel, HistoryMovesRepeatsToTheFrontAndKeepsTen) {
    ViewerFixture f;
    f.model.JumpTo(0xA0);
    f.model.JumpTo(0xB0);
    f.model.JumpTo(0xA0);
    EXPECT_EQ(f.model.History(), (std::vector<std::uint32_t>{0xA0, 0xB0}));
    EXPECT_EQ(f.model.TopAddress(), 0xA0u);

    // The list already holds 0xA0 and 0xB0, so eight of these jumps fill it. The ninth pushes out
    // 0xB0, the tenth 0xA0 and the eleventh 0x100, which leaves 0xB00 down to 0x200.
    for (std::uint32_t a = 1; a <= 11; ++a)
        f.model.JumpTo(a * 0x100);
    ASSERT_EQ(f.model.History().size(), 10u);
    EXPECT_EQ(f.model.History().front(), 0xB00u);
    EXPECT_EQ(f.model.History().back(), 0x200u) << "the eleventh drops the oldest";
    EXPECT_EQ(Model::HistoryText(0x7e0010), "7e0010");
    EXPECT_EQ(Model::HistoryText(0xA0), "0000a0");
}

TEST(MemoryViewerModel, SavesOnlyTheUsedHistorySlots) {
    ViewerFixture f;
    f.model.JumpTo(0x10);
    f.model.JumpTo(0x20);
    // Every slot starts with a different non-zero number, so a write to a slot beyond the two used
    // ones would show. SaveHistory stores newest first and leaves the other eight as they were.
    std::int32_t slots[Model::HistoryLimit] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    f.model.SaveHistory(slots);
    const std::int32_t expected[Model::HistoryLimit] = {0x20, 0x10, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < Model::HistoryLimit; ++i)
        EXPECT_EQ(slots[i], expected[i]) << "slot " << i;
}

// The byte under the cursor starts as 0x2F in each case. The field written is also the result
// expected from Type, and stored is the whole byte afterwards, including the nibble that must
// survive.
struct NibbleCase {
    std::int32_t column;
    char16_t typed;
    bool written;
    std::uint8_t stored;
    std::int32_t next_column;
    const char* why;
};

TEST(MemoryViewerModel, TypingReplacesTheNibbleUnderTheCursor) {
    const NibbleCase cases[] = {
        {0, u'1', true, 0x1F, 1, "high nibble"},
        {1, u'1', true, 0x21, 2, "low nibble"},
        {0, u'g', false, 0x2F, 0, "not a hex digit"},
        {0, u'a', true, 0xAF, 1, "lower case is taken"},
        {1, u'F', true, 0x2F, 2, "upper case"},
    };
    for (const NibbleCase& c : cases) {
        ViewerFixture f;
        f.model.JumpTo(0x7E0000);
        f.engine->Script().memory[0x7E0010] = 0x2F;
        // With the top at 0x7E0000, row 1 begins at 0x7E0010. Columns count nibbles, so 0 and 1
        // are the high and low digit of that same byte.
        f.model.SetCursor(1, c.column);
        // The jump and the cursor move may have left calls in the record; clearing it lets the
        // exact list below cover Type alone.
        f.engine->ClearCalls();
        EXPECT_EQ(f.model.Type(c.typed), c.written) << c.why;
        EXPECT_EQ(f.engine->Script().memory[0x7E0010], c.stored) << c.why;
        EXPECT_EQ(f.model.CursorColumn(), c.next_column) << c.why;
        // The byte is read first because the other nibble has to be kept: typing 1 on the high
        // digit of 0x2F gives 0x1F, on the low digit 0x21. A digit that leaves the value unchanged
        // is still written, and a rejected character reaches the engine with neither a read nor a
        // write.
        if (c.written)
            EXPECT_EQ(f.engine->Calls(),
                      (std::vector<std::string>{"ReadByte(0x7e0010)",
                                                "WriteByte(0x7e0010, " +
                                                    std::string(c.stored == 0x1F   ? "0x1f"
                                                                : c.stored == 0x21 ? "0x21"
                                                                : c.stored == 0xAF ? "0xaf"
                                                                                   : "0x2f") +
                                                    ")"}))
                << c.why;
        else
            EXPECT_TRUE(f.engine->Calls().empty()) << c.why;
    }
}

// No SetMemory call here: Type must report false and leave the cursor where it is.
TEST(MemoryViewerModel, TypingWithoutMemoryChangesNothing) {
    Model model;
    model.Resize(ClientHeight);
    EXPECT_FALSE(model.Type(u'1'));
    EXPECT_EQ(model.CursorColumn(), 0);
}

// Rows count from the top of the view, not from address 0. Columns run from 0 to 31, two for each
// byte, with the high nibble on the even one.
struct KeyCase {
    std::int32_t top_row; // scroll position; -1 for the maximum
    std::int32_t row, column;
    Model::Key key;
    std::int32_t want_top; // -1 for the maximum
    std::int32_t want_row, want_column;
    const char* why;
};

TEST(MemoryViewerModel, KeysMoveTheCursorAndScroll) {
    using K = Model::Key;
    // Scroll positions start at 0, so -1 cannot be mistaken for a real one. The loop swaps it for
    // the model's own maximum.
    constexpr std::int32_t Max = -1;
    // A page here is 16 rows, half the view. Page Down from row 10 just moves to row 26; from row
    // 20 it would reach 36, so the view scrolls from 5 to 21 and the cursor row stays. If the
    // scroll hits the maximum, the cursor goes to row 31. Left and Right step by bytes, except at
    // a row's start, where Left lands on column 31, and at the very end, where Right reaches the
    // last low nibble. Up, Down and the page keys go to the high nibble (3 becomes 2), while Home
    // and End keep the column.
    const KeyCase cases[] = {
        {Max, 31, 30, K::Right, Max, 31, 31, "Right on the last byte at the maximum"},
        {Max, 31, 31, K::Right, Max, 31, 31, "Right on the last low nibble at the maximum"},
        {0, 31, 30, K::Right, 1, 31, 0, "Right past the last row scrolls a line"},
        {0, 3, 31, K::Right, 0, 4, 0, "Right past a row's end"},
        {0, 3, 5, K::Right, 0, 3, 6, "Right from a low nibble to the next byte"},
        {0, 0, 0, K::Left, 0, 0, 0, "Left at the very top"},
        {5, 0, 0, K::Left, 4, 0, 0, "Left at (0, 0) scrolls up"},
        {5, 2, 0, K::Left, 5, 1, 31, "Left before a row's first byte"},
        {5, 2, 7, K::Left, 5, 2, 6, "Left on a low nibble"},
        {5, 2, 6, K::Left, 5, 2, 4, "Left on a high nibble"},
        {5, 0, 3, K::Up, 4, 0, 2, "Up above row 0"},
        {5, 31, 3, K::Down, 6, 31, 2, "Down past the last row"},
        {20, 10, 3, K::PageUp, 4, 10, 2, "Page Up scrolls a page"},
        {5, 10, 3, K::PageUp, 0, 0, 2, "Page Up reaching address 0 goes to row 0"},
        {5, 20, 3, K::PageUp, 5, 4, 2, "Page Up moves the cursor"},
        {0, 10, 0, K::PageUp, 0, 0, 0, "Page Up at the top goes to row 0"},
        {5, 10, 0, K::PageDown, 5, 26, 0, "Page Down moves the cursor"},
        {5, 20, 0, K::PageDown, 21, 20, 0, "Page Down scrolls a page"},
        {0x100000 - 32 - 8, 20, 0, K::PageDown, Max, 31, 0, "Page Down near the end"},
        {0x100000 - 32 - 40, 20, 0, K::PageDown, 0x100000 - 32 - 24, 20, 0, "Page Down before it"},
        {7, 9, 9, K::Home, 0, 0, 9, "Home"},
        {7, 9, 9, K::End, Max, 31, 9, "End"},
    };
    for (const KeyCase& c : cases) {
        ViewerFixture f;
        const std::int32_t max = f.model.ScrollMax();
        f.model.ApplyScroll(Model::Scroll::Track, c.top_row == Max ? max : c.top_row);
        f.model.SetCursor(c.row, c.column);
        f.model.PressKey(c.key);
        EXPECT_EQ(f.model.ScrollPosition(), c.want_top == Max ? max : std::max(0, c.want_top))
            << c.why;
        EXPECT_EQ(f.model.CursorRow(), c.want_row) << c.why;
        EXPECT_EQ(f.model.CursorColumn(), c.want_column) << c.why;
    }
}

// Row 31 of the last page is 0xFFFE0 + 31 = 0xFFFFF, and its column 31 is the low nibble of
// 0xFFFFFF. Typing normally moves one nibble on; here there is none left, so cursor and view stay
// while the write still happens.
TEST(MemoryViewerModel, TypingOnTheLastByteStaysOnColumn31) {
    ViewerFixture f;
    f.model.PressKey(Model::Key::End);
    f.model.SetCursor(31, 31);
    EXPECT_TRUE(f.model.Type(u'5'));
    EXPECT_EQ(f.model.CursorRow(), 31);
    EXPECT_EQ(f.model.CursorColumn(), 31);
    EXPECT_EQ(f.model.ScrollPosition(), f.model.ScrollMax());
    EXPECT_EQ(f.engine->Script().memory[0xFFFFFF], 0x05);
}

struct WheelCase {
    std::int32_t delta;
    std::uint32_t keys;
    std::int32_t moved; // rows, positive down
    const char* why;
};

// A line step is worth 30 units of delta, rounded up: 120 gives 4 rows and 31 gives 2. With Ctrl
// alone each step is a 16-row page, so 4 steps make 64 rows.
TEST(MemoryViewerModel, WheelScrollsLinesOrPages) {
    // These are the values of MK_SHIFT and MK_CONTROL in a Windows mouse message.
    constexpr std::uint32_t Shift = 0x0004, Control = 0x0008;
    const WheelCase cases[] = {
        {-120, 0, 4, "a notch towards the user: four lines down"},
        {-120, Control, 64, "Ctrl alone: four pages"},
        {-120, Control | Shift, 4, "Ctrl with Shift is not Ctrl alone"},
        {-120, Shift, 4, "Shift: lines"},
        {-31, 0, 2, "steps are rounded up"},
        {120, 0, -4, "positive deltas scroll up"},
        {0, 0, 0, "no turn"},
    };
    for (const WheelCase& c : cases) {
        ViewerFixture f;
        // Starting well away from both ends keeps clamping out of the result, so the difference is
        // the pure wheel movement.
        f.model.ApplyScroll(Model::Scroll::Track, 1000);
        f.model.Wheel(c.delta, c.keys);
        EXPECT_EQ(f.model.ScrollPosition() - 1000, c.moved) << c.why;
    }
}

struct HitCase {
    std::int32_t x, y;
    bool hit;
    std::int32_t row, column;
    const char* why;
};

// A byte takes 18 pixels from x = 52: 12 for its two digits, then a gap of 6. For x = 81 the
// offset is 29, which is byte 1 with remainder 11, still on a digit, so the column is 2. A hit
// selects the high nibble whichever digit was clicked.
TEST(MemoryViewerModel, ClicksLandOnTheDigitsOfAByte) {
    const HitCase cases[] = {
        {52, 28, true, 0, 0, "first digit of the first byte"},
        {52 + 18 + 11, 28 + 12 * 3 + 11, true, 3, 2, "second byte's last pixel"},
        {52 + 12, 28, false, 5, 7, "the gap between bytes"},
        {52 + 17, 40, false, 5, 7, "the gap's last pixel"},
        {51, 28, false, 5, 7, "left of the bytes"},
        {52 + 288, 28, false, 5, 7, "right of the bytes"},
        {60, 28 + 12 * 32, false, 5, 7, "below the last row"},
        {52 + 18 * 15, 28 + 12 * 31, true, 31, 30, "last byte"},
    };
    for (const HitCase& c : cases) {
        ViewerFixture f;
        // No hit in the table ends at (5, 7), so finding the cursor there proves that a miss left
        // it alone.
        f.model.SetCursor(5, 7);
        EXPECT_EQ(f.model.Click(c.x, c.y), c.hit) << c.why;
        EXPECT_EQ(f.model.CursorRow(), c.row) << c.why;
        EXPECT_EQ(f.model.CursorColumn(), c.column) << c.why;
    }
}

struct AddressCase {
    const char16_t* text;
    std::int64_t parsed;
    const char* why;
};

TEST(MemoryViewerModel, TypedAddressesParseAsBase16AndLandInRange) {
    // ParseAddress keeps the sign and the bits above 24; JumpTo does the masking. The LL suffix
    // matters: without it 0x80000000 is an unsigned int and its negation would be positive.
    const AddressCase cases[] = {
        {u"", 0, "empty"},
        {u"zz", 0, "nothing parses"},
        {u"7e0010", 0x7E0010, "plain"},
        {u"  0x7E0010zz", 0x7E0010, "blanks, prefix and trailing text"},
        {u"1000000", 0x1000000, "beyond 24 bits"},
        {u"-1", -1, "negative"},
        {u"FFFFFFFF", 0x7FFFFFFF, "overflow saturates as a 32-bit long"},
        {u"-FFFFFFFFF", -0x80000000LL, "negative overflow"},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(Model::ParseAddress(c.text), c.parsed) << c.why;
        ViewerFixture f;
        f.model.JumpTo(Model::ParseAddress(c.text));
        EXPECT_LE(f.model.ScrollPosition(), f.model.ScrollMax()) << c.why;
        EXPECT_LE(f.model.History().front(), 0xFFFFFFu) << c.why;
        // The last visible byte is the likeliest to run past the end of the address space. Calls
        // are checked by length: a write to a seven-digit address would be one character longer
        // than the longest valid one.
        f.model.SetCursor(31, 31);
        f.model.Type(u'1');
        for (const std::string& call : f.engine->Calls())
            EXPECT_LE(call.size(), std::string("WriteByte(0xffffff, 0x10)").size())
                << c.why << ": " << call;
    }
    ViewerFixture f;
    f.model.JumpTo(Model::ParseAddress(u"1000000"));
    EXPECT_EQ(f.model.TopAddress(), 0u) << "masked to 24 bits";
    // -1 masks to 0xFFFFFF, which lies in row 0xFFFFF, beyond the last allowed top row 0xFFFE0.
    f.model.JumpTo(Model::ParseAddress(u"-1"));
    EXPECT_EQ(f.model.ScrollPosition(), f.model.ScrollMax()) << "0xFFFFFF clamped";
}

TEST(MemoryViewerModel, RestoredValuesLandInRange) {
    ViewerFixture f;
    // In a saved history -1 marks an unused slot and is skipped even between used ones, so 0x10
    // survives. Other out-of-range values are masked to 24 bits: -32 becomes 0xFFFFE0.
    const std::int32_t history[Model::HistoryLimit] = {-32, 0x7FFFFFF0, -1, 0x10, -1,
                                                       -1,  -1,         -1, -1,   -1};
    f.model.Restore(history, -32);
    EXPECT_EQ(f.model.History(), (std::vector<std::uint32_t>{0xFFFFE0, 0xFFFFF0, 0x10}));
    EXPECT_EQ(f.model.ScrollPosition(), f.model.ScrollMax());
    f.model.Restore(history, 0x7FFFFFF0);
    EXPECT_EQ(f.model.ScrollPosition(), f.model.ScrollMax());
    f.model.Restore(history, 0x7E0010);
    EXPECT_EQ(f.model.TopAddress(), 0x7E0010u);
}

// A row is six address digits and two blanks, 48 characters of hex, a blank and 16 text
// characters: 73 in all, the same as the header, so the columns line up.
TEST(MemoryViewerModel, RowTextShowsControlAndLeadBytesAsDots) {
    ViewerFixture f;
    f.model.PressKey(Model::Key::End);
    // The bytes sit at the edges of the ranges: control codes, 0x7F, both Shift-JIS lead byte
    // ranges, and 0xA1 to 0xDF, the single-byte katakana. Only the ShiftJis charset passes those
    // last ones through; Plain shows a dot for everything above 0x7E.
    std::uint8_t bytes[16] = {0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x81, 0x9F,
                              0xA1, 0xDF, 0xE0, 0xFC, 0x80, 0xA0, 0x0A, 0x61};
    EXPECT_EQ(f.model.RowText(0, bytes, Model::Charset::ShiftJis).substr(0, 8), "FFFE00  ");
    // The partly shown row below the last page lies beyond 24 bits: it wraps as reads do.
    EXPECT_EQ(f.model.RowText(32, bytes, Model::Charset::ShiftJis).substr(0, 8), "000000  ");
    const std::string sjis = f.model.RowText(31, bytes, Model::Charset::ShiftJis);
    EXPECT_EQ(sjis.substr(0, 8), "FFFFF0  ");
    EXPECT_EQ(sjis.substr(8, 48), "00 1F 20 41 7E 7F 81 9F A1 DF E0 FC 80 A0 0A 61 ");
    EXPECT_EQ(sjis.substr(56), std::string(" .. A~...\xA1\xDF.....a"));
    EXPECT_EQ(f.model.RowText(0, bytes, Model::Charset::Plain).substr(57), ".. A~..........a");
    EXPECT_EQ(std::string(Model::HeaderLine).size(), 73u);
    EXPECT_EQ(sjis.size(), 73u);
}

TEST(MemoryViewerModel, ReadsTheVisibleRowsAndPlacesTheCursorCells) {
    ViewerFixture f;
    f.model.JumpTo(0x7E0000);
    f.engine->Script().memory[0x7E0001] = 0x99;
    f.engine->ClearCalls();
    const std::vector<std::uint8_t> bytes = f.model.ReadVisible();
    // One block read serves the whole view: 33 rows of 16 bytes, the partly shown row included.
    EXPECT_EQ(f.engine->Calls(), (std::vector<std::string>{"ReadBlock(0x7e0000, 528)"}));
    ASSERT_EQ(bytes.size(), 528u);
    EXPECT_EQ(bytes[1], 0x99);
    // Characters are 6 pixels wide after a margin of 3, and the hex starts at character 8: 8 * 6 +
    // 3 = 51. Column 31 is byte 15, low digit: 15 * 3 + 1 = 46 characters further. The text starts
    // at character 57, so at 345, and has one cell per byte, 15 for column 31.
    EXPECT_EQ(Model::HexCellX(0), 51);
    EXPECT_EQ(Model::HexCellX(1), 57);
    EXPECT_EQ(Model::HexCellX(31), 51 + 6 * 46);
    EXPECT_EQ(Model::CharCellX(31), 345 + 6 * 15);
}

} // namespace
} // namespace vorlan::shell
