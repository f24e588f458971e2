// A slow reference of the picture unit, written pixel by pixel from the console's rules and
// nothing else: it reads the console's registers, VRAM, CGRAM and OAM, decodes every pixel
// straight from the planar characters and picks the front layer by its priority level. The
// fast line routines are compared with it.
#pragma once

#include "core/console/console.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan::tests::reference {

namespace reg = core::reg;
namespace latch = core::latch;

struct Pixel {
    bool opaque = false;
    uint16_t colour = 0;
    int level = 0; // priority level 1 to 13; higher is in front
};

inline uint16_t Word(const uint8_t* bytes, uint32_t byte_address) {
    return static_cast<uint16_t>(bytes[byte_address & 0xFFFF] |
                                 (bytes[(byte_address + 1) & 0xFFFF] << 8));
}

inline uint16_t Cgram(const core::Console& c, uint32_t index) {
    return Word(const_cast<core::Console&>(c).Cgram(), 2 * (index & 255)) & 0x7FFF;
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

// Priority levels written out as the console's layer order, front (13) to back: each mode's
// list names the layer ("1".."4" BG, "S" sprite) and the priority bit.
struct Levels {
    int bg[4][2];  // [layer][tile priority bit]
    int sprite[4]; // [OAM priority]
};
inline Levels LevelsFor(uint8_t bgmode) {
    const int mode = bgmode & 7;
    // Front to back: mode 0 and 1: S3 1H 2H S2 1L 2L S1 3H 4H S0 3L 4L.
    if (mode < 2 && !(mode == 1 && (bgmode & 8)))
        return {{{8, 11}, {7, 10}, {2, 5}, {1, 4}}, {3, 6, 9, 12}};
    // Mode 1 with BG3 in front: 3H S3 1H 2H S2 1L 2L S1 4H S0 3L 4L.
    if (mode == 1)
        return {{{7, 10}, {6, 9}, {2, 12}, {1, 4}}, {3, 5, 8, 11}};
    // Modes 2 to 7: S3 1H S2 2H S1 1L S0 2L (BG3 and BG4 as they would be, unused).
    return {{{3, 7}, {1, 5}, {2, 5}, {1, 4}}, {2, 4, 6, 8}};
}

struct LayerShape {
    int bits = 0; // 0: the mode has no such layer
    uint32_t palette_base = 0;
};
inline LayerShape ShapeOf(int mode, int layer) {
    static const int bits[8][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0},
                                   {8, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}};
    return {bits[mode][layer], mode == 0 ? 32u * layer : 0u};
}

inline uint16_t DirectColour(uint32_t index) {
    const uint32_t red = index & 7, green = (index >> 3) & 7, blue = (index >> 6) & 3;
    return static_cast<uint16_t>((red << 2) | (green << 7) | (blue << 13));
}

// Pixel x of BG layer `layer` on line `line` (x counts hires pixels in modes 5 and 6).
inline Pixel BgPixel(const core::Console& cc, int layer, int32_t line, int32_t x) {
    core::Console& c = const_cast<core::Console&>(cc);
    const core::RegisterBlock& regs = c.Registers();
    const uint8_t bgmode = regs[reg::Bgmode];
    const int mode = bgmode & 7;
    const LayerShape shape = ShapeOf(mode, layer);
    if (shape.bits == 0)
        return {};
    const bool hires = mode == 5 || mode == 6;
    const bool big = (bgmode >> (4 + layer)) & 1;
    const uint32_t tile_w = big || hires ? 16 : 8;
    const uint32_t tile_h = big ? 16 : 8;
    uint32_t h = regs.Get16(reg::BgScroll + 4 * layer);
    const uint32_t v = regs.Get16(reg::BgScroll + 4 * layer + 2);
    if (hires)
        h *= 2;
    const uint32_t mx = static_cast<uint32_t>(x) + h;
    const uint32_t my = static_cast<uint32_t>(line) + v;
    // The tilemap: one to four screens of 32 x 32 entries.
    const uint8_t sc = regs[reg::Bg1sc + layer];
    const uint32_t screen_x = (mx / (32 * tile_w)) & 1;
    const uint32_t screen_y = (my / (32 * tile_h)) & 1;
    uint32_t screen = 0;
    switch (sc & 3) {
    case 0: screen = 0; break;
    case 1: screen = screen_x; break;
    case 2: screen = screen_y; break;
    case 3: screen = screen_x + 2 * screen_y; break;
    }
    const uint32_t map_word = (((sc & 0x7C) << 8) + 0x400 * screen) & 0x7FFF;
    const uint32_t col = (mx / tile_w) % 32;
    const uint32_t row = (my / tile_h) % 32;
    const uint16_t entry = Word(c.Vram(), 2 * (map_word + row * 32 + col));
    uint32_t tx = mx % tile_w;
    uint32_t ty = my % tile_h;
    if (entry & 0x4000)
        tx = tile_w - 1 - tx;
    if (entry & 0x8000)
        ty = tile_h - 1 - ty;
    const uint32_t name = (entry & 0x3FF) + tx / 8 + 16 * (ty / 8);
    const uint8_t nba = regs[reg::Bg12nba + layer / 2];
    const uint32_t char_word = layer % 2 == 0 ? (nba & 0x0F) << 12 : (nba & 0xF0) << 8;
    const uint32_t address = 2 * char_word + name * 8 * static_cast<uint32_t>(shape.bits);
    const uint32_t index = CharacterPixel(c.Vram(), address, shape.bits, tx % 8, ty % 8);
    if (index == 0)
        return {};
    const uint32_t palette = (entry >> 10) & 7;
    uint16_t colour = 0;
    if (shape.bits == 8)
        colour = (regs[reg::Cgwsel] & 1) ? DirectColour(index) : Cgram(c, index);
    else
        colour = Cgram(c, shape.palette_base + palette * (1u << shape.bits) + index);
    return {true, colour, LevelsFor(bgmode).bg[layer][(entry >> 13) & 1]};
}

