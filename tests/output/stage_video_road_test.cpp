// The picture road over the chain's stages, as the renderer host drives it: the lent frame
// reaches the display bound to the host's display part, texts last their frames, and without
// a bound display nothing is shown.
#include "output/video/stage_video_road.h"
#include "tests/output/chain_rig.h"
#include "tests/output/renderer_fakes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vorlan::output {
namespace {

struct RoadRig {
    testing::FakeDisplay* bound = nullptr; // what the binder made, owned by the road
    std::vector<DisplayDevice*> bound_to;
    std::shared_ptr<testing::FakeTextRenderer> renderer =
        std::make_shared<testing::FakeTextRenderer>();
    std::unique_ptr<StageVideoRoad> road =
        StageVideoRoad::Create(renderer, std::make_shared<testing::FakeClock>(),
                               [this](DisplayDevice* device) -> std::unique_ptr<FrameDisplay> {
                                   bound_to.push_back(device);
                                   auto display = std::make_unique<testing::FakeDisplay>();
                                   bound = display.get();
                                   return display;
                               });
    engine::RendererSettings settings;

    void Frame(std::int32_t width, std::int32_t height, std::uint16_t colour) {
        ppu::VideoFrame frame;
        frame.width = 520;
        frame.height = 488;
        road->LendFrameSurface(frame);
        ASSERT_NE(frame.pixels, nullptr);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                frame.pixels[y * (frame.pitch / 2) + x] = colour;
        frame.width = width;
        frame.height = height;
        road->PresentFrame(frame);
    }
};

TEST(StageVideoRoad, CarriesTheLentFrameToTheBoundDisplay) {
    RoadRig rig;
    ASSERT_NE(rig.road, nullptr);
    rig.settings.filter_type = 1;
    rig.settings.screen_gamma = 1.0;
    rig.road->ApplySettings(&rig.settings);
    rig.Frame(256, 224, 0x001F);
    EXPECT_TRUE(rig.bound_to.empty()) << "no display part yet: nothing bound, nothing shown";

    FakeDisplayLog log;
    FakeDisplay part(log);
    rig.road->SetDisplay(&part);
    ASSERT_EQ(rig.bound_to, std::vector<DisplayDevice*>{&part});
    rig.Frame(256, 224, 0x001F); // console red
    ASSERT_EQ(rig.bound->blits, 1);
    EXPECT_EQ(rig.bound->width, 512) << "the doubling filter of the settings";
    EXPECT_EQ(rig.bound->At(100, 100) & 0xF8F8F8, 0xF80000u);

    rig.settings.show_text = true;
    rig.road->ShowText(u"Slot 2 loaded", 3);
    for (int i = 0; i < 4; ++i)
        rig.Frame(256, 224, 0);
    ASSERT_EQ(rig.renderer->calls.size(), 1u);
    EXPECT_EQ(rig.renderer->calls[0].text, u"Slot 2 loaded");
    EXPECT_EQ(rig.bound->At(10, 440) & 0xFFFFFF, 0u) << "the text's 3 frames are over";

    rig.road->SetDisplay(nullptr);
    EXPECT_EQ(rig.bound_to.size(), 1u) << "null binds nothing";
    rig.Frame(256, 224, 0); // the freed display is not used (the sanitizer build sees it)
}

// A display whose format no converter reaches shows a black window: the log says why, once per
// reason and display, not once a frame.
TEST(StageVideoRoad, LogsWhyAFrameIsNotShownOncePerDisplay) {
    RoadRig rig;
    std::vector<std::string> lines;
    rig.road->SetLog([&](const char* line) { lines.emplace_back(line); });
    rig.road->ApplySettings(&rig.settings);
    FakeDisplayLog log;
    FakeDisplay part(log);
    rig.road->SetDisplay(&part);
    rig.bound->info.color_format = DisplayColorFormat::None;
    rig.Frame(256, 224, 0x001F);
    rig.Frame(256, 224, 0x001F);
    const std::string no_converter =
        "Video output: frame skipped: no converter turns the picture into the display's format\n";
    EXPECT_EQ(lines, std::vector<std::string>{no_converter});
    EXPECT_EQ(rig.bound->blits, 0);

    rig.bound->info.color_format = DisplayColorFormat::Xrgb8888;
    rig.Frame(256, 224, 0x001F);
    EXPECT_EQ(rig.bound->blits, 1);
    rig.bound->info.color_format = DisplayColorFormat::None;
    rig.Frame(256, 224, 0x001F);
    EXPECT_EQ(lines.size(), 1u) << "the same reason on the same display is in the log already";
    EXPECT_EQ(rig.bound->reports, 2) << "the display hears of each run of skipped frames";

    rig.road->SetDisplay(&part); // a new mode binds a new display
    rig.bound->info.color_format = DisplayColorFormat::None;
    rig.Frame(256, 224, 0x001F);
    EXPECT_EQ(lines, (std::vector<std::string>{no_converter, no_converter}));
}

TEST(StageVideoRoad, ClearsTheWholeFrameSurface) {
    RoadRig rig;
    ppu::VideoFrame frame;
    frame.width = 520;
    frame.height = 488;
    rig.road->LendFrameSurface(frame);
    ASSERT_NE(frame.pixels, nullptr);
    std::fill(frame.pixels, frame.pixels + 520 * 488, std::uint16_t{0x7FFF});
    rig.road->ClearFrameSurface();
    EXPECT_TRUE(std::all_of(frame.pixels, frame.pixels + 520 * 488,
                            [](std::uint16_t p) { return p == 0; }));
}

} // namespace
} // namespace vorlan::output
