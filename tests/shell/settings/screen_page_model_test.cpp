// The screen page's display-mode list, its selection for the stored mode and its filter index.
#include "engine/settings/settings_block.h"
#include "shell/settings/screen_page_model.h"

#include <gtest/gtest.h>

namespace vorlan::shell {
namespace {

using output::DisplayMode;

// Casts each UTF-16 unit to one char, which is only faithful for ASCII. The mode texts compared
// here hold nothing but digits, spaces and Latin letters.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// The size limits are inclusive, so 320 x 240 itself is offered, and a refresh rate of 0 does not
// exclude a mode. The kept modes stay in their input order.
TEST(ScreenPageModes, OffersDrawableDepthsOfAtLeast320By240) {
    const DisplayMode modes[] = {
        {640, 480, 8, 60},   {640, 480, 24, 60}, {320, 200, 16, 70}, {320, 240, 15, 60},
        {1024, 768, 32, 75}, {800, 600, 16, 0},  {319, 240, 16, 60}, {320, 239, 32, 60},
    };
    const std::vector<DisplayMode> offered = OfferedDisplayModes(modes);
    const std::vector<DisplayMode> expected = {
        {320, 240, 15, 60}, {1024, 768, 32, 75}, {800, 600, 16, 0}};
    EXPECT_EQ(offered, expected) << "8 and 24 bpp, 320 x 200 and one pixel short are left out";
    EXPECT_TRUE(OfferedDisplayModes(std::span(modes, 2)).empty());
}

// The refresh rate is padded to two places after a separating space: 0 gives two spaces, while 120
// simply widens the column.
TEST(ScreenPageModes, ReadAsPaddedColumns) {
    EXPECT_EQ(Narrow(DisplayModeText({640, 480, 16, 60})), " 640x  480 16bpp 60Hz");
    EXPECT_EQ(Narrow(DisplayModeText({1920, 1080, 32, 0})), "1920x 1080 32bpp  0Hz");
    EXPECT_EQ(Narrow(DisplayModeText({320, 240, 15, 120})), " 320x  240 15bpp 120Hz");
}

TEST(ScreenPageModes, SelectionFallsBackFromTheStoredModeTo640By480ThenTheFirst) {
    engine::RendererSettings stored;
    stored.full_screen_width = 800;
    stored.full_screen_height = 600;
    stored.full_screen_bpp = 32;
    stored.full_screen_refresh_rate = 75;
    // Index 1 agrees in size and depth but runs at 60 Hz instead of the stored 75, so the search
    // must go on to index 2.
    const std::vector<DisplayMode> with_stored = {
        {640, 480, 16, 60}, {800, 600, 32, 60}, {800, 600, 32, 75}};
    EXPECT_EQ(SelectDisplayMode(with_stored, stored), 2) << "all four values must match";
    // Two modes are 640 x 480; the fallback ignores depth and takes the earlier one, index 1.
    const std::vector<DisplayMode> with_vga = {
        {1024, 768, 16, 60}, {640, 480, 32, 60}, {640, 480, 16, 60}};
    EXPECT_EQ(SelectDisplayMode(with_vga, stored), 1) << "the first 640 x 480 mode";
    const std::vector<DisplayMode> neither = {{1024, 768, 16, 60}, {800, 600, 16, 60}};
    EXPECT_EQ(SelectDisplayMode(neither, stored), 0);
    // An empty list gives -1, a selection that StoreDisplayMode leaves unstored, as the next test
    // shows.
    EXPECT_EQ(SelectDisplayMode({}, stored), -1);
}

TEST(ScreenPageModes, StoresOnlyASelectionInsideTheList) {
    const std::vector<DisplayMode> modes = {{1024, 768, 32, 75}};
    engine::RendererSettings settings;
    StoreDisplayMode(settings, modes, 0);
    EXPECT_EQ(settings.full_screen_width, 1024u);
    EXPECT_EQ(settings.full_screen_height, 768u);
    EXPECT_EQ(settings.full_screen_bpp, 32u);
    EXPECT_EQ(settings.full_screen_refresh_rate, 75u);

    const engine::RendererSettings defaults;
    // With one mode in the list, -1 lies just before the valid range and 1 just past it. Selection
    // 0 is equally invalid once the list is empty, and none of these calls may change a field.
    for (int selection : {-1, 1}) {
        engine::RendererSettings untouched;
        StoreDisplayMode(untouched, modes, selection);
        StoreDisplayMode(untouched, {}, 0);
        EXPECT_EQ(untouched.full_screen_width, defaults.full_screen_width) << selection;
        EXPECT_EQ(untouched.full_screen_height, defaults.full_screen_height) << selection;
        EXPECT_EQ(untouched.full_screen_bpp, defaults.full_screen_bpp) << selection;
        EXPECT_EQ(untouched.full_screen_refresh_rate, defaults.full_screen_refresh_rate);
    }
}

// The two functions work as a pair: stored index 7 in a list of five shows as -1, and applying -1
// hands 7 back, so a filter that isn't listed survives.
TEST(ScreenPageFilter, AnIndexOutsideTheListShowsNothingAndIsKept) {
    EXPECT_EQ(FilterSelection(2, 5), 2);
    EXPECT_EQ(FilterSelection(5, 5), -1);
    EXPECT_EQ(FilterSelection(-1, 5), -1);
    EXPECT_EQ(FilterSelection(0, 0), -1);
    EXPECT_EQ(AppliedFilterType(7, -1), 7) << "no choice keeps the stored index";
    EXPECT_EQ(AppliedFilterType(7, 0), 0);
}

} // namespace
} // namespace vorlan::shell
