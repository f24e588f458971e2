// The options tree's rows and bindings, and the radio and history rules.
#include "shell/settings/options_model.h"

#include "engine/settings/settings_block.h"

namespace vorlan::shell {
namespace {

using engine::SettingsBlock;

// Headings' strings, the parents named below.
constexpr std::uint32_t StateSave = 137;
constexpr std::uint32_t RotateCount = 262;
constexpr std::uint32_t UserInterface = 226;
constexpr std::uint32_t PauseOn = 223;
constexpr std::uint32_t HistoryCount = 272;
constexpr std::uint32_t StartExit = 263;
constexpr std::uint32_t LoadSave = 264;
constexpr std::uint32_t Sound = 150;
constexpr std::uint32_t ChannelMask = 163;
constexpr std::uint32_t Input = 145;
constexpr std::uint32_t Background = 140;
constexpr std::uint32_t Priority = 216;

// The row carries no setting, so the page has nothing to exchange for it. Its text id doubles as
// the key by which later rows name it as their parent.
OptionRow Heading(std::uint32_t text, int icon, std::uint32_t parent) {
    return {OptionKind::Heading, text, icon, parent, nullptr};
}
// The setting is a function taking the block, not a pointer into one, so this constant table
// serves whichever block is passed in. The returned reference lets the same row both load and
// store.
OptionRow Check(std::uint32_t text, std::uint32_t parent, bool& (*setting)(SettingsBlock&)) {
    return {OptionKind::Check, text, 0, parent, setting};
}
// One such row stands for several tree items; the page expands it by kind, which is why the text
// id stays 0 and the setting null.
OptionRow Group(OptionKind kind, std::uint32_t parent) {
    return {kind, 0, 0, parent, nullptr};
}

// A heading must come before the rows that name it as parent, because the page looks parents up
// among the headings inserted so far. Heading text ids must also be unique, or the lookup finds
// the first. LoadSave, for example, follows StartExit and precedes its own three checks.
const OptionRow Rows[] = {
    Heading(StateSave, 1, 0),
    Check(144, StateSave, [](SettingsBlock& b) -> bool& { return b.restore_sram; }),
    Check(OptionTakeHistory, StateSave,
          [](SettingsBlock& b) -> bool& { return b.save_state_rotate; }),
    Heading(RotateCount, 0, StateSave),
    Group(OptionKind::RotateRadios, RotateCount),
    Heading(UserInterface, 3, 0),
    Heading(PauseOn, 3, UserInterface),
    Check(221, PauseOn, [](SettingsBlock& b) -> bool& { return b.wait_for_menu; }),
    Check(222, PauseOn, [](SettingsBlock& b) -> bool& { return b.wait_for_load; }),
    Check(151, PauseOn, [](SettingsBlock& b) -> bool& { return b.wait_for_setting; }),
    Heading(HistoryCount, 0, UserInterface),
    Group(OptionKind::HistoryRadios, HistoryCount),
    Check(206, UserInterface, [](SettingsBlock& b) -> bool& { return b.auto_hide_mouse; }),
    Check(238, UserInterface, [](SettingsBlock& b) -> bool& { return b.auto_hide_caption; }),
    Heading(StartExit, 3, 0),
    Heading(LoadSave, 2, StartExit),
    Check(239, LoadSave, [](SettingsBlock& b) -> bool& { return b.load_last_loaded_rom; }),
    Check(OptionRestoreOnStart, LoadSave,
          [](SettingsBlock& b) -> bool& { return b.save_state_restore_first; }),
    Check(OptionSaveOnExit, LoadSave,
          [](SettingsBlock& b) -> bool& { return b.save_state_save_last; }),
    Check(143, StartExit, [](SettingsBlock& b) -> bool& { return b.run_one_only; }),
    Check(158, StartExit, [](SettingsBlock& b) -> bool& { return b.confirm_exit; }),
    Check(225, StartExit, [](SettingsBlock& b) -> bool& { return b.save_screen_mode; }),
    Heading(Sound, 4, 0),
    Heading(ChannelMask, 0, Sound),
    Group(OptionKind::ChannelChecks, ChannelMask),
    Heading(Input, 5, 0),
    Check(240, Input, [](SettingsBlock& b) -> bool& { return b.renderer.merge_lr_modifier_key; }),
    Check(214, Input, [](SettingsBlock& b) -> bool& { return b.reset_controller_type; }),
    Heading(Background, 2, 0),
    Check(141, Background, [](SettingsBlock& b) -> bool& { return b.renderer.run_background; }),
    Check(142, Background,
          [](SettingsBlock& b) -> bool& { return b.renderer.accept_key_background; }),
    Check(241, Background,
          [](SettingsBlock& b) -> bool& { return b.renderer.accept_shortcut_background; }),
    Heading(Priority, 0, 0),
    Group(OptionKind::PriorityRadios, Priority),
};

} // namespace

std::span<const OptionRow> OptionRows() {
    return Rows;
}

// With RotateCounts, a stored 5 gives index 2, while a stored 7 matches nothing and gives index 3,
// shown as 10.
std::size_t ChoiceFor(std::span<const std::int32_t> values, std::int32_t stored) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == stored)
            return i;
    }
    // The empty case is split off because size() - 1 would wrap around. The 0 returned then is not
    // a usable index.
    return values.empty() ? 0 : values.size() - 1;
}

// The results index PriorityValues. ChoiceFor would not do here: its fallback is the last entry,
// so a stored 7 would show as low instead of normal.
std::size_t PriorityChoice(std::int32_t stored) {
    if (stored == 1)
        return 0;
    if (stored == -1)
        return 2;
    return NormalPriority;
}

// The states passed in are those after the click. An id other than the three linked ones returns
// them unchanged.
HistoryLinks ApplyHistoryLink(HistoryLinks now, std::uint32_t clicked_id) {
    if (clicked_id == OptionTakeHistory && !now.take_history) {
        now.save_on_exit = false;
        now.restore_on_start = false;
    } else if ((clicked_id == OptionSaveOnExit || clicked_id == OptionRestoreOnStart) &&
               (now.save_on_exit || now.restore_on_start)) {
        // Unchecking one dependent item while the other stays checked also lands here, harmlessly,
        // as the history is then already on. Unchecking the last one leaves the history as it was.
        now.take_history = true;
    }
    return now;
}

// The block is only read, so an unlisted count stays in it until StoreOptionChoices runs.
OptionChoices LoadOptionChoices(const SettingsBlock& block) {
    return {ChoiceFor(RotateCounts, block.save_state_rotate_num),
            ChoiceFor(HistoryCounts, block.load_history_num), PriorityChoice(block.cpu_priority)};
}

void StoreOptionChoices(const OptionChoices& choices, SettingsBlock& block) {
    // An index past the end leaves the stored count alone; the priority below falls back to 0
    // instead.
    if (choices.rotate < RotateCounts.size())
        block.save_state_rotate_num = RotateCounts[choices.rotate];
    if (choices.history < HistoryCounts.size())
        block.load_history_num = HistoryCounts[choices.history];
    block.cpu_priority =
        choices.priority < PriorityValues.size() ? PriorityValues[choices.priority] : 0;
}

} // namespace vorlan::shell
