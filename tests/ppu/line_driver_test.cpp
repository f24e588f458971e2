// The line driver: forced blank, skipped frames, the frame's width across lines and frames,
// the rows of a widened frame, interlaced hires lines and the frame record.
#include "tests/ppu/ppu_fixture.h"
#include "tests/ppu/ppu_reference.h"

#include <gtest/gtest.h>
#include <random>

namespace vorlan::tests {
namespace {

// The two layers' screens, characters and main-screen enables.
void WriteSceneRegisters(PpuFixture& f) {
    // The map registers count in steps of 0x400 words from bit 2 up, so BG1's map is at word
    // 0x1000 and BG2's at 0x2000. Both take their characters from word 0.
    f.Write(0x2107, 0x10);
    f.Write(0x2108, 0x20);
    f.Write(0x210B, 0x00);
    f.Write(0x212C, 0x03);
}

// A busy two-layer picture whose rows all differ.
void FillScene(PpuFixture& f, uint32_t seed) {
    // A fixed seed gives the same picture on each run. Video memory is filled whole, so maps and
    // characters are both random.
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < 65536; ++i)
        f.WriteVram(i, static_cast<uint8_t>(rng()));
    for (uint32_t i = 0; i < 256; ++i)
        f.SetColour(i, static_cast<uint16_t>(rng() & 0x7FFF));
    WriteSceneRegisters(f);
}

// Returns a copy because widening a frame rewrites its rows in place; a pointer into the row would
// show the new pixels.
std::vector<uint16_t> CopyRow(const PpuFixture& f, int32_t v, int32_t width) {
    return std::vector<uint16_t>(f.Row(v), f.Row(v) + width);
}

TEST(LineDriver, ForcedBlankRowIsBlackOverTheRowWidth) {
    PpuFixture f;
    FillScene(f, 1);
    f.Write(0x2105, 0x01);
    // Bit 7 is forced blank, and the brightness below it is the full 15, so black can come only
    // from the blank bit.
    f.Write(0x2100, 0x8F);
    f.RenderFrame(10);
    for (int32_t x = 0; x < 256; ++x)
        ASSERT_EQ(f.Pixel(5, x), 0) << x;
    // 0xDEAD has bit 15 set, which no 15-bit colour has, so it marks a pixel that was never
    // written.
    EXPECT_EQ(f.Pixel(5, 256), 0xDEAD) << "a 256-wide frame writes 256 pixels";
    EXPECT_EQ(f.ppu->FrameWidth(), 256);
    EXPECT_TRUE(f.ppu->IsWindowDirty()) << "no window rebuild in forced blank";

    // In a frame that began 512 wide the blank row is 512 pixels, and a forced-blank mode 5
    // line does not change the width.
    f.Write(0x2100, 0x0F);
    f.Write(0x2105, 0x05);
    // Mode 5 widens this frame, and so the next one starts at 512. The blanked frame that follows
    // is the one under test.
    f.RenderFrame(20);
    f.Write(0x2100, 0x8F);
    f.RenderFrame(20);
    ASSERT_EQ(f.ppu->FrameWidth(), 512);
    for (int32_t x = 0; x < 512; ++x)
        ASSERT_EQ(f.Pixel(5, x), 0) << x;
}

// The renderer copies CGRAM only when it may have changed: the data port, a reset and a state
// load must each show on the next line, in the layers' colours and the backdrop.
TEST(LineDriver, PaletteFollowsEveryChangeOfCgram) {
    enum class Change { Port, Reset, LoadedState };
    const struct {
        Change change;
        const char* why;
    } cases[] = {
        {Change::Port, "colours written through CGADD and CGDATA between lines"},
        {Change::Reset, "CGRAM changed under a reset"},
        {Change::LoadedState, "CGRAM loaded from a state without a renderer block"},
    };
    // Each case starts from a new fixture, so no change of palette carries over from the case
    // before.
    for (const auto& k : cases) {
        PpuFixture f;
        FillScene(f, 7);
        f.Write(0x2105, 0x01);
        // Draws with the old palette first, so the renderer already holds a copy that the change
        // has to replace.
        f.RenderFrame(8);
        std::mt19937 rng(static_cast<uint32_t>(k.change) + 11);
        std::vector<uint16_t> colours(256);
        for (uint16_t& colour : colours)
            colour = static_cast<uint16_t>(rng() & 0x7FFF);
        if (k.change == Change::Port) {
            // CGADD starts at entry 0, and each colour is then two writes, low byte first, after
            // which the address moves on by itself.
            f.Write(0x2121, 0x00);
            for (uint16_t colour : colours) {
                f.Write(0x2122, static_cast<uint8_t>(colour));
                f.Write(0x2122, static_cast<uint8_t>(colour >> 8));
            }
        } else {
            for (uint32_t i = 0; i < 256; ++i) {
                // Written straight into the console's memory, past the data port, so only the
                // Reset or LoadState that follows can tell the renderer.
                f.console->Cgram()[2 * i] = static_cast<uint8_t>(colours[i]);
                f.console->Cgram()[2 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
            }
            if (k.change == Change::Reset) {
                f.ppu->Reset();
                // The reset clears the way the scene was set up, so the layer registers and the
                // mode are written again before the line is drawn.
                WriteSceneRegisters(f);
                f.Write(0x2105, 0x01);
            } else {
                core::StateImage without_block;
                f.ppu->LoadState(without_block);
            }
        }
        f.RenderLine(9);
        const std::vector<uint16_t> want = reference::MainLine(*f.console, 9, 0, false);
        for (int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(f.Pixel(9, x), want[x]) << k.why << ": pixel " << x;
    }
}

TEST(LineDriver, SkippedFrameWritesNothingAndKeepsTheLatchedWidth) {
    PpuFixture f;
    FillScene(f, 2);
    f.Write(0x2105, 0x05);
    f.RenderFrame(224); // a frame with a 512-pixel line
    // Clears away the wide frame's pixels, so a single write by either skipped frame would be
    // seen.
    std::fill(f.pixels.begin(), f.pixels.end(), 0xDEAD);
    f.Write(0x2105, 0x01);
    f.ppu->SetFrame(nullptr);
    f.RenderFrame(224); // skipped: only 256-pixel lines, but it does not count
    f.frame.pixels = nullptr;
    f.ppu->SetFrame(&f.frame);
    f.RenderFrame(224); // skipped the other way: a frame without pixels
    EXPECT_TRUE(
        std::all_of(f.pixels.begin(), f.pixels.end(), [](uint16_t p) { return p == 0xDEAD; }));
    f.frame.pixels = f.pixels.data();
    f.RenderLine(0);
    EXPECT_EQ(f.ppu->FrameWidth(), 512) << "the last drawn frame had a 512-pixel line";
    EXPECT_EQ(f.frame.width, 512);
    f.RenderFrame(224);
    f.RenderLine(0);
    EXPECT_EQ(f.ppu->FrameWidth(), 256) << "and this one had none";
}

TEST(LineDriver, FirstHiresLineWidensTheRowsDrawnSoFar) {
    PpuFixture f;
    FillScene(f, 3);
    f.Write(0x2105, 0x01);
    f.RenderLine(0);
    for (int32_t v = 1; v <= 9; ++v)
        f.RenderLine(v);
    // Kept before the mode changes, since the switch to 512 stretches these rows where they lie.
    std::vector<std::vector<uint16_t>> narrow;
    for (int32_t v = 1; v <= 9; ++v)
        narrow.push_back(CopyRow(f, v, 256));
    EXPECT_EQ(f.ppu->FrameWidth(), 256);
    f.Write(0x2105, 0x05);
    f.RenderLine(10); // drawn 256 wide, then the frame switches
    const std::vector<uint16_t> line10 = CopyRow(f, 10, 512);
    EXPECT_EQ(f.ppu->FrameWidth(), 512);
    EXPECT_EQ(f.frame.width, 512);
    for (int32_t v = 1; v <= 9; ++v) {
        // Each old pixel fills two new ones: x = 6 and x = 7 both come from old pixel 3.
        for (int32_t x = 0; x < 512; ++x)
            ASSERT_EQ(f.Pixel(v, x), narrow[v - 1][x / 2]) << "line " << v << " x " << x;
    }
    for (int32_t x = 0; x < 512; x += 2)
        ASSERT_EQ(line10[x], line10[x + 1]) << "the switching line itself is doubled";
    // From the next line on, mode 5 is drawn at 512 and mode 1 doubled.
    f.RenderLine(11);
    // The last argument asks the reference for a 512-pixel line; the tests of 256-wide frames pass
    // false.
    const std::vector<uint16_t> hires = reference::MainLine(*f.console, 11, 0, true);
    for (int32_t x = 0; x < 512; ++x)
        ASSERT_EQ(f.Pixel(11, x), hires[x]) << x;
    f.Write(0x2105, 0x01);
    f.RenderLine(12);
    const std::vector<uint16_t> doubled = reference::MainLine(*f.console, 12, 0, true);
    for (int32_t x = 0; x < 512; ++x)
        ASSERT_EQ(f.Pixel(12, x), doubled[x]) << x;
}

TEST(LineDriver, FrameStartsWideOnlyAfterAWideFrame) {
    PpuFixture f;
    FillScene(f, 4);
    struct Step {
        uint8_t bgmode;
        int32_t width_at_start;
        const char* why;
    };
    const Step steps[] = {
        {0x01, 256, "the first frame starts 256 wide"},
        {0x05, 256, "a mode 5 frame starts as the frame before it"},
        {0x01, 512, "after a frame with a 512-pixel line"},
        {0x01, 256, "the mode 1 frame before had only 256-pixel lines"},
    };
    // The steps depend on their order, as each frame starts with what the one before left behind.
    // The mode 5 frame starts at 256 but widens on its way, which is why the third starts at 512.
    for (const Step& s : steps) {
        f.Write(0x2105, s.bgmode);
        f.RenderLine(0);
        EXPECT_EQ(f.ppu->FrameWidth(), s.width_at_start) << s.why;
        for (int32_t v = 1; v <= 224; ++v)
            f.RenderLine(v);
    }
}

TEST(LineDriver, FrameRecordIsFilledAtFrameStart) {
    PpuFixture f;
    // Bit 0 turns on interlace and bit 2 selects 239 lines.
    f.Write(0x2133, 0x05); // interlace, 239 lines
    f.console->Registers()[reg::Stat78] = 0x80;
    f.RenderLine(0);
    EXPECT_EQ(f.frame.width, 256);
    EXPECT_EQ(f.frame.height, 239);
    EXPECT_EQ(f.frame.interlace, 1);
    // The field is recorded as bit 7 of the status register in its own place, so it reads 0x80 and
    // not 1.
    EXPECT_EQ(f.frame.field, 0x80);
    EXPECT_TRUE(f.ppu->IsInterlaced());
}

TEST(LineDriver, InterlacedHiresSamplesBothFieldsLines) {
    PpuFixture f;
    FillScene(f, 5);
    f.Write(0x2105, 0x05);
    f.Write(0x2133, 0x01);
    f.RenderFrame(224);
    for (uint8_t field = 0; field < 2; ++field) {
        f.console->Registers()[reg::Stat78] = static_cast<uint8_t>(field << 7);
        f.RenderLine(0);
        f.RenderLine(30);
        ASSERT_EQ(f.ppu->FrameWidth(), 512);
        const std::vector<uint16_t> want = reference::MainLine(*f.console, 60 + field, 0, true);
        for (int32_t x = 0; x < 512; ++x)
            ASSERT_EQ(f.Pixel(30, x), want[x]) << "field " << int(field) << " x " << x;
    }
}

TEST(LineDriver, SpriteInterlaceHalvesTheSpriteOnScreen) {
    PpuFixture f;
    f.Write(0x2105, 0x05);
    f.Write(0x212C, 0x10);
    f.SetColour(0, 0x0421);
    // Sprite colours start at entry 128, so 129 is colour 1 of the first sprite palette.
    f.SetColour(129, 0x7C00);
    // Parks the sprites below the 224 lines drawn, so only the one placed afterwards can show.
    for (uint32_t n = 0; n < 128; ++n)
        f.SetSprite(n, 0, 0xE0, 0, 0, false);
    for (uint32_t t = 0; t < 32; ++t)
        f.WriteSolid4(16 * t, 1);
    f.SetSprite(0, 8, 19, 0, 0, true); // 16 lines from line 20
    f.RenderFrame(224);
    // The second frame starts 512 wide, so the sprite at x = 8 begins at row pixel 16, the column
    // checked below.
    f.RenderFrame(224);
    EXPECT_NE(f.Pixel(35, 16), 0x0421) << "without sprite interlace 16 lines";
    f.Write(0x2133, 0x03); // interlace and sprite interlace
    f.RenderFrame(224);
    EXPECT_NE(f.Pixel(20, 16), 0x0421);
    EXPECT_NE(f.Pixel(27, 16), 0x0421);
    EXPECT_EQ(f.Pixel(28, 16), 0x0421) << "rows of both fields: 8 lines per field";
}

TEST(LineDriver, ModeZeroLayersTakeTheirOwnPalettes) {
    PpuFixture f;
    f.Write(0x2105, 0x00);
    for (uint32_t layer = 0; layer < 4; ++layer) {
        f.Write(static_cast<uint16_t>(0x2107 + layer), static_cast<uint8_t>(0x04 * (layer + 1)));
        // Map of the layer: character 1, palette 1 everywhere.
        f.WriteVramWord(0x0400 * (layer + 1), 0x0401);
    }
    f.Write(0x210B, 0x66); // characters at word 0x6000 for all four
    f.Write(0x210C, 0x66);
    // A 2-bit character takes 8 words, so this is row 1 of character 1. Bit 7 of the low plane is
    // the leftmost pixel.
    f.WriteVramWord(0x6000 + 8 + 1, 0x0080); // row 1, pixel 0: index 1
    // Each colour equals its own entry number, so the pixel read back names the palette entry that
    // was used.
    for (uint32_t i = 0; i < 128; ++i)
        f.SetColour(i, static_cast<uint16_t>(i));
    // In mode 0 each layer has 32 entries of its own: 32 * layer + 4 * palette + index, so BG3
    // gives 64 + 4 + 1 = 69.
    const uint16_t expected[4] = {5, 32 + 5, 64 + 5, 96 + 5}; // palette 1, index 1
    for (uint32_t layer = 0; layer < 4; ++layer) {
        // One layer at a time, so a layer in front cannot hide the one being checked.
        f.Write(0x212C, static_cast<uint8_t>(1u << layer));
        f.RenderLine(1);
        EXPECT_EQ(f.Pixel(1, 0), expected[layer]) << "BG" << layer + 1;
    }
}

} // namespace
} // namespace vorlan::tests
