// Page 4 of the settings sheet: the 62 shortcut commands with their keys, each edited through
// the key-capture dialog on a double click.
#pragma once

#include "engine/settings/settings_block.h"
#include "shell/settings/settings_page_win32.h"

#include <array>
#include <span>

namespace vorlan::shell {

class ShortcutPage final : public SettingsPage<ShortcutPage> {
public:
    ShortcutPage();

    static std::span<const platform::MessageEntry<ShortcutPage>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnEditShortcut(NMHDR*);
    LRESULT OnColumnClick(NMHDR*);
    LRESULT OnApply(NMHDR*);

    std::array<engine::KeyPair, engine::ShortcutCount> m_pairs{};
};

} // namespace vorlan::shell
