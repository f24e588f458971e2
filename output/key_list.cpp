// Building the pressed-input list of one poll.
#include "output/key_list.h"

#include <algorithm>

namespace vorlan::output {
namespace {

// Flattens the raw device states of one poll into a list of entries, and picks a single entry out
// of such a list for key capture. BuildKeyList refills the caller's vector, and the order it adds
// in decides which entry KeyCapture meets first. Axis values must already be relative to rest,
// which SubtractRest does, because the threshold is measured from zero.
constexpr std::uint8_t Pressed = 0x80;
// Exclusive on both sides: 50 is still at rest, 51 gives index 0 and -51 gives index 1.
constexpr std::int32_t AxisThreshold = 50;

// Lock and mode keys report their toggled state, not a held key: Caps Lock, Num Lock,
// Scroll Lock, Kana, Kanji.
constexpr bool IsLockKey(std::uint32_t code) {
    return code == 0x3A || code == 0x45 || code == 0x46 || code == 0x70 || code == 0x94;
}

// In the order of JoystickState::axes. The kinds are not consecutive (Y is 5, Z is 8), so they
// cannot be computed from the axis number.
constexpr KeyKind AxisKinds[JoystickAxes] = {
    KeyKind::JoystickX,         KeyKind::JoystickY,         KeyKind::JoystickZ,
    KeyKind::JoystickRotationX, KeyKind::JoystickRotationY, KeyKind::JoystickRotationZ,
};

// Direction bits of the eight hat sectors clockwise from up: bit 0 up, 1 right, 2 down, 3 left.
constexpr std::uint32_t PovDirections[8] = {1, 3, 2, 6, 4, 12, 8, 9};

void Add(std::vector<KeyEntry>& keys, KeyKind kind, std::uint32_t device, std::int32_t index) {
    keys.push_back({static_cast<std::uint32_t>(kind), device, index});
}

} // namespace

// With a rest of 10, a reading of 65 becomes 55 and counts as pressed. Works in place, so call it
// once per reading.
void SubtractRest(JoystickState& state, const std::int32_t (&rest)[JoystickAxes]) {
    for (std::size_t axis = 0; axis < JoystickAxes; ++axis)
        state.axes[axis] -= rest[axis];
}

void BuildKeyList(std::span<const std::uint8_t, KeyboardStateBytes> keyboard,
                  std::span<const JoystickState> joysticks, const MouseState* mouse,
                  std::vector<KeyEntry>& keys) {
    keys.clear();
    // Starts at 1 because keyboard code 0 would pack to 0, which means no key.
    for (std::uint32_t code = 1; code < KeyboardStateBytes; ++code) {
        if ((keyboard[code] & Pressed) && !IsLockKey(code))
            Add(keys, KeyKind::Keyboard, 0, static_cast<std::int32_t>(code));
    }
    const std::size_t count = std::min(joysticks.size(), MaxJoysticks);
    for (std::uint32_t j = 0; j < count; ++j) {
        const JoystickState& state = joysticks[j];
        // The state has 32 buttons, but only the first 16 are reported.
        for (std::int32_t button = 0; button < 16; ++button) {
            if (state.buttons[button] & Pressed)
                Add(keys, KeyKind::JoystickButton, j, button);
        }
        for (std::size_t axis = 0; axis < JoystickAxes; ++axis) {
            if (state.axes[axis] > AxisThreshold)
                Add(keys, AxisKinds[axis], j, 0);
            else if (state.axes[axis] < -AxisThreshold)
                Add(keys, AxisKinds[axis], j, 1);
        }
        for (std::int32_t hat = 0; hat < 4; ++hat) {
            const std::uint32_t value = state.pov[hat];
            if ((value & 0xFFFF) == 0xFFFF)
                continue;
            // Adding half a sector centres each one on its direction: 4500 gives sector 1, bits 3,
            // so up and right are both added. 35000 gives 8, which the mask wraps to 0, up.
            const std::uint32_t directions = PovDirections[((value + 2250) / 4500) & 7];
            for (std::int32_t bit = 0; bit < 4; ++bit) {
                if (directions & (1u << bit))
                    Add(keys, KeyKind::JoystickPov, j, hat * 16 + bit);
            }
        }
    }
    if (mouse) {
        // The index carries the signed distance; PackKey keeps its low 16 bits, so -3 packs as
        // 0xFFFD.
        if (mouse->x != 0)
            Add(keys, KeyKind::MouseX, 0, mouse->x);
        if (mouse->y != 0)
            Add(keys, KeyKind::MouseY, 0, mouse->y);
        if (mouse->buttons[0] != 0)
            Add(keys, KeyKind::MouseButton, 0, mouse->buttons[0]);
        if (mouse->buttons[1] != 0)
            Add(keys, KeyKind::MouseButton, 1, mouse->buttons[1]);
    }
}

bool FindKey(std::span<const KeyEntry> keys, const KeyEntry& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// With a mouse movement at position 0 and a keyboard key at 1, the first call returns no key and
// moves the cursor to 1; the second finds the key. A find leaves the cursor where it is, and a
// cursor past the end of a shorter list restarts at 0.
KeyEntry KeyCapture::Next(std::span<const KeyEntry> keys) {
    if (m_cursor >= keys.size())
        m_cursor = 0;
    for (std::uint32_t i = 0; i <= m_cursor && i < keys.size(); ++i) {
        const std::uint32_t kind = keys[i].kind;
        // Kinds 4 to 11 are the joystick inputs; the mouse kinds 1 to 3 are passed over.
        if (kind == static_cast<std::uint32_t>(KeyKind::Keyboard) ||
            (kind >= static_cast<std::uint32_t>(KeyKind::JoystickX) &&
             kind <= static_cast<std::uint32_t>(KeyKind::JoystickRotationZ)))
            return keys[i];
    }
    ++m_cursor;
    return {};
}

} // namespace vorlan::output
