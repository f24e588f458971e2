// The data every part of the renderer shares: span lists, decoded-tile tables, decoded
// sprites, the mode 7 parameters of a line and the per-layer drawing context.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::ppu {

constexpr int32_t MaxLineWidth = 512;
constexpr uint32_t SpriteCount = 128;
constexpr uint32_t MaxVisibleLines = 240;
constexpr uint8_t SpriteListEnd = 0xFF;
constexpr int32_t SpritesPerLine = 32; // the most sprites a line draws

// Bits of a priority value (the byte a drawn pixel leaves in its screen's priority row).
constexpr uint8_t PriorityLevelMask = 0xF0; // a higher level is in front
constexpr uint8_t PrioritySpriteBit = 0x02; // a sprite pixel is here
constexpr uint8_t PriorityMathBit = 0x01;   // colour math applies to this pixel

// Where a layer may be drawn on one screen and line: up to three ascending, disjoint runs,
// each first <= last, in pixels of the line.
struct SpanList {
    int32_t count = 0;
    std::array<int32_t, 3> end{};
    std::array<int32_t, 3> start{};
};

// Decoded 8 x 8 characters of one colour depth: a flag per tile (0 stale, 1 decoded and empty,
// 3 decoded with a visible pixel) and 64 colour indexes per tile, row by row, leftmost first.
template <uint32_t Count> struct TileTable {
    static constexpr uint32_t TileCount = Count;
    std::array<uint8_t, Count> flags{};
    std::array<uint8_t, Count * 64> data{};
};
constexpr uint8_t TileStale = 0;
constexpr uint8_t TileEmpty = 1;
constexpr uint8_t TileVisible = 3;

using TileTable2 = TileTable<4096>;
using TileTable4 = TileTable<2048>;
using TileTable8 = TileTable<1024>;

// One sprite decoded from OAM.
struct SpriteEntry {
    int32_t x = 0;          // left edge, -256 to 255
    int32_t y = 0;          // first line, numbered as the V counter; may be negative
    uint8_t priority = 0;   // priority value before the sprite bit is added
    uint32_t tile = 0;      // OAM tile number
    uint32_t tile_base = 0; // 4-bit tile number of the first tile of its name table
    uint8_t attributes = 0; // bit 7 V flip, 6 H flip, 5-4 priority, 3-1 palette, 0 name table
    int32_t width = 8;      // in pixels: 8, 16, 32 or 64
    int32_t height = 8;     // in pixels; twice the width for the 16 x 32 and 32 x 64 sizes
    const uint16_t* palette = nullptr; // colour 0 of the sprite's 16
};

// The sprites in range on one line: the first SpritesPerLine in rotation order (those the
// line draws), and the count and tiles of all of them (for the range and time-over flags).
struct LineSprites {
    std::array<uint8_t, SpritesPerLine> drawn{};
    int32_t drawn_count = 0;
    int32_t in_range = 0;
    int32_t tiles = 0; // whole widths, whatever part is on the screen
};

// Mode 7 parameters latched for a line.
struct Mode7Params {
    int32_t matrix_a = 0; // 1.0 = 256
    int32_t matrix_b = 0;
    int32_t matrix_c = 0;
    int32_t matrix_d = 0;
    int32_t scroll_x = 0;
    int32_t scroll_y = 0;
    int32_t centre_x = 0;
    int32_t centre_y = 0;
    bool flip_y = false;
    bool flip_x = false;
    uint8_t screen_over = 0; // 0 and 1 wrap, 2 transparent, 3 character 0
    bool ext_bg = false;
};

// The sprites' layer context (and window layer); BG1-BG4 are 0-3.
constexpr uint32_t ObjContext = 4;

// What one layer's line routine works from. BG1-BG4 are contexts 0-3, OBJ context 4.
struct LayerContext {
    int32_t layer = 0;
    int32_t bg_mode = 0;
    uint16_t* line_out = nullptr; // the screen's colour line
    uint8_t* depth_out = nullptr; // the screen's priority row
    int32_t line = 0;             // the line the layer samples
    const uint8_t* vram = nullptr;
    uint32_t char_base = 0;      // VRAM word address of character 0 (OBJ: first name table)
    uint32_t char_base_tile = 0; // char_base as a tile number of the layer's depth
    uint32_t obj_name_gap = 0;   // OBJ: words from the first name table's end to the second
    uint8_t* tile_data = nullptr;
    uint8_t* tile_flags = nullptr;
    // The tilemap's 32 x 32 screens (upper-left, upper-right, lower-left, lower-right) as byte
    // pointers into VRAM; entries are little-endian words.
    std::array<const uint8_t*, 4> tilemap{};
    int32_t h_scroll = 0;
    int32_t v_scroll = 0;
    const uint16_t* palette = nullptr;
    uint8_t depth_low = 0;  // priority value for tile priority bit 0
    uint8_t depth_high = 0; // priority value for tile priority bit 1
    const SpanList* spans = nullptr;
    bool mosaic_on = false;
    int32_t mosaic_size = 1;
    bool opt_on = false;
    std::array<const uint8_t*, 4> opt_tilemap{}; // BG3's screens, for offset-per-tile
    int32_t opt_h_scroll = 0;
    int32_t opt_v_scroll = 0;
    bool obj_hires = false;
    // OBJ: `line` counts interlaced rows (twice the V counter plus the field) when set to 1,
    // so a sprite's first row is at y << obj_line_shift.
    int32_t obj_line_shift = 0;
    const LineSprites* line_sprites = nullptr; // OBJ: the sprites of `line`
    const SpriteEntry* sprite_table = nullptr;
    Mode7Params* mode7 = nullptr;
};

// Bit 15 of a palette colour, which no colour of the console has: the renderer's palettes (the
// copy of CGRAM and the direct-colour table) carry it on colour 0, so that a lane of looked-up
// colours shows where index 0, a transparent pixel, was. The backdrop's colour is masked.
constexpr uint16_t TransparentMark = 0x8000;

// A VRAM or CGRAM word, stored little-endian.
inline uint16_t LoadWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace vorlan::ppu
