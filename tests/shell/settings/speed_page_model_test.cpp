// The speed page's exchange order, its stop at the first field that holds no number, and its
// clamps.
#include "engine/settings/settings_block.h"
#include "shell/settings/speed_page_model.h"

#include <gtest/gtest.h>
#include <map>

namespace vorlan::shell {
namespace {

// The page's controls as a table: check states, and edits that hold a number or not.
class FakeFields final : public PageFields {
public:
    // An id never set reads as unchecked. count has to come first, because at throws on a missing
    // id.
    bool IsChecked(int id) const override { return m_checked.count(id) && m_checked.at(id); }
    void SetChecked(int id, bool checked) override { m_checked[id] = checked; }
    // The text mark wins over any number still stored for the id. Without a mark, at throws for an
    // id never written, so the fields must be loaded before they are read.
    std::optional<std::int32_t> ReadInt(int id) const override {
        if (m_text.count(id))
            return std::nullopt;
        return m_ints.at(id);
    }
    // Erasing the mark makes a field readable again after WriteText.
    void WriteInt(int id, std::int32_t value) override {
        m_ints[id] = value;
        m_text.erase(id);
    }
    // Only marks the field as holding no number; the text itself does not matter to the exchange.
    void WriteText(int id) { m_text[id] = true; }

private:
    std::map<int, bool> m_checked;
    std::map<int, std::int32_t> m_ints;
    std::map<int, bool> m_text;
};

TEST(SpeedPageExchange, RoundTripsEveryProfile) {
    engine::RendererSettings stored;
    FakeFields fields;
    LoadSpeedFields(stored, fields);
    EXPECT_TRUE(fields.IsChecked(1013)) << "normal_auto";
    EXPECT_FALSE(fields.IsChecked(1038)) << "fast_limit";
    EXPECT_EQ(fields.ReadInt(1016), 999) << "fast_fps";
    EXPECT_EQ(fields.ReadInt(1018), 120) << "fast_fps2 is 1018, not 1019";
    EXPECT_EQ(fields.ReadInt(1019), 0) << "fast_skip2";

    fields.WriteInt(1011, 3);
    fields.WriteInt(1018, 75);
    fields.SetChecked(1039, false);
    engine::RendererSettings saved;
    // 0 means that every edit held a number; otherwise the result is the id of the first one that
    // did not.
    EXPECT_EQ(SaveSpeedFields(saved, fields), 0);
    EXPECT_EQ(saved.normal_skip, 3);
    EXPECT_EQ(saved.fast_fps2, 75);
    EXPECT_FALSE(saved.fast_limit2);
    EXPECT_EQ(saved.fast_fps, 999);
}

TEST(SpeedPageExchange, StopsAtTheFirstFieldWithoutANumber) {
    engine::RendererSettings settings;
    FakeFields fields;
    LoadSpeedFields(settings, fields);
    fields.WriteInt(1015, 4);      // fast_skip, after the bad field
    fields.SetChecked(1017, true); // fast_auto, after the bad field
    fields.WriteText(1012);        // normal_fps
    // Differs from the 2 written to the field on the next line, so the check below can tell a
    // value that was read from one left alone.
    settings.normal_skip = 7;
    fields.WriteInt(1011, 2);

    EXPECT_EQ(SaveSpeedFields(settings, fields), 1012) << "the page beeps and focuses this edit";
    EXPECT_EQ(settings.normal_skip, 2) << "fields before the bad one are read";
    EXPECT_EQ(settings.normal_fps, 0) << "the bad field stores 0";
    // The field held 4, so a 9 here shows that the exchange stopped before reaching it.
    EXPECT_EQ(settings.fast_skip, 9) << "fields after it keep their stored values";
    EXPECT_FALSE(settings.fast_auto);
    ClampSpeedSettings(settings);
    EXPECT_EQ(settings.normal_fps, 1) << "the 0 is clamped like any other value";
}

// Skips are kept within 0 to 9 and frame rates within 1 to 999: 12 becomes 9, -3 becomes 0 and
// 5000 becomes 999. The 9 and the 1 already lie on a limit and must stay.
TEST(SpeedPageClamps, LimitSkipsAndFrameRates) {
    engine::RendererSettings settings;
    settings.normal_skip = 12;
    settings.fast_skip = -3;
    settings.fast_skip2 = 9;
    settings.normal_fps = 0;
    settings.fast_fps = 5000;
    settings.fast_fps2 = 1;
    ClampSpeedSettings(settings);
    EXPECT_EQ(settings.normal_skip, 9);
    EXPECT_EQ(settings.fast_skip, 0);
    EXPECT_EQ(settings.fast_skip2, 9);
    EXPECT_EQ(settings.normal_fps, 1);
    EXPECT_EQ(settings.fast_fps, 999);
    EXPECT_EQ(settings.fast_fps2, 1);
}

} // namespace
} // namespace vorlan::shell
