// Mode 7 line routines, specialised by screen-over mode, horizontal mosaic and EXTBG so that
// the pixel loop carries no mode test. The line's origin is computed once per line, as the chip
// rounds it, and then stepped by one add per pixel.
#include "ppu/private/mode7_line.h"

#include <algorithm>

namespace vorlan::ppu {
namespace {

enum class ScreenOver { Wrap, Transparent, CharacterZero };

// Map pixels 0 to 1023 in 8.8 fixed point.
constexpr uint32_t MapLimit = 0x40000;

template <ScreenOver Over>
inline bool Sample(const uint8_t* vram, int32_t x, int32_t y, uint8_t& pixel) {
    const bool outside =
        static_cast<uint32_t>(x) >= MapLimit || static_cast<uint32_t>(y) >= MapLimit;
    if constexpr (Over == ScreenOver::Transparent) {
        if (outside)
            return false;
    }
    uint32_t tile = 0;
    if (Over != ScreenOver::CharacterZero || !outside)
        tile = vram[((static_cast<uint32_t>(y >> 11) & 127) * 128 +
                     (static_cast<uint32_t>(x >> 11) & 127)) *
                    2];
    pixel = vram[tile * 128 + (static_cast<uint32_t>(y >> 8) & 7) * 16 +
                 (static_cast<uint32_t>(x >> 8) & 7) * 2 + 1];
    return true;
}

template <bool Ext> inline void Plot(const LayerContext& c, int32_t x, uint8_t pixel) {
    const uint8_t index = Ext ? pixel & 0x7F : pixel;
    const uint8_t depth = Ext && (pixel & 0x80) != 0 ? c.depth_high : c.depth_low;
    if (index == 0 || c.depth_out[x] >= depth)
        return;
    c.line_out[x] = c.palette[index];
    c.depth_out[x] = depth;
}

// Two's complement: & ~63 rounds towards minus infinity.
constexpr int32_t FloorTo64(int32_t product) {
    return product & ~63;
}

template <ScreenOver Over, bool Mosaic, bool Ext> void DrawMode7Spans(const LayerContext& c) {
    const Mode7Params& m = *c.mode7;
    const SpanList& spans = *c.spans;
    int32_t y = c.line;
    if (m.flip_y)
        y = 261 - y;
    if (c.mosaic_on)
        y = y / c.mosaic_size * c.mosaic_size;
    const Mode7Origin origin = LineOrigin(m, y);
    const int32_t step_x = m.flip_x ? -m.matrix_a : m.matrix_a;
    const int32_t step_y = m.flip_x ? -m.matrix_c : m.matrix_c;
    for (int32_t s = 0; s < spans.count; ++s) {
        const int32_t first = spans.start[s];
        const int32_t last = spans.end[s];
        const int32_t source = m.flip_x ? 255 - first : first;
        int32_t mx = origin.x0 + m.matrix_a * source;
        int32_t my = origin.y0 + m.matrix_c * source;
        uint8_t pixel = 0;
        if constexpr (!Mosaic) {
            for (int32_t x = first; x <= last; ++x, mx += step_x, my += step_y) {
                if (Sample<Over>(c.vram, mx, my, pixel))
                    Plot<Ext>(c, x, pixel);
            }
        } else {
            // One sample at the first pixel of each block of the span.
            const int32_t size = c.mosaic_size;
            for (int32_t x = first; x <= last;
                 x += size, mx += size * step_x, my += size * step_y) {
                if (!Sample<Over>(c.vram, mx, my, pixel))
                    continue;
                const int32_t end = std::min(last, x + size - 1);
                for (int32_t k = x; k <= end; ++k)
                    Plot<Ext>(c, k, pixel);
            }
        }
    }
}

template <ScreenOver Over, bool Ext> void DrawMode7Over(const LayerContext& c) {
    // The transparent screen-over mode has no horizontal mosaic.
    if (c.mosaic_on && Over != ScreenOver::Transparent)
        DrawMode7Spans<Over, true, Ext>(c);
    else
        DrawMode7Spans<Over, false, Ext>(c);
}

template <bool Ext> void DrawMode7Line(const LayerContext& c) {
    switch (c.mode7->screen_over) {
    case 2: DrawMode7Over<ScreenOver::Transparent, Ext>(c); return;
    case 3: DrawMode7Over<ScreenOver::CharacterZero, Ext>(c); return;
    default: DrawMode7Over<ScreenOver::Wrap, Ext>(c); return;
    }
}

} // namespace

Mode7Origin LineOrigin(const Mode7Params& m, int32_t y) {
    // Remainders with the dividend's sign: each lies in -1023 to 1023.
    const int32_t h = (m.scroll_x - m.centre_x) % 1024;
    const int32_t v = (m.scroll_y - m.centre_y) % 1024;
    Mode7Origin o;
    o.x0 = FloorTo64(m.matrix_a * h) + FloorTo64(m.matrix_b * v) + FloorTo64(m.matrix_b * y) +
           m.centre_x * 256;
    o.y0 = FloorTo64(m.matrix_c * h) + FloorTo64(m.matrix_d * v) + FloorTo64(m.matrix_d * y) +
           m.centre_y * 256;
    return o;
}

void DrawMode7(const LayerContext& c) {
    if (c.mode7->ext_bg)
        DrawMode7Line<true>(c);
    else
        DrawMode7Line<false>(c);
}

} // namespace vorlan::ppu
