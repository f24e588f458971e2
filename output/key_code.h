// One pressed input as a packed 32-bit `KeyCode` (in which every key setting is stored), its
// unpacked `KeyEntry`, and the `DisplayMode` record of one full-screen mode.
#pragma once

#include <cstdint>

namespace vorlan::output {

// kind << 24 | (device & 0xFF) << 16 | (index & 0xFFFF); 0 is no key.
using KeyCode = std::uint32_t;

enum class KeyKind : std::uint32_t {
    Keyboard = 0, // index: DirectInput scan code 1-255 (0x80 set for extended keys)
    MouseX = 1,   // index: the movement of this poll
    MouseY = 2,
    MouseButton = 3, // device 0 left, 1 right; index: the state byte (0x80)
    JoystickX = 4,   // index 0 beyond +50, 1 beyond -50
    JoystickY = 5,
    JoystickButton = 6, // index: button 0-15
    JoystickPov = 7,    // index: hat * 16 + direction (0 up, 1 right, 2 down, 3 left)
    JoystickZ = 8,
    JoystickRotationX = 9,
    JoystickRotationY = 10,
    JoystickRotationZ = 11,
};

struct KeyEntry {
    std::uint32_t kind = 0;
    std::uint32_t device = 0;
    std::int32_t index = 0;

    friend bool operator==(const KeyEntry&, const KeyEntry&) = default;
};

constexpr KeyCode PackKey(const KeyEntry& key) {
    return key.kind << 24 | (key.device & 0xFF) << 16 |
           (static_cast<std::uint32_t>(key.index) & 0xFFFF);
}

// The index comes back zero-extended, as key settings are compared.
constexpr KeyEntry UnpackKey(KeyCode code) {
    return {code >> 24, (code >> 16) & 0xFF, static_cast<std::int32_t>(code & 0xFFFF)};
}

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits_per_pixel = 0;
    std::uint32_t refresh_hz = 0; // 0: the adapter's default

    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};
static_assert(sizeof(DisplayMode) == 16, "copied out to the front end as 16-byte records");

} // namespace vorlan::output
