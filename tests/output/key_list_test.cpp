// Building the pressed-input list from device states, key packing and key capture.
#include "output/key_list.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::output {
namespace {

constexpr std::uint32_t Centred = 0xFFFFFFFFu;

// One set of device states. All starts at rest, with a mouse present but still, so a test sees
// entries only for what it changes.
struct Poll {
    std::array<std::uint8_t, KeyboardStateBytes> keyboard{};
    std::vector<JoystickState> joysticks;
    MouseState mouse{};
    bool has_mouse = true;

    // The returned reference points into the vector, so it is good only until the next
    // AddJoystick, which may move the elements.
    JoystickState& AddJoystick() {
        JoystickState state{};
        // A hat value of 0 means up, so a zeroed state would report a direction on all its hats.
        for (auto& pov : state.pov)
            pov = Centred;
        joysticks.push_back(state);
        return joysticks.back();
    }
    std::vector<KeyEntry> Keys() const {
        std::vector<KeyEntry> keys;
        // A null mouse pointer means that there is no mouse device.
        BuildKeyList(keyboard, joysticks, has_mouse ? &mouse : nullptr, keys);
        return keys;
    }
};

using Keys = std::vector<KeyEntry>;

TEST(KeyList, KeyboardKeysExceptTheLockAndModeKeys) {
    Poll poll;
    for (const std::uint8_t code : {0x3A, 0x45, 0x46, 0x70, 0x94})
        poll.keyboard[code] = 0x80;
    EXPECT_EQ(poll.Keys(), Keys{}) << "Caps, Num and Scroll Lock, Kana and Kanji never appear";

    // The lock keys set above are still down, so the next check also shows that they don't hide
    // ordinary keys.
    poll.keyboard[0x1E] = 0x80; // A
    poll.keyboard[0x9D] = 0x80; // right Ctrl
    poll.keyboard[0x20] = 0x7F; // bit 7 clear: not pressed
    poll.keyboard[0] = 0x80;    // scan code 0 is never a key
    EXPECT_EQ(poll.Keys(), (Keys{{0, 0, 0x1E}, {0, 0, 0x9D}}));
    // Keyboard entries have kind 0 and device 0, so the packed code is simply the scan code.
    EXPECT_EQ(PackKey({0, 0, 0x1E}), 0x1Eu);
    EXPECT_EQ(PackKey({0, 0, 0x9D}), 0x9Du);
}

struct AxisCase {
    std::size_t axis;
    std::int32_t value;
    Keys expected;
    const char* why;
};

TEST(KeyList, JoystickAxesBeyondHalfWay) {
    // Index 0 is the positive direction and 1 the negative. The kinds run 4, 5, then 8 to 11,
    // because 6 and 7 are the joystick's buttons and hats.
    const AxisCase cases[] = {
        {0, -100, {{4, 1, 1}}, "fully left on joystick 1"},
        {0, -50, {}, "exactly -50 is not beyond"},
        {0, 51, {{4, 1, 0}}, "just beyond +50"},
        {1, 100, {{5, 1, 0}}, "Y down"},
        {2, -60, {{8, 1, 1}}, "Z has kind 8"},
        {3, 70, {{9, 1, 0}}, "X rotation"},
        {4, -70, {{10, 1, 1}}, "Y rotation"},
        {5, 99, {{11, 1, 0}}, "Z rotation"},
    };
    for (const AxisCase& c : cases) {
        Poll poll;
        // The first joystick stays at rest and adds nothing, so the expected device number is 1
        // and not the default 0.
        poll.AddJoystick();
        poll.AddJoystick().axes[c.axis] = c.value;
        EXPECT_EQ(poll.Keys(), c.expected) << c.why;
    }
    EXPECT_EQ(PackKey({4, 1, 1}), 0x04010001u);
}

struct PovCase {
    std::uint32_t value;
    Keys expected;
    const char* why;
};

TEST(KeyList, PovHatsGiveOneOrTwoDirections) {
    // Hat values are hundredths of a degree, in eight sectors of 4500 centred on the directions.
    // The results fit (value + 2250) / 4500 modulo 8: 2249 gives 0, 2250 gives 1, and 35999 gives
    // 8, which wraps to 0. Diagonals yield two entries, lower direction number first.
    const PovCase cases[] = {
        {0, {{7, 0, 0}}, "up"},
        {4500, {{7, 0, 0}, {7, 0, 1}}, "up-right: up first"},
        {9000, {{7, 0, 1}}, "right"},
        {13500, {{7, 0, 1}, {7, 0, 2}}, "down-right"},
        {18000, {{7, 0, 2}}, "down"},
        {27000, {{7, 0, 3}}, "left"},
        {31500, {{7, 0, 0}, {7, 0, 3}}, "up-left: lower bit first"},
        {35999, {{7, 0, 0}}, "just short of a full turn wraps to up"},
        {2249, {{7, 0, 0}}, "sector edge below up-right"},
        {2250, {{7, 0, 0}, {7, 0, 1}}, "sector edge of up-right"},
        {Centred, {}, "centred"},
        {0x0000FFFFu, {}, "a low word of 0xFFFF is centred"},
    };
    for (const PovCase& c : cases) {
        Poll poll;
        poll.AddJoystick().pov[0] = c.value;
        EXPECT_EQ(poll.Keys(), c.expected) << c.why;
    }
    Poll hat3;
    hat3.AddJoystick().pov[3] = 18000;
    // The index joins hat and direction as hat * 16 + direction, so hat 3 down is 50.
    EXPECT_EQ(hat3.Keys(), (Keys{{7, 0, 3 * 16 + 2}})) << "hat 3 down";
}

TEST(KeyList, JoystickButtonsBelowSixteenOnly) {
    Poll poll;
    JoystickState& j = poll.AddJoystick();
    j.buttons[0] = 0x80;
    // Button 15 is the last one reported; 16 and 31 fit in the state but are left out.
    j.buttons[15] = 0x80;
    j.buttons[16] = 0x80;
    j.buttons[31] = 0x80;
    EXPECT_EQ(poll.Keys(), (Keys{{6, 0, 0}, {6, 0, 15}}));
}

TEST(KeyList, OrderIsKeyboardJoysticksThenMouse) {
    Poll poll;
    poll.mouse = {-3, 2, 0, {0x80, 0x80, 0, 0}};
    poll.AddJoystick().buttons[2] = 0x80;
    JoystickState& second = poll.AddJoystick();
    second.axes[0] = 80;
    second.pov[0] = 0;
    second.buttons[1] = 0x80;
    poll.keyboard[0x2C] = 0x80;
    EXPECT_EQ(poll.Keys(), (Keys{{0, 0, 0x2C},
                                 {6, 0, 2},
                                 {6, 1, 1},
                                 {4, 1, 0},
                                 {7, 1, 0},
                                 {1, 0, -3},
                                 {2, 0, 2},
                                 {3, 0, 0x80},
                                 {3, 1, 0x80}}))
        << "buttons, then axes, then hats within a joystick";
    EXPECT_EQ(PackKey({1, 0, -3}), 0x0100FFFDu) << "movement packed in the low 16 bits";

    poll.has_mouse = false;
    // Five of the nine entries above come from the keyboard and joysticks; the four mouse entries
    // go.
    EXPECT_EQ(poll.Keys().size(), 5u) << "without a mouse device no mouse entries";
}

TEST(KeyList, RestPositionsAreSubtracted) {
    JoystickState state{};
    state.axes[0] = 30;
    state.axes[5] = -10;
    const std::int32_t rest[JoystickAxes] = {-30, 0, 0, 0, 0, 20};
    SubtractRest(state, rest);
    // 30 - (-30) = 60, so an axis whose raw value is within the 50 limit can pass it once its rest
    // position is taken off.
    EXPECT_EQ(state.axes[0], 60);
    EXPECT_EQ(state.axes[5], -30);
}

TEST(KeyCode, UnpackingZeroExtendsTheIndex) {
    // 0xFFFD stays 65533 and does not turn back into -3, so packing and unpacking a negative
    // movement gives a different entry.
    EXPECT_EQ(UnpackKey(0x0100FFFDu), (KeyEntry{1, 0, 0xFFFD}));
    EXPECT_EQ(UnpackKey(0x0B0F0001u), (KeyEntry{11, 15, 1}));
    // Unmasked, device 0x1FF would carry into the kind and turn 6 into 7, a hat instead of a
    // button.
    EXPECT_EQ(PackKey({6, 0x1FF, 0x12345}), 0x06FF2345u) << "device and index are masked";
    EXPECT_TRUE(FindKey(Keys{{0, 0, 0x1E}}, UnpackKey(0x1E)));
    EXPECT_FALSE(FindKey(Keys{{1, 0, -3}}, UnpackKey(0x0100FFFDu)))
        << "a negative movement does not match its zero-extended code";
}

TEST(KeyCapture, ReturnsKeyboardOrJoystickInputsAndStepsPastMouseOnlyPolls) {
    KeyCapture capture;
    const Keys mouse_only = {{1, 0, 5}, {2, 0, -1}, {3, 0, 0x80}};
    // An empty entry means nothing was captured; it can't be mistaken for a key, since scan code 0
    // is not one.
    EXPECT_EQ(capture.Next(mouse_only), KeyEntry{});
    EXPECT_EQ(capture.Cursor(), 1u);
    EXPECT_EQ(capture.Next(mouse_only), KeyEntry{});
    EXPECT_EQ(capture.Cursor(), 2u);
    EXPECT_EQ(capture.Next(mouse_only), KeyEntry{});
    EXPECT_EQ(capture.Cursor(), 3u);
    // The cursor is 3, just past the three entries, so it starts again at 0 and steps to 1.
    EXPECT_EQ(capture.Next(mouse_only), KeyEntry{}) << "the cursor wraps past the list's end";
    EXPECT_EQ(capture.Cursor(), 1u);

    // The cursor stands at 1, on the mouse entry, yet the key before it is found: a capture does
    // not depend on where the cursor happens to be.
    const Keys held = {{0, 0, 0x1E}, {1, 0, 5}};
    EXPECT_EQ(capture.Next(held), (KeyEntry{0, 0, 0x1E})) << "a held key comes at once";
    EXPECT_EQ(capture.Cursor(), 1u) << "and leaves the cursor";
    EXPECT_EQ(capture.Next(Keys{{7, 2, 17}}), (KeyEntry{7, 2, 17})) << "a hat direction";
    EXPECT_EQ(capture.Next(Keys{}), KeyEntry{}) << "nothing held";
}

} // namespace
} // namespace vorlan::output
