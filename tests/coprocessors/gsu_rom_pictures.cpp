// Runs the Super FX plot ROMs (tests/roms/gsu_plot*.s) on the headless host, writes the picture
// as a PNG, reads it back and checks chosen pixels: the GSU's colour (x / 8 + y / 8) in each
// depth, through the tilemap over its column order, in the ROM's palette.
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

uint32_t Expand5(uint32_t v) {
    return (v << 3) | (v >> 2);
}

// The ROM's palette: colour i is red i, green 3i, blue 7i, each & 31; colour 0 is the black
// backdrop (the plotted colour 0 is transparent on the screen).
uint32_t PaletteRgb(uint32_t i) {
    return Expand5(i & 31) << 16 | Expand5((i * 3) & 31) << 8 | Expand5((i * 7) & 31);
}

TEST(GsuRoms, PlottedPicturesShowInEveryDepth) {
    struct Depth {
        const char* rom;
        uint32_t colours;
    };
    const Depth depths[] = {{"gsu_plot2", 4}, {"gsu_plot4", 16}, {"gsu_plot8", 256}};
    struct Spot {
        int32_t x, y;
    };
    const Spot spots[] = {{0, 0},     {8, 0},    {17, 3},    {40, 6},   {40, 7},   {255, 126},
                          {255, 127}, {100, 64}, {200, 120}, {129, 77}, {12, 130}, {250, 200}};
    for (const Depth& d : depths) {
        std::vector<uint8_t> rom;
        std::string error;
        const std::string image = std::string(VORLAN_ROM_OUTPUT_DIR) + "/" + d.rom + ".sfc";
        ASSERT_TRUE(tools::ReadWholeFile(image, rom, error)) << error;
        tools::HeadlessHost host(false);
        std::unique_ptr<core::Machine> machine = core::Machine::Create(&host);
        ASSERT_TRUE(
            machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
        for (int i = 0; i < 14; ++i)
            machine->RunFrame();
        const std::string png = std::string(VORLAN_ROM_OUTPUT_DIR) + "/" + d.rom + ".png";
        std::vector<uint8_t> rgb;
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_TRUE(host.HasFrame());
        ASSERT_TRUE(
            tools::WritePng(png, host.FrameRgb(), host.FrameWidth(), host.FrameHeight(), error))
            << error;
        ASSERT_TRUE(tools::ReadPng(png, rgb, width, height, error)) << error;
        ASSERT_EQ(width, 256);
        for (const Spot& s : spots) {
            // With no scroll the picture's line y shows line y + 1 of the background.
            const int32_t line = s.y + 1;
            const uint32_t colour =
                line < 128 ? ((static_cast<uint32_t>(s.x) >> 3) + (line >> 3)) % d.colours : 0;
            const size_t at = (static_cast<size_t>(s.y) * width + s.x) * 3;
            const uint32_t got =
                static_cast<uint32_t>(rgb[at]) << 16 | rgb[at + 1] << 8 | rgb[at + 2];
            EXPECT_EQ(got, colour == 0 ? 0u : PaletteRgb(colour))
                << d.rom << " at " << s.x << "," << s.y << " (colour " << colour << ")";
        }
    }
}

} // namespace
} // namespace vorlan::tests
