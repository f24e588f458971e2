// The arithmetic of the DirectDraw output: where the picture goes in the window or on the
// screen (three screen modes), the frame surface's growth, the display colour format, the
// sleep before the vertical blank, the bands around the picture and the error text.
#pragma once

#include "output/key_code.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::output {

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0; // exclusive
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class ScreenMode : std::uint32_t {
    Stretch = 0,       // the whole area
    WholeMultiple = 1, // the largest whole multiple of the frame that fits, centred
    FourByThree = 2,   // the largest 4:3 rectangle, centred
};

// Screen mode setting value to mode: 1 and 2 as they are, anything else stretch.
ScreenMode ScreenModeFromSetting(std::uint32_t value);

Rect PlacePicture(ScreenMode mode, const Rect& area, std::int32_t frame_width,
                  std::int32_t frame_height);

// The window's placement as the output reads it after a move or size.
struct WindowPlacementInfo {
    enum class Show { Normal, Maximized, Minimized, Other };
    Show show = Show::Normal;
    Rect normal_position;  // the window's rectangle when restored
    Rect client_on_screen; // the client area in screen coordinates
};

// The rectangles of the output device and how they follow the window and the frame.
struct DisplayPlacement {
    Rect dest;         // where the picture goes on the primary surface
    Rect source;       // {0, 0, frame width, frame height}
    Rect target;       // client area (windowed) or back buffer (full screen) from 0, 0
    Rect screen;       // client area on screen (windowed) or the whole display
    Rect client;       // work copy of the client area
    Rect saved_window; // the window's normal position, for the return from full screen
    bool maximized = false;
    ScreenMode mode = ScreenMode::Stretch;
    bool borders_dirty = true;

    // Windowed: takes the window's rectangles unless it is minimized (or hidden), then places
    // the picture; full screen: the screen is the back buffer. Marks the borders dirty.
    void Update(bool windowed, const WindowPlacementInfo& window);
    // The frame's size; true when it changed (the caller then updates the placement).
    bool SetFrameSize(std::int32_t width, std::int32_t height);
};

// The frame surface is made 1 to 16 pixels larger than the frame in each direction, so that
// small size changes do not re-create it.
struct SurfaceSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};
SurfaceSize FrameSurfaceSize(std::uint32_t frame_width, std::uint32_t frame_height);
// True when a surface of the current size is narrower or lower than the frame needs.
bool FrameSurfaceMustGrow(const SurfaceSize& current, std::uint32_t frame_width,
                          std::uint32_t frame_height);

enum class DisplayColorFormat : std::uint32_t {
    None = 0,
    Rgb888 = 1,
    Xrgb8888 = 2,
    Rgb555 = 3,
    Rgb565 = 4,
};
DisplayColorFormat DetectDisplayColorFormat(std::uint32_t bits_per_pixel, std::uint32_t green_mask);

// Milliseconds to sleep before the blocking wait for the vertical blank, or 0: the beam's
// remaining share of a frame less 2 ms, slept only when it is 3 to 13 ms.
std::uint32_t VBlankSleepMs(std::uint32_t refresh_hz, std::uint32_t display_height,
                            std::uint32_t scan_line);

// The bands of the screen around the picture, to be cleared: above, below, left, right.
struct BorderBands {
    std::array<Rect, 4> bands;
    std::size_t count = 0;
};
BorderBands BordersAround(const Rect& screen, const Rect& dest);

// Ascending by bits per pixel, then width, height and refresh rate.
void SortDisplayModes(std::vector<DisplayMode>& modes);

// "file : <source>\nline : <line>\n<error name>", the source without any folder.
std::string FormatDirectDrawError(std::string_view source_file, int line,
                                  std::string_view error_name);

} // namespace vorlan::output
