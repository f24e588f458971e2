// Page 7 of the settings sheet: the remaining switches and small choices in one check tree
// (save states, what pauses the emulation, the interface, start-up and exit, the sound
// channels, input, background behaviour, the process priority), built from OptionRows().
#pragma once

#include "shell/settings/check_tree_win32.h"
#include "shell/settings/options_model.h"
#include "shell/settings/settings_page_win32.h"

#include <array>
#include <vector>

namespace vorlan::shell {

class OptionsPage final : public SettingsPage<OptionsPage> {
public:
    OptionsPage();
    ~OptionsPage() override;

    static std::span<const platform::MessageEntry<OptionsPage>> MessageMap();

    // The tree, for the tests that click it.
    CheckTree& Tree() { return m_tree; }

private:
    struct BoundCheck {
        HTREEITEM item;
        std::uint32_t text_id;
        bool& (*setting)(engine::SettingsBlock& block);
        std::size_t channel; // ChannelChecks: 0..7; otherwise unused
    };

    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnTreeClick(NMHDR*);
    LRESULT OnApply(NMHDR*);
    void DoDataExchange(bool save);

    HTREEITEM AddHeading(std::uint32_t text_id, int icon, HTREEITEM parent);
    HTREEITEM AddCheck(const std::wstring& text, HTREEITEM parent);
    HTREEITEM AddNumberRadio(std::int32_t number, HTREEITEM parent);
    HTREEITEM FindCheck(std::uint32_t text_id) const;

    CheckTree m_tree;
    HIMAGELIST m_images = nullptr;
    std::vector<BoundCheck> m_checks;
    std::array<HTREEITEM, RotateCounts.size()> m_rotate_items = {};
    std::array<HTREEITEM, HistoryCounts.size()> m_history_items = {};
    std::array<HTREEITEM, PriorityValues.size()> m_priority_items = {};
    OptionChoices m_choices;
};

} // namespace vorlan::shell
