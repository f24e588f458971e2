// The renderer host's parts on Windows: DirectDraw, DirectSound and DirectInput over the main
// window, the multimedia timer, and the picture road that the given maker builds.
#pragma once

#include "output/direct_x_renderer.h"
#include "output/pacing_clock_win32.h"
#include "output/renderer.h"
#include "output/renderer_parts.h"
#include "platform/win32/windows_win32.h"

#include <functional>
#include <memory>

namespace vorlan::output {

// Builds the picture road for a display part that the platform made.
using VideoRoadMaker = std::function<std::unique_ptr<VideoRoad>()>;

class WindowsRendererPlatform final : public RendererPlatform {
public:
    WindowsRendererPlatform(HWND window, HINSTANCE instance, VideoRoadMaker make_video_road)
        : m_window(window), m_instance(instance), m_make_video_road(std::move(make_video_road)) {}

    std::unique_ptr<VideoRoad> CreateVideoRoad() override;
    std::unique_ptr<DisplayDevice> CreateDisplay() override;
    std::unique_ptr<SoundDevice> CreateSoundDevice() override;
    std::unique_ptr<InputDevice> CreateInput() override;
    PacingClock& Clock() override { return m_clock; }
    void HoldTimerPeriod(bool hold) override;

private:
    HWND m_window;
    HINSTANCE m_instance;
    VideoRoadMaker m_make_video_road;
    MultimediaPacingClock m_clock;
};

// The renderer over the Windows devices of the creation's window.
std::unique_ptr<DirectXRenderer> CreateWindowsRenderer(const RendererCreation& creation,
                                                       VideoRoadMaker make_video_road);

} // namespace vorlan::output
