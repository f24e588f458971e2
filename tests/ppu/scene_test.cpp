// Whole lines against the reference over random scenes: every BG mode, sprites, windows,
// colour math, pseudo-hires, mode 7 with EXTBG, offset-per-tile, mosaic and brightness, all
// at once, so that the pieces are also checked together.
#include "tests/ppu/ppu_fixture.h"
#include "tests/ppu/ppu_reference.h"

#include <gtest/gtest.h>
#include <random>

namespace vorlan::tests {
namespace {

// Renders random scenes with the PPU and compares them, pixel by pixel, with a slow reference
// model. Each row of the table names a set of BG modes and says which features may be switched on;
// the test runs once per row. For each of ten trials a fresh fixture is filled through VRAM, OAM,
// palette and register writes, two frames are drawn, and the lines from 1 to the last visible one
// are checked. The reference reads the same console state, so the scene must not change between
// drawing and checking.
struct SceneKind {
    const char* name;
    int modes[4]; // BG modes to draw from
    bool windows;
    bool math;
    bool mosaic;
    const char* why;
};

void PrintTo(const SceneKind& k, std::ostream* os) {
    *os << k.name;
}

// The mode is drawn evenly from four slots, so a repeated mode only fills the row: {5, 6, 5, 6}
// gives each an even chance.
const SceneKind SceneKinds[] = {
    {"TiledModes", {0, 1, 3, 4}, false, false, false, "layers and sprites by priority only"},
    {"Windows", {0, 1, 2, 3}, true, false, false, "window masks on every layer and screen"},
    {"ColourMath", {0, 1, 3, 4}, false, true, false, "add, subtract, halve, fixed colour, clip"},
    {"Mosaic", {0, 1, 2, 4}, true, false, true, "mosaic with offset-per-tile and windows"},
    {"Hires", {5, 6, 5, 6}, true, true, true, "512-pixel lines with doubled windows"},
    {"Mode7", {7, 7, 7, 7}, true, true, true, "the matrix plane, EXTBG, screen-over modes"},
    {"Everything", {0, 2, 4, 7}, true, true, true, "all of it at once"},
};

class Scenes : public testing::TestWithParam<SceneKind> {};

// Each draw comes from the one generator, so adding, removing or moving a draw changes everything
// after it, later trials included.
void RandomScene(PpuFixture& f, std::mt19937& rng, const SceneKind& k) {
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    // About a quarter of the 64-byte blocks are zero. Such a block holds one 8-bit, two 4-bit or
    // four 2-bit characters, all transparent, which lets lower layers show through.
    for (uint32_t block = 0; block < 65536 / 64; ++block) {
        const bool empty = (rng() & 3) == 0;
        for (uint32_t i = 0; i < 64; ++i)
            f.WriteVram(block * 64 + i, empty ? 0 : byte());
    }
    for (uint32_t i = 0; i < 256; ++i)
        f.SetColour(i, static_cast<uint16_t>(rng() & 0x7FFF));
    const int mode = k.modes[rng() % 4];
    f.Write(0x2105, static_cast<uint8_t>((byte() & 0xF8) | mode));
    for (uint16_t a = 0x2107; a <= 0x210C; ++a)
        f.Write(a, byte());
    for (uint32_t layer = 0; layer < 4; ++layer)
        f.SetScroll(layer, static_cast<uint16_t>(rng() & 0x3FF),
                    static_cast<uint16_t>(rng() & 0x3FF));
    f.Write(0x2101, byte());
    const bool crowded = (rng() & 1) != 0;
    for (uint32_t n = 0; n < 128; ++n) {
        const int32_t x = static_cast<int32_t>(rng() % 512) - 256;
        // Packing 128 sprites into 96 start lines makes the per-line sprite and tile limits far
        // likelier to be hit.
        const uint8_t y = static_cast<uint8_t>(crowded ? rng() % 96 : rng());
        f.SetSprite(n, x, y, byte(), byte(), (rng() & 1) != 0);
    }
    f.Write(0x2106, k.mosaic && (rng() & 1) ? byte() : 0);
    if (k.windows) {
        for (uint16_t a = 0x2123; a <= 0x212B; ++a)
            f.Write(a, byte());
        f.Write(0x212E, byte());
        f.Write(0x212F, byte());
    }
    f.Write(0x212C, byte());
    f.Write(0x212D, byte());
    uint8_t cgwsel = byte();
    uint8_t cgadsub = byte();
    if (!k.math) {
        cgwsel &= 0x01; // direct colour only
        cgadsub = 0;
    }
    // With both region fields zero, nothing is clipped to black and maths is not held back by a
    // window.
    if (!k.windows)
        cgwsel &= 0x0F; // no colour window
    f.Write(0x2130, cgwsel);
    f.Write(0x2131, cgadsub);
    f.Write(0x2132, byte());
    f.Write(0x2132, byte());
    f.Write(0x2132, byte());
    uint8_t setini = static_cast<uint8_t>(byte() & 0x4C); // EXTBG, pseudo-hires, overscan
    if (!k.math)
        setini &= 0x44;
    f.Write(0x2133, setini);
    f.Write(0x211A, static_cast<uint8_t>(byte() & 0xC3));
    for (uint16_t a = 0x211B; a <= 0x2120; ++a) {
        // Matrix entries near the identity scale keep parts of the plane on the screen.
        const int16_t value = a <= 0x211E
                                  ? static_cast<int16_t>(static_cast<int32_t>(rng() % 1024) - 512)
                                  : static_cast<int16_t>(rng() & 0x1FFF);
        // These registers take the low byte first. A matrix entry of -512 is 0xFE00, written as
        // 0x00 then 0xFE, and means -2.0 in 8.8 fixed point.
        f.Write(a, static_cast<uint8_t>(value));
        f.Write(a, static_cast<uint8_t>(value >> 8));
    }
    f.console->Latches().Set16(latch::M7hofs, static_cast<uint16_t>(rng() & 0x1FFF));
    f.console->Latches().Set16(latch::M7vofs, static_cast<uint16_t>(rng() & 0x1FFF));
    // Bit 7 stays clear, so no scene is in forced blank.
    const uint8_t brightness = (rng() & 3) == 0 ? static_cast<uint8_t>(rng() % 16) : 15;
    f.Write(0x2100, brightness);
}

TEST_P(Scenes, MatchReferenceOverRandomScenes) {
    const SceneKind& k = GetParam();
    SCOPED_TRACE(k.why);
    // For "Windows" the offset is 87 * 131 + 105 = 11502.
    std::mt19937 rng(0x5CE0E000u + static_cast<uint32_t>(k.name[0]) * 131 +
                     static_cast<uint32_t>(k.name[1]));
    for (int trial = 0; trial < 10; ++trial) {
        PpuFixture f;
        RandomScene(f, rng, k);
        // Read after the scene is set up, because its overscan bit moves the start of V-blank.
        const int32_t last = static_cast<int32_t>(f.console->VblankStartLine()) - 1;
        // The first frame lets the output width settle; the second is the one compared.
        f.RenderFrame(last);
        f.RenderFrame(last);
        const bool wide = f.ppu->FrameWidth() == 512;
        bool failed = false;
        for (int32_t v = 1; v <= last && !failed; ++v) {
            const std::vector<uint16_t> want = reference::MainLine(*f.console, v, 0, wide);
            for (int32_t x = 0; x < static_cast<int32_t>(want.size()); ++x) {
                if (f.Pixel(v, x) != want[x]) {
                    const core::RegisterBlock& r = f.console->Registers();
                    ADD_FAILURE() << "trial " << trial << " line " << v << " pixel " << x
                                  << ": got " << std::hex << f.Pixel(v, x) << ", want " << want[x]
                                  << "; BGMODE " << int(r[reg::Bgmode]) << " TM " << int(r[reg::Tm])
                                  << " TS " << int(r[reg::Ts]) << " CGWSEL " << int(r[reg::Cgwsel])
                                  << " CGADSUB " << int(r[reg::Cgadsub]) << " SETINI "
                                  << int(r[reg::Setini]) << " MOSAIC " << int(r[reg::Mosaic])
                                  << " M7SEL " << int(r[reg::M7sel]);
                    // Ends this trial at its first wrong pixel; the next trial still runs.
                    failed = true;
                    break;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Scenes, testing::ValuesIn(SceneKinds),
                         [](const testing::TestParamInfo<SceneKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vorlan::tests
