// The DirectDraw device as the renderer host's display part: its set-ups, presentation and
// mode list, with the creation failure caught and kept as text.
#pragma once

#include "output/dd_renderer_win32.h"
#include "output/renderer_parts.h"

namespace vorlan::output {

class DirectDrawDisplayDevice final : public DisplayDevice {
public:
    explicit DirectDrawDisplayDevice(HWND window) : m_device(window) {}

    bool Create() override;
    std::string Error() const override { return m_error; }
    bool SetWindowed() override { return m_device.SetWindowed(); }
    bool SetFullScreen(std::uint32_t width, std::uint32_t height, std::uint32_t bits_per_pixel,
                       std::uint32_t refresh_hz) override {
        return m_device.SetFullScreen(width, height, bits_per_pixel, refresh_hz);
    }
    void SetWaitVBlank(bool wait) override { m_device.SetWaitVBlank(wait); }
    void SetSleepForSync(bool sleep) override { m_device.SetSleepForSync(sleep); }
    void SetScreenMode(std::uint32_t mode) override { m_device.SetScreenMode(mode); }
    void DetectColorFormat() override { m_device.DetectColorFormat(); }
    void UpdateRects() override { m_device.UpdateRects(); }
    void Present() override { m_device.Present(); }
    void ClearAll() override { m_device.ClearAll(); }
    void RestoreLostSurfaces() override { m_device.RestoreLostSurfaces(); }
    void ReleaseSurfaces() override;
    const std::vector<DisplayMode>& Modes() const override { return m_device.GetModes(); }

    // The device the picture road's output stage blits into.
    DirectDrawRenderer& Device() { return m_device; }

private:
    DirectDrawRenderer m_device;
    std::string m_error;
};

// The name the picture road looks the display part up by. The class itself has a name of its
// own: the video chain's display once had this one, and two classes of one name share one vtable.
using DirectDrawDisplay = DirectDrawDisplayDevice;

} // namespace vorlan::output
