// Placement of the picture, frame-surface growth, colour formats, the vertical-blank sleep,
// border bands, mode order and the DirectDraw error text.
#include "output/display_placement.h"

#include <gtest/gtest.h>

namespace vorlan::output {
namespace {

// Checks the arithmetic that decides where the picture lands, in plain numbers and without a
// window or a DirectDraw device. Several tests run a table through one free function and print the
// case's reason on a mismatch. DisplayPlacement carries state between calls: mode and frame size
// are set first, then each Update derives the rectangles from the window or the back buffer.
// Rectangles hold left, top, right and bottom edges, not a width and height.
struct PlaceCase {
    ScreenMode mode;
    Rect area;
    std::int32_t frame_width, frame_height;
    Rect expected;
    const char* why;
};

// Whole multiples take the largest factor that fits both ways: 600 / 256 and 500 / 224 both give
// 2, so the picture is 512 x 448 with margins (600 - 512) / 2 = 44 and (500 - 448) / 2 = 26. In
// the 1024 x 448 area the width alone would allow 4, but the height holds the factor at 2.
TEST(PlacePicture, FollowsTheScreenMode) {
    const PlaceCase cases[] = {
        {ScreenMode::WholeMultiple,
         {0, 0, 600, 500},
         256,
         224,
         {44, 26, 556, 474},
         "twice the frame, centred 44 and 26 from the edges"},
        {ScreenMode::WholeMultiple,
         {100, 50, 700, 550},
         256,
         224,
         {144, 76, 656, 524},
         "centred within an area that does not start at 0"},
        {ScreenMode::WholeMultiple,
         {0, 0, 200, 500},
         256,
         224,
         {0, 0, 200, 500},
         "narrower than the frame: stretched"},
        {ScreenMode::WholeMultiple,
         {0, 0, 1024, 448},
         256,
         224,
         {256, 0, 768, 448},
         "growth stops when the height no longer fits"},
        {ScreenMode::WholeMultiple, {0, 0, 256, 224}, 256, 224, {0, 0, 256, 224}, "exactly once"},
        {ScreenMode::FourByThree,
         {0, 0, 800, 480},
         256,
         224,
         {80, 0, 720, 480},
         "wide area: 640 wide, 80 from the left"},
        {ScreenMode::FourByThree,
         {0, 0, 640, 600},
         256,
         224,
         {0, 60, 640, 540},
         "tall area: 480 high, 60 from the top"},
        {ScreenMode::FourByThree, {10, 10, 650, 490}, 256, 224, {10, 10, 650, 490}, "already 4:3"},
        {ScreenMode::Stretch, {5, 6, 700, 800}, 256, 224, {5, 6, 700, 800}, "the whole area"},
    };
    for (const PlaceCase& c : cases) {
        const Rect got = PlacePicture(c.mode, c.area, c.frame_width, c.frame_height);
        EXPECT_EQ(got, c.expected) << c.why << ": got " << got.left << "," << got.top << ","
                                   << got.right << "," << got.bottom;
    }
    EXPECT_EQ(ScreenModeFromSetting(1), ScreenMode::WholeMultiple);
    EXPECT_EQ(ScreenModeFromSetting(2), ScreenMode::FourByThree);
    EXPECT_EQ(ScreenModeFromSetting(7), ScreenMode::Stretch) << "unknown values stretch";
}

TEST(DisplayPlacement, FollowsTheWindowButNotWhileMinimized) {
    DisplayPlacement p;
    p.mode = ScreenMode::WholeMultiple;
    p.SetFrameSize(256, 224);
    WindowPlacementInfo window{
        WindowPlacementInfo::Show::Normal, {90, 80, 716, 619}, {100, 110, 700, 610}};
    p.Update(true, window);
    // The target starts at 0, while screen and dest are in desktop coordinates: 100 + 44 = 144 and
    // 110 + 26 = 136.
    EXPECT_EQ(p.target, (Rect{0, 0, 600, 500}));
    EXPECT_EQ(p.screen, (Rect{100, 110, 700, 610}));
    EXPECT_EQ(p.dest, (Rect{144, 136, 656, 584}));
    EXPECT_EQ(p.saved_window, (Rect{90, 80, 716, 619}));
    EXPECT_FALSE(p.maximized);

    // Cleared by hand so the check below shows that Update marks the borders again even when it
    // keeps the rectangles.
    p.borders_dirty = false;
    const WindowPlacementInfo minimized{
        WindowPlacementInfo::Show::Minimized, {0, 0, 10, 10}, {0, 0, 0, 0}};
    p.Update(true, minimized);
    EXPECT_EQ(p.screen, (Rect{100, 110, 700, 610})) << "a minimized window keeps the rectangles";
    EXPECT_EQ(p.dest, (Rect{144, 136, 656, 584}));
    EXPECT_TRUE(p.borders_dirty);

    window.show = WindowPlacementInfo::Show::Maximized;
    p.Update(true, window);
    EXPECT_TRUE(p.maximized);

    // With false, target is an input instead of a result: the caller fills it and Update reads it,
    // whatever the window's state. The margins are (640 - 512) / 2 = 64 and (480 - 448) / 2 = 16.
    p.target = {0, 0, 640, 480}; // the back buffer
    p.Update(false, minimized);
    EXPECT_EQ(p.screen, (Rect{0, 0, 640, 480})) << "full screen: the back buffer";
    EXPECT_EQ(p.dest, (Rect{64, 16, 576, 464}));

    // The result tells whether the size changed, and 256 x 224 was set at the start.
    EXPECT_FALSE(p.SetFrameSize(256, 224));
    EXPECT_TRUE(p.SetFrameSize(512, 448));
}

TEST(FrameSurface, GrowsOnlyWhenTheFrameOutgrowsIt) {
    // Each side goes up to the next multiple of 16, and a side already on one gains a full 16: 256
    // becomes 272, 255 becomes 256.
    EXPECT_EQ(FrameSurfaceSize(256, 224), (SurfaceSize{272, 240}));
    EXPECT_EQ(FrameSurfaceSize(512, 448), (SurfaceSize{528, 464}));
    EXPECT_EQ(FrameSurfaceSize(255, 1), (SurfaceSize{256, 16})) << "always 1 to 16 larger";

    SurfaceSize surface{272, 240};
    EXPECT_FALSE(FrameSurfaceMustGrow(surface, 256, 224));
    EXPECT_TRUE(FrameSurfaceMustGrow(surface, 512, 448));
    surface = FrameSurfaceSize(512, 448);
    EXPECT_FALSE(FrameSurfaceMustGrow(surface, 256, 224)) << "a smaller frame keeps the surface";
    EXPECT_TRUE(FrameSurfaceMustGrow(surface, 256, 478)) << "taller only";
    EXPECT_TRUE(FrameSurfaceMustGrow({0, 0}, 1, 1)) << "no surface yet";
}

TEST(DisplayColorFormat, FromBitsAndGreenMask) {
    // At 16 bits the depth alone is ambiguous, so the green mask separates six green bits (0x07E0)
    // from five (0x03E0).
    const struct {
        std::uint32_t bpp, green;
        DisplayColorFormat expected;
        const char* why;
    } cases[] = {
        {16, 0x07E0, DisplayColorFormat::Rgb565, "5-6-5"},
        {16, 0x03E0, DisplayColorFormat::Rgb555, "5-5-5"},
        {16, 0x00F0, DisplayColorFormat::None, "another 16-bit layout"},
        {24, 0, DisplayColorFormat::Rgb888, "24 bits"},
        {32, 0xFF00, DisplayColorFormat::Xrgb8888, "32 bits"},
        {8, 0, DisplayColorFormat::None, "palette modes are unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectDisplayColorFormat(c.bpp, c.green), c.expected) << c.why;
}

TEST(VBlankSleep, SleepsThroughMostOfTheRemainingFrame) {
    const struct {
        std::uint32_t refresh, height, line, ms;
        const char* why;
    } cases[] = {
        {60, 480, 100, 10, "16 x 380 / 480 - 2"},
        {60, 480, 0, 0, "14 ms is too long to sleep"},
        {60, 480, 400, 0, "0 ms"},
        {0, 480, 100, 10, "refresh 0 counts as 60"},
        {60, 480, 480, 0, "the beam in the blank"},
        {85, 768, 100, 7, "1000 / 85 first: 11 x 668 / 768 - 2"},
        {60, 0, 0, 0, "no height"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VBlankSleepMs(c.refresh, c.height, c.line), c.ms) << c.why;
}

TEST(BorderBands, CoverTheScreenAroundThePicture) {
    // The upper and lower bands span the full width and the side bands the full height, so they
    // overlap in the corners.
    const BorderBands bands = BordersAround({0, 0, 600, 500}, {44, 26, 556, 474});
    ASSERT_EQ(bands.count, 4u);
    EXPECT_EQ(bands.bands[0], (Rect{0, 0, 600, 26})) << "above, full width";
    EXPECT_EQ(bands.bands[1], (Rect{0, 474, 600, 500})) << "below";
    EXPECT_EQ(bands.bands[2], (Rect{0, 0, 44, 500})) << "left, full height";
    EXPECT_EQ(bands.bands[3], (Rect{556, 0, 600, 500})) << "right";
    EXPECT_EQ(BordersAround({0, 0, 640, 480}, {0, 0, 640, 480}).count, 0u) << "stretched";
    // Bands without area are left out and the rest move up, so the left band is at index 0 here;
    // go by count, not by a fixed position.
    const BorderBands side = BordersAround({0, 0, 800, 480}, {80, 0, 720, 480});
    ASSERT_EQ(side.count, 2u);
    EXPECT_EQ(side.bands[0], (Rect{0, 0, 80, 480}));
}

TEST(DisplayModes, SortByDepthThenSizeThenRefresh) {
    std::vector<DisplayMode> modes = {
        {800, 600, 32, 60}, {640, 480, 32, 75}, {640, 480, 16, 60},
        {640, 480, 32, 60}, {640, 400, 32, 60}, {320, 240, 8, 0},
    };
    // Depth outranks size: 640 x 480 at 16 bits comes before the smaller 640 x 400 at 32 bits.
    SortDisplayModes(modes);
    const std::vector<DisplayMode> expected = {
        {320, 240, 8, 0},   {640, 480, 16, 60}, {640, 400, 32, 60},
        {640, 480, 32, 60}, {640, 480, 32, 75}, {800, 600, 32, 60},
    };
    EXPECT_EQ(modes, expected);
}

TEST(DirectDrawErrorText, NamesFileLineAndError) {
    EXPECT_EQ(FormatDirectDrawError("dd_renderer", 395, "DDERR_INVALIDMODE"),
              "file : dd_renderer\nline : 395\nDDERR_INVALIDMODE");
    EXPECT_EQ(FormatDirectDrawError("C:\\src\\output\\dd_renderer", 86, "DD_OK"),
              "file : dd_renderer\nline : 86\nDD_OK")
        << "only the part after the last backslash";
}

} // namespace
} // namespace vorlan::output
