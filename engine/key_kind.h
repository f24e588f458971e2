// Which inputs a pressed-keys query accepts, by a mask of input kinds, as the settings pages
// and key capture ask the engine for them.
#pragma once

#include "output/key_code.h"

#include <cstdint>

namespace vorlan::engine {

// Keyboard modifiers (left and right Ctrl, Shift, Alt) test mask bit 0, other keyboard keys
// bit 1 or bit 2; kinds 1 to 11 test bit kind + 2; any other kind is refused.
bool KeyKindAccepted(std::uint32_t kind_mask, output::KeyCode code);

// Keeps, in order, the first count codes that the mask accepts; returns how many were kept.
std::int32_t CompactAcceptedKeys(output::KeyCode* codes, std::int32_t count,
                                 std::uint32_t kind_mask);

} // namespace vorlan::engine
