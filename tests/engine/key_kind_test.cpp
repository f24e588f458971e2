// The kind filter of the engine's pressed-keys queries.
#include "engine/key_kind.h"

#include <gtest/gtest.h>

namespace vorlan::engine {
namespace {

struct KindCase {
    std::uint32_t mask;
    output::KeyCode code;
    bool accepted;
    const char* why;
};

TEST(KeyKindAccepted, TestsTheMaskBitOfTheInputsKind) {
    // The top byte of a code is its kind. Kinds 1 to 11 test bit kind + 2, so 0x0B000001 needs bit
    // 13. Kind 0 is the keyboard, where modifiers need bit 0 and other keys need bit 1 or bit 2.
    const KindCase cases[] = {
        {0x1, 0x1D, true, "left Ctrl is a modifier: bit 0"},
        {0x6, 0x1D, false, "a modifier does not pass on the other keyboard bits"},
        {0x1, 0xB8, true, "right Alt is a modifier"},
        {0x1, 0x9D, true, "right Ctrl is a modifier"},
        {0x1, 0x1E, false, "A is not a modifier"},
        {0x2, 0x1E, true, "other keys pass on bit 1"},
        {0x4, 0x1E, true, "or on bit 2"},
        {0x8, 0x01000005, true, "mouse X movement: kind 1 tests bit 3"},
        {0x8, 0x02000005, false, "mouse Y is kind 2: bit 4"},
        {1u << 13, 0x0B000001, true, "Z rotation, kind 11: bit 13"},
        {0xFFFFFFFF, 0x0C000001, false, "kind 12 and above never"},
        {0, 0x06000001, false, "empty mask"},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(KeyKindAccepted(c.mask, c.code), c.accepted) << c.why;
}

TEST(KeyKindAccepted, CompactsTheAcceptedCodesInOrder) {
    output::KeyCode codes[] = {0x1E, 0x1D, 0x06000002, 0x01000003, 0x2C};
    // The mask holds bit 1 for ordinary keys and bit 8 for kind 6. Ctrl (0x1D) needs bit 0 and
    // 0x01000003 needs bit 3, so both drop out and the three others close up at the front. The
    // result is the number kept.
    EXPECT_EQ(CompactAcceptedKeys(codes, 5, 0x2 | (1u << 8)), 3);
    EXPECT_EQ(codes[0], 0x1Eu);
    EXPECT_EQ(codes[1], 0x06000002u);
    EXPECT_EQ(codes[2], 0x2Cu);
}

} // namespace
} // namespace vorlan::engine
