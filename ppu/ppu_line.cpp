// The line driver: draws each visible line into the lent frame (backdrop, sprites, the
// background layers of the BG mode on the main and the sub screen, then the composition),
// and keeps the frame's row width: 256 unless a line needs 512, when the frame widens.
#include "core/console/console.h"
#include "ppu/ppu_renderer.h"
#include "ppu/private/bg_line.h"
#include "ppu/private/mode7_line.h"
#include "ppu/private/pixel_lanes.h"
#include "ppu/private/ppu_window.h"

#include <cstdint>

namespace vorlan::ppu {
namespace {
namespace reg = core::reg;
namespace latch = core::latch;

// Rows are 256 or 512 pixels: filled in blocks of 64, so the loops have no remainder.
constexpr int32_t FillBlock = 64;

// Fills a row of colours, eight to a store.
void FillColours(uint16_t* row, int32_t width, uint16_t colour) {
    const PixelWords colours = PixelWords{} + colour;
    for (int32_t i = 0; i < width; i += FillBlock) {
#pragma GCC unroll 8
        for (int32_t k = 0; k < FillBlock; k += LaneCount)
            StoreLanes(row + i + k, colours);
    }
}

// Fills a priority row, sixteen to a store.
void FillDepths(uint8_t* row, int32_t width, uint8_t depth) {
    using SixteenBytes = uint8_t __attribute__((vector_size(16)));
    const SixteenBytes depths = SixteenBytes{} + depth;
    for (int32_t i = 0; i < width; i += FillBlock) {
#pragma GCC unroll 4
        for (int32_t k = 0; k < FillBlock; k += 16)
            StoreLanes(row + i + k, depths);
    }
}

int32_t SignExtend13(uint16_t value) {
    return static_cast<int32_t>((value & 0x1FFF) ^ 0x1000) - 0x1000;
}

// How a BG mode draws a layer: colour depth (0: the mode has no such layer), the first colour
// of its palettes, whether it takes per-tile offsets, may use direct colour, or is hires.
struct LayerSetup {
    uint8_t depth;
    uint8_t palette_offset;
    bool offset_per_tile;
    bool direct_colour;
    bool hires;
};
constexpr LayerSetup NoLayer{0, 0, false, false, false};

// Modes 0 to 6; mode 7 is drawn through its matrix.
constexpr LayerSetup ModeLayers[7][4] = {
    {{2, 0, false, false, false},
     {2, 32, false, false, false},
     {2, 64, false, false, false},
     {2, 96, false, false, false}},
    {{4, 0, false, false, false},
     {4, 0, false, false, false},
     {2, 0, false, false, false},
     NoLayer},
    {{4, 0, true, false, false}, {4, 0, true, false, false}, NoLayer, NoLayer},
    {{8, 0, false, true, false}, {4, 0, false, false, false}, NoLayer, NoLayer},
    {{8, 0, true, true, false}, {2, 0, true, false, false}, NoLayer, NoLayer},
    {{4, 0, false, false, true}, {2, 0, false, false, true}, NoLayer, NoLayer},
    // The console's mode 6 has one layer.
    {{4, 0, false, false, true}, NoLayer, NoLayer, NoLayer},
};
} // namespace

int32_t PpuRenderer::LineWidth() const {
    return m_frame_wide && (m_hires_line || m_pseudo_hires) ? 512 : 256;
}

bool PpuRenderer::IsSubRowLaid() const {
    // Math with the fixed colour never reads the sub row; only pseudo-hires shows it then.
    const core::RegisterBlock& regs = m_console->Registers();
    return ((regs[reg::Cgadsub] & 0x3F) != 0 && (regs[reg::Cgwsel] & 2) != 0) || m_pseudo_hires;
}

bool PpuRenderer::IsSubScreenWanted(uint32_t layer) const {
    const core::RegisterBlock& regs = m_console->Registers();
    if ((regs[reg::Ts] & (1u << layer)) == 0 || (regs[reg::Cgwsel] & 0x30) == 0x30)
        return false;
    return m_pseudo_hires || ((regs[reg::Cgwsel] & 2) != 0 && (regs[reg::Cgadsub] & 0x3F) != 0);
}

void PpuRenderer::CopyPalette() {
    // Bit 15 of a CGRAM word is not part of the colour.
    const uint8_t* cgram = m_console->Cgram();
#pragma GCC unroll 8
    for (uint32_t i = 0; i < m_cgram.size(); i += LaneCount)
        StoreLanes(m_cgram.data() + i, LoadLanes<PixelWords>(cgram + 2 * i) & 0x7FFF);
    m_cgram[0] |= TransparentMark;
}

void PpuRenderer::SetFrameWidth(bool wide) {
    m_row_width = wide ? 512 : 256;
    m_window->SetWide(wide);
    // The span lists change scale with the width.
    if (wide != m_frame_wide)
        m_window->Rebuild();
    m_frame_wide = wide;
    if (m_frame == nullptr)
        return;
    m_frame->width = m_row_width;
    m_frame->height = static_cast<int32_t>(m_console->VblankStartLine()) - 1;
    m_frame->interlace = m_interlace ? 1 : 0;
    m_frame->field = m_console->Registers()[reg::Stat78] & 0x80;
}

void PpuRenderer::WidenRow(uint16_t* row) {
    // From the end, so that the row doubles in place.
    for (int32_t i = 255; i >= 0; --i)
        row[2 * i] = row[2 * i + 1] = row[i];
}

void PpuRenderer::ClearLine(int32_t width) {
    const core::RegisterBlock& regs = m_console->Registers();
    const uint8_t backdrop_math = (regs[reg::Cgadsub] >> 5) & 1;
    FillDepths(m_main_depth.data(), width, backdrop_math);
    const uint16_t backdrop = static_cast<uint16_t>(m_cgram[0] & ~TransparentMark);
    FillColours(m_main_line, width, backdrop);
    if (!IsSubRowLaid())
        return;
    FillDepths(m_sub_depth.data(), width, 0);
    const uint16_t sub_backdrop =
        m_pseudo_hires
            ? backdrop
            : static_cast<uint16_t>(m_console->Latches().Get32(latch::FixedColour) & 0x7FFF);
    FillColours(m_sub_line.data(), width, sub_backdrop);
}

// One layer on the main screen, then on the sub screen, with the routine of its depth and
// tile shape; the context is filled for the line by the caller.
void PpuRenderer::DrawBgScreens(uint32_t layer, int depth, bool hires_shape) {
    const core::RegisterBlock& regs = m_console->Registers();
    LayerContext& c = m_layers[layer];
    switch (depth) {
    case 2:
        c.tile_flags = m_tiles2->flags.data();
        c.tile_data = m_tiles2->data.data();
        c.char_base_tile = c.char_base >> 3;
        break;
    case 4:
        c.tile_flags = m_tiles4->flags.data();
        c.tile_data = m_tiles4->data.data();
        c.char_base_tile = c.char_base >> 4;
        break;
    default:
        c.tile_flags = m_tiles8->flags.data();
        c.tile_data = m_tiles8->data.data();
        c.char_base_tile = c.char_base >> 5;
        break;
    }
    BgShape shape = BgShape::Tile8x8;
    if ((regs[reg::Bgmode] & (0x10 << layer)) != 0)
        shape = BgShape::Tile16x16;
    else if (hires_shape)
        shape = BgShape::Hires16x8;
    const BgLineRoutine draw = BgLineRoutineFor(depth, shape);
    if ((regs[reg::Tm] & (1u << layer)) != 0) {
        c.spans = &m_window->MainSpans(layer);
        c.line_out = m_main_line;
        c.depth_out = m_main_depth.data();
        draw(c);
    }
    if (IsSubScreenWanted(layer)) {
        c.spans = &m_window->SubSpans(layer);
        c.line_out = m_sub_line.data();
        c.depth_out = m_sub_depth.data();
        draw(c);
    }
}

void PpuRenderer::RenderBgLayer(uint32_t layer, int32_t line, int32_t mode) {
    LayerContext& c = m_layers[layer];
    // The mode 7 plane is BG1, or BG2 as EXTBG, with scrolls of its own.
    if (mode == 7) {
        if (layer > 1)
            return;
        c.bg_mode = mode;
        c.line = line;
        c.palette = m_cgram.data();
        RenderMode7Layer(layer, line);
        return;
    }
    const core::RegisterBlock& regs = m_console->Registers();
    c.layer = static_cast<int32_t>(layer);
    c.bg_mode = mode;
    c.line = line;
    c.palette = m_cgram.data();
    // A layer the mode lacks reads no scrolls.
    const LayerSetup& setup = ModeLayers[mode][layer];
    if (setup.depth == 0)
        return;
    c.h_scroll = regs.Get16(reg::BgScroll + 4 * layer);
    c.v_scroll = regs.Get16(reg::BgScroll + 4 * layer + 2);
    if (layer < 2) {
        c.opt_h_scroll = regs.Get16(reg::BgScroll + 8);
        c.opt_v_scroll = regs.Get16(reg::BgScroll + 10);
    }
    c.palette = m_cgram.data() + setup.palette_offset;
    if (setup.direct_colour && (regs[reg::Cgwsel] & 1) != 0)
        c.palette = m_direct_colour.data();
    c.opt_on = setup.offset_per_tile;
    if (setup.hires)
        c.h_scroll *= 2;
    DrawBgScreens(layer, setup.depth, setup.hires);
}

void PpuRenderer::SetMode7Params(uint32_t layer, int32_t line) {
    const core::RegisterBlock& regs = m_console->Registers();
    LayerContext& c = m_layers[layer];
    if ((regs[reg::Cgwsel] & 1) != 0)
        c.palette = m_direct_colour.data();
    // With mosaic the parameters change only on the first line of each block.
    if (c.mosaic_on && line % c.mosaic_size != 0)
        return;
    Mode7Params& m = m_mode7;
    m.matrix_a = static_cast<int16_t>(regs.Get16(reg::M7Matrix + 0));
    m.matrix_b = static_cast<int16_t>(regs.Get16(reg::M7Matrix + 2));
    m.matrix_c = static_cast<int16_t>(regs.Get16(reg::M7Matrix + 4));
    m.matrix_d = static_cast<int16_t>(regs.Get16(reg::M7Matrix + 6));
    m.centre_x = SignExtend13(regs.Get16(reg::M7Matrix + 8));
    m.centre_y = SignExtend13(regs.Get16(reg::M7Matrix + 10));
    m.scroll_x = SignExtend13(m_console->Latches().Get16(latch::M7hofs));
    m.scroll_y = SignExtend13(m_console->Latches().Get16(latch::M7vofs));
    const uint8_t m7sel = regs[reg::M7sel];
    m.flip_y = (m7sel & 2) != 0;
    m.flip_x = (m7sel & 1) != 0;
    m.screen_over = static_cast<uint8_t>(m7sel >> 6);
    m.ext_bg = m_ext_bg;
}

// BG1 is the mode 7 plane; with EXTBG BG2 draws the same plane with a priority bit per pixel
// and hides BG1 on every screen where BG2 is enabled.
void PpuRenderer::RenderMode7Layer(uint32_t layer, int32_t line) {
    const core::RegisterBlock& regs = m_console->Registers();
    LayerContext& c = m_layers[layer];
    const bool is_bg2 = layer == 1;
    if (is_bg2 && !m_ext_bg)
        return;
    // The layer drawing the plane latches the line's parameters; a BG1 drawn beside EXTBG
    // uses those BG2 latched on the line before.
    if (is_bg2 == m_ext_bg)
        SetMode7Params(layer, line);
    const bool main_hidden = !is_bg2 && m_ext_bg && (regs[reg::Tm] & 2) != 0;
    const bool sub_hidden = !is_bg2 && m_ext_bg && (regs[reg::Ts] & 2) != 0;
    if ((regs[reg::Tm] & (1u << layer)) != 0 && !main_hidden) {
        c.spans = &m_window->MainSpans(layer);
        c.line_out = m_main_line;
        c.depth_out = m_main_depth.data();
        DrawMode7(c, *m_mode7_characters);
    }
    if (IsSubScreenWanted(layer) && !sub_hidden) {
        c.spans = &m_window->SubSpans(layer);
        c.line_out = m_sub_line.data();
        c.depth_out = m_sub_depth.data();
        DrawMode7(c, *m_mode7_characters);
    }
}

void PpuRenderer::RenderBg1(int32_t line, int32_t mode) {
    RenderBgLayer(0, line, mode);
}

void PpuRenderer::RenderBg2(int32_t line, int32_t mode) {
    RenderBgLayer(1, line, mode);
}

void PpuRenderer::RenderBg3(int32_t line, int32_t mode) {
    RenderBgLayer(2, line, mode);
}

void PpuRenderer::RenderBg4(int32_t line, int32_t mode) {
    RenderBgLayer(3, line, mode);
}

void PpuRenderer::RenderLine() {
    const int32_t v = m_console->VCounter();
    const core::RegisterBlock& regs = m_console->Registers();
    const core::LatchBlock& latches = m_console->Latches();
    const bool skipped = m_frame == nullptr || m_frame->pixels == nullptr;
    const int32_t vblank = static_cast<int32_t>(m_console->VblankStartLine());

    // The sprite flags and the rotation for the next frame follow every line, drawn or not.
    if (v >= 1)
        UpdateSpriteFlags(v);
    if (v == vblank - 1)
        SetFirstSprite(m_rotation ? (regs.Get16(reg::OamAddress) >> 1) & 127 : 0);
    if (v == static_cast<int32_t>(latches.Get32(latch::FirstRenderedLine)) && !skipped) {
        SetFrameWidth(m_wide_seen);
        m_wide_latched = m_wide_seen;
        m_wide_seen = false;
    }
    if (skipped || v < 1)
        return;

    uint16_t* const pixels = m_frame->pixels;
    const int32_t row_pixels = m_frame->pitch / 2;
    m_main_line = pixels + static_cast<ptrdiff_t>(v - 1) * row_pixels;
    m_hires_line = m_bg_mode == 5 || m_bg_mode == 6;
    int32_t bg_line = v;
    int32_t obj_line = v;
    m_layers[ObjContext].obj_line_shift = 0;
    if (m_interlace && m_hires_line) {
        const int32_t field = (regs[reg::Stat78] >> 7) & 1;
        bg_line = 2 * v + field;
        if ((regs[reg::Setini] & 0x02) != 0) {
            obj_line = bg_line;
            m_layers[ObjContext].obj_line_shift = 1;
        }
    }
    if ((regs[reg::Inidisp] & 0x80) != 0) {
        FillColours(m_main_line, m_row_width, 0); // forced blank
        return;
    }
    // CGRAM changes only through its data port, a reset or a state load.
    if (m_palette_dirty) {
        m_palette_dirty = false;
        CopyPalette();
    }
    if (m_window_dirty) {
        m_window_dirty = false;
        m_window->Rebuild();
    }
    if (m_frame_wide && m_hires_line) {
        m_window->SetWide(true);
        ClearLine(512);
        RenderSprites(obj_line);
        RenderBg1(bg_line, m_bg_mode);
        RenderBg2(bg_line, m_bg_mode);
    } else {
        ClearLine(256);
        RenderSprites(obj_line);
        RenderBg1(bg_line, m_bg_mode);
        RenderBg2(bg_line, m_bg_mode);
        RenderBg3(bg_line, m_bg_mode);
        RenderBg4(bg_line, m_bg_mode);
    }
    const bool blended = ComposeLine(m_bg_mode);

    const bool needs512 = m_hires_line || m_pseudo_hires || m_wide_seen;
    if (needs512 && !m_wide_seen && !m_wide_latched) {
        // The frame widens now: every row drawn so far is doubled, and this one too unless
        // the pseudo-hires blend has already made it 512 pixels.
        SetFrameWidth(true);
        const int32_t last = blended ? v - 1 : v;
        for (int32_t line = 1; line <= last; ++line)
            WidenRow(pixels + static_cast<ptrdiff_t>(line - 1) * row_pixels);
    }
    m_wide_seen = needs512;
    if (m_frame_wide && !m_hires_line && !m_pseudo_hires)
        WidenRow(m_main_line);
}

} // namespace vorlan::ppu
