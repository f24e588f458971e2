// Write notifications and the "PPUR" state block: what a register write changes, what a
// repeated value leaves alone, and what a state load rebuilds.
#include "tests/ppu/ppu_fixture.h"

#include <gtest/gtest.h>

namespace vorlan::tests {
namespace {

// Renders a line so that every dirty flag is consumed.
void Settle(PpuFixture& f) {
    // The assertions here end only this helper, not the test that calls it: a flag left set is
    // reported, and the caller goes on.
    f.RenderLine(1);
    ASSERT_FALSE(f.ppu->IsWindowDirty());
    ASSERT_FALSE(f.ppu->AreSpritesDirty());
    ASSERT_FALSE(f.ppu->IsSpriteListDirty());
}

TEST(RegisterWrites, RepeatedValuesChangeNothing) {
    struct Case {
        uint16_t address;
        uint8_t value;
        bool window_dirty;
        bool sprites_dirty;
        const char* why;
    };
    // The rows run in order on one renderer, so a "same again" row depends on the row before it,
    // and moving rows changes what counts as a repeat. The two copied-only rows write new values
    // and still expect no flag.
    const Case cases[] = {
        {0x2105, 0x00, false, false, "BGMODE 0 after reset: applied value is 0"},
        {0x2101, 0x00, false, false, "OBSEL 0 after reset"},
        {0x2130, 0x00, false, false, "CGWSEL 0 after reset"},
        {0x2131, 0x00, false, false, "CGADSUB 0 after reset"},
        {0x2123, 0x00, false, false, "W12SEL 0 after reset"},
        {0x212E, 0x00, false, false, "TMW 0 after reset"},
        {0x2105, 0x01, true, true, "a new BG mode"},
        {0x2105, 0x01, false, false, "the same BG mode again"},
        {0x2101, 0x03, false, true, "new sprite name base"},
        {0x2131, 0x01, false, true, "colour math for BG1"},
        {0x2130, 0x02, true, false, "colour window settings"},
        {0x2126, 0x10, true, false, "a window edge"},
        {0x2126, 0x10, false, false, "the same edge"},
        {0x2123, 0x02, true, false, "W12SEL, the first window register"},
        {0x212F, 0x01, true, false, "TSW, the last window register"},
        {0x2132, 0xE5, false, false, "COLDATA is only copied"},
        {0x211B, 0x40, false, false, "the mode 7 matrix is only copied"},
    };
    PpuFixture f;
    for (const Case& c : cases) {
        // Clears what the previous row left set, so a flag seen after the write comes from this
        // write alone.
        Settle(f);
        f.Write(c.address, c.value);
        EXPECT_EQ(f.ppu->IsWindowDirty(), c.window_dirty) << c.why;
        EXPECT_EQ(f.ppu->AreSpritesDirty(), c.sprites_dirty) << c.why;
    }
}

TEST(RegisterWrites, ScreenInitSetsInterlace) {
    // SETINI sits past the copied-only COLDATA: its write still acts.
    PpuFixture f;
    f.Write(0x2133, 0x01);
    EXPECT_TRUE(f.ppu->IsInterlaced());
    // Writing 0 afterwards shows that the state follows the bit both ways and does not merely stay
    // on once set.
    f.Write(0x2133, 0x00);
    EXPECT_FALSE(f.ppu->IsInterlaced());
}

TEST(RegisterWrites, ResetDefaultsStandAfterZeroWrites) {
    PpuFixture f;
    // Both writes repeat the value already applied at reset, and a repeat may change nothing. The
    // depths must therefore be right from the reset itself, not from a later rebuild.
    f.Write(0x2105, 0x00);
    f.Write(0x2131, 0x00);
    EXPECT_EQ(f.ppu->Layer(0).depth_low, 0x90);
    EXPECT_EQ(f.ppu->Layer(0).depth_high, 0xC0);
    EXPECT_EQ(f.ppu->Layer(3).depth_low, 0x20);
}

TEST(RegisterWrites, BgModeSetsPriorityValuesWithTheirMathBits) {
    struct Case {
        uint8_t bgmode;
        uint8_t cgadsub;
        uint8_t bg1_low, bg1_high, bg3_low, bg3_high;
        const char* why;
    };
    // Bit 0 of a depth value is the layer's own CGADSUB bit: 0x05 has bits 0 and 2 set, so BG1's
    // 0x40 and 0x80 become 0x41 and 0x81, and BG3 changes likewise. Bit 3 of BGMODE in mode 1
    // lifts BG3's high value to 0xD0, above BG1's 0xB0.
    const Case cases[] = {
        {0x01, 0x00, 0x90, 0xC0, 0x30, 0x60, "mode 1"},
        {0x09, 0x00, 0x80, 0xB0, 0x30, 0xD0, "mode 1 with BG3 in front"},
        {0x03, 0x05, 0x41, 0x81, 0x31, 0x61, "modes 2-7, math on BG1 and BG3"},
    };
    for (const Case& c : cases) {
        PpuFixture f;
        // The math bits are written before the mode, so the mode write has to pick up the CGADSUB
        // value already held when it sets new depths.
        f.Write(0x2131, c.cgadsub);
        f.Write(0x2105, c.bgmode);
        EXPECT_EQ(f.ppu->Layer(0).depth_low, c.bg1_low) << c.why;
        EXPECT_EQ(f.ppu->Layer(0).depth_high, c.bg1_high) << c.why;
        EXPECT_EQ(f.ppu->Layer(2).depth_low, c.bg3_low) << c.why;
        EXPECT_EQ(f.ppu->Layer(2).depth_high, c.bg3_high) << c.why;
    }
}

TEST(RegisterWrites, TilemapQuadrantsFollowTheScreenSize) {
    struct Case {
        uint8_t value;
        // In the order upper left, upper right, lower left, lower right.
        uint32_t quadrants[4]; // byte offsets into VRAM
        const char* why;
    };
    // Bits 2 to 6 give the base in steps of 0x400 words, bits 0 and 1 the size. 0x13 has base
    // 0x1000 words, which is byte 0x2000, and each further screen adds 0x800 bytes. For 0x7F the
    // base is 0xF800, so the second screen would start at 0x10000 and wraps to 0.
    const Case cases[] = {
        {0x10, {0x2000, 0x2000, 0x2000, 0x2000}, "32x32: one screen four times"},
        {0x11, {0x2000, 0x2800, 0x2000, 0x2800}, "64x32: right screen next"},
        {0x12, {0x2000, 0x2000, 0x2800, 0x2800}, "32x64: lower screen next"},
        {0x13, {0x2000, 0x2800, 0x3000, 0x3800}, "64x64: four screens"},
        {0x7F, {0xF800, 0x0000, 0x0800, 0x1000}, "the screens wrap at 32K words"},
        {0x80, {0x0000, 0x0000, 0x0000, 0x0000}, "bit 7 is not an address bit"},
    };
    PpuFixture f;
    const uint8_t* vram = f.console->Vram();
    for (const Case& c : cases) {
        f.Write(0x2108, c.value);
        for (uint32_t q = 0; q < 4; ++q)
            EXPECT_EQ(f.ppu->Layer(1).tilemap[q] - vram, static_cast<ptrdiff_t>(c.quadrants[q]))
                << c.why;
    }
}

TEST(RegisterWrites, Bg3ScreenAlsoFeedsTheOffsetTables) {
    PpuFixture f;
    // Size 3 gives four different screens, so copying one pointer to all four places would be
    // noticed.
    f.Write(0x2109, 0x23);
    for (uint32_t q = 0; q < 4; ++q) {
        EXPECT_EQ(f.ppu->Layer(0).opt_tilemap[q], f.ppu->Layer(2).tilemap[q]);
        EXPECT_EQ(f.ppu->Layer(1).opt_tilemap[q], f.ppu->Layer(2).tilemap[q]);
    }
    // This moves BG1's own tilemap, while its offset table must stay with BG3's.
    f.Write(0x2107, 0x40);
    EXPECT_EQ(f.ppu->Layer(0).opt_tilemap[0], f.ppu->Layer(2).tilemap[0]) << "BG1SC leaves them";
}

TEST(RegisterWrites, CharacterBases) {
    PpuFixture f;
    // One nibble per layer, the lower one for the lower layer, each times 0x1000: 0xA5 gives BG1
    // 0x5000 and BG2 0xA000.
    f.Write(0x210B, 0xA5);
    f.Write(0x210C, 0x3C);
    EXPECT_EQ(f.ppu->Layer(0).char_base, 0x5000u);
    EXPECT_EQ(f.ppu->Layer(1).char_base, 0xA000u);
    EXPECT_EQ(f.ppu->Layer(2).char_base, 0xC000u);
    EXPECT_EQ(f.ppu->Layer(3).char_base, 0x3000u);
}

TEST(RegisterWrites, MosaicSizeOneTurnsEveryLayerOff) {
    PpuFixture f;
    // The high nibble is the size less one, the low nibble one enable bit per layer: 0x35 means 4
    // pixels on BG1 and BG3. The size is set for BG4 too, although its bit is off.
    f.Write(0x2106, 0x35);
    EXPECT_TRUE(f.ppu->Layer(0).mosaic_on);
    EXPECT_FALSE(f.ppu->Layer(1).mosaic_on);
    EXPECT_TRUE(f.ppu->Layer(2).mosaic_on);
    EXPECT_EQ(f.ppu->Layer(3).mosaic_size, 4);
    // All four enable bits are set but the size is 1, where a mosaic would change nothing, so
    // every layer must report it off.
    f.Write(0x2106, 0x0F);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(f.ppu->Layer(i).mosaic_on) << i;
}

TEST(RegisterWrites, OamAddressAndDataMoveTheFirstSprite) {
    struct Case {
        uint16_t address;
        uint8_t value;
        uint16_t write_word; // the console's OAM write address before the write
        uint8_t flip_flop;   // 1: this data write is the second byte of a word
        uint32_t first;
        const char* why;
    };
    // The rows build on each other: the 40 written first gives 40 >> 1 = 20 once rotation is on,
    // and the dropped write leaves the 5 of the row before it. For that row, word 9 with the
    // second byte gives (9 + 1) >> 1 = 5.
    const Case cases[] = {
        {0x2102, 40, 0, 0, 0, "no rotation yet"},
        {0x2103, 0x80, 0, 0, 20, "rotation on: the address register before the write, >> 1"},
        {0x2102, 7, 0, 0, 3, "with rotation the low byte >> 1"},
        {0x2104, 0x11, 9, 0, 3, "the first byte of a word leaves it"},
        {0x2104, 0x11, 9, 1, 5, "the second byte: (word + 1) >> 1"},
        {0x2104, 0x11, 272, 1, 5, "words from 272 on are dropped"},
        {0x2103, 0x00, 0, 0, 0, "rotation off: sprite 0"},
    };
    PpuFixture f;
    for (const Case& c : cases) {
        // Set anew for each row, since the result of a data write depends on these two latches as
        // well as on the registers.
        f.console->Latches().Set16(latch::OamWriteAddress, c.write_word);
        f.console->Latches()[latch::OamFlipFlop] = c.flip_flop;
        if (c.address == 0x2104) {
            // The renderer is notified directly, so it meets the latches exactly as set above.
            f.ppu->OnRegisterWrite(c.address, c.value);
        } else {
            f.Write(c.address, c.value);
        }
        EXPECT_EQ(f.ppu->FirstSprite(), c.first) << c.why;
    }
}

TEST(RendererState, SaveHoldsTheLastWriteOfEachRegister) {
    PpuFixture f;
    f.Write(0x2105, 0x03);
    f.Write(0x2105, 0x01);
    f.Write(0x2122, 0x55); // kept although the renderer does not use it
    f.Write(0x213F, 0x77);
    core::StateImage image;
    f.ppu->SaveState(image);
    std::vector<uint8_t> bytes;
    image.CollectBytes(bytes);
    // Fatal, because the checks below index into the bytes. The total is 8 + 64 + 8 + 1 = 81,
    // which puts the second chunk at byte 72.
    ASSERT_EQ(bytes.size(), core::ChunkHeaderBytes + 64 + core::ChunkHeaderBytes + 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PPUR");
    EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 76), "PPUW")
        << "the frame-width memory follows";
    // The register at 0x2100 + n is byte n after the 8-byte header, and the 64 bytes reach up to
    // 0x213F. Of the two BGMODE writes only the later one is kept.
    EXPECT_EQ(bytes[8 + 0x05], 0x01);
    EXPECT_EQ(bytes[8 + 0x22], 0x55);
    EXPECT_EQ(bytes[8 + 0x3F], 0x77);
}

// A state whose chunks are the given ones.
core::StateImage ParsedImage(const std::vector<uint8_t>& bytes) {
    core::StateImage image;
    // The result of the parse is not checked here; tests judge a bad state by what the renderer
    // does with the image. For an empty vector data() may be null, with a size of 0.
    image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return image;
}

TEST(RendererState, LoadRebuildsFromTheRegisterCopyAndOam) {
    PpuFixture source;
    source.Write(0x2105, 0x09);
    source.Write(0x2108, 0x13);
    source.Write(0x2101, 0x02);
    source.Write(0x2131, 0x02);
    core::StateImage saved;
    source.ppu->SaveState(saved);
    std::vector<uint8_t> bytes;
    saved.CollectBytes(bytes);

    PpuFixture f;
    // The console's own blocks are loaded first: registers and OAM as the source had them.
    f.console->Registers() = source.console->Registers();
    // Four bytes per sprite with x in the first, so this is the x of sprite 3.
    f.console->Oam()[4 * 3] = 0x40;
    f.WriteVram(0x100, 0x12);
    f.RenderLine(1); // decode some tiles so that the load has something to drop
    core::StateImage image = ParsedImage(bytes);
    f.ppu->LoadState(image);
    EXPECT_EQ(f.ppu->BgMode(), 1);
    EXPECT_EQ(f.ppu->Layer(1).depth_low, 0x71) << "mode 1 BG3-front levels, BG2 math bit";
    EXPECT_EQ(f.ppu->Layer(1).tilemap[3] - f.console->Vram(), 0x3800);
    EXPECT_EQ(f.ppu->Layer(4).char_base, 0x4000u);
    // Must come before the next line is rendered, which consumes the flag and brings the sprite
    // list up to date for the check of sprite 3.
    EXPECT_TRUE(f.ppu->AreSpritesDirty());
    f.RenderLine(1);
    EXPECT_EQ(f.ppu->Sprite(3).x, 0x40) << "OAM is copied from the console";
    for (int depth : {2, 4, 8}) {
        const uint8_t* flags = f.ppu->TileFlags(depth);
        EXPECT_EQ(flags[0], ppu::TileStale) << "depth " << depth;
    }
}

// A frame that drew a 512-pixel line is 512 wide, and so starts the next: a loaded renderer
// carries both on. A state without the width block starts as after a 256-pixel frame.
TEST(RendererState, LoadCarriesTheFrameWidthOnWhenTheStateHoldsIt) {
    PpuFixture source;
    source.Write(0x212C, 0x01);
    source.Write(0x2105, 0x05); // mode 5: every line 512 pixels
    source.RenderLine(1);
    ASSERT_EQ(source.ppu->FrameWidth(), 512);
    core::StateImage saved;
    source.ppu->SaveState(saved);
    std::vector<uint8_t> bytes;
    saved.CollectBytes(bytes);
    ASSERT_EQ(bytes.size(), 81u);
    EXPECT_EQ(bytes[80], 0x05) << "a 512-pixel line seen, this frame 512 wide";
    // The first 72 bytes are exactly the PPUR chunk, header and 64 registers, so the cut leaves a
    // well-formed state without the width block.
    const std::vector<uint8_t> earlier(bytes.begin(), bytes.begin() + 72);
    struct Case {
        const std::vector<uint8_t>* bytes;
        int32_t width;
        const char* why;
    } cases[] = {
        {&bytes, 512, "the frame goes on 512 wide"},
        {&earlier, 256, "an earlier build's state: the width is the renderer's own"},
    };
    for (const Case& c : cases) {
        PpuFixture f;
        f.console->Registers() = source.console->Registers();
        core::StateImage image = ParsedImage(*c.bytes);
        // Both forms must be accepted, so a missing width block is no reason to refuse a state.
        ASSERT_TRUE(f.ppu->CanLoadState(image)) << c.why;
        f.ppu->LoadState(image);
        EXPECT_EQ(f.ppu->FrameWidth(), c.width) << c.why;
    }
    std::vector<uint8_t> unused_bit = bytes;
    // Byte 80 is the width block's only data byte. Bit 3 is not among the bits of the 0x05 seen
    // above, and a state that sets it must be refused.
    unused_bit[80] = 0x08;
    core::StateImage image = ParsedImage(unused_bit);
    EXPECT_FALSE(source.ppu->CanLoadState(image)) << "a flag no field uses";
}

TEST(RendererState, LoadWithoutAUsableBlockKeepsTheRegisters) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // A chunk is a four-letter name, a 32-bit length with the low byte first, then the data. The
    // 0x01 filling would show if it were taken as registers: the BG mode would be 1 instead of 3.
    std::vector<uint8_t> wrong_size = {'P', 'P', 'U', 'R', 32, 0, 0, 0};
    wrong_size.resize(8 + 32, 0x01);
    // The same 64 data bytes as a real register block, so only the name tells them apart.
    std::vector<uint8_t> other = {'V', 'R', 'A', 'M', 64, 0, 0, 0};
    other.resize(8 + 64, 0x01);
    const Case cases[] = {
        {{}, "an empty state"},
        {other, "only another chunk"},
        {wrong_size, "a PPUR chunk of the wrong size"},
    };
    for (const Case& c : cases) {
        PpuFixture f;
        f.Write(0x2105, 0x03);
        f.Write(0x2107, 0x11);
        f.Write(0x212C, 0x01);
        f.RenderLine(1); // decodes BG1's 8-bit character 0
        // Without this the last check could pass on a tile that was never decoded, proving nothing
        // about the load.
        ASSERT_NE(f.ppu->TileFlags(8)[0], ppu::TileStale);
        core::StateImage image = ParsedImage(c.bytes);
        f.ppu->LoadState(image);
        EXPECT_EQ(f.ppu->BgMode(), 3) << c.why;
        // 0x11 is a 64x32 map at byte 0x2000, so its right-hand screen lies at 0x2800, as before
        // the load.
        EXPECT_EQ(f.ppu->Layer(0).tilemap[1] - f.console->Vram(), 0x2800) << c.why;
        EXPECT_EQ(f.ppu->TileFlags(8)[0], ppu::TileStale)
            << c.why << ": the console has loaded VRAM all the same";
    }
}

} // namespace
} // namespace vorlan::tests
