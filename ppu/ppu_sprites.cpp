// The renderer's sprite side: decoding OAM, the frame's sprite list in rotation order with its
// map of covered lines, the range and time-over flags, and the sprite layer of a line.
#include "core/console/console.h"
#include "ppu/ppu_renderer.h"
#include "ppu/private/ppu_priorities.h"
#include "ppu/private/ppu_window.h"
#include "ppu/private/sprite_line.h"

#include <algorithm>

namespace vorlan::ppu {
namespace {
namespace reg = core::reg;

struct SpriteSize {
    int32_t width;
    int32_t height;
};

// Small and large sprite sizes in pixels by OBSEL bits 7-5. The last two are not square: the
// chip draws 16 x 32 with 32 x 64 or with 32 x 32.
constexpr SpriteSize SpriteSizes[8][2] = {
    {{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},   {{16, 16}, {32, 32}},
    {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}}, {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}}};
} // namespace

void PpuRenderer::DecodeSprite(uint32_t n) {
    const core::RegisterBlock& regs = m_console->Registers();
    const uint8_t* o = m_oam.data() + 4 * n;
    const uint32_t high = m_oam[512 + n / 4] >> (2 * (n % 4));
    SpriteEntry& s = m_sprites[n];
    s.x = o[0] - ((high & 1) != 0 ? 256 : 0);
    s.y = o[1] + 1;
    if (s.y >= static_cast<int32_t>(m_console->VblankStartLine()))
        s.y -= 256;
    const SpriteSize& size = SpriteSizes[regs[reg::Obsel] >> 5][(high >> 1) & 1];
    s.width = size.width;
    s.height = size.height;
    s.tile = o[2];
    s.attributes = o[3];
    const LayerContext& obj = m_layers[ObjContext];
    s.tile_base = obj.char_base_tile;
    if ((s.attributes & 1) != 0)
        s.tile_base += 256 + (obj.obj_name_gap >> 4);
    const uint32_t palette = (s.attributes >> 1) & 7;
    s.priority = LevelsFor(regs[reg::Bgmode]).sprite[(s.attributes >> 4) & 3];
    // Only sprites of palettes 4-7 take part in colour math.
    if ((regs[reg::Cgadsub] & 0x10) != 0 && palette >= 4)
        s.priority |= PriorityMathBit;
    s.palette = m_cgram.data() + 128 + 16 * palette;
    m_sprite_list_dirty = true;
}

void PpuRenderer::PrepareSprites() {
    if (m_sprites_dirty) {
        m_sprites_dirty = false;
        for (uint32_t n = 0; n < SpriteCount; ++n)
            DecodeSprite(n);
    }
    if (m_sprite_list_dirty) {
        m_sprite_list_dirty = false;
        BuildSpriteList();
    }
}

void PpuRenderer::BuildSpriteList() {
    const int32_t vblank = static_cast<int32_t>(m_console->VblankStartLine());
    const int32_t lines = std::min<int32_t>(vblank, MaxVisibleLines);
    std::fill(m_sprite_lines.begin(), m_sprite_lines.begin() + lines, 0);
    uint32_t listed = 0;
    for (uint32_t i = 0; i < SpriteCount; ++i) {
        const uint32_t n = (m_first_sprite + i) % SpriteCount;
        const SpriteEntry& s = m_sprites[n];
        if (s.y >= vblank || s.y <= -s.height || s.x >= 256 || s.x <= -s.width)
            continue;
        int32_t top = s.y;
        int32_t count = s.height;
        if (top < 0) {
            count += top;
            top = 0;
        }
        if (top + count > static_cast<int32_t>(MaxVisibleLines))
            count = static_cast<int32_t>(MaxVisibleLines) - top;
        std::fill(m_sprite_lines.begin() + top, m_sprite_lines.begin() + top + count, 1);
        m_sprite_list[listed++] = static_cast<uint8_t>(n);
    }
    m_sprite_list[listed] = SpriteListEnd;
    m_line_sprites.Invalidate();
}

void PpuRenderer::UpdateSpriteFlags(int32_t line) {
    PrepareSprites();
    if (line < 0 || line >= static_cast<int32_t>(MaxVisibleLines) || m_sprite_lines[line] == 0)
        return;
    // The line's sprites are kept for its picture, which is drawn next with the same list.
    FindLineSprites(m_sprite_list.data(), m_sprites.data(), line, 0, m_line_sprites.sprites);
    m_line_sprites.Found(line, true);
    uint8_t& stat77 = m_console->Registers()[reg::Stat77];
    if (m_line_sprites.sprites.tiles > SpriteTilesPerLine)
        stat77 |= 0x80; // time over
    if (m_line_sprites.sprites.in_range > SpritesPerLine)
        stat77 |= 0x40; // range over
}

void PpuRenderer::RenderSprites(int32_t line) {
    PrepareSprites();
    LayerContext& obj = m_layers[ObjContext];
    // With sprite interlace the line counts rows of both fields: twice the V counter plus the
    // field. Sprites are then half as tall on the screen, and the line map is read at V.
    const int32_t map_line = line >> obj.obj_line_shift;
    if (map_line < 0 || map_line >= static_cast<int32_t>(MaxVisibleLines) ||
        m_sprite_lines[map_line] == 0)
        return;
    // With sprite interlace the line's sprites differ from those its flags counted.
    if (obj.obj_line_shift != 0 || !m_line_sprites.IsFor(line)) {
        FindLineSprites(m_sprite_list.data(), m_sprites.data(), line, obj.obj_line_shift,
                        m_line_sprites.sprites);
        m_line_sprites.Found(line, obj.obj_line_shift == 0);
    }
    obj.line_sprites = &m_line_sprites.sprites;
    const core::RegisterBlock& regs = m_console->Registers();
    obj.bg_mode = regs[reg::Bgmode] & 7;
    obj.layer = ObjContext;
    obj.line = line;
    obj.obj_hires = obj.bg_mode == 5 || obj.bg_mode == 6;
    if ((regs[reg::Tm] & 0x10) != 0) {
        obj.spans = &m_window->MainSpans(ObjContext);
        obj.line_out = m_main_line;
        obj.depth_out = m_main_depth.data();
        DrawSprites(obj);
    }
    if (IsSubScreenWanted(ObjContext)) {
        obj.spans = &m_window->SubSpans(ObjContext);
        obj.line_out = m_sub_line.data();
        obj.depth_out = m_sub_depth.data();
        DrawSprites(obj);
    }
}

} // namespace vorlan::ppu
