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

// Waits for an H-IRQ with interrupts masked, moves the H-IRQ later on the same line, writes
// `second` to NMITIMEN before that point and waits again: WRAM $0010 counts the wake-ups.
std::vector<uint8_t> HirqOffRom(uint8_t second) {
    std::vector<uint8_t> image(128 * 1024, 0xEA);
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
    std::memcpy(image.data(), code.data(), code.size());
    tests::HeaderFields f;
    f.title = "HIRQ OFF";
    f.rom_size_code = 0x07;
    WriteHeader(image, 0x7FC0, f);
    tests::FixChecksum(image, 0x7FC0);
    return image;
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

} // namespace
} // namespace vorlan::core
