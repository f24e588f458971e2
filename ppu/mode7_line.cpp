// Mode 7 line routines, specialised by screen-over mode, horizontal mosaic and EXTBG so that
// the pixel loop carries no mode test. The line's origin is computed once per line, as the chip
// rounds it, and then stepped by one add per pixel.
#include "ppu/private/mode7_line.h"

#include "ppu/private/pixel_lanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vorlan::ppu {
namespace {

enum class ScreenOver { Wrap, Transparent, CharacterZero };

// Map pixels 0 to 1023 in 8.8 fixed point.
constexpr uint32_t MapLimit = 0x40000;

// (x, y) lies in map entry (y >> 11) * 128 + (x >> 11), and its pixel ((y >> 8) & 7) * 16 +
// ((x >> 8) & 7) * 2 bytes past its character's first: the same sums as disjoint bit fields,
// so each is two shifts, two masks and an or.
template <ScreenOver Over>
inline bool Sample(const uint8_t* const* characters, int32_t x, int32_t y, uint8_t& pixel) {
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    const bool outside = ux >= MapLimit || uy >= MapLimit;
    if constexpr (Over == ScreenOver::Transparent) {
        if (outside)
            return false;
    }
    uint32_t entry = ((uy >> 4) & 0x3F80) | ((ux >> 11) & 0x7F);
    if (Over == ScreenOver::CharacterZero && outside)
        entry = Mode7Characters::OffMapEntry;
    pixel = characters[entry][((uy >> 4) & 0x70) | ((ux >> 7) & 0x0E)];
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

    // Lane i at start + i * step, worked in words: with the step split into its whole part
    // (-128 to 128) and its fraction, every product of a lane number fits a word.
    WordCoordinate(uint32_t start, int32_t step)
        : step_whole(PixelWords{} + static_cast<uint16_t>((LaneCount * step) >> 8)),
          step_fraction(PixelWords{} + static_cast<uint16_t>((LaneCount * step) & 0xFF)) {
        const PixelWords lanes = {0, 1, 2, 3, 4, 5, 6, 7};
        const PixelWords sum =
            static_cast<uint16_t>(start & 0xFF) + lanes * static_cast<uint16_t>(step & 0xFF);
        fraction = sum & 0xFF;
        whole = static_cast<uint16_t>(start >> 8) + lanes * static_cast<uint16_t>(step >> 8) +
                (sum >> 8);
    }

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

    LaneCoordinates(uint32_t start_x, uint32_t start_y, int32_t step_x, int32_t step_y)
        : x(start_x, step_x), y(start_y, step_y),
          group_x(LaneCount * static_cast<uint32_t>(step_x)),
          group_y(LaneCount * static_cast<uint32_t>(step_y)) {
        if constexpr (Over != ScreenOver::Wrap) {
            const CoordinateLanes lanes = {0, 1, 2, 3, 4, 5, 6, 7};
            full_x = start_x + lanes * static_cast<uint32_t>(step_x);
            full_y = start_y + lanes * static_cast<uint32_t>(step_y);
        }
    }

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

// The samples of eight pixels, with their masks in word lanes like the colours: a word mask
// selects colours as it is, and SSE2 compares and tests words as cheaply as bytes.
struct LaneSamples {
    PixelWords pixels;    // EXTBG: the characters' bytes, with the priority bit
    PixelWords colours;   // the palette's colours of the pixels' indexes
    PixelWordMask hidden; // set where the pixel does not show: index 0, or off the map
};

// One bit per byte of a word mask, so that none and all of its lanes are one test each.
inline uint32_t MaskBits(PixelWordMask mask) {
#ifdef __SSE2__
    return static_cast<uint32_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(mask)));
#else
    uint32_t bits = 0;
    for (int32_t i = 0; i < LaneCount; ++i)
        bits |= (mask[i] != 0 ? 3u : 0u) << (2 * i);
    return bits;
#endif
}
constexpr uint32_t AllLanes = 0xFFFF;

