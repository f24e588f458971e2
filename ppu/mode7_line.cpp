// Mode 7 line routines, specialised by screen-over mode, horizontal mosaic and EXTBG so that
// the pixel loop carries no mode test. The line's origin is computed once per line, as the chip
// rounds it, and then stepped by one add per pixel.
#include "ppu/private/mode7_line.h"

#include "ppu/private/pixel_lanes.h"

#include <algorithm>
#include <bit>

namespace vorlan::ppu {
namespace {

enum class ScreenOver { Wrap, Transparent, CharacterZero };

// Map pixels 0 to 1023 in 8.8 fixed point.
constexpr uint32_t MapLimit = 0x40000;

// The map entry of (x, y) sits at byte ((y >> 11) * 128 + (x >> 11)) * 2 and the pixel of
// character t at byte t * 128 + ((y >> 8) & 7) * 16 + ((x >> 8) & 7) * 2 + 1: the same sums
// as disjoint bit fields, so each address is two shifts, two masks and an or.
template <ScreenOver Over>
inline bool Sample(const uint8_t* vram, int32_t x, int32_t y, uint8_t& pixel) {
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    const bool outside = ux >= MapLimit || uy >= MapLimit;
    if constexpr (Over == ScreenOver::Transparent) {
        if (outside)
            return false;
    }
    uint32_t tile = 0;
    if (Over != ScreenOver::CharacterZero || !outside)
        tile = vram[((uy >> 3) & 0x7F00) | ((ux >> 10) & 0xFE)];
    pixel = vram[(tile << 7) | ((uy >> 4) & 0x70) | ((ux >> 7) & 0x0E) | 1];
    return true;
}

// Map coordinates of eight neighbouring pixels, in lanes.
using CoordinateLanes = uint32_t __attribute__((vector_size(32)));
using CoordinateMask = int32_t __attribute__((vector_size(32)));

// One coordinate of eight neighbouring pixels as 16-bit lanes: its whole map pixels (modulo
// 65536, of which the map uses the low 10 bits) and its 8-bit fraction, stepped by eight
// pixels' worth exactly, the fraction's carry going into the whole part.
struct WordCoordinate {
    PixelWords whole;
    PixelWords fraction;
    PixelWords step_whole;
    PixelWords step_fraction;

    WordCoordinate(const CoordinateLanes& start, uint32_t group_step)
        : whole(__builtin_convertvector(start >> 8, PixelWords)),
          fraction(__builtin_convertvector(start & 0xFF, PixelWords)),
          step_whole(PixelWords{} + static_cast<uint16_t>(group_step >> 8)),
          step_fraction(PixelWords{} + static_cast<uint16_t>(group_step & 0xFF)) {}

