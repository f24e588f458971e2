// What the output stage needs of the display device: the target's size and format, and a blit
// of a frame in ordinary memory. The Windows build puts the DirectDraw device behind it; tests
// use a fake display.
#pragma once

#include "output/display_placement.h"

#include <cstdint>

namespace vorlan::output {

struct DisplayTargetInfo {
    std::int32_t width = 0; // the client area in a window, the back buffer in full screen
    std::int32_t height = 0;
    std::int32_t bytes_per_pixel = 0;
    DisplayColorFormat color_format = DisplayColorFormat::None;
};

class FrameDisplay {
public:
    virtual ~FrameDisplay() = default;
    virtual DisplayTargetInfo TargetInfo() const = 0;
    // The frame is in the display's format: rows of width × bytes per pixel, one pitch apart.
    virtual bool BlitFrame(const void* pixels, std::int32_t pitch, std::int32_t width,
                           std::int32_t height) = 0;
    // A frame that could not be shown; called once until a frame is shown again.
    virtual void ReportSkippedFrame(const char* why) = 0;
};

} // namespace vorlan::output
