// A slow reference of the picture unit, written pixel by pixel from the console's rules and
// nothing else: it reads the console's registers, VRAM, CGRAM and OAM, decodes every pixel
// straight from the planar characters or the mode 7 map, applies the windows pixel by pixel,
// picks the front layer of each screen by its priority level and composes the two screens.
// The fast line routines are compared with it. It assumes the registers held still for the
// whole frame (the renderer latches some of them a line early).
#pragma once

#include "core/console/console.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan::tests::reference {

namespace reg = core::reg;
namespace latch = core::latch;

struct Pixel {
    bool opaque = false;
    uint16_t colour = 0;
    int level = 0;     // priority level; higher is in front, the backdrop is 0
    bool math = false; // the pixel's layer takes part in colour math
};

inline uint16_t Word(const uint8_t* bytes, uint32_t byte_address) {
    return static_cast<uint16_t>(bytes[byte_address & 0xFFFF] |
                                 (bytes[(byte_address + 1) & 0xFFFF] << 8));
}

inline core::Console& Mutable(const core::Console& c) {
    return const_cast<core::Console&>(c);
}

inline uint16_t Cgram(const core::Console& c, uint32_t index) {
    return Word(Mutable(c).Cgram(), 2 * (index & 255)) & 0x7FFF;
}

inline uint16_t FixedColour(const core::Console& c) {
    return static_cast<uint16_t>(Mutable(c).Latches().Get32(latch::FixedColour) & 0x7FFF);
}

// Colour index of pixel (px, py) of the character at VRAM byte `address` with `bits` planes.
inline uint32_t CharacterPixel(const uint8_t* vram, uint32_t address, int bits, uint32_t px,
                               uint32_t py) {
    uint32_t index = 0;
    for (int plane = 0; plane < bits; ++plane) {
        const uint32_t byte = vram[(address + 16 * (plane / 2) + 2 * py + (plane % 2)) & 0xFFFF];
        index |= ((byte >> (7 - px)) & 1u) << plane;
    }
    return index;
}

// Priority levels from the console's layer order, front to back.
struct Levels {
    int bg[4][2];  // [layer][tile priority bit]
    int sprite[4]; // [OAM priority]
};
inline Levels LevelsFor(uint8_t bgmode) {
    const int mode = bgmode & 7;
    // Modes 0 and 1: S3 1H 2H S2 1L 2L S1 3H 4H S0 3L 4L.
    if (mode < 2 && !(mode == 1 && (bgmode & 8)))
        return {{{8, 11}, {7, 10}, {2, 5}, {1, 4}}, {3, 6, 9, 12}};
    // Mode 1 with BG3 in front: 3H S3 1H 2H S2 1L 2L S1 4H S0 3L 4L.
    if (mode == 1)
        return {{{7, 10}, {6, 9}, {2, 12}, {1, 4}}, {3, 5, 8, 11}};
    // Modes 2 to 7: S3 1H S2 2H S1 1L S0 2L; mode 7's EXTBG plane is BG2 at 2L or 2H.
    return {{{3, 7}, {1, 5}, {2, 5}, {1, 4}}, {2, 4, 6, 8}};
}

inline int LayerBits(int mode, int layer) {
    static const int bits[8][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0},
                                   {8, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}};
    return bits[mode][layer];
}

inline uint16_t DirectColour(uint32_t index) {
    const uint32_t red = index & 7, green = (index >> 3) & 7, blue = (index >> 6) & 3;
    return static_cast<uint16_t>((red << 2) | (green << 7) | (blue << 13));
}

inline bool IsHires(int mode) {
    return mode == 5 || mode == 6;
}

// ---- Windows, pixel by pixel ----

using Mask = std::array<bool, 256>;

