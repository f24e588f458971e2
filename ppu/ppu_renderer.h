// The picture unit as a scanline renderer. The console tells it of every register, VRAM and
// OAM write before storing the byte; the renderer keeps decoded state and dirty flags, and
// draws each visible line straight into the frame the host lends for the frame.
#pragma once

#include "core/state/state_block.h"
#include "ppu/ppu_observer.h"
#include "ppu/private/ppu_types.h"
#include "ppu/video_frame.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vorlan::core {
class Console;
} // namespace vorlan::core

namespace vorlan::ppu {

// The renderer's frame-width memory beyond the registers of "PPUR". Optional: a state without
// it starts the next frame as after a frame with no 512-pixel line.
constexpr uint32_t PpuWidthChunkId = core::ChunkId("PPUW");

class Mode7Characters;
class PpuWindow;

class PpuRenderer final : public PpuObserver {
public:
    // Enters itself as the console's renderer.
    explicit PpuRenderer(core::Console* console);
    ~PpuRenderer() override;
    PpuRenderer(const PpuRenderer&) = delete;
    PpuRenderer& operator=(const PpuRenderer&) = delete;

    void Reset();
    void OnRegisterWrite(uint16_t address, uint8_t value) override; // $2100-$21FF
    void OnVramWrite(uint16_t byte_address, uint8_t value) override;
    void OnOamWrite(uint16_t byte_address, uint8_t value) override; // 0-543

    // Draws the console's current line (its V counter) into the lent frame. Called once per
    // line from the first rendered line to the last visible line, skipped frames included.
    void RenderLine();

    // The frame lent for the current frame (not owned); null or without pixels when skipped.
    void SetFrame(VideoFrame* frame) { m_frame = frame; }
    int32_t FrameWidth() const { return m_row_width; }
    bool IsInterlaced() const { return m_interlace; }

    // Appends the "PPUR" block: the 64 registers $2100-$213F as last written; then the
    // "PPUW" block: what the frame width follows from frame to frame.
    void SaveState(core::StateImage& image);
    // False when the image holds a "PPUW" block with bits no flag uses, or with flags the
    // renderer never leaves (a frame latched wide whose rows are not); touches nothing live.
    bool CanLoadState(core::StateImage& image);
    // Rebuilds the renderer from a "PPUR" block and the console's loaded memories; a missing
    // or wrongly sized block leaves its registers as they were, though what it holds from
    // VRAM and CGRAM is read again. A state without "PPUW" (of an earlier build) starts the
    // next frame at the width of a frame that had no 512-pixel line.
    void LoadState(core::StateImage& image);

    // Inspection for tests and tools.
    const LayerContext& Layer(uint32_t index) const { return m_layers[index]; }
    const SpriteEntry& Sprite(uint32_t index) const { return m_sprites[index]; }
    const uint8_t* SpriteList() const { return m_sprite_list.data(); }
    uint32_t FirstSprite() const { return m_first_sprite; }
    int32_t BgMode() const { return m_bg_mode; }
    bool IsWindowDirty() const { return m_window_dirty; }
    bool AreSpritesDirty() const { return m_sprites_dirty; }
    bool IsSpriteListDirty() const { return m_sprite_list_dirty; }
    const uint8_t* TileFlags(int depth) const;
    const PpuWindow& Window() const { return *m_window; }

private:
    void RegisterState();
    // What a write of a register the renderer acts on changes; apart from OnRegisterWrite so
    // that the writes it only copies return at once.
    void ApplyRegister(uint16_t address, uint8_t value);
    void SetTilemapBase(uint32_t layer, uint8_t value);
    void SetFirstSprite(uint32_t n);
    void SetBgDepths();
    void ClearTileFlags();

