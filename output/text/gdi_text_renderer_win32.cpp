// GdiTextRenderer: the DIB section, the glass path through uxtheme and dwmapi (loaded only for
// a drawing, and probed once per process), and the outlined path.
#include "output/text/gdi_text_renderer_win32.h"

#include "platform/win32/system_library_win32.h"
#include "platform/win32/windows_win32.h"

#include <cstring>
#include <mmsystem.h>
#include <mutex>
#include <uxtheme.h>

namespace vorlan::output {
namespace {

using GetColorizationColorCall = HRESULT(WINAPI*)(DWORD*, BOOL*);
using OpenThemeDataCall = HTHEME(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataCall = HRESULT(WINAPI*)(HTHEME);
using DrawThemeTextExCall = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPRECT,
                                             const DTTOPTS*);

// This size goes to SystemParametersInfoW as cbSize, and Windows before version 6 refuses a record
// that includes the padded border. DrawGlass gets that far only after the version check in
// GlassAvailable.
static_assert(sizeof(NONCLIENTMETRICSW) == 504, "the record with the padded border width");
static_assert(sizeof(DTTOPTS) == 64);
static_assert(sizeof(BITMAPV5HEADER) == 124);

// Gives null when the library lacks the function, which the callers test for. The step through
// void* keeps the compiler from warning about a cast between unlike function types.
template <class Call> Call Find(HMODULE module, const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool IsWindowsSixOrLater() {
    OSVERSIONINFOW version{};
    // GetVersionExW fails unless the size is filled in first. A process without a matching
    // manifest may be told 6.2 on later systems, which still passes the test below.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL ok = GetVersionExW(&version);
#pragma GCC diagnostic pop
    return ok && version.dwMajorVersion >= 6;
}

// Whether the glass path can work at all: the system version and both libraries with their
// functions. Asked once per process; a drawing loads the libraries again for its own use.
bool GlassAvailable() {
    // The initialiser of a local static runs once, even with several threads calling, so a
    // negative answer also holds until the process ends.
    static const bool available = [] {
        if (!IsWindowsSixOrLater())
            return false;
        HMODULE dwm = platform::LoadSystemLibrary(L"dwmapi.dll");
        HMODULE theme = platform::LoadSystemLibrary(L"uxtheme.dll");
        const bool found = dwm && theme &&
                           Find<GetColorizationColorCall>(dwm, "DwmGetColorizationColor") &&
                           Find<OpenThemeDataCall>(theme, "OpenThemeData") &&
                           Find<CloseThemeDataCall>(theme, "CloseThemeData") &&
                           Find<DrawThemeTextExCall>(theme, "DrawThemeTextEx");
        // No function pointer outlives the probe, so both libraries can go; found was worked out
        // while they were loaded.
        if (theme)
            FreeLibrary(theme);
        if (dwm)
            FreeLibrary(dwm);
        return found;
    }();
    return available;
}

// Releases on every path what the glass drawing took.
struct GlassResources {
    // Null members are skipped on release, so DrawGlass can return at any point. The device
    // context is borrowed: Render deletes it.
    HMODULE dwm = nullptr;
    HMODULE theme_module = nullptr;
    HTHEME theme = nullptr;
    CloseThemeDataCall close_theme = nullptr;
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old_font = nullptr;

    // The order matters. A font must be deselected before it is deleted, and the theme has to be
    // closed while uxtheme is still loaded, because close_theme points into that library.
    ~GlassResources() {
        if (old_font)
            SelectObject(dc, old_font);
        if (font)
            DeleteObject(font);
        if (theme && close_theme)
            close_theme(theme);
        if (theme_module)
            FreeLibrary(theme_module);
        if (dwm)
            FreeLibrary(dwm);
    }
};

// False means that no glass text was made, and the pixels may then hold a tint or part of a
// drawing. Render clears them before it falls back to the outlined text.
bool DrawGlass(HDC dc, std::uint32_t* pixels, LONG width, LONG height, std::u16string_view text) {
    if (!GlassAvailable())
        return false;
    GlassResources r;
    r.dc = dc;
    r.dwm = platform::LoadSystemLibrary(L"dwmapi.dll");
    r.theme_module = platform::LoadSystemLibrary(L"uxtheme.dll");
    if (!r.dwm || !r.theme_module)
        return false;
    const auto get_colour = Find<GetColorizationColorCall>(r.dwm, "DwmGetColorizationColor");
    const auto open_theme = Find<OpenThemeDataCall>(r.theme_module, "OpenThemeData");
    // Stored in the guard before the theme is opened, so that a handle obtained below is closed on
    // every way out.
    r.close_theme = Find<CloseThemeDataCall>(r.theme_module, "CloseThemeData");
    const auto draw_text = Find<DrawThemeTextExCall>(r.theme_module, "DrawThemeTextEx");
    if (!get_colour || !open_theme || !r.close_theme || !draw_text)
        return false;
    r.theme = open_theme(nullptr, L"Window");
    if (!r.theme)
        return false;

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // If the metrics or the font can't be had, the text is drawn with the font already selected in
    // the device context.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // A positive height asks for the height of the character cell, not of the characters
        // alone.
        metrics.lfCaptionFont.lfHeight = 18;
        r.font = CreateFontIndirectW(&metrics.lfCaptionFont);
        if (r.font)
            r.old_font = SelectObject(dc, r.font);
    }

    DWORD colour = 0;
    BOOL opaque = FALSE;
    if (FAILED(get_colour(&colour, &opaque)))
        colour = 0; // only the glow's blending sees it: its alpha is 0 in any case
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Each pixel gets the tint with alpha 0, so 0xC43A6EA5 becomes 0x003A6EA5. The scan at the end
    // depends on this: any alpha above 0 must then come from the text or its glow.
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = colour & 0x00FFFFFF;

    DTTOPTS options{};
    options.dwSize = sizeof options;
    options.dwFlags = DTT_TEXTCOLOR | DTT_GLOWSIZE | DTT_COMPOSITED;
    options.crText = RGB(0, 0, 0);
    options.iGlowSize = 8;
    // The text starts 8 pixels in, but a narrow image would leave an empty rectangle: at width 5
    // the left edge becomes 4, which keeps one column.
    RECT rect = {std::min<LONG>(8, width - 1), 0, width, height};
    // Both character types are 16 bits wide on Windows. The length is passed along, so the view
    // needs no terminating zero.
    const auto* wide = reinterpret_cast<LPCWSTR>(text.data());
    // Each pass is composed over the one before, so the soft glow grows denser behind the text.
    for (int pass = 0; pass < 3; ++pass) {
        if (FAILED(draw_text(r.theme, dc, 0, 0, wide, static_cast<int>(text.size()),
                             DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX, &rect,
                             &options)))
            return false;
    }
    // A theme that reports success but composes nothing (seen with stand-in systems) would
    // leave the message invisible: count that as a failure, so the outlined text shows.
    for (std::size_t i = 0; i < count; ++i) {
        if (pixels[i] >> 24)
            return true;
    }
    return false;
}

void DrawOutlined(HDC dc, std::uint32_t* pixels, LONG width, LONG height,
                  std::u16string_view text) {
    const auto* wide = reinterpret_cast<LPCWSTR>(text.data());
    const int length = static_cast<int>(text.size());
    const UINT format = DT_BOTTOM | DT_WORDBREAK | DT_NOFULLWIDTHCHARBREAK;
    auto draw_at = [&](LONG x, LONG y) {
        RECT rect = {x, y, width, height};
        DrawTextW(dc, wide, length, &rect, format);
    };
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(255, 0, 0));
    // Only this first drawing paints a background. The later ones must be transparent, or their
    // black boxes would wipe out the copies already drawn.
    SetBkMode(dc, OPAQUE);
    draw_at(1, 0);
    SetBkMode(dc, TRANSPARENT);
    draw_at(1, 2);
    draw_at(0, 1);
    draw_at(2, 1);
    // The four red copies lie one pixel above, below, left and right of (1, 1). White goes there
    // last, so red shows only as a rim around it.
    SetTextColor(dc, RGB(255, 255, 255));
    draw_at(1, 1);
    // GDI may batch its calls, so they have to be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    // The black background becomes transparent.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // GDI leaves the alpha byte at 0, so it is set here: red 0x00FF0000 becomes 0xFFFF0000, while
    // untouched 0 stays 0.
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | (pixels[i] != 0 ? 0xFF000000u : 0);
}

} // namespace

