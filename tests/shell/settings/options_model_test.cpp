// The options page's model: stored values to radio choices and back, the history link, and
// the tree table's bindings.
#include "engine/settings/settings_block.h"
#include "shell/settings/options_model.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace vorlan::shell {
namespace {

// Checks the options page's logic without a window. Values go from a settings block to radio
// choices and back, which replaces a number outside its group by the last member. The history link
// is a function from the boxes after a click to their corrected state, and the row table is walked
// once to check its order and the settings it binds.
TEST(OptionsModel, StoredValuesOutsideAGroupShowAndStoreItsLastMember) {
    struct Case {
        std::int32_t rotate, history, priority;
        std::int32_t stored_rotate, stored_history, stored_priority;
        const char* why;
    };
    constexpr Case cases[] = {
        {5, 10, 0, 5, 10, 0, "the defaults are members"},
        {7, 12, 2, 10, 30, 0, "outside: the last member; priority 2 shows normal"},
        {1, 30, 1, 1, 30, 1, "first and last members, high priority"},
        {0, 0, -1, 10, 30, -1, "zero is no member; low priority"},
    };
    // Loading and storing use the same block, so the second case turns 7 into 10, 12 into 30 and
    // priority 2 into 0 with no choice made by a user.
    for (const Case& c : cases) {
        auto block = std::make_unique<engine::SettingsBlock>();
        block->save_state_rotate_num = c.rotate;
        block->load_history_num = c.history;
        block->cpu_priority = c.priority;
        const OptionChoices choices = LoadOptionChoices(*block);
        StoreOptionChoices(choices, *block);
        EXPECT_EQ(block->save_state_rotate_num, c.stored_rotate) << c.why;
        EXPECT_EQ(block->load_history_num, c.stored_history) << c.why;
        EXPECT_EQ(block->cpu_priority, c.stored_priority) << c.why;
    }
    // The choice is a position in the group, not the priority itself: 1 maps to position 0 and -1
    // to position 2.
    EXPECT_EQ(PriorityChoice(2), NormalPriority) << "標準";
    EXPECT_EQ(PriorityChoice(1), 0u) << "高い";
    EXPECT_EQ(PriorityChoice(-1), 2u) << "低い";
}

TEST(OptionsModel, HistoryLinkKeepsTheDependentItemsConsistent) {
    struct Case {
        HistoryLinks after_click;
        std::uint32_t clicked;
        HistoryLinks result;
        const char* why;
    };
    // The first member is the state after the clicked box has already changed. In the third case
    // save on exit has just been ticked with the history off, so the link turns the history on and
    // leaves the restore alone.
    constexpr Case cases[] = {
        {{false, true, true}, OptionTakeHistory, {false, false, false}, "history off: both off"},
        {{true, true, false}, OptionTakeHistory, {true, true, false}, "history on: untouched"},
        {{false, true, false}, OptionSaveOnExit, {true, true, false}, "save on exit needs it"},
        {{false, false, true}, OptionRestoreOnStart, {true, false, true}, "so does the restore"},
        {{false, false, false}, OptionSaveOnExit, {false, false, false}, "unchecking one: nothing"},
        {{false, true, true}, 144, {false, true, true}, "another item: no rule"},
    };
    for (const Case& c : cases) {
        const HistoryLinks r = ApplyHistoryLink(c.after_click, c.clicked);
        EXPECT_EQ(r.take_history, c.result.take_history) << c.why;
        EXPECT_EQ(r.save_on_exit, c.result.save_on_exit) << c.why;
        EXPECT_EQ(r.restore_on_start, c.result.restore_on_start) << c.why;
    }
}

TEST(OptionsModel, TreeRowsBindDistinctSettingsUnderKnownParents) {
    auto block = std::make_unique<engine::SettingsBlock>();
    std::set<bool*> bound;
    // Zero is the parent id of top-level rows, so it counts as known from the start.
    std::set<std::uint32_t> headings = {0};
    int top_level = 0, checks = 0, icons_in_range = 0;
    for (const OptionRow& row : OptionRows()) {
        // Headings join the set as they are met, so a row listed before its parent fails here.
        EXPECT_TRUE(headings.count(row.parent_id)) << row.text_id << ": parent comes first";
        switch (row.kind) {
        case OptionKind::Heading:
            headings.insert(row.text_id);
            top_level += row.parent_id == 0;
            icons_in_range += row.icon >= 0 && row.icon < int(OptionHeadingIcons.size());
            break;
        case OptionKind::Check:
            ++checks;
            ASSERT_NE(row.setting, nullptr) << row.text_id;
            // The accessor returns a reference into the block, and its address identifies the
            // setting. A second insertion of the same address reports false, which exposes two
            // rows bound to one setting.
            EXPECT_TRUE(bound.insert(&row.setting(*block)).second) << row.text_id << " twice";
            break;
        case OptionKind::RotateRadios:
        case OptionKind::HistoryRadios:
        case OptionKind::PriorityRadios:
        case OptionKind::ChannelChecks: break;
        }
    }
    EXPECT_EQ(top_level, 7) << "the page opens with seven headings";
    // One is taken off for the zero put in at the start. The left side counts rows and the right
    // side distinct ids, so a repeated heading id would fail here as well as a bad icon index.
    EXPECT_EQ(icons_in_range, static_cast<int>(headings.size()) - 1);
    EXPECT_EQ(checks, 18);
    const bool* channels = block->sound.ch_enabled;
    // The eight channel flags lie side by side, so an address range is enough to tell that no
    // check row is bound to one of them.
    for (bool* field : bound)
        EXPECT_FALSE(field >= channels && field < channels + 8) << "channels are their own row";
}

} // namespace
} // namespace vorlan::shell
