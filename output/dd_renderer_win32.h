// The DirectDraw objects of the main window: the display-mode list, the primary surface (with
// a back buffer in full screen), the frame surface that holds the last converted frame and the
// system-memory wrapper through which frames in ordinary memory are blitted in. Windowed and
// exclusive full-screen set-up, placement, presentation, vertical-blank waits, lost surfaces
// and the error box that names the DirectDraw error.
#pragma once

#include "output/display_placement.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/windows_win32.h"

#include <ddraw.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlan::output {

// A DirectDraw failure: what() is the error box's text ("file : ...\nline : ...\nNAME").
class DirectDrawFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The published name of a DirectDraw result ("DD_OK", "DDERR_..."), or "Unknown Error".
const char* DirectDrawErrorName(HRESULT code);
std::size_t DirectDrawErrorNameCount();

// One frame in ordinary memory, already in the display's pixel format.
struct FrameView {
    const void* pixels = nullptr;
    std::int32_t pitch = 0; // bytes
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// What the output stage builds its target description from.
struct TargetInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytes_per_pixel = 0;
    DisplayColorFormat color_format = DisplayColorFormat::None;
};

class DirectDrawRenderer {
public:
    explicit DirectDrawRenderer(HWND window);
    ~DirectDrawRenderer();
    DirectDrawRenderer(const DirectDrawRenderer&) = delete;
    DirectDrawRenderer& operator=(const DirectDrawRenderer&) = delete;

    // DirectDraw, the mode list and the first rectangles; throws DirectDrawFailure.
    void Create();
    // The set-ups show the error box and return false on failure. Until a later set-up
    // succeeds, no frame is blitted, presented, cleared or restored: no surface is held then.
    bool SetWindowed();
    bool SetFullScreen(std::uint32_t width, std::uint32_t height, std::uint32_t bits_per_pixel,
                       std::uint32_t refresh_hz);
    void DetectColorFormat();
    void SetScreenMode(std::uint32_t mode);
    void UpdateRects();
    // Copies the frame into the frame surface, growing it when the frame outgrows it. False
    // when the frame was skipped: no set-up holds, or the surface could not grow (that failure
    // is shown in the error box once, not on every frame that follows).
    bool BlitFrame(const FrameView& frame);
    void Present();
    void ClearAll();
    bool RestoreLostSurfaces();
    void ReleaseSurfaces();
    TargetInfo GetTargetInfo() const;
    const std::vector<DisplayMode>& GetModes() const { return m_modes; }
    void WaitVBlank();

    void SetWaitVBlank(bool wait) { m_wait_vblank = wait; }
    void SetSleepForSync(bool sleep) { m_sleep_for_sync = sleep; }
    bool IsCreated() const { return m_created; }
    bool IsWindowed() const { return m_windowed; }
    bool IsSwitching() const { return m_switching; }
    const DisplayPlacement& Placement() const { return m_placement; }

    static std::string FormatError(HRESULT code, int line);
    // MessageBox(window, text, "DirectDraw Renderer Error", MB_OK).
    void ShowError(const std::string& text);

private:
    static HRESULT WINAPI OnMode(DDSURFACEDESC2* desc, void* context);
    void CreateOffscreenSurface(platform::ComPtr<IDirectDrawSurface4>& slot, std::uint32_t width,
                                std::uint32_t height, bool system_memory);
    void EnsureFrameSurface(std::uint32_t width, std::uint32_t height);
    void AttachClipper(int create_line, int window_line, int set_line);
    void ClearSurfaces();
    void ClearBorders();
    bool CanFlip();
    void DetectColorFormatOrThrow();
    bool FinishSetUp();
    // The window mode's styles on the window again, with the frame and without always-on-top.
    void RestoreWindowStyles();

    platform::ComPtr<IDirectDraw4> m_direct_draw;
    platform::ComPtr<IDirectDrawSurface4> m_wrapper;
    platform::ComPtr<IDirectDrawSurface4> m_frame;
    platform::ComPtr<IDirectDrawSurface4> m_primary;
    platform::ComPtr<IDirectDrawSurface4> m_back_buffer;
    DDSURFACEDESC2 m_display_desc = {};
    HWND m_window;
    std::vector<DisplayMode> m_modes;
    bool m_windowed = true;
    bool m_created = false;
    bool m_switching = false;
    bool m_growth_failed = false; // the failure is reported once per streak
    DisplayPlacement m_placement;
    // The window's styles when full screen began, for the way back.
    LONG_PTR m_window_style = 0;
    LONG_PTR m_window_ex_style = 0;
    bool m_window_styles_kept = false;
    std::uint32_t m_display_bpp = 0;
    DisplayColorFormat m_color_format = DisplayColorFormat::None;
    bool m_wait_vblank = false;
    bool m_sleep_for_sync = true;
};

} // namespace vorlan::output
