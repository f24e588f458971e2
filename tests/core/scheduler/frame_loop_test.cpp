// Timing as a program sees it from inside the frame loop, where the main CPU runs up to the
// next event chosen before each run and register writes change that choice.
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vorlan::core {
namespace {

// A 128 KB image of NOPs that runs `code` from reset; the native NMI vector points at `nmi`.
std::vector<uint8_t> CodeImage(const std::vector<uint8_t>& code, const char* title,
                               uint16_t nmi = tests::HeaderFields().native_nmi) {
    std::vector<uint8_t> image(128 * 1024, 0xEA);
    std::memcpy(image.data(), code.data(), code.size());
    tests::HeaderFields f;
    f.title = title;
    f.rom_size_code = 0x07;
    f.native_nmi = nmi;
    WriteHeader(image, 0x7FC0, f);
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

// Waits for an H-IRQ with interrupts masked, moves the H-IRQ later on the same line, writes
// `second` to NMITIMEN before that point and waits again: WRAM $0010 counts the wake-ups.
std::vector<uint8_t> HirqOffRom(uint8_t second) {
    std::vector<uint8_t> code = {
        0x78,             // SEI: WAI wakes on the IRQ line without taking the interrupt
        0x18, 0xFB,       // CLC; XCE
        0xA9, 100,        // LDA #100
        0x8D, 0x07, 0x42, // STA $4207: H-IRQ at clock 404
        0x9C, 0x08, 0x42, // STZ $4208
        0xA9, 0x10,       // LDA #$10
        0x8D, 0x00, 0x42, // STA $4200: H-IRQ on every line
        0xCB,             // WAI: wakes near clock 407
        0xAD, 0x11, 0x42, // LDA $4211: acknowledge, the line drops
        0xA9, 250,        // LDA #250
        0x8D, 0x07, 0x42, // STA $4207: H-IRQ again at clock 1004 of this line
    };
    // Past the refresh at clock 533, well before clock 1004.
    code.insert(code.end(), 16, 0xEA);
    const uint8_t tail[] = {
        0xA9, second,     // LDA #second
        0x8D, 0x00, 0x42, // STA $4200
        0xCB,             // WAI
        0xEE, 0x10, 0x00, // INC $0010
        0x80, 0xFE,       // BRA *
    };
    code.insert(code.end(), tail, tail + sizeof tail);
    return CodeImage(code, "HIRQ OFF");
}

TEST(FrameLoop, HirqSwitchedOffBeforeItsPositionDoesNotFall) {
    struct Case {
        uint8_t second;
        uint8_t wakes;
        const char* why;
    } cases[] = {
        {0x00, 0, "switched off: no IRQ wakes the second WAI"},
        {0x10, 1, "left on: the H-IRQ wakes it"},
    };
    for (const Case& c : cases) {
        tests::QuietHost host;
        Machine machine(&host);
        const std::vector<uint8_t> rom = HirqOffRom(c.second);
        ASSERT_TRUE(
            machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
        machine.GetConsole()->Wram()[0x10] = 0;
        for (int frame = 0; frame < 2; ++frame)
            machine.RunFrame();
        EXPECT_EQ(machine.GetConsole()->Wram()[0x10], c.wakes) << c.why;
    }
}

// Waits in WAI for an IRQ at H = `h` on line `v` (I set: the line only wakes it) or for the
// NMI, then latches the counters at once: WRAM $0020-$0023 hold H and V as latched. The
// sound CPU runs on meanwhile, as it does while the main CPU is halted.
std::vector<uint8_t> WakeClockRom(bool nmi, uint8_t h, uint8_t v) {
    std::vector<uint8_t> code = {
        0x78,             // SEI
        0x18, 0xFB,       // CLC; XCE
        0xA9, h,          // LDA #h
        0x8D, 0x07, 0x42, // STA $4207
        0x9C, 0x08, 0x42, // STZ $4208
        0xA9, v,          // LDA #v
        0x8D, 0x09, 0x42, // STA $4209
        0x9C, 0x0A, 0x42, // STZ $420A
        0xAD, 0x10, 0x42, // LDA $4210: the NMI flag of the V-blank before is gone
        0xA9, static_cast<uint8_t>(nmi ? 0x80 : 0x30),
        0x8D, 0x00, 0x42, // STA $4200: the NMI, or the IRQ at (h, v)
        0xCB,             // WAI
    };
    const uint16_t latch = static_cast<uint16_t>(0x8000 + code.size());
    const uint8_t tail[] = {
        0xAD, 0x37, 0x21, // LDA $2137: latch H and V
        0xAD, 0x3C, 0x21, 0x8D, 0x20, 0x00, // LDA $213C; STA $0020
        0xAD, 0x3C, 0x21, 0x8D, 0x21, 0x00, // LDA $213C; STA $0021
        0xAD, 0x3D, 0x21, 0x8D, 0x22, 0x00, // LDA $213D; STA $0022
        0xAD, 0x3D, 0x21, 0x8D, 0x23, 0x00, // LDA $213D; STA $0023
        0xDB,                               // STP
    };
    code.insert(code.end(), tail, tail + sizeof tail);
    return CodeImage(code, "WAKE CLOCK", latch); // the NMI handler is the latch code
}

// The halted CPU's repeats are taken in one go up to the next event: the wake-up must fall on
// the clock that stepping WAI again and again gives, whatever the phase of the wait against
// the repeat's length and the sound CPU's steps.
TEST(FrameLoop, WaiWakesOnTheSameClockAsSteppingWould) {
    struct Case {
        bool nmi;
        uint8_t h, v;
        uint16_t latched_h, latched_v;
        const char* why;
    } cases[] = {
        {false, 100, 40, 111, 40, "H-IRQ early on a line far ahead"},
        {false, 101, 40, 116, 40, "H-IRQ one dot later: another phase against the repeat"},
        {false, 250, 3, 263, 3, "H-IRQ late on a line close by"},
        {true, 0, 0, 27, 225, "NMI at the V-blank"},
    };
    for (const Case& c : cases) {
        tests::QuietHost host;
        Machine machine(&host);
        const std::vector<uint8_t> rom = WakeClockRom(c.nmi, c.h, c.v);
        ASSERT_TRUE(
            machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
        for (int frame = 0; frame < 2; ++frame)
            machine.RunFrame();
        const uint8_t* wram = machine.GetConsole()->Wram();
        const uint16_t h = static_cast<uint16_t>(wram[0x20] | ((wram[0x21] & 1) << 8));
        const uint16_t v = static_cast<uint16_t>(wram[0x22] | ((wram[0x23] & 1) << 8));
        EXPECT_EQ(h, c.latched_h) << c.why;
        EXPECT_EQ(v, c.latched_v) << c.why;
    }
}

} // namespace
} // namespace vorlan::core
