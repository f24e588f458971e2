// ppu-bench: renders frames of busy scenes through the renderer alone (no CPU) and prints
// frames per second and the time of one line beside the 63.6 microseconds a line lasts on
// the console.
#include "core/console/console.h"
#include "ppu/ppu_renderer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace reg = vorlan::core::reg;
namespace latch = vorlan::core::latch;

constexpr int32_t Lines = 224;
constexpr double LineMicroseconds = 1364.0 / 21.47727; // master clocks per line at 21.477 MHz

// A console and renderer with a frame buffer; registers are told to the renderer and stored.
struct Bench {
    // Members are built in this order and destroyed in reverse: the renderer is given the
    // console's pointer, so the console has to come first and go last.
    std::unique_ptr<vorlan::core::Console> console = std::make_unique<vorlan::core::Console>();
    // Owned here, and fed by Write, Vram and Oam together with the console, so that the two agree
    // about what was written.
    std::unique_ptr<vorlan::ppu::PpuRenderer> ppu =
        std::make_unique<vorlan::ppu::PpuRenderer>(console.get());
    // Rows are 520 pixels of two bytes, the 1040 in the frame below, which leaves room for the
    // 512-pixel lines of mode5-hires. The frame takes this buffer's address, so it is declared
    // after it.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(520 * 240);
    vorlan::ppu::VideoFrame frame{pixels.data(), 1040, 256, 224, 2, 0, 0};

    // Tells the renderer first, then stores the value at its place in the register block: $2107
    // goes to Inidisp + 7 and $212C to W12sel + 9. An address outside these ranges reaches the
    // renderer alone, so its stored form is the caller's work, as FloorLine does for the matrix
    // and the fixed colour.
    void Write(uint16_t address, uint8_t value) {
        ppu->OnRegisterWrite(address, value);
        vorlan::core::RegisterBlock& regs = console->Registers();
        if (address <= 0x2101 || (address >= 0x2105 && address <= 0x210C))
            regs[reg::Inidisp + (address - 0x2100)] = value;
        else if (address == 0x211A)
            regs[reg::M7sel] = value;
        else if (address >= 0x2123 && address <= 0x2131)
            regs[reg::W12sel + (address - 0x2123)] = value;
        else if (address == 0x2133)
            regs[reg::Setini] = value;
    }
    // The index is cut to 16 bits for the renderer but not for the console, so callers must stay
    // below 65536.
    void Vram(uint32_t index, uint8_t value) {
        ppu->OnVramWrite(static_cast<uint16_t>(index), value);
        console->Vram()[index] = value;
    }
    void Oam(uint32_t index, uint8_t value) {
        ppu->OnOamWrite(static_cast<uint16_t>(index), value);
        console->Oam()[index] = value;
    }
};

// One row of the table: mostly raw register values that BuildScene writes unchanged.
struct Scene {
    const char* name;
    const char* what;
    uint8_t bgmode;
    uint8_t tm, ts, cgwsel, cgadsub, setini;
    bool windows;
    uint32_t sprites = 128;
    // What HDMA writes before each line, when the scene has it.
    void (*before_line)(Bench& b, int32_t v) = nullptr;
};

// A quarter of the 224 lines. The floor counts its own lines from here, so v = 56 is j = 0.
constexpr int32_t SkyLines = 56;

