// The check tree's portable rules: images per state, clicks, the radio rule among siblings,
// hot tracking, and the plain masks' geometry checked against the shapes they must have.
#include "shell/settings/check_tree_model.h"

#include <gtest/gtest.h>
#include <vector>

namespace vorlan::shell {
namespace {

using namespace check_tree;

// Checks the rules that turn an item's flag bits into an image number, a click action or new
// flags, with no window involved. An item is a 32-bit value made of a kind bit plus Checked and
// Hot; Heading, with no bits set, stands for an item of neither kind. The later tests read the
// masks pixel by pixel through Pixel and then tie the state image numbers to the masks they are
// drawn from.
constexpr std::uint32_t Heading = 0;

TEST(CheckTreeModel, ImageFollowsKindCheckedAndHot) {
    struct Case {
        std::uint32_t flags;
        int image;
    };
    // Checked comes before clear and check items before radio items, and Hot adds 4: a clear radio
    // item is 4 and becomes 8 under the mouse. -1 means no state image applies.
    constexpr Case cases[] = {
        {CheckItem | Checked, 1},
        {CheckItem, 2},
        {RadioItem | Checked, 3},
        {RadioItem, 4},
        {CheckItem | Checked | Hot, 5},
        {CheckItem | Hot, 6},
        {RadioItem | Checked | Hot, 7},
        {RadioItem | Hot, 8},
        {Heading, -1},
        {Heading | Checked | Hot, -1}, // a heading keeps its icon
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckTreeImage(c.flags), c.image) << c.flags;
}

TEST(CheckTreeModel, RadioSelectionClearsOnlyItsRadioSiblings) {
    struct Case {
        std::vector<std::uint32_t> before;
        std::size_t item;
        bool value;
        std::vector<std::uint32_t> after;
        bool changed;
        const char* why;
    };
    const Case cases[] = {
        {{RadioItem, RadioItem | Checked, CheckItem | Checked, Heading},
         0,
         true,
         {RadioItem | Checked, RadioItem, CheckItem | Checked, Heading},
         true,
         "the check item and the heading among them keep their bits"},
        {{RadioItem | Checked, RadioItem},
         0,
         false,
         {RadioItem | Checked, RadioItem},
         false,
         "unchecking a radio does nothing"},
        {{RadioItem | Checked, RadioItem},
         0,
         true,
         {RadioItem | Checked, RadioItem},
         false,
         "selecting the selected one changes nothing"},
        {{CheckItem, CheckItem | Checked},
         1,
         false,
         {CheckItem, CheckItem},
         true,
         "a check item takes the value alone"},
        {{CheckItem | Hot}, 0, true, {CheckItem | Checked | Hot}, true, "the hot bit stays"},
        {{Heading, RadioItem}, 0, true, {Heading, RadioItem}, false, "a heading never changes"},
        {{RadioItem}, 3, true, {RadioItem}, false, "an index outside the siblings"},
    };
    for (const Case& c : cases) {
        // SetCheckedAmong edits the vector it is given, so the constant case is copied first. Its
        // return value says whether a bit changed.
        std::vector<std::uint32_t> flags = c.before;
        EXPECT_EQ(SetCheckedAmong(flags, c.item, c.value), c.changed) << c.why;
        EXPECT_EQ(flags, c.after) << c.why;
    }
}

TEST(CheckTreeModel, ClicksAndHotTracking) {
    EXPECT_EQ(ActionForClick(CheckItem), ClickAction::Check);
    EXPECT_EQ(ActionForClick(CheckItem | Checked), ClickAction::Uncheck);
    EXPECT_EQ(ActionForClick(RadioItem | Checked), ClickAction::Select) << "stays selected";
    EXPECT_EQ(ActionForClick(Heading), ClickAction::ExpandOrCollapse);

    // The second argument says whether the mouse is on the item, the third whether visual styles
    // are on. Both must hold for Hot to be set; otherwise a Hot bit already there is taken off.
    EXPECT_EQ(WithHot(CheckItem, true, true), CheckItem | Hot);
    EXPECT_EQ(WithHot(RadioItem | Hot, false, true), RadioItem) << "the mouse moved on";
    EXPECT_EQ(WithHot(CheckItem, true, false), CheckItem) << "no hot look without a theme";
    EXPECT_EQ(WithHot(CheckItem | Hot, true, false), CheckItem);
    EXPECT_EQ(WithHot(Heading, true, true), Heading);
}

// Bit 15 of a row is the leftmost pixel, so x = 0 shifts by 15 and x = 15 by 0. Both coordinates
// must lie in 0 to 15.
bool Pixel(const MaskRows& rows, int x, int y) {
    return (rows[y] >> (15 - x)) & 1;
}

TEST(CheckTreeModel, BoxMasksAreATwoPixelFrameOverOneToThirteen) {
    const MaskRows box = StateMaskRows(StateMask::Unchecked);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 1 && x <= 13 && y >= 1 && y <= 13;
            // edge is also true outside the square, as at x = 0, so it counts only together with
            // inside: (7, 2) is set, (7, 7) and (0, 7) are not.
            const bool edge = x <= 2 || x >= 12 || y <= 2 || y >= 12;
            EXPECT_EQ(Pixel(box, x, y), inside && edge) << x << "," << y;
        }
    }
    // The checked box is the same frame with a mark inside it, clear of the frame.
    const MaskRows checked = StateMaskRows(StateMask::Checked);
    int mark = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (Pixel(box, x, y))
                EXPECT_TRUE(Pixel(checked, x, y)) << x << "," << y;
            else if (Pixel(checked, x, y)) {
                ++mark;
                // Staying within 4 to 10 leaves a clear pixel at 3 and at 11 between mark and
                // frame.
                EXPECT_TRUE(x >= 4 && x <= 10 && y >= 4 && y <= 10) << x << "," << y;
            }
        }
    }
    // A missing mark would pass the loop above, so a minimum size is asked for.
    EXPECT_GE(mark, 10);
}

