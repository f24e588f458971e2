// The controller page's sweep over a fake tick: which polls assign a key, where the focus goes
// next, and what "clear" and apply touch.
#include "shell/settings/controller_sweep.h"

#include <gtest/gtest.h>
#include <memory>

namespace vorlan::shell {
namespace {

using engine::KeyCode;

// Feeds ControllerSweep polls on a clock the tests control and checks which table entries change.
// SweepRig holds the sweep, the focused field and the time: Press calls Hold with the key and then
// with 0, Hold calls Tick, and a returned field becomes the new focus. The remaining tests cover
// the map between field ids and button indexes and the copy of the finished tables into
// RendererSettings. The numbers here are ids of the page's fields, while the Index constants below
// them are positions in one player's row.
constexpr int Up = 1108, Down = 1109, Left = 1110, Right = 1111, ButtonA = 1100, ButtonB = 1101;
constexpr int Select = 1107;
constexpr std::size_t UpIndex = 3, DownIndex = 2, LeftIndex = 1, RightIndex = 0, AIndex = 11;

// Drives the sweep as the page does: the focus follows each assignment.
struct SweepRig {
    ControllerSweep sweep{engine::PadButtonTable{}};
    int focus = Up;
    std::uint32_t now_ms = 10000;

    // Holds the key for one poll, then releases it for one; returns whether it was assigned.
    bool Press(KeyCode key, int player = 0) {
        const bool assigned = Hold(key, player);
        Hold(0, player);
        return assigned;
    }
    bool Hold(KeyCode key, int player = 0) {
        now_ms += 25;
        // Tick returns the next field when it assigned the key and nothing otherwise, so one value
        // gives both the result and the focus.
        const std::optional<int> next = sweep.Tick(key, now_ms, player, focus);
        if (next)
            focus = *next;
        return next.has_value();
    }
    void Wait(std::uint32_t ms) { now_ms += ms; }
};

TEST(ControllerSweep, AssignsOneFieldPerPressAndMovesTheFocusOn) {
    SweepRig rig;
    for (KeyCode key : {0x10u, 0x11u, 0x12u, 0x13u, 0x14u}) {
        EXPECT_TRUE(rig.Press(key)) << key;
        // Press puts the release 25 ms after the assignment, so with this wait the next key
        // arrives at t + 150, clear of the 100 ms limit.
        rig.Wait(100);
    }
    const auto& pad = rig.sweep.Pads()[0];
    EXPECT_EQ(pad[UpIndex], 0x10u);
    EXPECT_EQ(pad[DownIndex], 0x11u);
    EXPECT_EQ(pad[LeftIndex], 0x12u);
    EXPECT_EQ(pad[RightIndex], 0x13u);
    EXPECT_EQ(pad[AIndex], 0x14u);
    EXPECT_EQ(rig.focus, ButtonB) << "the focus rests on the next field";

    rig.focus = Select;
    EXPECT_TRUE(rig.Press(0x20));
    EXPECT_EQ(rig.focus, Up) << "after Select the focus wraps to Up";
}

TEST(ControllerSweep, DropsANewKeyWithin100MsOfAnAssignment) {
    SweepRig rig;
    ASSERT_TRUE(rig.Hold(0x10)); // assigned at t
    rig.Hold(0);                 // t + 25
    rig.focus = Down;
    EXPECT_FALSE(rig.Hold(0x11)) << "a new key at t + 50";
    EXPECT_FALSE(rig.Hold(0x11)) << "held at t + 75: it stays dropped";
    EXPECT_FALSE(rig.Hold(0x11)) << "held at t + 100";
    EXPECT_FALSE(rig.Hold(0x11)) << "held at t + 125: still the same press";
    EXPECT_FALSE(rig.Hold(0)) << "released at t + 150";
    EXPECT_TRUE(rig.Hold(0x11)) << "pressed anew at t + 175";
    EXPECT_EQ(rig.sweep.Pads()[0][DownIndex], 0x11u);

    // The last assignment was at t + 175. The release at t + 200, the wait of 50 and the next poll
    // bring the new key to t + 275, exactly 100 ms later, so the limit itself is allowed.
    rig.Hold(0);
    rig.Wait(50);
    EXPECT_TRUE(rig.Hold(0x12)) << "a new key 100 ms after an assignment is taken";
}

TEST(ControllerSweep, AHeldKeyIsNotAssignedAgainWhenTheFocusMoves) {
    SweepRig rig;
    ASSERT_TRUE(rig.Hold(0x10));
    // Goes far past the 100 ms limit, so the refusal below comes from the key still being held.
    rig.Wait(500);
    rig.focus = Right;
    EXPECT_FALSE(rig.Hold(0x10));
    EXPECT_EQ(rig.sweep.Pads()[0][RightIndex], 0u);
    EXPECT_EQ(rig.focus, Right);
}

TEST(ControllerSweep, AssignsOnlyToAButtonFieldOfAPlayer) {
    SweepRig rig;
    rig.focus = 1039; // the player combo box
    EXPECT_FALSE(rig.Press(0x10));
    rig.Wait(200);
    rig.focus = Up;
    EXPECT_FALSE(rig.Press(0x11, -1)) << "no player selected";
    rig.Wait(200);
    EXPECT_FALSE(rig.Press(0x12, 5));
    rig.Wait(200);
    // Player 4 is accepted where 5 was refused. The refused presses left the focus on Up, which is
    // where this key goes.
    EXPECT_TRUE(rig.Press(0x13, 4));
    EXPECT_EQ(rig.sweep.Pads()[4][UpIndex], 0x13u);
    EXPECT_EQ(rig.sweep.Pads()[0][UpIndex], 0u);
}

TEST(ControllerSweep, ClearTouchesOnlyItsPlayer) {
    engine::PadButtonTable pads{};
    // A nonzero key tells untouched fields from cleared ones, which hold 0.
    for (auto& pad : pads)
        pad.fill(0x42);
    ControllerSweep sweep(pads);
    sweep.Clear(2);
    for (std::size_t player = 0; player < engine::PadCount; ++player) {
        for (KeyCode key : sweep.Pads()[player])
            EXPECT_EQ(key, player == 2 ? 0u : 0x42u) << player;
    }
}

TEST(ControllerFields, MapEveryButtonOnceAndFollowTheFocusOrder) {
    for (std::size_t button = 0; button < engine::PadButtonCount; ++button)
        EXPECT_EQ(ButtonOfField(ButtonEditIds[button]), button);
    EXPECT_FALSE(ButtonOfField(1038).has_value());
    int field = Up;
    for (int step = 0; step < 12; ++step)
        field = NextButtonField(field);
    EXPECT_EQ(field, Up) << "twelve steps go round once";
    EXPECT_EQ(NextButtonField(Right), ButtonA);
}

TEST(ControllerApply, CopiesBothWordsOfEachFunctionKeyRecord) {
    auto settings = std::make_unique<engine::RendererSettings>();
    settings->function_keys[8] = {0x77, true}; // a reserved record, beyond the page's eight
    std::array<engine::FunctionKeyRecord, engine::FunctionKeyCount> keys{};
    keys[0] = {0x2A, true};
    keys[7] = {0x3B, false};
    engine::PadButtonTable pads{};
    // The one nonzero pad entry: it must arrive, and the zeros around it must overwrite what the
    // settings held.
    pads[1][5] = 0x99;
    StoreControllerKeys(*settings, pads, keys);
    EXPECT_EQ(settings->function_keys[0].key, 0x2Au);
    EXPECT_TRUE(settings->function_keys[0].toggle);
    EXPECT_EQ(settings->function_keys[1].key, 0u);
    EXPECT_FALSE(settings->function_keys[1].toggle) << "fast_forward2's default toggle replaced";
    EXPECT_EQ(settings->function_keys[7].key, 0x3Bu);
    EXPECT_EQ(settings->function_keys[8].key, 0x77u) << "the reserved records are left alone";
    EXPECT_EQ(settings->pad_buttons[1][5], 0x99u);
    EXPECT_EQ(settings->pad_buttons[0][0], 0u) << "the whole table is replaced";
}

} // namespace
} // namespace vorlan::shell
