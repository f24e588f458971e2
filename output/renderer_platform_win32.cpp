// The Windows parts of the renderer host.
#include "output/renderer_platform_win32.h"

#include "output/direct_draw_display_win32.h"
#include "output/direct_input_renderer_win32.h"
#include "output/direct_sound_device_win32.h"

#include <mmsystem.h>

namespace vorlan::output {

// Without a maker the result is null, the same answer as for a stage that cannot be created.
std::unique_ptr<VideoRoad> WindowsRendererPlatform::CreateVideoRoad() {
    return m_make_video_road ? m_make_video_road() : nullptr;
}

std::unique_ptr<DisplayDevice> WindowsRendererPlatform::CreateDisplay() {
    return std::make_unique<DirectDrawDisplayDevice>(m_window);
}

std::unique_ptr<SoundDevice> WindowsRendererPlatform::CreateSoundDevice() {
    return std::make_unique<DirectSoundDevice>(m_window);
}

std::unique_ptr<InputDevice> WindowsRendererPlatform::CreateInput() {
    return std::make_unique<DirectInputRenderer>(m_window, m_instance);
}

// Windows expects each timeBeginPeriod to be matched by a timeEndPeriod with the same value, so
// calls with true and false must come in pairs.
void WindowsRendererPlatform::HoldTimerPeriod(bool hold) {
    if (hold)
        timeBeginPeriod(1);
    else
        timeEndPeriod(1);
}

// The window and instance arrive as void pointers and must really be an HWND and an HINSTANCE, as
// the casts check nothing. The renderer takes ownership of the platform, and with it the road
// maker; the sink is passed on as a plain pointer.
std::unique_ptr<DirectXRenderer> CreateWindowsRenderer(const RendererCreation& creation,
                                                       VideoRoadMaker make_video_road) {
    auto platform = std::make_unique<WindowsRendererPlatform>(
        static_cast<HWND>(creation.window), static_cast<HINSTANCE>(creation.instance),
        std::move(make_video_road));
    return std::make_unique<DirectXRenderer>(std::move(platform), creation.sink);
}

} // namespace vorlan::output