bool GdiTextRenderer::Render(std::u16string_view text, const DataDesc& image) {
    m_drew_glass = false;
    if (!image.data || image.width <= 0 || image.height <= 0 || image.bytes_per_pixel != 4)
        return false;
    const LONG width = image.width;
    const LONG height = image.height;

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    // With row 0 at the top, the copy at the end runs in the same order as the image's rows.
    header.bV5Height = -height; // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
    if (!dib || !bits) {
        if (dib)
            DeleteObject(dib);
        DeleteDC(dc);
        return false;
    }
    HGDIOBJ old_bitmap = SelectObject(dc, dib);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::memset(pixels, 0, static_cast<std::size_t>(width) * height * 4);

    // With OutlinedOnly the left side is false and DrawGlass isn't called. By the time it returns,
    // its guard has put the old font back, so the outlined path starts with the device context's
    // own font.
    if (m_look == Look::Automatic && DrawGlass(dc, pixels, width, height, text)) {
        m_drew_glass = true;
    } else {
        // DrawOutlined makes every non-zero pixel opaque, so a tint left by a failed glass attempt
        // would turn into a solid rectangle.
        std::memset(pixels, 0, static_cast<std::size_t>(width) * height * 4);
        DrawOutlined(dc, pixels, width, height, text);
    }
    GdiFlush();
    // Copied row by row because the image's pitch may differ from width * 4; rows of a 32-bit DIB
    // have no padding.
    for (LONG y = 0; y < height; ++y)
        std::memcpy(
            static_cast<std::uint8_t*>(image.data) + static_cast<std::ptrdiff_t>(y) * image.pitch,
            pixels + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width) * 4);
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old_bitmap);
    DeleteObject(dib);
    DeleteDC(dc);
    return true;
}

std::uint32_t SystemMillisecondClock::NowMilliseconds() {
    return timeGetTime();
}

} // namespace vorlan::output