    void Step() {
        fraction += step_fraction;
        whole += step_whole + (fraction >> 8);
        fraction &= 0xFF;
    }
};

// Where eight neighbouring pixels fall on the map: the 16-bit lanes the addresses are built
// from, and (for the screen-over modes that look) the whole coordinates to tell the pixels off
// the map.
template <ScreenOver Over> struct LaneCoordinates {
    WordCoordinate x;
    WordCoordinate y;
    CoordinateLanes full_x;
    CoordinateLanes full_y;
    uint32_t group_x;
    uint32_t group_y;

    LaneCoordinates(const CoordinateLanes& start_x, const CoordinateLanes& start_y, uint32_t step_x,
                    uint32_t step_y)
        : x(start_x, LaneCount * step_x), y(start_y, LaneCount * step_y), full_x(start_x),
          full_y(start_y), group_x(LaneCount * step_x), group_y(LaneCount * step_y) {}

    void Step() {
        x.Step();
        y.Step();
        if constexpr (Over != ScreenOver::Wrap) {
            full_x += group_x;
            full_y += group_y;
        }
    }

    // Set where a pixel is off the map.
    PixelWords OffMap() const {
        const CoordinateMask outside = ((full_x | full_y) & ~(MapLimit - 1)) != 0;
        return std::bit_cast<PixelWords>(__builtin_convertvector(outside, PixelWordMask));
    }
};

struct LaneSamples {
    PixelBytes pixels;    // EXTBG: the characters' bytes, with the priority bit
    PixelWords colours;   // the palette's colours of the pixels' indexes
    PixelByteMask opaque; // set where the pixel shows: not index 0, nor hidden off the map
};

// Sample for eight pixels at once: the addresses are worked in lanes and only the reads per
// pixel (map entry, character byte, colour) stay scalar. Addresses off the map still fall
// inside VRAM, so every lane reads and the screen-over mode then picks: character 0's pixel,
// or nothing.
template <ScreenOver Over, bool Ext>
inline LaneSamples SampleLanes(const uint8_t* vram, const uint16_t* palette,
                               const LaneCoordinates<Over>& at) {
    const PixelWords x = at.x.whole;
    const PixelWords y = at.y.whole;
    // The map entry of (x, y) sits at byte ((y >> 3) * 128 + (x >> 3)) * 2 and the pixel of
    // character t at byte t * 128 + (y & 7) * 16 + (x & 7) * 2 + 1 (the high bytes of the
    // words).
    const PixelWords tiles = ((y << 5) & 0x7F00) | ((x >> 2) & 0xFE);
    const PixelWords offsets = ((y << 4) & 0x70) | ((x << 1) & 0x0E) | 1;
    PixelWords off_map{};
    if constexpr (Over != ScreenOver::Wrap)
        off_map = at.OffMap();
    const PixelWords on_map = ~off_map;
    LaneSamples s;
#pragma GCC unroll 8
    for (int32_t i = 0; i < LaneCount; ++i) {
        uint32_t tile = vram[tiles[i]];
        if constexpr (Over == ScreenOver::CharacterZero)
            tile &= on_map[i]; // character 0 off the map
        const uint8_t pixel = vram[(tile << 7) | offsets[i]];
        if constexpr (Ext)
            s.pixels[i] = pixel;
        s.colours[i] = palette[Ext ? pixel & 0x7F : pixel];
    }
    // Colour index 0 looks up a colour marked transparent.
    s.opaque = __builtin_convertvector((s.colours & TransparentMark) == 0, PixelByteMask);
    if constexpr (Over == ScreenOver::Transparent)
        s.opaque &= ~__builtin_convertvector(std::bit_cast<PixelWordMask>(off_map), PixelByteMask);
    return s;
}

// The layer's outputs, held in locals: stores through the byte pointers could otherwise alias
// the context and reload every field at every pixel.
template <bool Ext> struct Plotter {
    uint16_t* line_out;
    uint8_t* depth_out;
    const uint16_t* palette;
    uint8_t depth_low;
    uint8_t depth_high;

    explicit Plotter(const LayerContext& c)
        : line_out(c.line_out), depth_out(c.depth_out), palette(c.palette), depth_low(c.depth_low),
          depth_high(c.depth_high) {}

    void Plot(int32_t x, uint8_t pixel) const {
        const uint8_t index = Ext ? pixel & 0x7F : pixel;
        const uint8_t depth = Ext && (pixel & 0x80) != 0 ? depth_high : depth_low;
        if (index == 0 || depth_out[x] >= depth)
            return;
        line_out[x] = palette[index];
        depth_out[x] = depth;
    }

    // Plot for the eight pixels from x on, as masks.
    void PlotLanes(int32_t x, const LaneSamples& s) const {
        PixelBytes depth = PixelBytes{} + depth_low;
        if constexpr (Ext) {
            const PixelBytes high = std::bit_cast<PixelBytes>((s.pixels & 0x80) != 0);
            depth = Select(high, PixelBytes{} + depth_high, depth);
        }
        const PixelBytes old_depth = LoadLanes<PixelBytes>(depth_out + x);
        const PixelByteMask drawn = s.opaque & (old_depth < depth);
        if (IsNone(drawn))
            return;
        if (IsAll(drawn)) {
            StoreLanes(line_out + x, s.colours);
            StoreLanes(depth_out + x, depth);
            return;
        }
        const PixelWords old_colours = LoadLanes<PixelWords>(line_out + x);
        StoreLanes(line_out + x, Select(WordsOf(drawn), s.colours, old_colours));
        StoreLanes(depth_out + x, Select(std::bit_cast<PixelBytes>(drawn), depth, old_depth));
    }
};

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
    const uint8_t* const vram = c.vram;
    const Plotter<Ext> out(c);
    const int32_t size = c.mosaic_size;
    for (int32_t s = 0; s < spans.count; ++s) {
        const int32_t first = spans.start[s];
        const int32_t last = spans.end[s];
        const int32_t source = m.flip_x ? 255 - first : first;
        int32_t mx = origin.x0 + m.matrix_a * source;
        int32_t my = origin.y0 + m.matrix_c * source;
        uint8_t pixel = 0;
        if constexpr (!Mosaic) {
            // Whole groups of eight in lanes, the rest of the span one by one.
            const CoordinateLanes steps = {0, 1, 2, 3, 4, 5, 6, 7};
            const CoordinateLanes lane_x = steps * static_cast<uint32_t>(step_x);
            const CoordinateLanes lane_y = steps * static_cast<uint32_t>(step_y);
            const int32_t groups = (last - first + 1) / LaneCount;
            LaneCoordinates<Over> at(static_cast<uint32_t>(mx) + lane_x,
                                     static_cast<uint32_t>(my) + lane_y,
                                     static_cast<uint32_t>(step_x), static_cast<uint32_t>(step_y));
            for (int32_t g = 0; g < groups; ++g, at.Step())
                out.PlotLanes(first + g * LaneCount, SampleLanes<Over, Ext>(vram, out.palette, at));
            int32_t x = first + groups * LaneCount;
            mx += groups * LaneCount * step_x;
            my += groups * LaneCount * step_y;
            for (; x <= last; ++x, mx += step_x, my += step_y) {
                if (Sample<Over>(vram, mx, my, pixel))
                    out.Plot(x, pixel);
            }
        } else {
            // One sample at the first pixel of each block of the span.
            for (int32_t x = first; x <= last;
                 x += size, mx += size * step_x, my += size * step_y) {
                if (!Sample<Over>(vram, mx, my, pixel))
                    continue;
                const int32_t end = std::min(last, x + size - 1);
                for (int32_t k = x; k <= end; ++k)
                    out.Plot(k, pixel);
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