// The pixels inside the windows of list `list` (0-3 BG, 4 OBJ, 5 colour).
inline Mask WindowRegion(const core::RegisterBlock& regs, int list, bool& any_enabled) {
    const uint8_t sel_reg = regs[reg::W12sel + list / 2];
    const uint8_t sel = static_cast<uint8_t>(sel_reg >> (4 * (list % 2)));
    const uint8_t log_reg = list < 4 ? regs[reg::Wbglog] : regs[reg::Wobjlog];
    const int logic = (log_reg >> (2 * (list < 4 ? list : list - 4))) & 3;
    const bool e1 = sel & 2, e2 = sel & 8, i1 = sel & 1, i2 = sel & 4;
    const int l1 = regs[reg::Wh0], r1 = regs[reg::Wh1], l2 = regs[reg::Wh2], r2 = regs[reg::Wh3];
    any_enabled = e1 || e2;
    Mask m{};
    for (int x = 0; x < 256; ++x) {
        const bool in1 = (x >= l1 && x <= r1) != i1;
        const bool in2 = (x >= l2 && x <= r2) != i2;
        if (e1 && e2) {
            const bool results[4] = {in1 || in2, in1 && in2, in1 != in2, in1 == in2};
            m[x] = results[logic];
        } else {
            m[x] = e1 ? in1 : e2 ? in2 : false;
        }
    }
    return m;
}

inline Mask Not(const Mask& m) {
    Mask out{};
    for (int x = 0; x < 256; ++x)
        out[x] = !m[x];
    return out;
}

inline Mask Full() {
    Mask m{};
    m.fill(true);
    return m;
}

// A run made of pixel 0 alone or pixel 255 alone is never kept.
inline Mask DropEdgePixels(Mask m) {
    if (m[0] && !m[1])
        m[0] = false;
    if (m[255] && !m[254])
        m[255] = false;
    return m;
}

// Where list `list` lets its layer draw on a screen (layers), or, for the colour window,
// where the main screen is clipped to black (screen 0) and where colour math may apply
// (screen 1).
inline Mask WindowMask(const core::RegisterBlock& regs, int list, int screen) {
    bool any = false;
    const Mask region = WindowRegion(regs, list, any);
    if (list < 5) {
        const uint8_t masks = screen == 0 ? regs[reg::Tmw] : regs[reg::Tsw];
        if (!((masks >> list) & 1) || !any)
            return Full();
        return DropEdgePixels(Not(region));
    }
    const uint8_t cgwsel = regs[reg::Cgwsel];
    if (screen == 0) {
        switch ((cgwsel >> 6) & 3) {
        case 0: return Mask{};
        case 1: return any ? DropEdgePixels(Not(region)) : Mask{};
        case 2: return any ? DropEdgePixels(region) : Mask{};
        default: return Full();
        }
    }
    switch ((cgwsel >> 4) & 3) {
    case 0: return Full();
    case 1: return DropEdgePixels(region);
    case 2: return any ? DropEdgePixels(Not(region)) : Full();
    default: return Mask{};
    }
}

// A window mask on a line of `width` pixels: a 512-pixel hires line covers each window pixel
// twice.
struct LineMask {
    Mask mask;
    bool doubled;
    bool At(int32_t x) const { return mask[doubled ? x / 2 : x]; }
    // The first pixel of the run of allowed pixels that holds x.
    int32_t RunStart(int32_t x) const {
        while (x > 0 && At(x - 1))
            --x;
        return x;
    }
};

// ---- Backgrounds ----

struct BgSetup {
    int bits = 0;
    uint32_t palette_base = 0;
    bool offset_per_tile = false;
};

// The first pixel of the tile (or mosaic block) that the walk draws pixel x from, given the
// first pixel of x's span.
inline int32_t TileStart(int32_t x, int32_t run_start, uint32_t h, uint32_t width) {
    const int32_t begin = x - static_cast<int32_t>((static_cast<uint32_t>(x) + h) % width);
    return std::max(begin, run_start);
}

