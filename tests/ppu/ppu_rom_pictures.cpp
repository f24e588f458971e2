// Runs the picture unit's test ROMs (tests/roms/ppu_*.s) and the demo on the headless host, writes
// the picture it shows as a PNG, reads the PNG back and checks chosen pixels of it.
#include "core/machine/machine.h"
#include "tools/headless/headless_host.h"
#include "tools/headless/media_files.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::tests {
namespace {

// Three bytes per pixel in the order red, green, blue, row after row with no padding. The sizes
// start at 0, so a run that fails early returns an empty picture; each test asserts the width
// before it reads a pixel.
struct Picture {
    std::vector<uint8_t> rgb;
    int32_t width = 0;
    int32_t height = 0;

    // Gives 0xRRGGBB. The index is not checked, so x and y must lie inside the picture. At a width
    // of 256, pixel (2, 1) starts at byte (256 + 2) * 3 = 774.
    uint32_t At(int32_t x, int32_t y) const {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return (static_cast<uint32_t>(rgb[at]) << 16) | (rgb[at + 1] << 8) | rgb[at + 2];
    }
};

// Runs `frames` frames of the ROM `name` with pad 1 holding `pad` and returns its last picture,
// through the PNG the headless host's picture makes.
Picture RunRom(const std::string& name, long frames, uint32_t pad = 0) {
    Picture p;
    std::vector<uint8_t> rom;
    std::string error;
    const std::string image = std::string(VORLAN_ROM_OUTPUT_DIR) + "/" + name + ".sfc";
    if (!tools::ReadWholeFile(image, rom, error)) {
        // ADD_FAILURE with a separate return, because the ASSERT_ macros return no value and so do
        // not compile in a function that returns a Picture.
        ADD_FAILURE() << error;
        return p;
    }
    // Declared before the machine, which is given its address: locals are destroyed in reverse
    // order, so the host outlives the machine.
    tools::HeadlessHost host(false);
    std::unique_ptr<core::Machine> machine = core::Machine::Create(&host);
    if (!machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0)) {
        ADD_FAILURE() << "cannot load " << image;
        return p;
    }
    // Set once before the first frame and not changed again, so the buttons count as held for the
    // whole run.
    host.SetPad1(pad);
    for (long i = 0; i < frames; ++i)
        machine->RunFrame();
    // The file is named after the ROM alone, so a second run of the same ROM overwrites the first
    // one's PNG. Pictures returned earlier are unaffected, as their pixels are already in memory.
    const std::string png = std::string(VORLAN_ROM_OUTPUT_DIR) + "/" + name + ".png";
    // The order matters: the frame is touched only if there is one, and the PNG is read back only
    // once it has been written.
    if (!host.HasFrame() ||
        !tools::WritePng(png, host.FrameRgb(), host.FrameWidth(), host.FrameHeight(), error) ||
        !tools::ReadPng(png, p.rgb, p.width, p.height, error))
        ADD_FAILURE() << name << ": no picture: " << error;
    return p;
}

struct PixelCheck {
    int32_t x, y;
    uint32_t rgb;
    const char* why;
};

// A position beyond the picture ends the checks, since At would read past the pixels; a wrong
// colour is reported and the next pixel is still checked.
void CheckPixels(const Picture& p, const std::vector<PixelCheck>& checks) {
    for (const PixelCheck& c : checks) {
        ASSERT_LT(c.x, p.width) << c.why;
        ASSERT_LT(c.y, p.height) << c.why;
        EXPECT_EQ(p.At(c.x, c.y), c.rgb) << c.why << " at " << c.x << "," << c.y << std::hex;
    }
}

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, White = 0xFFFFFF;
// Colours have 5 bits per channel, widened to 8 by repeating the top bits: level 8 gives 8 * 8 + 8
// / 4 = 66 = 0x42, and 31 gives 255.
constexpr uint32_t Yellow = 0xFFFF00, Grey8 = 0x424242, Black = 0x000000;

TEST(PpuRoms, Mode1SceneWithSpritesAndAWindow) {
    const Picture p = RunRom("ppu_scene", 10);
    ASSERT_EQ(p.width, 256);
    ASSERT_EQ(p.height, 224);
    // Edges are checked in pairs, so a shift by one pixel fails: 199 and 200, then 219 and 220,
    // fix the window at 200 to 219. The 16x16 sprite at (100, 50) ends at (115, 65). Its flipped
    // twin swaps the tile columns as well as mirroring each tile.
    CheckPixels(p, {
                       {0, 0, Red, "BG1 row 0, scrolled by 4"},
                       {199, 0, Red, "left of the window"},
                       {200, 0, Grey8, "window 1 hides BG1 from 200"},
                       {219, 0, Grey8, "to 219"},
                       {220, 0, Red, "right of the window"},
                       {90, 0, Blue, "BG2's priority tile in front of BG1"},
                       {90, 40, Blue, "BG2 alone"},
                       {30, 30, Red, "line 31 shows map row 31"},
                       {30, 31, Grey8, "line 32 starts map row 4"},
                       {2, 33, Grey8, "the plain tile's green half lies left of the screen"},
                       {9, 33, Green, "the flipped tile shows its green half on the right"},
                       {5, 33, Grey8, "and its empty half on the left"},
                       {100, 50, White, "sprite 0, upper-left tile, over BG2"},
                       {99, 50, Blue, "left of the sprite"},
                       {108, 50, Yellow, "upper-right tile"},
                       {100, 58, Yellow, "lower-left tile"},
                       {115, 65, White, "lower-right tile, last pixel"},
                       {116, 50, Grey8, "right of the sprite"},
                       {140, 50, Yellow, "the flipped sprite starts with its upper-right tile"},
                       {148, 50, White, "and ends with its upper-left one"},
                   });
}

