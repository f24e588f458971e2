// The renderer's construction, reset, write notifications and "PPUR" state block. Register
// writes update decoded state or set dirty flags; nothing is recomputed for a value that
// repeats the one applied.
#include "core/console/console.h"
#include "ppu/ppu_renderer.h"
#include "ppu/private/mode7_line.h"
#include "ppu/private/ppu_priorities.h"
#include "ppu/private/ppu_window.h"

namespace vorlan::ppu {
namespace {
namespace reg = core::reg;
namespace latch = core::latch;

constexpr uint32_t RegCopyBytes = 64;

// Screen of each tilemap quadrant (upper-left, upper-right, lower-left, lower-right) in
// 1K-word steps, by the BGnSC size bits.
constexpr uint32_t QuadrantScreens[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 1, 2, 3}};

// Register addresses this file acts on.
constexpr uint16_t ScreenDisplay = 0x2100;  // INIDISP
constexpr uint16_t ObjectSelect = 0x2101;   // OBSEL
constexpr uint16_t OamAddressLow = 0x2102;  // OAMADDL
constexpr uint16_t OamAddressHigh = 0x2103; // OAMADDH
constexpr uint16_t OamData = 0x2104;        // OAMDATA
constexpr uint16_t BgModeReg = 0x2105;      // BGMODE
constexpr uint16_t MosaicReg = 0x2106;      // MOSAIC
constexpr uint16_t Bg1Screen = 0x2107;      // BG1SC
constexpr uint16_t Bg3Screen = 0x2109;      // BG3SC
constexpr uint16_t Bg4Screen = 0x210A;      // BG4SC
constexpr uint16_t Bg12Chars = 0x210B;      // BG12NBA
constexpr uint16_t Bg34Chars = 0x210C;      // BG34NBA
constexpr uint16_t CgramData = 0x2122;      // CGDATA
constexpr uint16_t WindowFirst = 0x2123;    // W12SEL
constexpr uint16_t WindowLast = 0x212F;     // TSW
constexpr uint16_t ColourSelect = 0x2130;   // CGWSEL
constexpr uint16_t ColourMath = 0x2131;     // CGADSUB
constexpr uint16_t ScreenInit = 0x2133;     // SETINI

// One bit per register from INIDISP on that a write acts on; the others (the mode 7 matrix and
// scrolls, the fixed colour, the VRAM port) are only copied, being read where a line is drawn.
// HDMA rewrites several of those on every line, so their writes return early.
constexpr uint64_t RegisterBits(uint16_t first, uint16_t last) {
    uint64_t bits = 0;
    for (uint32_t a = first; a <= last; ++a)
        bits |= uint64_t{1} << (a - ScreenDisplay);
    return bits;
}
constexpr uint64_t ActedOnRegisters =
    RegisterBits(ScreenDisplay, Bg34Chars) | RegisterBits(CgramData, CgramData) |
    RegisterBits(WindowFirst, ColourMath) | RegisterBits(ScreenInit, ScreenInit);

// The first OAM word past the table; OAM data writes there are dropped by the console.
constexpr uint32_t OamWordLimit = 272;

void FillDirectColour(std::array<uint16_t, 256>& table) {
    // The colour index read as blue (bits 7-6), green (5-3) and red (2-0), at the top of each
    // 5-bit channel.
    for (uint32_t v = 0; v < 256; ++v)
        table[v] = static_cast<uint16_t>(((v & 7) << 2) | ((v & 0x38) << 4) | ((v & 0xC0) << 7));
    table[0] |= TransparentMark;
}

constexpr uint8_t WideSeenBit = 0x01;
constexpr uint8_t WideLatchedBit = 0x02;
constexpr uint8_t FrameWideBit = 0x04;
constexpr uint8_t WidthFlagBits = WideSeenBit | WideLatchedBit | FrameWideBit;

// Whether the renderer could have left these width flags: a frame that began wide for the last
// one has wide rows, since its first line sets both together and rows only widen after it.
constexpr bool IsReachableWidthFlags(uint8_t flags) {
    return (flags & ~WidthFlagBits) == 0 &&
           ((flags & WideLatchedBit) == 0 || (flags & FrameWideBit) != 0);
}
} // namespace