// Map position of the tile whose first drawn pixel is xs, with offset-per-tile.
inline void OffsetPosition(const core::Console& cc, int layer, int mode, int32_t xs,
                           uint32_t base_y, uint32_t h, uint32_t v, uint32_t& map_x,
                           uint32_t& map_y) {
    core::Console& c = Mutable(cc);
    const core::RegisterBlock& regs = c.Registers();
    map_x = static_cast<uint32_t>(xs) + h;
    map_y = base_y + v;
    if ((h % 8) + static_cast<uint32_t>(xs) < 8)
        return;
    const uint32_t h3 = regs.Get16(reg::BgScroll + 8);
    const uint32_t v3 = regs.Get16(reg::BgScroll + 10);
    const uint32_t column = ((h3 - h3 % 8 + h % 8 + static_cast<uint32_t>(xs) - 8) / 8) % 64;
    const uint8_t sc = regs[reg::Bg1sc + 2];
    auto entry_at = [&](uint32_t col, uint32_t row) {
        uint32_t screen = 0;
        const uint32_t sx = col / 32 % 2, sy = row / 32 % 2;
        switch (sc & 3) {
        case 0: screen = 0; break;
        case 1: screen = sx; break;
        case 2: screen = sy; break;
        default: screen = sx + 2 * sy; break;
        }
        const uint32_t word = (((sc & 0x7C) << 8) + 0x400 * screen) & 0x7FFF;
        return Word(c.Vram(), 2 * (word + (row % 32) * 32 + col % 32));
    };
    const uint32_t h_row = (v3 / 8) % 64;
    const uint16_t h_entry = entry_at(column, h_row);
    const uint16_t v_entry = mode == 4 ? h_entry : entry_at(column, ((v3 + 8) / 8) % 64);
    const uint16_t enable = static_cast<uint16_t>(1u << (13 + layer));
    if ((h_entry & enable) && (mode != 4 || !(h_entry & 0x8000)))
        map_x = static_cast<uint32_t>(xs) + (h_entry & 0x3F8) + h % 8;
    if ((v_entry & enable) && (mode != 4 || (v_entry & 0x8000)))
        map_y = base_y + (v_entry & 0x3FF);
}

// Pixel x of BG layer `layer` (modes 0 to 6) on line `line`; x counts the pixels of the
// line being drawn (hires pixels on a 512-pixel line). `run_start` is the first pixel of the
// window span that holds x.
inline Pixel BgPixel(const core::Console& cc, int layer, int32_t line, int32_t x,
                     int32_t run_start) {
    core::Console& c = Mutable(cc);
    const core::RegisterBlock& regs = c.Registers();
    const uint8_t bgmode = regs[reg::Bgmode];
    const int mode = bgmode & 7;
    const int bits = LayerBits(mode, layer);
    if (bits == 0)
        return {};
    const bool hires = IsHires(mode);
    const bool big = (bgmode >> (4 + layer)) & 1;
    const uint32_t tile_w = big || hires ? 16 : 8;
    const uint32_t tile_h = big ? 16 : 8;
    uint32_t h = regs.Get16(reg::BgScroll + 4 * layer);
    const uint32_t v = regs.Get16(reg::BgScroll + 4 * layer + 2);
    if (hires)
        h *= 2;
    const bool offset = (mode == 2 || mode == 4) && layer < 2;
    const uint8_t mosaic = regs[reg::Mosaic];
    const uint32_t size = (mosaic >> 4) + 1u;
    const bool mosaic_on = ((mosaic >> layer) & 1) && size > 1;

    // Where the pixel comes from: the map position of its tile and the column inside it.
    uint32_t tile_x = 0, map_y = 0, column = 0;
    if (mosaic_on) {
        const int32_t block = std::max(run_start, x - x % static_cast<int32_t>(size));
        const uint32_t p = static_cast<uint32_t>(block) + h;
        const uint32_t aligned = p - p % size;
        const uint32_t base_y = static_cast<uint32_t>(line - line % static_cast<int32_t>(size) + 1);
        if (offset) {
            OffsetPosition(c, layer, mode, block, base_y, h, v, tile_x, map_y);
        } else {
            tile_x = tile_w == 8 ? p : aligned;
            map_y = base_y + v;
        }
        column = aligned % tile_w;
    } else {
        const uint32_t mx = static_cast<uint32_t>(x) + h;
        column = mx % tile_w;
        if (offset) {
            OffsetPosition(c, layer, mode, TileStart(x, run_start, h, tile_w),
                           static_cast<uint32_t>(line), h, v, tile_x, map_y);
        } else {
            tile_x = mx;
            map_y = static_cast<uint32_t>(line) + v;
        }
    }
    const uint8_t sc = regs[reg::Bg1sc + layer];
    const uint32_t screen_x = (tile_x / (32 * tile_w)) & 1;
    const uint32_t screen_y = (map_y / (32 * tile_h)) & 1;
    uint32_t screen = 0;
    switch (sc & 3) {
    case 0: screen = 0; break;
    case 1: screen = screen_x; break;
    case 2: screen = screen_y; break;
    default: screen = screen_x + 2 * screen_y; break;
    }
    const uint32_t map_word = (((sc & 0x7C) << 8) + 0x400 * screen) & 0x7FFF;
    const uint32_t col = (tile_x / tile_w) % 32;
    const uint32_t row = (map_y / tile_h) % 32;
    const uint16_t entry = Word(c.Vram(), 2 * (map_word + row * 32 + col));
    uint32_t tx = column;
    uint32_t ty = map_y % tile_h;
    if (entry & 0x4000)
        tx = tile_w - 1 - tx;
    if (entry & 0x8000)
        ty = tile_h - 1 - ty;
    const uint32_t name = (entry & 0x3FF) + tx / 8 + 16 * (ty / 8);
    const uint8_t nba = regs[reg::Bg12nba + layer / 2];
    const uint32_t char_word = layer % 2 == 0 ? (nba & 0x0F) << 12 : (nba & 0xF0) << 8;
    const uint32_t address = 2 * char_word + name * 8 * static_cast<uint32_t>(bits);
    const uint32_t index = CharacterPixel(c.Vram(), address, bits, tx % 8, ty % 8);
    if (index == 0)
        return {};
    uint16_t colour = 0;
    if (bits == 8)
        colour = (regs[reg::Cgwsel] & 1) ? DirectColour(index) : Cgram(c, index);
    else
        colour =
            Cgram(c, (mode == 0 ? 32u * layer : 0u) + ((entry >> 10) & 7) * (1u << bits) + index);
    return {true, colour, LevelsFor(bgmode).bg[layer][(entry >> 13) & 1],
            ((regs[reg::Cgadsub] >> layer) & 1) != 0};
}