    // Line driver.
    void SetFrameWidth(bool wide);
    static void WidenRow(uint16_t* row);
    void ClearLine(int32_t width);
    void RenderBg1(int32_t line, int32_t mode);
    void RenderBg2(int32_t line, int32_t mode);
    void RenderBg3(int32_t line, int32_t mode);
    void RenderBg4(int32_t line, int32_t mode);
    void RenderBgLayer(uint32_t layer, int32_t line, int32_t mode);
    void DrawBgScreens(uint32_t layer, int depth, bool hires_shape);
    void RenderMode7Layer(uint32_t layer, int32_t line);
    void SetMode7Params(uint32_t layer, int32_t line);
    // Returns true when the line became a 512-pixel pseudo-hires row.
    bool ComposeLine(int32_t mode);
    void ApplyBrightness(int32_t width);
    int32_t LineWidth() const;
    bool IsSubRowLaid() const;
    bool IsSubScreenWanted(uint32_t layer) const;
    void CopyPalette();

    // Sprites.
    void DecodeSprite(uint32_t n);
    void PrepareSprites();
    void BuildSpriteList();
    void UpdateSpriteFlags(int32_t line);
    void RenderSprites(int32_t line);

    core::Console* m_console;
    const uint8_t* m_vram;
    VideoFrame* m_frame = nullptr;
    bool m_frame_wide = false;
    int32_t m_row_width = 256;
    bool m_hires_line = false;
    bool m_interlace = false;
    bool m_wide_latched = false;
    bool m_wide_seen = false;
    bool m_ext_bg = false;
    bool m_pseudo_hires = false;
    uint16_t* m_main_line = nullptr;
    std::array<uint16_t, MaxLineWidth + 1> m_sub_line{};
    std::array<uint8_t, MaxLineWidth> m_main_depth{};
    std::array<uint8_t, MaxLineWidth> m_sub_depth{};
    // CGRAM as 256 colours, refreshed before a drawn line when CGRAM may have changed; every
    // palette pointer of the layers and sprites points into it.
    std::array<uint16_t, 256> m_cgram{};
    std::array<uint8_t, 544> m_oam{};
    std::array<uint16_t, 256> m_direct_colour{};
    std::array<uint8_t, 64> m_applied_regs{};
    std::array<uint8_t, 64> m_reg_copy{};
    int32_t m_bg_mode = 0;
    bool m_math_subtract = false;
    bool m_math_half = false;
    bool m_math_fixed = false;
    uint32_t m_brightness = 0;
    uint32_t m_first_sprite = 0;
    bool m_rotation = false;
    std::unique_ptr<PpuWindow> m_window;
    std::array<LayerContext, 5> m_layers{};
    std::array<SpriteEntry, SpriteCount> m_sprites{};
    std::array<uint8_t, SpriteCount + 1> m_sprite_list{};
    std::array<uint8_t, MaxVisibleLines> m_sprite_lines{};
    // The sprites of one line, found when its flags are counted and drawn with its picture
    // right after. Valid only for the line it was found for, without sprite interlace, and
    // until the sprite list changes.
    struct LineSpriteCache {
        LineSprites sprites;
        int32_t line = 0;
        bool valid = false;

        bool IsFor(int32_t l) const { return valid && line == l; }
        void Found(int32_t l, bool keep) {
            line = l;
            valid = keep;
        }
        void Invalidate() { valid = false; }
    };
    LineSpriteCache m_line_sprites;
    Mode7Params m_mode7{};
    std::unique_ptr<TileTable2> m_tiles2;
    std::unique_ptr<TileTable4> m_tiles4;
    std::unique_ptr<TileTable8> m_tiles8;
    std::unique_ptr<Mode7Characters> m_mode7_characters;
    bool m_window_dirty = false;
    bool m_palette_dirty = false; // CGRAM may differ from m_cgram
    bool m_sprites_dirty = false;
    bool m_sprite_list_dirty = false;
    core::StateBlock m_state;
    // The "PPUW" block's one byte: bit 0 a line of this frame needed 512 pixels, bit 1 the
    // frame began 512 wide for the last one, bit 2 this frame's rows are 512 wide.
    core::StateBlock m_width_state;
    uint8_t m_width_flags = 0;
};

} // namespace vorlan::ppu