// The mode 7 game scene's HDMA: a mode 1 sky without math on the top quarter, then a floor in
// perspective (its scale shrinking with each line's distance, turned by about 22 degrees) with
// a distance fog added by fixed-colour math, strongest at the horizon.
void FloorLine(Bench& b, int32_t v) {
    vorlan::core::RegisterBlock& regs = b.console->Registers();
    // The previous frame ended on the floor with mode 7 and colour math on, so each sky line sets
    // both back.
    if (v < SkyLines) {
        b.Write(0x2105, 0x01);
        b.Write(0x2131, 0x00);
        return;
    }
    const int32_t j = v - SkyLines;
    // 8.8 fixed point, 256 being 1.0: 768 at the horizon (j = 0), 256 at j = 32. The 16 keeps the
    // divisor above zero.
    const int32_t scale = 256 * 48 / (j + 16);
    // 237/256 and 98/256 stand for the cosine and sine of the angle. At j = 0 they give 711 and
    // 294, and -294 is stored as 0xFEDA.
    const int32_t a = scale * 237 / 256;
    const int32_t sine = scale * 98 / 256;
    const int32_t matrix[4] = {a, sine, -sine, a};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint16_t value = static_cast<uint16_t>(matrix[i]);
        // Each matrix register takes its low byte, then its high byte, through the same address;
        // the register block gets the finished word.
        b.ppu->OnRegisterWrite(static_cast<uint16_t>(0x211B + i), static_cast<uint8_t>(value));
        b.ppu->OnRegisterWrite(static_cast<uint16_t>(0x211B + i), static_cast<uint8_t>(value >> 8));
        regs.Set16(reg::M7Matrix + 2 * i, value);
    }
    b.console->Latches().Set16(latch::M7hofs, 0);
    // Falls by one per line, and the mask keeps negative values in 13 bits: at j = 81, -1 becomes
    // 0x1FFF.
    b.console->Latches().Set16(latch::M7vofs, static_cast<uint16_t>((80 - j) & 0x1FFF));
    b.Write(0x2105, 0x07);
    b.Write(0x2131, 0x01);
    const uint32_t fog = static_cast<uint32_t>(20 - j / 8);
    b.ppu->OnRegisterWrite(0x2132, static_cast<uint8_t>(0xC0 | fog));
    b.ppu->OnRegisterWrite(0x2132, static_cast<uint8_t>(0x20 | fog / 2));
    // Red sits in the low five bits, then green, then blue. At j = 0 the fog is 20, red gets half,
    // and the word is 0x528A.
    b.console->Latches().Set32(latch::FixedColour, fog / 2 | fog << 5 | fog << 10);
}

// In mode1, 0x11 is mode 1 with 16x16 tiles on BG1, and 0x17 puts BG1 to BG3 and the sprites on
// the main screen.
const Scene Scenes[] = {
    {"mode1", "3 layers (one 16x16), 128 sprites, no effects", 0x11, 0x17, 0x00, 0x00, 0x00, 0x00,
     false},
    {"mode1-effects", "the same with windows, sub screen and halved colour math", 0x11, 0x13, 0x04,
     0x02, 0x41, 0x00, true},
    {"mode0", "4 layers of 2 bits, 128 sprites", 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, false},
    {"mode3", "8-bit BG1 over 4-bit BG2, 128 sprites", 0x03, 0x13, 0x00, 0x00, 0x00, 0x00, false},
    {"mode2-offset", "offset-per-tile BG1 and BG2, 128 sprites", 0x02, 0x13, 0x00, 0x00, 0x00, 0x00,
     false},
    {"mode5-hires", "512-pixel lines, 128 sprites", 0x05, 0x13, 0x00, 0x00, 0x00, 0x00, false},
    {"mode7", "rotated and scaled plane, 128 sprites, fixed-colour math", 0x07, 0x11, 0x00, 0x00,
     0x21, 0x00, false},
    {"mode7-fog", "mode 1 sky over a perspective floor, fog by per-line math, 16 sprites", 0x01,
     0x13, 0x00, 0x00, 0x00, 0x00, false, 16, FloorLine},
};