inline int32_t SignExtend13(uint32_t v) {
    v &= 0x1FFF;
    return v & 0x1000 ? static_cast<int32_t>(v) - 0x2000 : static_cast<int32_t>(v);
}

// Pixel x of the mode 7 plane drawn as `layer` (0: BG1, 1: BG2 as EXTBG, `ext` for BG1 drawn
// while EXTBG is on).
inline Pixel Mode7Pixel(const core::Console& cc, int layer, bool ext, int32_t line, int32_t x,
                        int32_t run_start) {
    core::Console& c = Mutable(cc);
    const core::RegisterBlock& regs = c.Registers();
    const uint8_t m7sel = regs[reg::M7sel];
    const int32_t a = static_cast<int16_t>(regs.Get16(reg::M7Matrix));
    const int32_t b = static_cast<int16_t>(regs.Get16(reg::M7Matrix + 2));
    const int32_t cc_ = static_cast<int16_t>(regs.Get16(reg::M7Matrix + 4));
    const int32_t d = static_cast<int16_t>(regs.Get16(reg::M7Matrix + 6));
    const int32_t cx = SignExtend13(regs.Get16(reg::M7Matrix + 8));
    const int32_t cy = SignExtend13(regs.Get16(reg::M7Matrix + 10));
    const int32_t sx = SignExtend13(c.Latches().Get16(latch::M7hofs));
    const int32_t sy = SignExtend13(c.Latches().Get16(latch::M7vofs));
    const uint8_t mosaic = regs[reg::Mosaic];
    const int32_t size = (mosaic >> 4) + 1;
    const bool mosaic_on = ((mosaic >> layer) & 1) && size > 1;
    const int over = m7sel >> 6;
    int32_t y = (m7sel & 2) ? 261 - line : line;
    if (mosaic_on)
        y = y / size * size;
    int32_t sample_x = x;
    if (mosaic_on && over != 2)
        sample_x = run_start + (x - run_start) / size * size;
    const int32_t source = (m7sel & 1) ? 255 - sample_x : sample_x;
    const int32_t h = (sx - cx) % 1024;
    const int32_t v = (sy - cy) % 1024;
    // The chip rounds each line-start product down to a multiple of 64 (a floor), then adds
    // A and C once per pixel.
    auto floor64 = [](int32_t product) {
        return static_cast<int32_t>(std::floor(product / 64.0)) * 64;
    };
    const int32_t map_x = floor64(a * h) + floor64(b * v) + floor64(b * y) + 256 * cx + a * source;
    const int32_t map_y =
        floor64(cc_ * h) + floor64(d * v) + floor64(d * y) + 256 * cy + cc_ * source;
    const bool outside = map_x < 0 || map_y < 0 || map_x >= 1024 * 256 || map_y >= 1024 * 256;
    if (outside && over == 2)
        return {};
    uint32_t tile = 0;
    if (!(outside && over == 3)) {
        const uint32_t col = static_cast<uint32_t>(map_x >> 11) % 128;
        const uint32_t row = static_cast<uint32_t>(map_y >> 11) % 128;
        tile = c.Vram()[(row * 128 + col) * 2];
    }
    const uint32_t px = static_cast<uint32_t>(map_x >> 8) % 8;
    const uint32_t py = static_cast<uint32_t>(map_y >> 8) % 8;
    uint32_t index = c.Vram()[tile * 128 + py * 16 + px * 2 + 1];
    int level = LevelsFor(7).bg[layer][0];
    if (ext || layer == 1) {
        level = LevelsFor(7).bg[layer][index >> 7];
        index &= 0x7F;
    }
    if (index == 0)
        return {};
    // Direct colour applies to the layer that latched the parameters.
    const bool latched = (layer == 1) == ext;
    const uint16_t colour =
        (regs[reg::Cgwsel] & 1) && latched ? DirectColour(index) : Cgram(c, index);
    return {true, colour, level, ((regs[reg::Cgadsub] >> layer) & 1) != 0};
}

