// CreateWindowsVideoRoad: the stages over the DirectDraw device of the display part.
#include "output/video/stage_video_road_win32.h"

#include "output/direct_draw_display_win32.h"
#include "output/text/gdi_text_renderer_win32.h"
#include "output/video/direct_draw_frame_display_win32.h"
#include "output/video/stage_video_road.h"

namespace vorlan::output {

// Builds a StageVideoRoad with GDI texts and the system clock; the binder passed along runs later,
// at each SetDisplay with a non-null display.
std::unique_ptr<VideoRoad> CreateWindowsVideoRoad() {
    auto bind = [](DisplayDevice* display) -> std::unique_ptr<FrameDisplay> {
        auto* direct_draw = dynamic_cast<DirectDrawDisplay*>(display);
        // A display part of another class fails the cast, and the road then hands its output stage
        // a null display.
        if (!direct_draw)
            return nullptr;
        return std::make_unique<DirectDrawFrameDisplay>(direct_draw->Device());
    };
    return StageVideoRoad::Create(std::make_shared<GdiTextRenderer>(),
                                  std::make_shared<SystemMillisecondClock>(), bind);
}

} // namespace vorlan::output
