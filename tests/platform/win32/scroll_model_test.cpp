// The scrolling arithmetic: steps from the extent, clamped moves, and a view larger than its
// content.
#include "platform/win32/scroll_model.h"

#include <gtest/gtest.h>

namespace vorlan::platform {
namespace {

// Pins the scrolling arithmetic on bare ScrollModel objects, without a window. SetExtent fixes the
// steps and, together with SetView, the range from 0 to extent less view; Scroll and ScrollBy
// answer with the distance really moved after clamping. The second test takes one model through
// steps that build on each other, and the third changes the sizes under a model that is already
// scrolled.
TEST(ScrollModel, StepsAreAHundredthAndATenthOfTheExtentAtLeastOnePixel) {
    struct Case {
        int extent, line, page;
        const char* why;
    };
    constexpr Case cases[] = {
        {1000, 10, 100, "plain division"},
        {999, 9, 99, "cut toward zero"},
        {100, 1, 10, "the directory page's width"},
        {50, 1, 5, "a line step under a pixel becomes one"},
        {5, 1, 1, "both steps become one"},
        {0, 1, 1, "an empty content still steps"},
    };
    for (const Case& c : cases) {
        ScrollModel model;
        model.SetExtent(c.extent, c.extent);
        EXPECT_EQ(model.Vertical().line_step, c.line) << c.why;
        EXPECT_EQ(model.Vertical().page_step, c.page) << c.why;
        EXPECT_EQ(model.Horizontal().line_step, c.line) << c.why;
    }
}

TEST(ScrollModel, MovesStopAtBothEnds) {
    ScrollModel model;
    model.SetView(100, 200);
    model.SetExtent(100, 1000); // vertical range 0..800, line 10, page 100
    struct Step {
        ScrollAction action;
        int track;
        int moved, position;
        const char* why;
    };
    // Each row starts where the one before it ended: a track from 110 to 795 moves 685, and the
    // page after it gets only 5 of its 100 before the limit of 800.
    constexpr Step steps[] = {
        {ScrollAction::LineBack, 0, 0, 0, "already at the start"},
        {ScrollAction::LineForward, 0, 10, 10, "one line"},
        {ScrollAction::PageForward, 0, 100, 110, "one page"},
        {ScrollAction::Track, 795, 685, 795, "dragged near the end"},
        {ScrollAction::PageForward, 0, 5, 800, "a page past the end stops at it"},
        {ScrollAction::Track, 5000, 0, 800, "a track beyond the range"},
        {ScrollAction::Start, 0, -800, 0, "home"},
        {ScrollAction::Track, -20, 0, 0, "a negative track"},
        {ScrollAction::End, 0, 800, 800, "end: extent less view"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(model.Scroll(true, s.action, s.track), s.moved) << s.why;
        EXPECT_EQ(model.Vertical().position, s.position) << s.why;
    }
    // The first argument false selects the horizontal axis, where extent and view are both 100 and
    // the range is empty.
    EXPECT_EQ(model.Scroll(false, ScrollAction::LineForward), 0) << "the content fits its width";
}

TEST(ScrollModel, ShrinkingTheContentOrGrowingTheViewPullsThePositionBack) {
    ScrollModel model;
    model.SetView(100, 200);
    model.SetExtent(100, 1000);
    model.Scroll(true, ScrollAction::End);
    // The position was 1000 - 200 = 800; the new maximum is 500 - 200 = 300. With a view of 600
    // the difference would be -100, which counts as 0.
    model.SetExtent(100, 500);
    EXPECT_EQ(model.Vertical().position, 300);
    model.SetView(100, 600);
    EXPECT_EQ(model.Vertical().position, 0) << "a view taller than the content cannot scroll";
    EXPECT_EQ(model.Vertical().MaxPosition(), 0);
    EXPECT_EQ(model.ScrollBy(true, 2147483647), 0) << "no overflow on a huge move";
}

} // namespace
} // namespace vorlan::platform
