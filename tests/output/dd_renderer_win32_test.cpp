// The DirectDraw device under Wine: error names, set-up, growth of the frame surface, and that
// a failed set-up or growth is reported and leaves nothing working on released surfaces.
#include "output/dd_renderer_win32.h"
#include "platform/win32/frame_window_win32.h"
#include "tests/output/error_box_watcher_win32.h"
#include "tests/support/display.h"

#include <gtest/gtest.h>
#include <vector>

namespace vorlan::output {
namespace {

// The first test checks a plain lookup from result codes to names. The others drive a live
// renderer on a real window in one order: Create, SetWindowed, then BlitFrame to hand over the
// caller's pixels and Present to show them. Failures come back as false and also appear as error
// boxes, which ErrorBoxWatcher collects, so these tests check both the return values and the
// number of boxes. The renderer is local to the test body while the window belongs to the fixture,
// so the renderer is destroyed first.
TEST(DirectDrawErrorNames, NameEveryPublishedCode) {
    EXPECT_EQ(DirectDrawErrorNameCount(), 100u) << "DD_OK and the 99 error codes";
    const struct {
        HRESULT code;
        const char* name;
        const char* why;
    } cases[] = {
        {DD_OK, "DD_OK", "success"},
        {E_FAIL, "DDERR_GENERIC", "DirectDraw defines its generic error as E_FAIL"},
        {E_INVALIDARG, "DDERR_INVALIDPARAMS", "another shared code"},
        {DDERR_INVALIDMODE, "DDERR_INVALIDMODE", "a refused display mode"},
        {DDERR_SURFACELOST, "DDERR_SURFACELOST", "lost surfaces"},
        {DDERR_NOTPAGELOCKED, "DDERR_NOTPAGELOCKED", "the last of the list"},
        {static_cast<HRESULT>(0x80070002), "Unknown Error", "not a DirectDraw code"},
    };
    // Two of the codes are shared with general COM errors, so the lookup has to prefer the
    // DirectDraw name: E_FAIL must give DDERR_GENERIC.
    for (const auto& c : cases)
        EXPECT_STREQ(DirectDrawErrorName(c.code), c.name) << c.why;
    // The line number is the caller's argument, not the place where the text is built.
    EXPECT_EQ(DirectDrawRenderer::FormatError(DDERR_INVALIDMODE, 395),
              "file : dd_renderer\nline : 395\nDDERR_INVALIDMODE");
}

class TestFrame : public platform::FrameWindow<TestFrame> {
public:
    static const wchar_t* ClassName() { return L"VorlanDirectDrawTest"; }
    static std::span<const platform::MessageEntry<TestFrame>> MessageMap() { return {}; }
};

class DirectDrawTest : public testing::Test {
protected:
    void SetUp() override {
        VORLAN_NEEDS_DISPLAY("DirectDraw needs a display");
        RECT rect = {50, 50, 650, 550};
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // window handle without checking it. The outer size is 600 x 500; borders and caption make
        // the client area smaller.
        ASSERT_NE(m_frame.CreateFrame(GetModuleHandleW(nullptr), L"dd test", nullptr,
                                      WS_OVERLAPPEDWINDOW, 0, rect),
                  nullptr);
        ShowWindow(m_frame.Handle(), SW_SHOWNORMAL);
    }
    TestFrame m_frame;
};

TEST_F(DirectDrawTest, WindowedSetUpGivesModesAFormatAndGrowsTheFrameSurface) {
    DirectDrawRenderer renderer(m_frame.Handle());
    ASSERT_NO_THROW(renderer.Create());
    const std::vector<DisplayMode>& modes = renderer.GetModes();
    ASSERT_FALSE(modes.empty());
    // Starts at 1 because each mode is compared with the one before it. Equal depths are allowed,
    // since several sizes can share a depth.
    for (std::size_t i = 1; i < modes.size(); ++i)
        EXPECT_LE(modes[i - 1].bits_per_pixel, modes[i].bits_per_pixel) << "sorted";

    // Created before SetWindowed so that a box raised during set-up is counted too.
    tests::ErrorBoxWatcher watcher;
    ASSERT_TRUE(renderer.SetWindowed());
    EXPECT_FALSE(renderer.IsSwitching());
    const TargetInfo target = renderer.GetTargetInfo();
    EXPECT_NE(target.color_format, DisplayColorFormat::None);
    // A client rectangle starts at 0,0, so right and bottom are directly the width and height the
    // target must report.
    RECT client;
    GetClientRect(m_frame.Handle(), &client);
    EXPECT_EQ(target.width, client.right);
    EXPECT_EQ(target.height, client.bottom);

    // One buffer serves both frame sizes. The pitch stays 512 * 4 = 2048 bytes, so a 256-pixel
    // frame uses only the left half of a row.
    std::vector<std::uint32_t> pixels(512 * 448, 0x00FF0000);
    EXPECT_TRUE(renderer.BlitFrame({pixels.data(), 512 * 4, 256, 224}));
    EXPECT_EQ(renderer.Placement().source, (Rect{0, 0, 256, 224}));
    // The surface is 16 larger than the frame in both directions: 512 + 16 = 528 and 448 + 16 =
    // 464.
    EXPECT_TRUE(renderer.BlitFrame({pixels.data(), 512 * 4, 512, 448})) << "grown to 528 x 464";
    // Going back to a small frame must still work on the surface that has grown.
    EXPECT_TRUE(renderer.BlitFrame({pixels.data(), 512 * 4, 256, 224}));
    renderer.Present();
    EXPECT_TRUE(watcher.Texts().empty());
}

TEST_F(DirectDrawTest, ARefusedModeIsReportedAndNothingRunsOnReleasedSurfaces) {
    DirectDrawRenderer renderer(m_frame.Handle());
    ASSERT_NO_THROW(renderer.Create());
    tests::ErrorBoxWatcher watcher;
    ASSERT_TRUE(renderer.SetWindowed());
    std::vector<std::uint32_t> pixels(256 * 224, 0x0000FF00);

    EXPECT_FALSE(renderer.SetFullScreen(1234, 567, 13, 0)) << "a size and depth no display has";
    // A successful SetWindowed cleared this flag; after a failed switch it stays set, and the
    // drawing calls below do nothing useful until a set-up succeeds.
    EXPECT_TRUE(renderer.IsSwitching());
    EXPECT_FALSE(renderer.BlitFrame({pixels.data(), 256 * 4, 256, 224})) << "frame skipped";
    EXPECT_FALSE(renderer.RestoreLostSurfaces());
    renderer.Present();
    renderer.ClearAll();
    // Read after the blit, restore, present and clear calls, so the single text also shows that
    // none of them raised a box of its own.
    const std::vector<std::wstring> texts = watcher.Texts();
    ASSERT_EQ(texts.size(), 1u) << "the failure was shown once";
    // rfind with position 0 is a prefix test. Only the prefix is compared because the line number
    // and error name that follow may differ.
    EXPECT_EQ(texts[0].rfind(L"file : dd_renderer", 0), 0u);

    ASSERT_TRUE(renderer.SetWindowed()) << "a later set-up works again";
    EXPECT_TRUE(renderer.BlitFrame({pixels.data(), 256 * 4, 256, 224}));
    renderer.Present();
}

TEST_F(DirectDrawTest, AFrameSurfaceThatCannotGrowSkipsFramesWithOneReport) {
    DirectDrawRenderer renderer(m_frame.Handle());
    ASSERT_NO_THROW(renderer.Create());
    tests::ErrorBoxWatcher watcher;
    ASSERT_TRUE(renderer.SetWindowed());
    std::vector<std::uint32_t> pixels(256 * 224, 0x000000FF);
    // Needs a 32768 x 32768 surface: 4 GiB at 32 bits, more than a 32-bit process can have.
    const FrameView huge{pixels.data(), 256 * 4, 32752, 32752};
    EXPECT_FALSE(renderer.BlitFrame(huge)) << "skipped, not thrown through the frame loop";
    EXPECT_FALSE(renderer.BlitFrame(huge));
    renderer.Present(); // no frame surface now: nothing to present, and no crash
    // Leaves time for a second box to appear before the count is taken.
    Sleep(300);
    EXPECT_EQ(watcher.Texts().size(), 1u) << "reported once, not on every frame";
    // A failed growth must not be remembered as final: a frame of ordinary size gets a surface
    // again.
    EXPECT_TRUE(renderer.BlitFrame({pixels.data(), 256 * 4, 256, 224})) << "recovers";
    renderer.Present();
}

} // namespace
} // namespace vorlan::output
