// The options page's tree as data: its headings, check items and radio groups in order, each
// bound to its setting, and the rules between a stored value and the radio choice shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlan::engine {
struct SettingsBlock;
}

namespace vorlan::shell {

inline constexpr std::array<std::int32_t, 4> RotateCounts = {1, 3, 5, 10};
inline constexpr std::array<std::int32_t, 4> HistoryCounts = {10, 15, 20, 30};
// "高い", "標準", "低い": the tree's order of the priorities.
inline constexpr std::array<std::int32_t, 3> PriorityValues = {1, 0, -1};
inline constexpr std::size_t NormalPriority = 1;

// The member of values shown for a stored value: the matching one, else the last (which an
// apply then stores).
std::size_t ChoiceFor(std::span<const std::int32_t> values, std::int32_t stored);
// High for 1, low for -1, normal for anything else.
std::size_t PriorityChoice(std::int32_t stored);

enum class OptionKind {
    Heading,        // text, icon, parent
    Check,          // text, parent, setting
    RotateRadios,   // the numbers of RotateCounts under parent
    HistoryRadios,  // the numbers of HistoryCounts under parent
    PriorityRadios, // strings 217, 218, 219 under parent
    ChannelChecks,  // "ch0" .. "ch7" under parent, "ch0_enabled" ..
};

struct OptionRow {
    OptionKind kind;
    std::uint32_t text_id;                          // the heading's or check item's string
    int icon;                                       // a heading's icon index (image 9 + icon)
    std::uint32_t parent_id;                        // the parent heading's string; 0: the root
    bool& (*setting)(engine::SettingsBlock& block); // a check item's setting
};

// The tree in the order the page inserts it.
std::span<const OptionRow> OptionRows();
// The heading icons, index 0 to 5 (resource ids of the program's own module).
inline constexpr std::array<int, 6> OptionHeadingIcons = {237, 235, 236, 230, 244, 249};

// The strings of the items the history rule links.
inline constexpr std::uint32_t OptionTakeHistory = 259; // "ステートセーブの履歴を取る"
inline constexpr std::uint32_t OptionSaveOnExit = 260;  // "終了時に状態保存を行う"
inline constexpr std::uint32_t OptionRestoreOnStart = 261; // "起動時に状態復元を行う"

// The three linked items after a click on one of them: unchecking the history unchecks both
// items that need it; checking either of them checks the history again.
struct HistoryLinks {
    bool take_history = false;
    bool save_on_exit = false;
    bool restore_on_start = false;
};
HistoryLinks ApplyHistoryLink(HistoryLinks now, std::uint32_t clicked_id);

// The radio choices, loaded from and stored into the block.
struct OptionChoices {
    std::size_t rotate = 0;
    std::size_t history = 0;
    std::size_t priority = NormalPriority;
};
OptionChoices LoadOptionChoices(const engine::SettingsBlock& block);
void StoreOptionChoices(const OptionChoices& choices, engine::SettingsBlock& block);

} // namespace vorlan::shell