PpuRenderer::PpuRenderer(core::Console* console)
    : m_console(console), m_vram(console->Vram()), m_window(std::make_unique<PpuWindow>(console)),
      m_tiles2(std::make_unique<TileTable2>()), m_tiles4(std::make_unique<TileTable4>()),
      m_tiles8(std::make_unique<TileTable8>()),
      m_mode7_characters(std::make_unique<Mode7Characters>(m_vram)) {
    console->SetPpu(this);
    m_frame = nullptr;
    m_row_width = 256;
    m_window->SetWide(false);
    m_frame_wide = false;
    Reset();
    RegisterState();
}

PpuRenderer::~PpuRenderer() {
    if (m_console->Ppu() == this)
        m_console->SetPpu(nullptr);
}

void PpuRenderer::RegisterState() {
    m_state = core::StateBlock(core::ChunkId("PPUR"), RegCopyBytes);
    m_state.AddField(m_reg_copy.data(), 0, RegCopyBytes);
    m_width_state = core::StateBlock(PpuWidthChunkId, 1);
    m_width_state.AddField(&m_width_flags, 0, 1);
}

void PpuRenderer::ClearTileFlags() {
    m_tiles2->flags.fill(TileStale);
    m_tiles4->flags.fill(TileStale);
    m_tiles8->flags.fill(TileStale);
}

// The console has reset its registers and OAM (or loaded them) first: the renderer's copies
// follow, so that no sprite or register of the machine before survives into a frame or a save.
void PpuRenderer::Reset() {
    const uint8_t* oam = m_console->Oam();
    std::copy(oam, oam + m_oam.size(), m_oam.begin());
    m_reg_copy.fill(0);
    m_reg_copy[0] = m_console->Registers()[core::reg::Inidisp];
    m_layers.fill(LayerContext{});
    m_sprites.fill(SpriteEntry{});
    m_mode7 = Mode7Params{};
    m_applied_regs.fill(0);
    ClearTileFlags();
    m_mode7_characters->Rebuild();
    m_window_dirty = m_sprites_dirty = m_palette_dirty = true;
    m_bg_mode = 0;
    for (LayerContext& c : m_layers) {
        c.vram = m_vram;
        c.palette = m_cgram.data();
    }
    const PriorityLevels& levels = LevelTables[0];
    for (uint32_t i = 0; i < 4; ++i) {
        LayerContext& c = m_layers[i];
        c.layer = static_cast<int32_t>(i);
        c.tilemap.fill(m_vram);
        // Offset-per-tile reads BG3's screens, which no write may have set yet.
        c.opt_tilemap.fill(m_vram);
        c.depth_low = levels.bg_low[i];
        c.depth_high = levels.bg_high[i];
    }
    LayerContext& obj = m_layers[ObjContext];
    obj.layer = ObjContext;
    obj.tile_flags = m_tiles4->flags.data();
    obj.tile_data = m_tiles4->data.data();
    m_sprite_list[0] = SpriteListEnd;
    m_line_sprites.Invalidate();
    obj.sprite_table = m_sprites.data();
    m_first_sprite = 0;
    m_rotation = false;
    m_layers[0].mode7 = &m_mode7;
    m_layers[1].mode7 = &m_mode7;
    FillDirectColour(m_direct_colour);
    // The colour-math flags as the applied CGWSEL and CGADSUB of 0 mean them: math with the
    // fixed colour, adding, not halved. A state load resets them too, so they never keep the
    // values of the state before.
    m_math_fixed = true;
    m_math_subtract = m_math_half = false;
    m_hires_line = m_interlace = m_wide_latched = m_wide_seen = m_ext_bg = m_pseudo_hires = false;
    m_sprite_list_dirty = false;
}

const uint8_t* PpuRenderer::TileFlags(int depth) const {
    switch (depth) {
    case 2: return m_tiles2->flags.data();
    case 4: return m_tiles4->flags.data();
    default: return m_tiles8->flags.data();
    }
}

void PpuRenderer::SetFirstSprite(uint32_t n) {
    if (n == m_first_sprite)
        return;
    m_first_sprite = n;
    m_sprite_list_dirty = true;
}