// ---- Sprites ----

// The sprites of one line as the console chooses and fetches them, in 256-pixel coordinates.
struct SpriteLine {
    std::vector<Pixel> pixels;
    bool range_over = false;
    bool time_over = false;
};

inline SpriteLine Sprites(const core::Console& cc, int32_t line, uint32_t first_sprite) {
    core::Console& c = Mutable(cc);
    const core::RegisterBlock& regs = c.Registers();
    const uint8_t* oam = c.Oam();
    const uint8_t obsel = regs[reg::Obsel];
    // Width and height, small then large; sizes 6 and 7 are twice as tall as wide when small.
    static const int sizes[8][2][2] = {
        {{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},   {{16, 16}, {32, 32}},
        {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}}, {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}}};
    const int32_t vblank = static_cast<int32_t>(c.VblankStartLine());
    struct InRange {
        uint32_t n;
        int32_t x;
        int32_t d;
        int width;
        int height;
    };
    std::vector<InRange> in_range;
    int tiles_in_range = 0;
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t n = (first_sprite + i) % 128;
        const uint32_t high = (oam[512 + n / 4] >> (2 * (n % 4))) & 3;
        const int width = sizes[obsel >> 5][high >> 1][0];
        const int height = sizes[obsel >> 5][high >> 1][1];
        const int32_t x9 = oam[4 * n] | ((high & 1) << 8);
        const int32_t x = x9 >= 256 ? x9 - 512 : x9;
        int32_t d = line - (oam[4 * n + 1] + 1);
        if (oam[4 * n + 1] + 1 >= vblank)
            d += 256;
        if (d < 0 || d >= height || x >= 256 || x <= -width)
            continue;
        tiles_in_range += width / 8;
        in_range.push_back({n, x, d, width, height});
    }
    SpriteLine out;
    out.pixels.assign(256, Pixel{});
    out.range_over = in_range.size() > 32;
    out.time_over = tiles_in_range > 34;
    if (in_range.size() > 32)
        in_range.resize(32);
    // Fetch order: sprites in rotation order, each from its rightmost tile on the line; only
    // the last 34 fetches are kept.
    struct Fetch {
        size_t sprite;
        int32_t screen_x;
    };
    std::vector<Fetch> fetches;
    for (size_t i = 0; i < in_range.size(); ++i) {
        for (int j = in_range[i].width / 8 - 1; j >= 0; --j) {
            const int32_t sx = in_range[i].x + 8 * j;
            if (sx > -8 && sx < 256)
                fetches.push_back({i, sx});
        }
    }
    const size_t dropped = fetches.size() > 34 ? fetches.size() - 34 : 0;
    const Levels levels = LevelsFor(regs[reg::Bgmode]);
    const uint32_t base_word = (obsel & 7) << 13;
    const uint32_t gap_word = ((obsel >> 3) & 3) << 12;
    std::vector<size_t> owner(256, SIZE_MAX);
    for (size_t f = dropped; f < fetches.size(); ++f) {
        const InRange& s = in_range[fetches[f].sprite];
        const uint8_t tile = oam[4 * s.n + 2];
        const uint8_t attr = oam[4 * s.n + 3];
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t x = fetches[f].screen_x + k;
            if (x < 0 || x > 255)
                continue;
            int32_t col = x - s.x;
            int32_t row = s.d;
            if (attr & 0x40)
                col = s.width - 1 - col;
            if (attr & 0x80)
                row = s.height - 1 - row;
            const uint32_t t =
                ((((tile >> 4) + row / 8) & 15) << 4) | (((tile & 15) + col / 8) & 15);
            uint32_t word = base_word + t * 16;
            if (attr & 1)
                word += 0x1000 + gap_word;
            const uint32_t index =
                CharacterPixel(c.Vram(), 2 * (word & 0x7FFF), 4, col % 8, row % 8);
            if (index == 0)
                continue;
            // The sprite first in rotation order wins among sprites.
            if (fetches[f].sprite >= owner[x])
                continue;
            owner[x] = fetches[f].sprite;
            const uint32_t palette = (attr >> 1) & 7;
            out.pixels[x] = {true, Cgram(c, 128 + 16 * palette + index),
                             levels.sprite[(attr >> 4) & 3],
                             (regs[reg::Cgadsub] & 0x10) != 0 && palette >= 4};
        }
    }
    return out;
}

