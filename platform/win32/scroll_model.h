// The arithmetic of a window that scrolls a larger content: per axis the content's extent, the
// visible size and the offset, with a line step of a hundredth and a page step of a tenth of
// the extent (each at least one pixel). Portable; the Win32 mixin moves the window by the
// deltas it returns.
#pragma once

#include <cstdint>

namespace vorlan::platform {

enum class ScrollAction { LineBack, LineForward, PageBack, PageForward, Start, End, Track };

struct ScrollAxis {
    std::int32_t extent = 0;   // the content's size in pixels
    std::int32_t view = 0;     // the visible size
    std::int32_t position = 0; // 0 .. MaxPosition()
    std::int32_t line_step = 1;
    std::int32_t page_step = 1;

    std::int32_t MaxPosition() const { return extent > view ? extent - view : 0; }
};

class ScrollModel {
public:
    // Sets the extents and their steps; positions are clamped to the new range.
    void SetExtent(std::int32_t width, std::int32_t height);
    // A new visible size (the window was resized); positions are clamped.
    void SetView(std::int32_t width, std::int32_t height);

    // Moves one axis and returns how far its position moved (new - old). Track goes to
    // track_position; a move past either end stops there.
    std::int32_t Scroll(bool vertical, ScrollAction action, std::int32_t track_position = 0);
    // Moves by a signed number of pixels, clamped; returns the move made.
    std::int32_t ScrollBy(bool vertical, std::int32_t pixels);

    const ScrollAxis& Horizontal() const { return m_x; }
    const ScrollAxis& Vertical() const { return m_y; }

private:
    static void Clamp(ScrollAxis& axis);

    ScrollAxis m_x;
    ScrollAxis m_y;
};

} // namespace vorlan::platform
