// DirectDraw set-up, presentation and failure reporting of the main window's picture.
#include "output/dd_renderer_win32.h"

#include "platform/win32/hresult_win32.h"

#include <cstring>

namespace vorlan::output {
namespace {

// The error text names this file.
constexpr const char* SourceName = "dd_renderer";

// The line each failing call reports in the error text.
namespace line {
constexpr int CreateDirectDraw = 86;
constexpr int QueryDirectDraw4 = 87;
constexpr int ReleaseFirstInterface = 88;
constexpr int EnumModes = 91;
constexpr int CreateOffscreen = 337;
constexpr int FrameSurfaceDesc = 353;
// Also reported when SetFullScreen finds no DirectDraw object.
constexpr int FullScreenCooperation = 394;
constexpr int SetDisplayMode = 395;
constexpr int FullScreenPrimary = 410;
constexpr int FullScreenClipper = 414;
constexpr int FullScreenClipperWindow = 415;
constexpr int FullScreenSetClipper = 416;
constexpr int BackBuffer = 424;
// Also reported when SetWindowed finds no DirectDraw object.
constexpr int RestoreDisplayMode = 459;
constexpr int WindowCooperation = 460;
constexpr int WindowPrimary = 469;
constexpr int WindowClipper = 473;
constexpr int WindowClipperWindow = 474;
constexpr int WindowSetClipper = 475;
constexpr int BackBufferDesc = 549;
constexpr int DisplayModeQuery = 540;
} // namespace line

// SetFullScreen takes these bits off the window and RestoreWindowStyles puts them back, so both
// must use the same set.
constexpr DWORD OverlappedBits =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Turns a failed call into a DirectDrawFailure whose text holds the error name and the given
// position. The set-up methods catch it and show it; Create lets it pass to its caller.
void Check(HRESULT hr, int at) {
    if (FAILED(hr))
        throw DirectDrawFailure(DirectDrawRenderer::FormatError(hr, at));
}

// DirectDraw checks dwSize to learn which version of a structure it was given and rejects a wrong
// one. Clearing the rest keeps stray stack bytes from being read as options.
template <class T> T Described() {
    T desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    return desc;
}

// A null surface is skipped, so callers can pass the back buffer even in window mode, where there
// is none. A null rect fills the whole surface. The result of Blt is dropped: a failed fill does
// not stop the caller.
void ColorFill(IDirectDrawSurface4* surface, RECT* rect) {
    if (!surface)
        return;
    DDBLTFX fx = Described<DDBLTFX>();
    fx.dwFillColor = 0;
    surface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

RECT ToRect(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Sets the pointer free after full screen. Wine's X11 driver confines the pointer to a
// foreground window that covers the screen (a click on the full-screen picture is enough) with
// a grab and an invisible window over the whole display, and a release without a rectangle
// keeps that confinement for as long as it spans the whole screen: the window back in its place
// would stay under a cover that takes every click. Confined first to the screen less a strip one
// pixel wide on a side away from the pointer (so the pointer does not move), the release then
// ends it. On Windows the pair leaves the pointer as free as the release alone.
void FreePointer() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    RECT inner = {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    POINT pointer = {};
    GetCursorPos(&pointer);
    // The right edge of a clip rectangle is exclusive. On a screen from 0 to 1920 a pointer at 500
    // gives a right edge of 1919; a pointer at 1919 would fall outside that, so the left edge
    // moves to 1 instead.
    if (pointer.x < inner.right - 1)
        --inner.right;
    else
        ++inner.left;
    ClipCursor(&inner);
    ClipCursor(nullptr);
}

// Where the wrapper surface points between frames, so it never keeps the caller's memory:
// 16 x 16 pixels of up to 4 bytes.
alignas(16) std::uint8_t g_parking_buffer[16 * 16 * 4];

} // namespace

DirectDrawRenderer::DirectDrawRenderer(HWND window) : m_window(window) {}

// Surfaces go before the DirectDraw object that made them.
DirectDrawRenderer::~DirectDrawRenderer() {
    if (m_created)
        ReleaseSurfaces();
    m_direct_draw.Reset();
}

std::string DirectDrawRenderer::FormatError(HRESULT code, int at) {
    return FormatDirectDrawError(SourceName, at, DirectDrawErrorName(code));
}

// The box is modal: the calling thread waits here until the user closes it.
void DirectDrawRenderer::ShowError(const std::string& text) {
    MessageBoxW(m_window, platform::Wide(platform::WidenUtf8(text)), L"DirectDraw Renderer Error",
                MB_OK);
}

// DirectDraw calls this once for each mode during EnumDisplayModes in Create; context is the this
// pointer given there. Since refresh rates are requested, one resolution can appear several times
// with different rates.
HRESULT WINAPI DirectDrawRenderer::OnMode(DDSURFACEDESC2* desc, void* context) {
    auto* self = static_cast<DirectDrawRenderer*>(context);
    self->m_modes.push_back({static_cast<std::uint32_t>(desc->dwWidth),
                             static_cast<std::uint32_t>(desc->dwHeight),
                             static_cast<std::uint32_t>(desc->ddpfPixelFormat.dwRGBBitCount),
                             static_cast<std::uint32_t>(desc->dwRefreshRate)});
    return DDENUMRET_OK;
}

// Gets the DirectDraw interface and the mode list, but no surfaces: those come from SetWindowed or
// SetFullScreen. A second call after success does nothing. Failures are thrown, not shown.
void DirectDrawRenderer::Create() {
    if (m_created)
        return;
    platform::ComPtr<IDirectDraw> first;
    Check(DirectDrawCreate(nullptr, first.Put(), nullptr), line::CreateDirectDraw);
    Check(first->QueryInterface(IID_IDirectDraw4, m_direct_draw.PutVoid()), line::QueryDirectDraw4);
    // Each DirectDraw interface counts its own references: the first one must go to 0.
    if (const ULONG left = first.Detach()->Release(); left != 0)
        Check(static_cast<HRESULT>(left), line::ReleaseFirstInterface);

    // A call that threw after the enumeration began may have left modes behind; clearing keeps a
    // retry from listing them twice.
    m_modes.clear();
    Check(m_direct_draw->EnumDisplayModes(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES, nullptr,
                                          this, &DirectDrawRenderer::OnMode),
          line::EnumModes);
    SortDisplayModes(m_modes);

    // A starting size for the time before the first frame. SetWindowed takes the size of its frame
    // surface from source.
    const Rect first_rect{0, 0, 256, 240};
    m_placement.dest = m_placement.source = m_placement.target = m_placement.client = first_rect;
    UpdateRects();
    // Set last, so that a call which threw part way can be repeated.
    m_created = true;
}

// Ties the primary surface to the window, so that blits to it stay within the window's visible
// part. m_primary must exist already. The three arguments are the positions to report, as both
// set-ups share this code.
void DirectDrawRenderer::AttachClipper(int create_line, int window_line, int set_line) {
    platform::ComPtr<IDirectDrawClipper> clipper;
    Check(m_direct_draw->CreateClipper(0, clipper.Put(), nullptr), create_line);
    Check(clipper->SetHWnd(0, m_window), window_line);
    Check(m_primary->SetClipper(clipper.Get()), set_line);
}

// The common end of both set-ups: cleared surfaces, a known colour format, the mode.
bool DirectDrawRenderer::FinishSetUp() {
    ClearSurfaces();
    DetectColorFormatOrThrow();
    if (m_color_format == DisplayColorFormat::None)
        throw DirectDrawFailure("unknown color format");
    // WaitVBlank works from the refresh rate and height kept here, so they have to be read after
    // the mode change.
    m_display_desc = Described<DDSURFACEDESC2>();
    m_direct_draw->GetDisplayMode(&m_display_desc);
    // Only now may BlitFrame, Present, ClearAll and RestoreLostSurfaces work again; until this
    // point they return at once.
    m_switching = false;
    m_growth_failed = false;
    return true;
}

// Drops all surfaces, gives the window its frame back, restores the desktop mode, then builds a
// primary, frame and wrapper surface. There is no back buffer, so Present blits. Returns false
// after showing the error, and drawing stays off until a later set-up succeeds.
bool DirectDrawRenderer::SetWindowed() {
    // Read before m_windowed is overwritten below; FreePointer is needed only on the way out of
    // full screen.
    const bool from_full_screen = !m_windowed;
    m_switching = true;
    m_windowed = true;
    ReleaseSurfaces();
    try {
        if (!m_direct_draw)
            throw DirectDrawFailure(FormatError(DDERR_NOTINITIALIZED, line::RestoreDisplayMode));
        // The frame comes back before the display mode does: DirectDraw fits the window it
        // holds exclusively to the screen on every mode change, and a frameless window that
        // covers the screen is one Wine's X11 driver confines the pointer to.
        RestoreWindowStyles();
        Check(m_direct_draw->RestoreDisplayMode(), line::RestoreDisplayMode);
        Check(m_direct_draw->SetCooperativeLevel(m_window, DDSCL_NORMAL | DDSCL_MULTITHREADED),
              line::WindowCooperation);

        DDSURFACEDESC2 primary = Described<DDSURFACEDESC2>();
        primary.dwFlags = DDSD_CAPS;
        primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        Check(m_direct_draw->CreateSurface(&primary, m_primary.Put(), nullptr),
              line::WindowPrimary);
        AttachClipper(line::WindowClipper, line::WindowClipperWindow, line::WindowSetClipper);

        const Rect& saved = m_placement.saved_window;
        SetWindowPos(m_window, HWND_NOTOPMOST, saved.left, saved.top, saved.Width(), saved.Height(),
                     SWP_FRAMECHANGED);
        // Maximized only after the normal position is in place, so that restoring the window later
        // returns it to that position.
        if (m_placement.maximized)
            SendMessageW(m_window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        if (from_full_screen)
            FreePointer();

        CreateOffscreenSurface(m_frame, m_placement.source.Width(), m_placement.source.Height(),
                               false);
        // The wrapper is in system memory because BlitFrame points it at the caller's pixels with
        // SetSurfaceDesc, which DirectDraw allows only for such surfaces. Its size here does not
        // matter, as each frame sets its own.
        CreateOffscreenSurface(m_wrapper, 256, 256, true);
        return FinishSetUp();
    } catch (const std::exception& failure) {
        ReleaseSurfaces(); // nothing half set up stays behind; m_switching stays set
        ShowError(failure.what());
        return false;
    }
}

// Takes the screen exclusively, changes the mode and builds a primary with one back buffer for
// flipping. It can also go from one full-screen mode straight to another. Errors end as in
// SetWindowed: surfaces released, message shown, drawing off.
bool DirectDrawRenderer::SetFullScreen(std::uint32_t width, std::uint32_t height,
                                       std::uint32_t bits_per_pixel, std::uint32_t refresh_hz) {
    m_switching = true;
    // Only a real window is worth remembering. When already in full screen the window has lost its
    // frame, and saving again would replace the good styles and position with those.
    if (m_windowed) {
        UpdateRects(); // keeps the window's normal position for the way back
        m_window_style = GetWindowLongPtrW(m_window, GWL_STYLE);
        m_window_ex_style = GetWindowLongPtrW(m_window, GWL_EXSTYLE);
        m_window_styles_kept = true;
    }
    m_windowed = false;
    ReleaseSurfaces();
    try {
        if (!m_direct_draw)
            throw DirectDrawFailure(FormatError(DDERR_NOTINITIALIZED, line::FullScreenCooperation));
        Check(m_direct_draw->SetCooperativeLevel(m_window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE |
                                                               DDSCL_MULTITHREADED),
              line::FullScreenCooperation);
        Check(m_direct_draw->SetDisplayMode(width, height, bits_per_pixel, refresh_hz, 0),
              line::SetDisplayMode);

        // The frame comes off only after the mode change has succeeded. SetWindowPos below then
        // applies the new style and covers the screen.
        SetWindowLongPtrW(m_window, GWL_STYLE,
                          GetWindowLongPtrW(m_window, GWL_STYLE) &
                              ~static_cast<LONG_PTR>(OverlappedBits));
        SetWindowLongPtrW(m_window, GWL_EXSTYLE,
                          GetWindowLongPtrW(m_window, GWL_EXSTYLE) | WS_EX_TOPMOST);
        SetWindowPos(m_window, HWND_NOTOPMOST, 0, 0, static_cast<int>(width),
                     static_cast<int>(height), SWP_FRAMECHANGED);

        // The back buffer is made together with the primary as one flipping chain;
        // GetAttachedSurface below fetches it rather than creating another.
        DDSURFACEDESC2 primary = Described<DDSURFACEDESC2>();
        primary.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        primary.dwBackBufferCount = 1;
        primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        Check(m_direct_draw->CreateSurface(&primary, m_primary.Put(), nullptr),
              line::FullScreenPrimary);
        AttachClipper(line::FullScreenClipper, line::FullScreenClipperWindow,
                      line::FullScreenSetClipper);
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        Check(m_primary->GetAttachedSurface(&caps, m_back_buffer.Put()), line::BackBuffer);

        CreateOffscreenSurface(m_frame, width, height, false);
        CreateOffscreenSurface(m_wrapper, 16, 16, true);
        return FinishSetUp();
    } catch (const std::exception& failure) {
        ReleaseSurfaces();
        ShowError(failure.what());
        return false;
    }
}

void DirectDrawRenderer::RestoreWindowStyles() {
    // Whether the window is shown, minimized or maximized is its state, not its style.
    constexpr LONG_PTR StateBits = WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE;
    // The live style supplies the state bits, the kept style the rest. A window maximized in
    // between therefore stays maximized.
    const LONG_PTR current = GetWindowLongPtrW(m_window, GWL_STYLE);
    // DirectDraw's exclusive mode makes the window a pop-up: the kept window-mode style takes
    // that back. Before any full screen the window's own style is the window mode's.
    const LONG_PTR own = m_window_styles_kept ? m_window_style : current;
    const LONG_PTR own_ex =
        m_window_styles_kept ? m_window_ex_style : GetWindowLongPtrW(m_window, GWL_EXSTYLE);
    // The overlapped bits are added even if the kept style lacks them, and the topmost bit is
    // removed below.
    SetWindowLongPtrW(m_window, GWL_STYLE,
                      (current & StateBits) | (own & ~StateBits) | LONG_PTR(OverlappedBits));
    SetWindowLongPtrW(m_window, GWL_EXSTYLE, own_ex & ~LONG_PTR(WS_EX_TOPMOST));
    // Styles take effect with a frame change: until then the window keeps the frame (none)
    // and the client area (all of it) of the old ones.
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Reads the current display mode and derives depth, colour format and screen rectangle from it,
// then recalculates the placement. The format may come out as None without an exception;
// FinishSetUp turns that into a failure.
void DirectDrawRenderer::DetectColorFormatOrThrow() {
    DDSURFACEDESC2 mode = Described<DDSURFACEDESC2>();
    mode.dwFlags = DDSD_PIXELFORMAT;
    Check(m_direct_draw->GetDisplayMode(&mode), line::DisplayModeQuery);
    m_display_bpp = mode.ddpfPixelFormat.dwRGBBitCount;
    m_color_format = DetectDisplayColorFormat(m_display_bpp, mode.ddpfPixelFormat.dwGBitMask);
    m_placement.screen = {0, 0, static_cast<std::int32_t>(mode.dwWidth),
                          static_cast<std::int32_t>(mode.dwHeight)};
    // In full screen the target is the back buffer's real size, asked from the surface itself.
    if (m_back_buffer) {
        DDSURFACEDESC2 back = Described<DDSURFACEDESC2>();
        Check(m_back_buffer->GetSurfaceDesc(&back), line::BackBufferDesc);
        m_placement.target = {0, 0, static_cast<std::int32_t>(back.dwWidth),
                              static_cast<std::int32_t>(back.dwHeight)};
    }
    UpdateRects();
}

// The variant for use outside a set-up: it shows a failure instead of throwing, and does nothing
// before Create.
void DirectDrawRenderer::DetectColorFormat() {
    if (!m_direct_draw)
        return;
    try {
        DetectColorFormatOrThrow();
    } catch (const DirectDrawFailure& failure) {
        ShowError(failure.what());
    }
}

// Detection ends in UpdateRects, which is how the new mode reaches the rectangles.
void DirectDrawRenderer::SetScreenMode(std::uint32_t mode) {
    m_placement.mode = ScreenModeFromSetting(mode);
    DetectColorFormat();
}

// Collects the window's state for m_placement.Update, which works out the rectangles. In full
// screen the window is not asked, and info goes in with its default values.
void DirectDrawRenderer::UpdateRects() {
    WindowPlacementInfo info;
    if (m_windowed) {
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof placement;
        GetWindowPlacement(m_window, &placement);
        switch (placement.showCmd) {
        case SW_SHOWNORMAL: info.show = WindowPlacementInfo::Show::Normal; break;
        case SW_SHOWMAXIMIZED: info.show = WindowPlacementInfo::Show::Maximized; break;
        case SW_SHOWMINIMIZED: info.show = WindowPlacementInfo::Show::Minimized; break;
        default: info.show = WindowPlacementInfo::Show::Other; break;
        }
        const RECT& normal = placement.rcNormalPosition;
        info.normal_position = {normal.left, normal.top, normal.right, normal.bottom};
        RECT client = {};
        GetClientRect(m_window, &client);
        // GetClientRect counts from the client area's own corner, so both corners are moved to
        // screen coordinates, the ones blits to the primary use.
        POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
        ClientToScreen(m_window, &corners[0]);
        ClientToScreen(m_window, &corners[1]);
        info.client_on_screen = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    m_placement.Update(m_windowed, info);
}

// Without a pixel format in the description, the surface takes that of the display. A frame must
// therefore arrive in the display's own format, as no blit here converts it.
void DirectDrawRenderer::CreateOffscreenSurface(platform::ComPtr<IDirectDrawSurface4>& slot,
                                                std::uint32_t width, std::uint32_t height,
                                                bool system_memory) {
    // The old surface goes first, so the two never need memory together. If creation then fails,
    // the slot stays empty.
    slot.Reset();
    DDSURFACEDESC2 desc = Described<DDSURFACEDESC2>();
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (system_memory ? DDSCAPS_SYSTEMMEMORY : 0);
    Check(m_direct_draw->CreateSurface(&desc, slot.Put(), nullptr), line::CreateOffscreen);
    ColorFill(slot.Get(), nullptr);
}

// Replaces the frame surface when the picture no longer fits. The new surface starts out filled
// with 0, and the old picture is lost; BlitFrame copies a whole frame right after.
void DirectDrawRenderer::EnsureFrameSurface(std::uint32_t width, std::uint32_t height) {
    SurfaceSize current;
    if (m_frame) {
        DDSURFACEDESC2 desc = Described<DDSURFACEDESC2>();
        Check(m_frame->GetSurfaceDesc(&desc), line::FrameSurfaceDesc);
        current = {static_cast<std::uint32_t>(desc.dwWidth),
                   static_cast<std::uint32_t>(desc.dwHeight)};
    }
    if (!FrameSurfaceMustGrow(current, width, height))
        return;
    const SurfaceSize needed = FrameSurfaceSize(width, height);
    CreateOffscreenSurface(m_frame, needed.width, needed.height, false);
}

// Copies one frame from the caller's memory into m_frame; Present shows it later. The wrapper
// surface is pointed at the pixels for the length of the call, which saves a locked copy. Returns
// true only if the blit succeeded.
bool DirectDrawRenderer::BlitFrame(const FrameView& frame) {
    if (m_switching || !m_wrapper || !m_direct_draw || !frame.pixels || frame.width <= 0 ||
        frame.height <= 0)
        return false;
    try {
        EnsureFrameSurface(static_cast<std::uint32_t>(frame.width),
                           static_cast<std::uint32_t>(frame.height));
    } catch (const DirectDrawFailure& failure) {
        // Skip the frame; the next one tries again. One box per failure streak: a modal box
        // on every frame would stall the emulation thread.
        if (!m_growth_failed)
            ShowError(failure.what());
        m_growth_failed = true;
        return false;
    }
    m_growth_failed = false;
    // The rectangles depend on the frame size, so they are recalculated when SetFrameSize reports
    // true, not on every frame.
    if (m_placement.SetFrameSize(frame.width, frame.height))
        UpdateRects();

    DDSURFACEDESC2 desc = Described<DDSURFACEDESC2>();
    desc.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE;
    desc.dwWidth = static_cast<DWORD>(frame.width);
    desc.dwHeight = static_cast<DWORD>(frame.height);
    desc.lPitch = frame.pitch;
    // The cast only satisfies the structure: the wrapper is the source of the blit and its pixels
    // are not written.
    desc.lpSurface = const_cast<void*>(frame.pixels);
    bool copied = false;
    if (SUCCEEDED(m_wrapper->SetSurfaceDesc(&desc, 0))) {
        // Keeps the pixels from being paged out while the blit reads them, and must be paired with
        // the PageUnlock below.
        m_wrapper->PageLock(0);
        RECT rect = {0, 0, frame.width, frame.height};
        copied = SUCCEEDED(m_frame->Blt(&rect, m_wrapper.Get(), &rect, DDBLT_WAIT, nullptr));
        m_wrapper->PageUnlock(0);
    }
    // Done after a failed copy too, since the caller may free its pixels as soon as this returns.
    DDSURFACEDESC2 parked = Described<DDSURFACEDESC2>();
    parked.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE;
    parked.dwWidth = 16;
    parked.dwHeight = 16;
    // Depth is rounded up to whole bytes: 15 or 16 bits give a pitch of 32, 32 bits give 64. With
    // no depth known yet, 4 bytes are assumed. 16 rows of 64 bytes just fill the buffer.
    parked.lPitch = static_cast<LONG>(16 * (m_display_bpp ? (m_display_bpp + 7) / 8 : 4));
    parked.lpSurface = g_parking_buffer;
    m_wrapper->SetSurfaceDesc(&parked, 0);
    return copied;
}

// Flipping replaces the whole screen, so it is allowed only in full screen with vertical sync on,
// when the picture fills the one visible rectangle exactly. Borders or another window on top lead
// to false, and Present blits instead.
bool DirectDrawRenderer::CanFlip() {
    if (!m_wait_vblank || m_windowed || !(m_placement.target == m_placement.screen))
        return false;
    platform::ComPtr<IDirectDrawClipper> clipper;
    if (FAILED(m_primary->GetClipper(clipper.Put())))
        return false;
    // 32 bytes of header and 16 for one RECT. If the clip list has more rectangles, GetClipList
    // fails for lack of room, which rightly rules out a flip.
    alignas(RGNDATA) std::uint8_t buffer[48] = {}; // the header and one rectangle
    DWORD size = sizeof buffer;
    if (FAILED(clipper->GetClipList(nullptr, reinterpret_cast<RGNDATA*>(buffer), &size)))
        return false;
    const auto* region = reinterpret_cast<const RGNDATA*>(buffer);
    if (region->rdh.nCount < 1)
        return false;
    const RECT first = *reinterpret_cast<const RECT*>(region->Buffer);
    const Rect& dest = m_placement.dest;
    return first.left == dest.left && first.top == dest.top && first.right == dest.right &&
           first.bottom == dest.bottom;
}

// Shows what BlitFrame left in m_frame, by flip or by blit. The back buffer needs no check:
// CanFlip is true only in full screen, where set-up does not finish without one.
void DirectDrawRenderer::Present() {
    if (m_switching || !m_primary || !m_frame)
        return;
    RECT dest = ToRect(m_placement.dest);
    RECT source = ToRect(m_placement.source);
    if (CanFlip()) {
        m_back_buffer->Blt(&dest, m_frame.Get(), &source, DDBLT_WAIT, nullptr);
        // The sleep only passes the time until the blank draws near; the flip itself waits for it.
        WaitVBlank();
        m_primary->Flip(nullptr, DDFLIP_WAIT);
        return;
    }
    // Sleeping first spares the processor, as WaitForVerticalBlank may spin. The second wait then
    // hits the start of the blank exactly.
    if (m_wait_vblank) {
        WaitVBlank();
        m_direct_draw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    }
    // The flag is lowered before clearing, and the borders are painted only when it was raised,
    // not on each frame.
    if (m_placement.borders_dirty) {
        m_placement.borders_dirty = false;
        ClearBorders();
    }
    m_primary->Blt(&dest, m_frame.Get(), &source, DDBLT_WAIT, nullptr);
}

// Sleeps for part of the time left until the vertical blank, judged from the current scan line. It
// is an estimate, so callers still have to synchronize afterwards.
void DirectDrawRenderer::WaitVBlank() {
    if (!m_sleep_for_sync || !m_direct_draw)
        return;
    DWORD scan_line = 0;
    // GetScanLine also fails while the blank is in progress, and then there is nothing to wait
    // for.
    if (FAILED(m_direct_draw->GetScanLine(&scan_line)))
        return;
    const std::uint32_t ms =
        VBlankSleepMs(m_display_desc.dwRefreshRate, m_display_desc.dwHeight, scan_line);
    if (ms)
        Sleep(ms);
}

// Fills every existing surface with 0. It does not look at m_switching, because FinishSetUp calls
// it while that is still set; ClearAll is the guarded entry.
void DirectDrawRenderer::ClearSurfaces() {
    if (!m_windowed && m_primary) {
        m_direct_draw->FlipToGDISurface();
        m_primary->Flip(nullptr, DDFLIP_WAIT);
    }
    ColorFill(m_frame.Get(), nullptr);
    ColorFill(m_back_buffer.Get(), nullptr);
    ColorFill(m_primary.Get(), nullptr);
    ColorFill(m_wrapper.Get(), nullptr);
}

void DirectDrawRenderer::ClearAll() {
    if (m_switching)
        return;
    ClearSurfaces();
}

// Paints the bands around dest in both the primary and the back buffer, so that old pixels do not
// return with a later flip. In window mode only the primary is painted.
void DirectDrawRenderer::ClearBorders() {
    if (!m_windowed && m_primary) {
        m_direct_draw->FlipToGDISurface();
        m_primary->Flip(nullptr, DDFLIP_WAIT);
    }
    const BorderBands bands = BordersAround(m_placement.screen, m_placement.dest);
    for (std::size_t i = 0; i < bands.count; ++i) {
        RECT band = ToRect(bands.bands[i]);
        ColorFill(m_primary.Get(), &band);
        ColorFill(m_back_buffer.Get(), &band);
    }
}

// Restores at most one lost surface per call and returns true if it found one, so further lost
// ones are left to later calls. Restored memory has undefined contents, hence the clearing. The
// wrapper is not checked: system memory is not lost on a mode change.
bool DirectDrawRenderer::RestoreLostSurfaces() {
    if (m_switching)
        return false;
    for (IDirectDrawSurface4* surface : {m_primary.Get(), m_back_buffer.Get(), m_frame.Get()}) {
        if (surface && surface->IsLost() == DDERR_SURFACELOST) {
            surface->Restore();
            ClearSurfaces();
            return true;
        }
    }
    return false;
}

// May be called with some or all of the slots empty, as after a set-up that failed half way.
void DirectDrawRenderer::ReleaseSurfaces() {
    m_frame.Reset();
    m_back_buffer.Reset();
    m_primary.Reset();
    m_wrapper.Reset();
}

// The depth becomes whole bytes per pixel, 32 bits giving 4. The values are those of the last
// detection, so they should be fetched again after a mode change.
TargetInfo DirectDrawRenderer::GetTargetInfo() const {
    return {m_placement.target.Width(), m_placement.target.Height(),
            static_cast<std::int32_t>(m_display_bpp / 8), m_color_format};
}

} // namespace vorlan::output