// Eight priority bytes from `from` as word lanes: interleaved with zero bytes, one unpack.
inline PixelWordMask LoadWidenedBytes(const uint8_t* from) {
    using SixteenBytes = uint8_t __attribute__((vector_size(16)));
    using TwoHalves = uint64_t __attribute__((vector_size(16)));
    uint64_t low;
    std::memcpy(&low, from, sizeof low);
    const SixteenBytes bytes = std::bit_cast<SixteenBytes>(TwoHalves{low, 0});
    return std::bit_cast<PixelWordMask>(__builtin_shufflevector(
        bytes, SixteenBytes{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}

// Sample for eight pixels at once: the entries and offsets are worked in lanes and only the
// reads per pixel (the character's pointer, its byte, the colour) stay scalar. Entries off the
// map still fall inside it, so every lane reads and the screen-over mode then picks: character
// 0's pixel, or nothing.
template <ScreenOver Over, bool Ext>
inline LaneSamples SampleLanes(const uint8_t* const* characters, const uint16_t* palette,
                               const LaneCoordinates<Over>& at) {
    const PixelWords x = at.x.whole;
    const PixelWords y16 = at.y.whole << 4;
    // (x, y) lies in map entry (y >> 3) * 128 + (x >> 3), and its pixel (y & 7) * 16 +
    // (x & 7) * 2 bytes past its character's first.
    PixelWords entries = (y16 & 0x3F80) | ((x >> 3) & 0x7F);
    const PixelWords offsets = (y16 & 0x70) | ((x << 1) & 0x0E);
    PixelWords off_map{};
    if constexpr (Over != ScreenOver::Wrap)
        off_map = at.OffMap();
    if constexpr (Over == ScreenOver::CharacterZero)
        entries = Select(off_map, PixelWords{} + Mode7Characters::OffMapEntry, entries);
    LaneSamples s;
#pragma GCC unroll 8
    for (int32_t i = 0; i < LaneCount; ++i) {
        const uint8_t pixel = characters[entries[i]][offsets[i]];
        if constexpr (Ext)
            s.pixels[i] = pixel;
        s.colours[i] = palette[Ext ? pixel & 0x7F : pixel];
    }
    // Colour index 0 looks up a colour marked transparent: the only one with the sign bit,
    // which the shift spreads over its lane.
    s.hidden = std::bit_cast<PixelWordMask>(s.colours) >> 15;
    if constexpr (Over == ScreenOver::Transparent)
        s.hidden |= std::bit_cast<PixelWordMask>(off_map);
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
    // The priority values in lanes, as words to compare (none reaches the sign bit) and as the
    // bytes to store.
    PixelWordMask low_words;
    PixelWordMask high_words;
    PixelBytes low_bytes;

    explicit Plotter(const LayerContext& c)
        : line_out(c.line_out), depth_out(c.depth_out), palette(c.palette), depth_low(c.depth_low),
          depth_high(c.depth_high), low_words(PixelWordMask{} + depth_low),
          high_words(PixelWordMask{} + depth_high), low_bytes(PixelBytes{} + depth_low) {}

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
        PixelWordMask depth = low_words;
        if constexpr (Ext)
            depth = Select(std::bit_cast<PixelWordMask>(s.pixels & 0x80) != 0, high_words, depth);
        const PixelBytes old_bytes = LoadLanes<PixelBytes>(depth_out + x);
        const PixelWordMask old_depth = LoadWidenedBytes(depth_out + x);
        // A hidden pixel competes with priority 0, which wins over nothing.
        const PixelWordMask drawn = old_depth < (depth & ~s.hidden);
        const uint32_t bits = MaskBits(drawn);
        if (bits == 0)
            return;
        const PixelBytes depth_bytes = Ext ? __builtin_convertvector(depth, PixelBytes) : low_bytes;
        if (bits == AllLanes) {
            StoreLanes(line_out + x, s.colours);
            StoreLanes(depth_out + x, depth_bytes);
            return;
        }
        const PixelWords old_colours = LoadLanes<PixelWords>(line_out + x);
        const PixelWords drawn_words = std::bit_cast<PixelWords>(drawn);
        StoreLanes(line_out + x, Select(drawn_words, s.colours, old_colours));
        const PixelBytes drawn_bytes = __builtin_convertvector(drawn, PixelBytes);
        StoreLanes(depth_out + x, Select(drawn_bytes, depth_bytes, old_bytes));
    }
};

// Two's complement: & ~63 rounds towards minus infinity.
constexpr int32_t FloorTo64(int32_t product) {
    return product & ~63;
}

template <ScreenOver Over, bool Mosaic, bool Ext>
void DrawMode7Spans(const LayerContext& c, const uint8_t* const* characters) {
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
            const int32_t groups_end = first + (last - first + 1) / LaneCount * LaneCount;
            LaneCoordinates<Over> at(static_cast<uint32_t>(mx), static_cast<uint32_t>(my), step_x,
                                     step_y);
            for (int32_t x = first; x < groups_end; x += LaneCount, at.Step())
                out.PlotLanes(x, SampleLanes<Over, Ext>(characters, out.palette, at));
            mx += (groups_end - first) * step_x;
            my += (groups_end - first) * step_y;
            for (int32_t x = groups_end; x <= last; ++x, mx += step_x, my += step_y) {
                if (Sample<Over>(characters, mx, my, pixel))
                    out.Plot(x, pixel);
            }
        } else {
            // One sample at the first pixel of each block of the span.
            for (int32_t x = first; x <= last;
                 x += size, mx += size * step_x, my += size * step_y) {
                if (!Sample<Over>(characters, mx, my, pixel))
                    continue;
                const int32_t end = std::min(last, x + size - 1);
                for (int32_t k = x; k <= end; ++k)
                    out.Plot(k, pixel);
            }
        }
    }
}

template <ScreenOver Over, bool Ext>
void DrawMode7Over(const LayerContext& c, const uint8_t* const* characters) {
    // The transparent screen-over mode has no horizontal mosaic.
    if (c.mosaic_on && Over != ScreenOver::Transparent)
        DrawMode7Spans<Over, true, Ext>(c, characters);
    else
        DrawMode7Spans<Over, false, Ext>(c, characters);
}

template <bool Ext> void DrawMode7Line(const LayerContext& c, const uint8_t* const* characters) {
    switch (c.mode7->screen_over) {
    case 2: DrawMode7Over<ScreenOver::Transparent, Ext>(c, characters); return;
    case 3: DrawMode7Over<ScreenOver::CharacterZero, Ext>(c, characters); return;
    default: DrawMode7Over<ScreenOver::Wrap, Ext>(c, characters); return;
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

void Mode7Characters::Rebuild() {
    for (uint32_t entry = 0; entry < MapEntries; ++entry)
        m_first_pixel[entry] = FirstPixel(m_vram[2 * entry]);
    m_first_pixel[OffMapEntry] = FirstPixel(0);
}

void DrawMode7(const LayerContext& c, const Mode7Characters& characters) {
    if (c.mode7->ext_bg)
        DrawMode7Line<true>(c, characters.Table());
    else
        DrawMode7Line<false>(c, characters.Table());
}

} // namespace vorlan::ppu