TEST(PpuRoms, SpriteSizeSixIsTwiceAsTallAsWide) {
    const Picture p = RunRom("ppu_sprite_sizes", 10);
    ASSERT_EQ(p.width, 256);
    // Tile column c of tile row r shows colour 1 + (r & 3) + 4 * (c & 1): 1 white, 4 green,
    // 5 blue, 8 grey.
    CheckPixels(p, {
                       {40, 39, White, "16x32: row 0, column 0"},
                       {48, 39, Blue, "row 0, column 1"},
                       {56, 39, Black, "no third column"},
                       {40, 70, Green, "the last line: row 3"},
                       {40, 71, Black, "32 lines"},
                       {80, 39, Grey8, "flipped both ways: row 3, column 1 at the top left"},
                       {88, 39, Green, "then row 3, column 0"},
                       {96, 39, Black, "16 wide"},
                       {80, 70, Blue, "row 0, column 1 at the bottom"},
                       {120, 39, White, "32x64: row 0, column 0"},
                       {144, 39, Blue, "column 3"},
                       {152, 39, Black, "no fifth column"},
                       {120, 102, Green, "the last line: row 7"},
                       {120, 103, Black, "64 lines"},
                   });
}

TEST(PpuRoms, Mode7PlaneTurnedAndScaled) {
    const Picture p = RunRom("ppu_mode7", 10);
    ASSERT_EQ(p.width, 256);
    // Screen pixel (x, line) shows map pixel (128 + (line - 112) / 2, 112 - (x - 128) / 2);
    // squares of 32 map pixels alternate red and green, red where the square numbers add up
    // to an even number.
    CheckPixels(p, {
                       {128, 111, Green, "the centre: map (128, 112), squares 4 + 3"},
                       {100, 111, Green, "map (128, 126): the same square"},
                       {200, 111, Red, "map (128, 76): squares 4 + 2"},
                       {128, 9, Green, "line 10: map (77, 112), squares 2 + 3"},
                       {180, 9, Red, "map (77, 86): squares 2 + 2"},
                       {250, 9, Green, "map (77, 51): squares 2 + 1"},
                       {20, 200, Red, "line 201: map (172, 166), squares 5 + 5"},
                       {60, 200, Green, "map (172, 146): squares 5 + 4"},
                   });
}

TEST(PpuRoms, HdmaGradientAndWindowEdges) {
    const Picture p = RunRom("ppu_hdma", 10);
    ASSERT_EQ(p.width, 256);
    // Blue levels 4 and 24 widened from 5 to 8 bits: 4 * 8 + 1 = 0x21 and 24 * 8 + 6 = 0xC6.
    constexpr uint32_t Blue4 = 0x000021, Blue24 = 0x0000C6;
    // At the checked lines the gradient's blue is twice its band number, and the window's left
    // edge is 10 + 20 * band: band 6 gives 130. Both edges belong to the window, hence the pixel
    // checked on either side of each.
    CheckPixels(p, {
                       {30, 8, 0x000000, "band 0: blue 0 inside window [10, 60]"},
                       {100, 8, White, "outside the window BG1 shows"},
                       {29, 40, White, "line 41: window band 1 is [30, 80]"},
                       {30, 40, Blue4, "its left edge, gradient band 2: blue 4"},
                       {80, 40, Blue4, "its right edge"},
                       {81, 40, White, "past it"},
                       {129, 200, White, "line 201: window band 6 is [130, 180]"},
                       {130, 200, Blue24, "gradient band 12: blue 24"},
                       {180, 200, Blue24, "right edge"},
                       {181, 200, White, "past it"},
                   });
}

TEST(PpuRoms, DemoShowsItsPictureAndTheBallMoves) {
    const Picture still = RunRom("demo", 30);
    ASSERT_EQ(still.width, 256);
    const Picture moved = RunRom("demo", 90, 0x010); // RIGHT
    ASSERT_EQ(moved.width, 256);
    // The ball's row (y 100 to 107): find its leftmost lit pixel in each picture.
    auto ball_x = [](const Picture& p) {
        for (int32_t x = 0; x < p.width; ++x) {
            if (p.At(x, 104) == White)
                return x;
        }
        // No lit pixel: -1 fails both checks on the ball below, so a missing ball cannot pass.
        return -1;
    };
    EXPECT_EQ(ball_x(still), 120) << "the ball starts at x 120";
    // The bound is far below the 90 frames run, so the test proves movement to the right without
    // fixing the exact speed.
    EXPECT_GT(ball_x(moved), 120 + 50) << "pad right moves it about a pixel per frame";
    EXPECT_NE(still.At(10, 150), still.At(10, 10)) << "bricks below the sky";
    // The sky colour (12, 20, 31) less 10 per channel on the top band, less 1 on the last.
    EXPECT_EQ(still.At(10, 2), 0x1052AD) << "the darkest band at the top";
    // (12, 20, 31) less 1 is (11, 19, 30); widened to 8 bits, 11 becomes 11 * 8 + 2 = 0x5A, 19
    // becomes 0x9C and 30 becomes 0xF7.
    EXPECT_EQ(still.At(10, 76), 0x5A9CF7) << "the last sky band";
}

} // namespace
} // namespace vorlan::tests
