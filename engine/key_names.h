// The display names of keys and joystick inputs, as the key settings show them.
#pragma once

#include "output/key_code.h"

#include <array>
#include <string>

namespace vorlan::engine {

// 256 names by DirectInput keyboard scan code; the unnamed codes are empty. Kept as UTF-16
// text, so the Japanese names read the same on every system.
extern const std::array<const char16_t*, 256> KeyNameTable;

// The name of an input: "N/A" for no key and for mouse inputs, the table entry for a key
// (left and right Ctrl, Shift and Alt merged into one name when asked), "Pad%d-..." texts for
// joystick axes, buttons and hats, and the empty text for kinds above 11.
std::u16string KeyName(output::KeyCode code, bool merge_left_right);

} // namespace vorlan::engine