// The sprites of one line as the console chooses and fetches them.
struct SpriteLine {
    std::vector<Pixel> pixels; // 256, in 256-pixel coordinates
    bool range_over = false;
    bool time_over = false;
};

inline SpriteLine Sprites(const core::Console& cc, int32_t line, uint32_t first_sprite) {
    core::Console& c = const_cast<core::Console&>(cc);
    const core::RegisterBlock& regs = c.Registers();
    const uint8_t* oam = c.Oam();
    const uint8_t obsel = regs[reg::Obsel];
    static const int sizes[8][2] = {{8, 16},  {8, 32},  {8, 64},  {16, 32},
                                    {16, 64}, {32, 64}, {32, 64}, {32, 64}};
    const int32_t vblank = static_cast<int32_t>(c.VblankStartLine());
    struct InRange {
        uint32_t n;
        int32_t x;
        int32_t d;
        int size;
    };
    std::vector<InRange> in_range;
    int tiles_in_range = 0;
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t n = (first_sprite + i) % 128;
        const uint32_t high = (oam[512 + n / 4] >> (2 * (n % 4))) & 3;
        const int size = sizes[obsel >> 5][high >> 1];
        const int32_t x9 = oam[4 * n] | ((high & 1) << 8);
        const int32_t x = x9 >= 256 ? x9 - 512 : x9;
        int32_t d = line - (oam[4 * n + 1] + 1);
        if (oam[4 * n + 1] + 1 >= vblank)
            d += 256;
        if (d < 0 || d >= size || x >= 256 || x <= -size)
            continue;
        tiles_in_range += size / 8;
        in_range.push_back({n, x, d, size});
    }
    SpriteLine out;
    out.pixels.assign(256, Pixel{});
    out.range_over = in_range.size() > 32;
    out.time_over = tiles_in_range > 34;
    if (in_range.size() > 32)
        in_range.resize(32);
    // Fetch order: sprites in rotation order, each from its rightmost on-screen tile; only
    // the last 34 fetches are kept.
    struct Fetch {
        size_t sprite;
        int32_t screen_x;
    };
    std::vector<Fetch> fetches;
    for (size_t i = 0; i < in_range.size(); ++i) {
        for (int j = in_range[i].size / 8 - 1; j >= 0; --j) {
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
                col = s.size - 1 - col;
            if (attr & 0x80)
                row = s.size - 1 - row;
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
            out.pixels[x] = {true, Cgram(c, 128 + 16 * ((attr >> 1) & 7) + index),
                             levels.sprite[(attr >> 4) & 3]};
        }
    }
    return out;
}

// The main screen of line `v` with every window open and no colour math: for each pixel the
// front one of the backdrop, the enabled background layers and the sprites. `wide` draws a
// hires line at 512 pixels; other lines are drawn at 256 and doubled when `wide`.
inline std::vector<uint16_t> MainLine(const core::Console& cc, int32_t v, uint32_t first_sprite,
                                      bool wide) {
    core::Console& c = const_cast<core::Console&>(cc);
    const core::RegisterBlock& regs = c.Registers();
    const int mode = regs[reg::Bgmode] & 7;
    const bool hires = mode == 5 || mode == 6;
    if (regs[reg::Inidisp] & 0x80)
        return std::vector<uint16_t>(wide ? 512 : 256, 0);
    const int32_t width = hires && wide ? 512 : 256;
    const SpriteLine sprites = Sprites(c, v, first_sprite);
    std::vector<uint16_t> out(width);
    for (int32_t x = 0; x < width; ++x) {
        Pixel best{true, Cgram(c, 0), 0};
        for (int layer = 0; layer < 4; ++layer) {
            if (((regs[reg::Tm] >> layer) & 1) == 0)
                continue;
            const Pixel p = BgPixel(c, layer, v, x);
            if (p.opaque && p.level > best.level)
                best = p;
        }
        if (regs[reg::Tm] & 0x10) {
            const Pixel& p = sprites.pixels[width == 512 ? x / 2 : x];
            if (p.opaque && p.level > best.level)
                best = p;
        }
        out[x] = best.colour;
    }
    if (wide && width == 256) {
        std::vector<uint16_t> doubled(512);
        for (int32_t x = 0; x < 512; ++x)
            doubled[x] = out[x / 2];
        return doubled;
    }
    return out;
}

} // namespace vorlan::tests::reference