void PpuRenderer::SetTilemapBase(uint32_t layer, uint8_t value) {
    const uint32_t base = static_cast<uint32_t>(value & 0x7C) << 8; // word address
    const uint32_t size = value & 3;
    LayerContext& c = m_layers[layer];
    c.tilemap[0] = m_vram + (static_cast<uint32_t>(value & 0x7C) << 9);
    for (uint32_t q = 1; q < 4; ++q)
        c.tilemap[q] = m_vram + 2 * (((QuadrantScreens[size][q] << 10) + base) & 0x7FFF);
}

// Priority values of BG1-BG4 for the BG mode, each with its colour-math bit from CGADSUB.
void PpuRenderer::SetBgDepths() {
    const uint8_t bgmode = m_applied_regs[BgModeReg - ScreenDisplay];
    const uint8_t cgadsub = m_console->Registers()[reg::Cgadsub];
    const PriorityLevels& levels = LevelsFor(bgmode);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t math = (cgadsub >> i) & 1;
        m_layers[i].depth_low = static_cast<uint8_t>(levels.bg_low[i] | math);
        m_layers[i].depth_high = static_cast<uint8_t>(levels.bg_high[i] | math);
    }
}

void PpuRenderer::OnRegisterWrite(uint16_t address, uint8_t value) {
    // Wraps below $2100; nothing past $213F is kept or acted on.
    const uint32_t index = static_cast<uint32_t>(address) - ScreenDisplay;
    if (index >= RegCopyBytes)
        return;
    m_reg_copy[index] = value;
    if (((ActedOnRegisters >> index) & 1) != 0)
        ApplyRegister(address, value);
}

void PpuRenderer::ApplyRegister(uint16_t address, uint8_t value) {
    const uint32_t index = address - ScreenDisplay;
    // Applies a register only when it differs from the value applied last.
    auto changed = [this, index, value] {
        if (m_applied_regs[index] == value)
            return false;
        m_applied_regs[index] = value;
        return true;
    };
    const core::RegisterBlock& regs = m_console->Registers();
    const core::LatchBlock& latches = m_console->Latches();
    switch (address) {
    case ScreenDisplay: m_brightness = value & 15; return;
    case ObjectSelect:
        if (!changed())
            return;
        m_layers[ObjContext].char_base = static_cast<uint32_t>(value & 7) << 13;
        m_layers[ObjContext].char_base_tile = m_layers[ObjContext].char_base >> 4;
        m_layers[ObjContext].obj_name_gap = static_cast<uint32_t>(value & 0x18) << 9;
        m_sprites_dirty = true;
        return;
    case OamAddressLow: SetFirstSprite(m_rotation ? value >> 1 : 0); return;
    case OamAddressHigh:
        m_rotation = (value & 0x80) != 0;
        // The address register as it was before this write.
        SetFirstSprite(m_rotation ? (regs.Get16(reg::OamAddress) >> 1) & 127 : 0);
        return;
    case OamData: {
        const uint32_t word = latches.Get16(latch::OamWriteAddress);
        if (word < OamWordLimit && latches[latch::OamFlipFlop] != 0)
            SetFirstSprite(m_rotation ? ((word + 1) >> 1) & 127 : 0);
        return;
    }
    case BgModeReg:
        if (!changed())
            return;
        m_bg_mode = value & 7;
        SetBgDepths();
        m_hires_line = m_bg_mode == 5 || m_bg_mode == 6;
        m_window_dirty = m_sprites_dirty = true;
        return;
    case MosaicReg: {
        const int32_t size = (value >> 4) + 1;
        for (uint32_t i = 0; i < 4; ++i) {
            m_layers[i].mosaic_size = size;
            m_layers[i].mosaic_on = ((value >> i) & 1) != 0 && size != 1;
        }
        return;
    }
    case Bg1Screen:
    case Bg1Screen + 1:
    case Bg3Screen:
    case Bg4Screen: {
        const uint32_t layer = address - Bg1Screen;
        SetTilemapBase(layer, value);
        if (address == Bg3Screen) {
            m_layers[0].opt_tilemap = m_layers[2].tilemap;
            m_layers[1].opt_tilemap = m_layers[2].tilemap;
        }
        return;
    }
    case Bg12Chars:
    case Bg34Chars: {
        const uint32_t first = address == Bg12Chars ? 0 : 2;
        m_layers[first].char_base = static_cast<uint32_t>(value & 0x0F) << 12;
        m_layers[first + 1].char_base = static_cast<uint32_t>(value & 0xF0) << 8;
        return;
    }
    case ColourSelect:
        if (!changed())
            return;
        m_math_fixed = (value & 2) == 0;
        m_window_dirty = true;
        return;
    case ColourMath:
        if (!changed())
            return;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t math = (value >> i) & 1;
            m_layers[i].depth_low = static_cast<uint8_t>((m_layers[i].depth_low & ~1u) | math);
            m_layers[i].depth_high = static_cast<uint8_t>((m_layers[i].depth_high & ~1u) | math);
        }
        m_math_subtract = (value & 0x80) != 0;
        m_math_half = (value & 0x40) != 0;
        m_sprites_dirty = true;
        return;
    case CgramData: m_palette_dirty = true; return;
    case ScreenInit:
        m_interlace = (value & 0x01) != 0;
        m_ext_bg = (value & 0x40) != 0;
        m_pseudo_hires = (value & 0x08) != 0;
        return;
    default:
        if (address >= WindowFirst && address <= WindowLast && changed())
            m_window_dirty = true;
        return;
    }
}

