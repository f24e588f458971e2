// The tables that tie numbers to the user interface: the 62 shortcut commands (shared by the
// menus, the shortcut dispatch and the shortcut settings page) and the 12 texts the engine
// asks for by index.
#pragma once

#include "engine/settings/key_defaults.h"

#include <array>
#include <cstdint>
#include <string>

namespace vorlan::engine {
struct IEngine;
struct KeyPair;
} // namespace vorlan::engine

namespace vorlan::shell {

struct ShortcutRow {
    std::uint32_t command; // WM_COMMAND id, the menu item's
    std::uint32_t text_id; // description in the string table
    const char* key_name;  // the row of ShortcutDefaults: INI keys name + "_main" / "_sub"
};

// Row i is shortcut i of the input chain, of the settings' key pairs and of RunShortcut.
extern const std::array<ShortcutRow, engine::ShortcutCount> ShortcutTable;

inline constexpr std::size_t EngineTextCount = 12;
// String ids by engine text index: the eight function keys in the settings' order (R before
// L), then the SPC-saved text, the two archive texts and the open-failure text.
extern const std::array<std::uint32_t, EngineTextCount> EngineTextTable;

// "sub + main" when the sub key has a name other than "N/A", else the main key's name alone.
std::u16string ShortcutLabel(engine::IEngine& engine, const engine::KeyPair& keys,
                             bool merge_left_right);

} // namespace vorlan::shell
