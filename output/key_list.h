// The pressed-input list built from one poll's device states, and key capture over it. The
// state records have the layouts of the input library's standard data formats.
#pragma once

#include "output/key_code.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vorlan::output {

constexpr std::size_t KeyboardStateBytes = 256;
constexpr std::size_t MaxJoysticks = 16;
constexpr std::size_t JoystickAxes = 6; // X, Y, Z, X rotation, Y rotation, Z rotation

struct JoystickState {
    std::int32_t axes[JoystickAxes]; // in -100..100, made relative to the rest position
    std::int32_t sliders[2];
    std::uint32_t pov[4];     // hundredths of a degree clockwise from up; low word 0xFFFF centred
    std::uint8_t buttons[32]; // bit 7 pressed
};
static_assert(sizeof(JoystickState) == 80);

struct MouseState {
    std::int32_t x, y, z; // movement since the last poll
    std::uint8_t buttons[4];
};
static_assert(sizeof(MouseState) == 16);

// Makes each axis relative to the rest position read when the joystick was opened.
void SubtractRest(JoystickState& state, const std::int32_t (&rest)[JoystickAxes]);

// Rebuilds keys from one poll: keyboard keys (never the lock and mode keys), then each
// joystick's buttons, axes and hats, then the mouse (null: none). Keeps keys' capacity.
void BuildKeyList(std::span<const std::uint8_t, KeyboardStateBytes> keyboard,
                  std::span<const JoystickState> joysticks, const MouseState* mouse,
                  std::vector<KeyEntry>& keys);

bool FindKey(std::span<const KeyEntry> keys, const KeyEntry& key);

// Key capture, one call per capture tick after a poll: the first keyboard or joystick entry
// among positions 0 .. cursor, or {0, 0, 0} with the cursor moved on by one.
class KeyCapture {
public:
    KeyEntry Next(std::span<const KeyEntry> keys);
    std::uint32_t Cursor() const { return m_cursor; }

private:
    std::uint32_t m_cursor = 0;
};

} // namespace vorlan::output