void PpuRenderer::OnVramWrite(uint16_t byte_address, uint8_t value) {
    if (m_vram[byte_address] == value)
        return;
    m_tiles2->flags[byte_address >> 4] = TileStale;
    m_tiles4->flags[byte_address >> 5] = TileStale;
    m_tiles8->flags[byte_address >> 6] = TileStale;
    m_mode7_characters->OnVramWrite(byte_address, value);
}

void PpuRenderer::OnOamWrite(uint16_t byte_address, uint8_t value) {
    if (byte_address >= m_oam.size() || m_oam[byte_address] == value)
        return;
    m_oam[byte_address] = value;
    // During V-blank games copy the whole table: decode once before the next line instead.
    if (m_console->VCounter() >= m_console->VblankStartLine()) {
        m_sprites_dirty = true;
        return;
    }
    if (byte_address < 512) {
        DecodeSprite(byte_address / 4);
        return;
    }
    const uint32_t first = (byte_address - 512u) * 4;
    for (uint32_t n = first; n < first + 4; ++n)
        DecodeSprite(n);
}

void PpuRenderer::SaveState(core::StateImage& image) {
    m_state.Write();
    image.AppendBlock(m_state);
    m_width_flags = static_cast<uint8_t>((m_wide_seen ? WideSeenBit : 0) |
                                         (m_wide_latched ? WideLatchedBit : 0) |
                                         (m_frame_wide ? FrameWideBit : 0));
    m_width_state.Write();
    image.AppendBlock(m_width_state);
}

bool PpuRenderer::CanLoadState(core::StateImage& image) {
    const uint8_t kept = m_width_flags;
    const bool usable = !image.FindBlock(m_width_state) ||
                        (m_width_state.Restore() && IsReachableWidthFlags(m_width_flags));
    m_width_flags = kept;
    return usable;
}

void PpuRenderer::LoadState(core::StateImage& image) {
    // The console has loaded VRAM and CGRAM, whether or not this block is usable: what was
    // decoded or copied from them is read again.
    ClearTileFlags();
    m_mode7_characters->Rebuild();
    m_palette_dirty = true;
    // Restore checks the chunk whole before it copies anything into the register copy.
    if (!image.FindBlock(m_state) || !m_state.Restore())
        return;
    const std::array<uint8_t, RegCopyBytes> saved = m_reg_copy;
    Reset();
    m_tiles2->data.fill(0);
    m_tiles4->data.fill(0);
    m_tiles8->data.fill(0);
    m_window_dirty = m_sprites_dirty = true;
    m_applied_regs.fill(0);
    for (uint32_t i = 0; i < RegCopyBytes; ++i)
        OnRegisterWrite(static_cast<uint16_t>(ScreenDisplay + i), saved[i]);
    // The reset cleared the frame-to-frame width memory, as a state of an earlier build
    // leaves it; the next frame's first line takes its width from it.
    if (image.FindBlock(m_width_state) && m_width_state.Restore() &&
        IsReachableWidthFlags(m_width_flags)) {
        m_wide_seen = (m_width_flags & WideSeenBit) != 0;
        m_wide_latched = (m_width_flags & WideLatchedBit) != 0;
        SetFrameWidth((m_width_flags & FrameWideBit) != 0);
    }
}

} // namespace vorlan::ppu