// Expects a fresh Bench, since the window registers are written only for scenes that use them. The
// fixed seed gives each run the same picture data.
void BuildScene(Bench& b, const Scene& s) {
    std::mt19937 rng(1234);
    // Characters: random, about one in eight empty. Maps: random entries.
    for (uint32_t i = 0; i < 65536; ++i)
        b.Vram(i, static_cast<uint8_t>(rng()));
    // Clears one 64-byte block in eight, 128 of 1024. A block is one 8-bit character, two of 4
    // bits or four of 2 bits.
    for (uint32_t tile = 0; tile < 65536 / 64; tile += 8)
        for (uint32_t i = 0; i < 64; ++i)
            b.Vram(tile * 64 + i, 0);
    for (uint32_t i = 0; i < 512; ++i)
        b.console->Cgram()[i] = static_cast<uint8_t>(rng());
    b.Write(0x2100, 0x0F);
    b.Write(0x2101, 0x03);
    b.Write(0x2105, s.bgmode);
    b.Write(0x2107, 0x51);
    b.Write(0x2108, 0x59);
    b.Write(0x2109, 0x60);
    b.Write(0x210A, 0x64);
    b.Write(0x210B, 0x20);
    b.Write(0x210C, 0x44);
    for (uint32_t layer = 0; layer < 4; ++layer) {
        b.console->Registers().Set16(reg::BgScroll + 4 * layer,
                                     static_cast<uint16_t>(rng() & 0x3FF));
        b.console->Registers().Set16(reg::BgScroll + 4 * layer + 2,
                                     static_cast<uint16_t>(rng() & 0x3FF));
    }
    // Sprites: 128 of mixed sizes spread over the screen, crowded towards the top.
    for (uint32_t n = 0; n < 128; ++n) {
        b.Oam(4 * n, static_cast<uint8_t>(rng()));
        // Sprites past the scene's count wait below the picture.
        const uint8_t y = static_cast<uint8_t>(n < 64 ? rng() % 64 : rng() % 224);
        // The position is drawn even for a parked sprite, so the random numbers after it stay the
        // same whatever the scene's count.
        b.Oam(4 * n + 1, n < s.sprites ? y : 0xF0);
        b.Oam(4 * n + 2, static_cast<uint8_t>(rng()));
        b.Oam(4 * n + 3, static_cast<uint8_t>(rng()));
    }
    // Two bits per sprite: the mask keeps the size bit and clears the ninth X bit, so X stays
    // within 0 to 255.
    for (uint32_t i = 512; i < 544; ++i)
        b.Oam(i, static_cast<uint8_t>(rng() & 0xAA));
    b.Write(0x212C, s.tm);
    b.Write(0x212D, s.ts);
    b.Write(0x2130, s.cgwsel);
    b.Write(0x2131, s.cgadsub);
    b.Write(0x2133, s.setini);
    if (s.windows) {
        // Window 1 spans 40 to 200. BG1 uses it inverted and the sprites use it directly, so on
        // the main screen BG1 is hidden outside the span and the sprites inside it.
        b.Write(0x2123, 0x23);
        b.Write(0x2125, 0x02);
        b.Write(0x2126, 40);
        b.Write(0x2127, 200);
        b.Write(0x2128, 90);
        b.Write(0x2129, 120);
        b.Write(0x212E, 0x11);
    }
    if (s.bgmode == 7 || s.before_line != nullptr) {
        vorlan::core::RegisterBlock& regs = b.console->Registers();
        regs.Set16(reg::M7Matrix + 0, 0x00B5); // about 0.7 cos 45 degrees, scaled
        regs.Set16(reg::M7Matrix + 2, 0xFF4B);
        regs.Set16(reg::M7Matrix + 4, 0x00B5);
        regs.Set16(reg::M7Matrix + 6, 0x00B5);
        // The centre, the middle of a 256 x 224 picture. FloorLine rewrites the four matrix words
        // but leaves these two alone.
        regs.Set16(reg::M7Matrix + 8, 128);
        regs.Set16(reg::M7Matrix + 10, 112);
    }
}

double FramesPerSecond(Bench& b, const Scene& s, long frames) {
    b.ppu->SetFrame(&b.frame);
    const auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; ++f) {
        for (int32_t v = 0; v <= Lines; ++v) {
            // The hook and the line counter come before RenderLine, which takes no line argument.
            // The hook's cost is part of the measured time.
            if (s.before_line != nullptr)
                s.before_line(b, v);
            b.console->Registers().Set16(reg::VCounter, static_cast<uint16_t>(v));
            b.ppu->RenderLine();
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(frames) / seconds;
}

} // namespace

int main(int argc, char** argv) {
    long frames = 2000;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::strtol(argv[++i], nullptr, 10);
        else
            only = argv[i];
    }
    // Text that is not a number becomes 0 in strtol and is turned away here, too.
    if (frames <= 0) {
        std::fprintf(stderr, "usage: ppu-bench [--frames N] [SCENE]\n");
        return 2;
    }
    std::printf("%-14s %10s %12s %10s  %s\n", "scene", "frames/s", "us per line", "of a line",
                "what");
    for (const Scene& s : Scenes) {
        if (!only.empty() && only != s.name)
            continue;
        Bench b;
        BuildScene(b, s);
        // The added 1 keeps at least one warm-up frame for small counts; 2000 frames give 201.
        FramesPerSecond(b, s, frames / 10 + 1); // warm the tile caches and the frame width
        const double fps = FramesPerSecond(b, s, frames);
        const double line_us = 1e6 / fps / Lines;
        std::printf("%-14s %10.0f %12.2f %9.1f%%  %s\n", s.name, fps, line_us,
                    100.0 * line_us / LineMicroseconds, s.what);
    }
    return 0;
}