// ---- Screens and composition ----

struct Screen {
    std::vector<Pixel> pixels; // the front pixel; the backdrop where no layer drew
    std::vector<bool> drawn;   // a layer drew here
};

// One screen (0 main, 1 sub) of line v at `width` pixels.
inline Screen DrawScreen(const core::Console& cc, int32_t v, uint32_t first_sprite, int screen,
                         int32_t width, bool doubled) {
    core::Console& c = Mutable(cc);
    const core::RegisterBlock& regs = c.Registers();
    const int mode = regs[reg::Bgmode] & 7;
    const bool pseudo = (regs[reg::Setini] & 0x08) != 0;
    const uint8_t enabled = screen == 0 ? regs[reg::Tm] : regs[reg::Ts];
    const uint8_t cgwsel = regs[reg::Cgwsel];
    const bool math_layers = (regs[reg::Cgadsub] & 0x3F) != 0;
    auto wanted = [&](int layer) {
        if (!((enabled >> layer) & 1))
            return false;
        if (screen == 0)
            return true;
        return (cgwsel & 0x30) != 0x30 && (pseudo || ((cgwsel & 2) && math_layers));
    };
    Screen out;
    const Pixel backdrop = screen == 0
                               ? Pixel{true, Cgram(c, 0), 0, ((regs[reg::Cgadsub] >> 5) & 1) != 0}
                               : Pixel{true, pseudo ? Cgram(c, 0) : FixedColour(c), 0, false};
    out.pixels.assign(width, backdrop);
    out.drawn.assign(width, false);
    const SpriteLine sprites = Sprites(c, v, first_sprite);
    const bool ext = (regs[reg::Setini] & 0x40) != 0;
    for (int layer = 0; layer < 5; ++layer) {
        if (!wanted(layer))
            continue;
        const LineMask mask{WindowMask(regs, layer, screen), doubled};
        for (int32_t x = 0; x < width; ++x) {
            if (!mask.At(x))
                continue;
            Pixel p;
            if (layer == 4) {
                p = sprites.pixels[width == 512 ? x / 2 : x];
            } else if (mode == 7) {
                if (layer == 0 && !(ext && ((enabled >> 1) & 1)))
                    p = Mode7Pixel(c, 0, ext, v, x, mask.RunStart(x));
                else if (layer == 1 && ext)
                    p = Mode7Pixel(c, 1, true, v, x, mask.RunStart(x));
            } else {
                p = BgPixel(c, layer, v, x, mask.RunStart(x));
            }
            if (p.opaque && p.level > out.pixels[x].level) {
                out.pixels[x] = p;
                out.drawn[x] = true;
            }
        }
    }
    return out;
}

// Colour math on one channel.
inline uint32_t MathChannel(uint32_t c, uint32_t o, bool subtract, bool half) {
    if (!subtract)
        return half ? (c + o) / 2 : std::min<uint32_t>(31, c + o);
    if (half)
        return c / 2 > o / 2 ? c / 2 - o / 2 : 0;
    return c > o ? c - o : 0;
}

