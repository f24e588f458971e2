// The frame's geometry and the category tree's parents, apart from the windows.
#include "shell/settings/page_frame_layout.h"

#include <gtest/gtest.h>
#include <vector>

namespace vorlan::shell {
namespace {

// Each row is traced through every output. In the first, the tab spans 7 to 390, so it is 383 wide
// and the margin is (400 - 383) / 2 = 8. The shift is then 140 + 8 = 148, the sheet grows to 548,
// the tree takes 7 to 147 and the frame 155 to 538.
TEST(PageFrameLayout, WidensTheSheetAndMovesTheTabAreaByTreeWidthPlusMargin) {
    struct Case {
        std::int32_t sheet_width;
        FrameRect tab;
        std::int32_t tree_width;
        std::int32_t margin;
        const char* why;
    };
    const Case cases[] = {
        {400, {7, 7, 390, 300}, 140, 8, "even difference"},
        {401, {7, 7, 390, 300}, 140, 9, "odd difference: (401 - 383) / 2"},
        {400, {7, 7, 388, 300}, 120, 9, "odd tab width: 19 / 2 cut to 9"},
        {300, {0, 0, 303, 200}, 140, -1, "a tab wider than the sheet: -3 / 2 toward zero"},
    };
    for (const Case& c : cases) {
        const FrameGeometry g = ComputeFrameGeometry(c.sheet_width, c.tab, c.tree_width);
        EXPECT_EQ(g.margin, c.margin) << c.why;
        EXPECT_EQ(g.shift, c.tree_width + c.margin) << c.why;
        EXPECT_EQ(g.sheet_width, c.sheet_width + c.tree_width + c.margin) << c.why;
        // The tree takes over the tab area's old left edge and keeps its top and bottom; the frame
        // moves right by the shift without changing width.
        EXPECT_EQ(g.tree,
                  (FrameRect{c.tab.left, c.tab.top, c.tab.left + c.tree_width, c.tab.bottom}))
            << c.why;
        EXPECT_EQ(g.frame.left - c.tab.left, g.shift) << c.why;
        EXPECT_EQ(g.frame.right - g.frame.left, c.tab.right - c.tab.left) << c.why;
        EXPECT_EQ(g.frame.top, c.tab.top) << c.why;
        // The gap between the tree and the frame is the margin by which the tab row sat in.
        EXPECT_EQ(g.frame.left - g.tree.right, c.margin) << c.why;
    }
}

TEST(PageFrameLayout, ParentsComeFromTheLevelStack) {
    struct Case {
        std::vector<std::int32_t> levels;
        std::vector<int> parents;
        const char* why;
    };
    // A parent is the index of the nearest earlier item on a lower level, or -1 at the root. In
    // {0, 2, 2} the third item is level with the second, so both get parent 0.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1, -1, -1, -1}, "the settings sheet: flat"},
        {{0, 1, 1, 0}, {-1, 0, 0, -1}, "two children of the first, then back to the root"},
        {{0, 1, 2, 0, 1}, {-1, 0, 1, -1, 3}, "three deep, and a new branch"},
        {{0, 1, 2, 1}, {-1, 0, 1, 0}, "one level back up"},
        {{0, 2, 2}, {-1, 0, 0}, "a jump of two goes one level down"},
        {{1, 1}, {-1, -1}, "a first item below the root has no previous item"},
        {{}, {}, "no pages"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CategoryParents(c.levels), c.parents) << c.why;
}

// Eight pages allow 0 to 7. With no pages the result is still 0, not -1, so callers can't read "no
// pages" from it.
TEST(PageFrameLayout, StartPageIsClampedIntoThePages) {
    EXPECT_EQ(ClampStartPage(6, 8), 6);
    EXPECT_EQ(ClampStartPage(99, 8), 7);
    EXPECT_EQ(ClampStartPage(-5, 8), 0);
    EXPECT_EQ(ClampStartPage(3, 0), 0);
}

} // namespace
} // namespace vorlan::shell
