// The Windows picture road: made whole, and bound only to the DirectDraw display part.
#include "output/video/stage_video_road_win32.h"
#include "ppu/video_frame.h"
#include "tests/output/renderer_fakes.h"

#include <gtest/gtest.h>

namespace vorlan::output {
namespace {

TEST(WindowsVideoRoad, IsMadeAndIgnoresADisplayPartThatIsNotDirectDraw) {
    std::unique_ptr<VideoRoad> road = CreateWindowsVideoRoad();
    ASSERT_NE(road, nullptr);
    FakeDisplayLog log;
    FakeDisplay part(log);
    road->SetDisplay(&part);
    ppu::VideoFrame frame;
    frame.width = 520;
    frame.height = 488;
    road->LendFrameSurface(frame);
    ASSERT_NE(frame.pixels, nullptr);
    EXPECT_EQ(frame.pitch, 1040);
    frame.width = 256;
    frame.height = 224;
    road->PresentFrame(frame); // no DirectDraw device behind the part: nothing is blitted
    EXPECT_EQ(log.presents, 0) << "presenting is the renderer host's";
}

} // namespace
} // namespace vorlan::output