inline uint16_t Math(uint16_t c, uint16_t o, bool subtract, bool half) {
    uint32_t out = 0;
    for (int shift = 0; shift < 15; shift += 5)
        out |= MathChannel((c >> shift) & 31, (o >> shift) & 31, subtract, half) << shift;
    return static_cast<uint16_t>(out);
}

inline uint16_t Average(uint16_t a, uint16_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 15; shift += 5)
        out |= ((((a >> shift) & 31) + ((b >> shift) & 31)) / 2) << shift;
    return static_cast<uint16_t>(out);
}

// Master brightness: each channel x becomes x * (level + 1) / 16; level 0 is black.
inline uint16_t Brightness(uint16_t colour, int level) {
    uint32_t out = 0;
    for (int shift = 0; shift < 15; shift += 5) {
        const int x = (colour >> shift) & 31;
        const int value = level == 0 ? 0 : x * (level + 1) / 16;
        out |= static_cast<uint32_t>(value) << shift;
    }
    return static_cast<uint16_t>(out);
}

// Line v as the frame row shows it. `wide`: the frame is 512 wide, so a hires line is drawn
// at 512 and a 256-pixel line doubled.
inline std::vector<uint16_t> MainLine(const core::Console& cc, int32_t v, uint32_t first_sprite,
                                      bool wide) {
    core::Console& c = Mutable(cc);
    const core::RegisterBlock& regs = c.Registers();
    const int mode = regs[reg::Bgmode] & 7;
    if (regs[reg::Inidisp] & 0x80)
        return std::vector<uint16_t>(wide ? 512 : 256, 0);
    const bool hires = IsHires(mode);
    const bool pseudo = (regs[reg::Setini] & 0x08) != 0;
    const int32_t width = hires && wide ? 512 : 256;
    const bool doubled = width == 512;
    const Screen main = DrawScreen(c, v, first_sprite, 0, width, doubled);
    const bool sub_laid = (regs[reg::Cgadsub] & 0x3F) != 0 || pseudo;
    const Screen sub = sub_laid ? DrawScreen(c, v, first_sprite, 1, width, doubled) : Screen{};
    const LineMask clip{WindowMask(regs, 5, 0), doubled};
    const LineMask math_allowed{WindowMask(regs, 5, 1), doubled};
    const bool subtract = regs[reg::Cgadsub] & 0x80;
    const bool half = regs[reg::Cgadsub] & 0x40;
    const bool fixed_math = !(regs[reg::Cgwsel] & 2);
    std::vector<uint16_t> out(width);
    std::vector<uint16_t> sub_out(width);
    for (int32_t x = 0; x < width; ++x) {
        uint16_t colour = clip.At(x) ? 0 : main.pixels[x].colour;
        const bool can_math = sub_laid && math_allowed.At(x);
        if (!pseudo || hires) {
            if (can_math && main.pixels[x].math) {
                if (fixed_math)
                    colour = Math(colour, FixedColour(c), subtract, half);
                else
                    colour = Math(colour, sub.pixels[x].colour, subtract, half && sub.drawn[x]);
            }
        } else {
            uint16_t s = clip.At(x) ? 0 : sub.pixels[x].colour;
            if (fixed_math && can_math) {
                if (main.pixels[x].math)
                    colour = Math(colour, FixedColour(c), subtract, half);
                if (sub.pixels[x].math)
                    s = Math(s, FixedColour(c), subtract, half);
            }
            sub_out[x] = s;
        }
        out[x] = colour;
    }
    if (pseudo && !hires) {
        // Each main pixel between its sub pixel and the next one; the last sub pixel stands
        // in for the one past the line.
        std::vector<uint16_t> blended(512);
        for (int32_t i = 0; i < 256; ++i) {
            blended[2 * i] = Average(out[i], sub_out[i]);
            blended[2 * i + 1] = Average(out[i], sub_out[std::min(i + 1, 255)]);
        }
        out = blended;
    }
    const int level = regs[reg::Inidisp] & 15;
    for (uint16_t& p : out)
        p = Brightness(p, level);
    if (wide && out.size() == 256) {
        std::vector<uint16_t> doubled_row(512);
        for (int32_t x = 0; x < 512; ++x)
            doubled_row[x] = out[x / 2];
        return doubled_row;
    }
    return out;
}

} // namespace vorlan::tests::reference