TEST(CheckTreeModel, RadioMasksAreATwelvePixelRingWithAFourPixelDot) {
    const MaskRows ring = StateMaskRows(StateMask::RadioClear);
    const MaskRows dot = StateMaskRows(StateMask::RadioSelected);
    // The bounds start inside out, so the first set pixel replaces them and an empty mask fails
    // the checks below.
    int left = 16, right = -1, top = 16, bottom = -1;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (!Pixel(ring, x, y))
                continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            // The middle lies between pixels 7 and 8, so a half turn takes (2, 7) to (13, 8).
            EXPECT_EQ(Pixel(ring, 15 - x, 15 - y), true) << "symmetric about the middle";
        }
    }
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 13);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 13);
    // Two pixels thick where the ring crosses the middle row: columns 2-3 and 12-13.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(Pixel(ring, x, 7), x == 2 || x == 3 || x == 12 || x == 13) << x;
    int dot_left = 16, dot_right = -1, dot_top = 16, dot_bottom = -1;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (Pixel(ring, x, y)) {
                // The selected mask must contain the whole ring; what it has beyond the ring is
                // measured as the dot.
                EXPECT_TRUE(Pixel(dot, x, y));
            } else if (Pixel(dot, x, y)) {
                dot_left = std::min(dot_left, x), dot_right = std::max(dot_right, x);
                dot_top = std::min(dot_top, y), dot_bottom = std::max(dot_bottom, y);
            }
        }
    }
    EXPECT_EQ(dot_left, 6);
    EXPECT_EQ(dot_right, 9);
    EXPECT_EQ(dot_top, 6);
    EXPECT_EQ(dot_bottom, 9);
    EXPECT_EQ(StateMaskRows(StateMask::Empty), MaskRows{});
}

TEST(CheckTreeModel, EachStateImageDrawsFromItsMask) {
    // Indexed by image number. The hot images 5 to 8 repeat the masks of 1 to 4, and the array
    // needs an entry for each number below StateImageCount.
    const StateMask expected[] = {
        StateMask::Empty,         StateMask::Checked,       StateMask::Unchecked,
        StateMask::RadioSelected, StateMask::RadioClear,    StateMask::Checked,
        StateMask::Unchecked,     StateMask::RadioSelected, StateMask::RadioClear};
    for (int image = 0; image < StateImageCount; ++image)
        EXPECT_EQ(MaskForImage(image), expected[image]) << image;
}

} // namespace
} // namespace vorlan::shell
