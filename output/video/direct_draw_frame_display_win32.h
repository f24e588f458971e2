// The DirectDraw device behind the output stage's FrameDisplay.
#pragma once

#include "output/dd_renderer_win32.h"
#include "output/video/frame_display.h"

#include <functional>

namespace vorlan::output {

class DirectDrawFrameDisplay final : public FrameDisplay {
public:
    // log receives the line of a skipped frame (the debugger output when empty).
    explicit DirectDrawFrameDisplay(DirectDrawRenderer& device,
                                    std::function<void(const char16_t*)> log = {})
        : m_device(device), m_log(std::move(log)) {}

    DisplayTargetInfo TargetInfo() const override;
    bool BlitFrame(const void* pixels, std::int32_t pitch, std::int32_t width,
                   std::int32_t height) override;
    void ReportSkippedFrame(const char* why) override;

private:
    DirectDrawRenderer& m_device;
    std::function<void(const char16_t*)> m_log;
};

} // namespace vorlan::output
