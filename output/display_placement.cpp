// Placement, growth and format arithmetic of the DirectDraw output.
#include "output/display_placement.h"

#include <algorithm>
#include <tuple>

namespace vorlan::output {

ScreenMode ScreenModeFromSetting(std::uint32_t value) {
    if (value == 1)
        return ScreenMode::WholeMultiple;
    if (value == 2)
        return ScreenMode::FourByThree;
    return ScreenMode::Stretch;
}

Rect PlacePicture(ScreenMode mode, const Rect& area, std::int32_t frame_width,
                  std::int32_t frame_height) {
    switch (mode) {
    case ScreenMode::WholeMultiple: {
        // The test for sizes of zero or less also protects the loop below, which would never end
        // if a step added nothing.
        if (frame_width <= 0 || frame_height <= 0 || frame_width > area.Width() ||
            frame_height > area.Height())
            return area; // does not fit even once: stretched
        std::int32_t width = frame_width;
        std::int32_t height = frame_height;
        // Both sides grow together, so the proportions hold. A 256x224 frame in an 800x600 area
        // reaches 512x448 and stops, since 672 lines would not fit; centring then gives {144, 76,
        // 656, 524}.
        while (width + frame_width <= area.Width() && height + frame_height <= area.Height()) {
            width += frame_width;
            height += frame_height;
        }
        const std::int32_t left = area.left + (area.Width() - width) / 2;
        const std::int32_t top = area.top + (area.Height() - height) / 2;
        return {left, top, left + width, top + height};
    }
    case ScreenMode::FourByThree: {
        Rect dest = area;
        const std::int32_t width43 = area.Height() * 4 / 3;
        // A 1920x1080 area is wider than 1440, so the picture spans 240 to 1680 with bars at the
        // sides. An 800x800 area is not wider than 1066, so the height becomes 600, from 100 to
        // 700.
        if (area.Width() > width43) {
            dest.left += (area.Width() - width43) / 2;
            dest.right = dest.left + width43;
        } else {
            const std::int32_t height = area.Width() * 3 / 4;
            dest.top += (area.Height() - height) / 2;
            dest.bottom = dest.top + height;
        }
        return dest;
    }
    case ScreenMode::Stretch: return area;
    }
    // Reached only by a value outside the enumeration, which is stretched as well.
    return area;
}

void DisplayPlacement::Update(bool windowed, const WindowPlacementInfo& window) {
    if (windowed) {
        maximized = window.show == WindowPlacementInfo::Show::Maximized;
        // For a minimized or otherwise shown window the rectangles keep their last values, so the
        // picture is placed as before; only the maximized flag has been updated.
        if (window.show == WindowPlacementInfo::Show::Normal ||
            window.show == WindowPlacementInfo::Show::Maximized) {
            saved_window = window.normal_position;
            client = window.client_on_screen;
            target = {0, 0, client.Width(), client.Height()};
            screen = client;
        }
    } else {
        // The caller must have set target to the back buffer's size before this call; window is
        // not read in full screen.
        screen = target;
    }
    // Uses the size left by SetFrameSize, so a new frame size has to be set before Update to count
    // here.
    dest = PlacePicture(mode, screen, source.Width(), source.Height());
    borders_dirty = true;
}

bool DisplayPlacement::SetFrameSize(std::int32_t width, std::int32_t height) {
    const Rect frame{0, 0, width, height};
    if (source == frame)
        return false;
    source = frame;
    return true;
}

SurfaceSize FrameSurfaceSize(std::uint32_t frame_width, std::uint32_t frame_height) {
    // Widths 256 to 271 all give 272, so a frame changing within that range keeps its surface.
    return {(frame_width / 16 + 1) * 16, (frame_height / 16 + 1) * 16};
}

bool FrameSurfaceMustGrow(const SurfaceSize& current, std::uint32_t frame_width,
                          std::uint32_t frame_height) {
    const SurfaceSize needed = FrameSurfaceSize(frame_width, frame_height);
    // Only growth counts. A 272x240 surface must grow for a 512x448 frame, which needs 528x464,
    // but the larger one is kept when the frame shrinks again.
    return current.width < needed.width || current.height < needed.height;
}

DisplayColorFormat DetectDisplayColorFormat(std::uint32_t bits_per_pixel,
                                            std::uint32_t green_mask) {
    switch (bits_per_pixel) {
    case 16:
        // At 16 bits the green mask tells the layouts apart: six green bits mean 565, five mean
        // 555. Other masks are not supported, and the 24 and 32 bit cases ignore the mask.
        if (green_mask == 0x07E0)
            return DisplayColorFormat::Rgb565;
        if (green_mask == 0x03E0)
            return DisplayColorFormat::Rgb555;
        return DisplayColorFormat::None;
    case 24: return DisplayColorFormat::Rgb888;
    case 32: return DisplayColorFormat::Xrgb8888;
    default: return DisplayColorFormat::None;
    }
}

std::uint32_t VBlankSleepMs(std::uint32_t refresh_hz, std::uint32_t display_height,
                            std::uint32_t scan_line) {
    // The beam is already past the visible lines. This also catches a height of 0, which would
    // otherwise divide by zero below.
    if (scan_line >= display_height)
        return 0;
    // An unreported rate of 0 is taken as 60 Hz.
    const std::int64_t refresh = refresh_hz < 1 ? 60 : refresh_hz;
    const std::int64_t frame_ms = 1000 / refresh;
    const std::int64_t ms =
        frame_ms * (display_height - scan_line) / static_cast<std::int64_t>(display_height) - 2;
    return ms >= 3 && ms <= 13 ? static_cast<std::uint32_t>(ms) : 0;
}

// Only sides with a gap add a band, and only the first count entries are meaningful. A picture
// from 240 to 1680 on a 1920x1080 screen gives two, {0, 0, 240, 1080} and {1680, 0, 1920, 1080}.
// With gaps on all four sides the bands overlap in the corners, which is harmless for clearing.
BorderBands BordersAround(const Rect& screen, const Rect& dest) {
    BorderBands result;
    if (dest.top > screen.top)
        result.bands[result.count++] = {screen.left, screen.top, screen.right, dest.top};
    if (dest.bottom < screen.bottom)
        result.bands[result.count++] = {screen.left, dest.bottom, screen.right, screen.bottom};
    if (dest.left > screen.left)
        result.bands[result.count++] = {screen.left, screen.top, dest.left, screen.bottom};
    if (dest.right < screen.right)
        result.bands[result.count++] = {dest.right, screen.top, screen.right, screen.bottom};
    return result;
}

void SortDisplayModes(std::vector<DisplayMode>& modes) {
    std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        return std::tie(a.bits_per_pixel, a.width, a.height, a.refresh_hz) <
               std::tie(b.bits_per_pixel, b.width, b.height, b.refresh_hz);
    });
}

std::string FormatDirectDrawError(std::string_view source_file, int line,
                                  std::string_view error_name) {
    // Cuts after the last backslash; a name without one is kept whole.
    const std::size_t separator = source_file.rfind('\\');
    if (separator != std::string_view::npos)
        source_file.remove_prefix(separator + 1);
    std::string text = "file : ";
    text += source_file;
    text += "\nline : ";
    text += std::to_string(line);
    text += "\n";
    text += error_name;
    return text;
}

} // namespace vorlan::output
