// CPU-side register reads and writes: flags cleared on read, the controller ports' shift order,
// counter latches, the WRAM port, VRAM and OAM ports, scrolls, arithmetic and MEMSEL.
#include "core/console/console.h"

#include "core/memory/memory_map.h"
#include "tests/support/console_rig.h"

#include <gtest/gtest.h>

namespace vorlan::core {
namespace {

class IoRegisters : public testing::Test {
protected:
    tests::ConsoleRig rig;
    Console& console = rig.console();
};

TEST_F(IoRegisters, NmiFlagReadsSetOnceAfterVblankStarts) {
    for (uint8_t nmitimen : {0x00, 0x80}) {
        rig.Write(0x4200, nmitimen);
        rig.RunToLine(225);
        EXPECT_EQ(rig.Read(0x4210) & 0x80, 0x80) << "first read, NMITIMEN " << int(nmitimen);
        EXPECT_EQ(rig.Read(0x4210) & 0x80, 0) << "second read";
        rig.RunToLine(0);
    }
}

TEST_F(IoRegisters, TimerIrqReadAlsoClearsTheNmiFlag) {
    rig.RunToLine(225);
    rig.Read(0x4211);
    EXPECT_EQ(rig.Read(0x4210) & 0x80, 0);
}

TEST_F(IoRegisters, JoypadPortShiftsFifteenDownThenOnes) {
    console.LivePads()[0] = 0xFFFF0000u | 0x8000u; // B held
    rig.Write(0x4200, 0x01);
    rig.RunToLine(228);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rig.Read(0x4016), 1) << "read " << i << " shows bits 31 to 16 after auto-read";
    EXPECT_EQ(rig.Read(0x4016), 1) << "seventeenth read is the B button again";
    EXPECT_EQ(rig.Read(0x4016), 0) << "Y not held";
    rig.Write(0x4016, 1);
    rig.Write(0x4016, 0);
    EXPECT_EQ(rig.Read(0x4016), 1) << "pulsing the latch restarts at B";
    EXPECT_EQ(console.LatchedPads()[0] & 0xFFFF, 0x8000u);
    EXPECT_EQ(rig.Read(0x4218), 0x00);
    EXPECT_EQ(rig.Read(0x4219), 0x80);
}

TEST_F(IoRegisters, LatchHeldHighCyclesTheMouseSensitivity) {
    rig.Write(0x4016, 1);
    const uint32_t expected[] = {1, 2, 0, 1};
    for (uint32_t want : expected) {
        EXPECT_EQ(rig.Read(0x4016), 0);
        EXPECT_EQ(console.Latches().Get32(latch::MouseSensitivity), want);
    }
}

TEST_F(IoRegisters, ControllerAccessCostsSixExtraClocks) {
    rig.RunToClock(200);
    const int32_t before = rig.scheduler().Time();
    rig.Read(0x4017);
    rig.Write(0x4017, 0);
    EXPECT_EQ(rig.scheduler().Time() - before, 12);
}

TEST_F(IoRegisters, CounterLatchReadsLowThenHighByte) {
    rig.RunToLine(300 % 262);
    rig.RunToClock(1200);
    rig.Read(0x2137);
    rig.Read(0x213F);
    const uint16_t h = console.Latches().Get16(latch::LatchedH);
    EXPECT_EQ(h, 1200 / 4);
    EXPECT_EQ(rig.Read(0x213C), h & 0xFF);
    EXPECT_EQ(rig.Read(0x213C) & 1, h >> 8);
    EXPECT_EQ(rig.Read(0x213D), console.VCounter() & 0xFF);
}

TEST_F(IoRegisters, WramPortWrapsAtTheTopOfWram) {
    console.Wram()[WramBytes - 1] = 0x9C;
    rig.Write(0x2181, 0xFF);
    rig.Write(0x2182, 0xFF);
    rig.Write(0x2183, 0x01);
    EXPECT_EQ(rig.Read(0x2180), 0x9C);
    EXPECT_EQ(console.Latches().Get32(latch::WramPortAddress), 0u);
    rig.Write(0x2180, 0x42);
    EXPECT_EQ(console.Wram()[0], 0x42);
}

TEST_F(IoRegisters, DmaRegistersElevenToFifteenReadZero) {
    for (uint32_t channel = 0; channel < 8; ++channel) {
        for (uint32_t r = 0x0; r < 0x10; ++r)
            rig.Write(0x4300 + channel * 0x10 + r, 0xA5);
        for (uint32_t r = 0xB; r < 0x10; ++r)
            EXPECT_EQ(rig.Read(0x4300 + channel * 0x10 + r), 0) << channel << "/" << r;
        EXPECT_EQ(rig.Read(0x4300 + channel * 0x10 + 0x5), 0xA5);
    }
}

TEST_F(IoRegisters, VramWritesOutsideBlankAreDroppedButStepTheAddress) {
    rig.Write(0x2100, 0x0F); // display on
    rig.RunToLine(10);
    rig.Write(0x2115, 0x80);
    rig.Write(0x2116, 0x00);
    rig.Write(0x2117, 0x10);
    rig.Write(0x2118, 0x11);
    rig.Write(0x2119, 0x22);
    EXPECT_EQ(console.Vram()[0x2000], 0);
    EXPECT_EQ(console.Vram()[0x2001], 0);
    EXPECT_EQ(console.Registers().Get16(reg::Vmadd), 0x1001);
}

TEST_F(IoRegisters, VramWordFillsThenStepsAfterTheHighByte) {
    rig.Write(0x2115, 0x80);
    rig.Write(0x2116, 0x34);
    rig.Write(0x2117, 0x12);
    rig.Write(0x2118, 0xCD);
    EXPECT_EQ(console.Registers().Get16(reg::Vmadd), 0x1234) << "no step after the low byte";
    rig.Write(0x2119, 0xAB);
    EXPECT_EQ(console.Registers().Get16(reg::Vmadd), 0x1235);
    EXPECT_EQ(console.Vram()[0x2468], 0xCD);
    EXPECT_EQ(console.Vram()[0x2469], 0xAB);
    // Reading right after setting the address answers that word itself.
    rig.Write(0x2116, 0x34);
    rig.Write(0x2117, 0x12);
    EXPECT_EQ(rig.Read(0x2139), 0xCD);
    EXPECT_EQ(rig.Read(0x213A), 0xAB);
}

TEST_F(IoRegisters, VramAddressTranslationRotatesTheLowBits) {
    rig.Write(0x2115, 0x84); // translation 01, step on the high byte
    rig.Write(0x2116, 0x21);
    rig.Write(0x2117, 0x00);
    rig.Write(0x2118, 0x77);
    // Word $0021: (w & 0xFF00) | ((w & 0x1F) << 3) | ((w >> 5) & 7) = $0009.
    EXPECT_EQ(console.Vram()[0x0009 * 2], 0x77);
}

TEST_F(IoRegisters, ScrollWritesComposeFromTheWriteLatch) {
    rig.Write(0x210D, 0x34);
    rig.Write(0x210D, 0x12);
    EXPECT_EQ(console.Registers().Get16(reg::BgScroll), 0x1234)
        << "bits 7-3 from the latch, bits 2-0 from the previous high byte";
    EXPECT_EQ(console.Latches().Get16(latch::M7hofs), 0x1234);
    rig.Write(0x210E, 0x78);
    rig.Write(0x210E, 0x05);
    EXPECT_EQ(console.Registers().Get16(reg::BgScroll + 2), 0x0578);
}

TEST_F(IoRegisters, MultiplierAndDivider) {
    struct Case {
        uint8_t a, b;
        uint16_t dividend;
        uint8_t divisor;
        uint16_t product, quotient, remainder;
        const char* why;
    } cases[] = {
        {0xFF, 0xFF, 0x1234, 0, 0xFE01, 0xFFFF, 0x1234, "largest product; divide by zero"},
        {3, 7, 100, 7, 21, 14, 2, "plain"},
        {0, 9, 0xFFFF, 1, 0, 0xFFFF, 0, "divide by one"},
    };
    for (const Case& c : cases) {
        rig.Write(0x4202, c.a);
        rig.Write(0x4203, c.b);
        EXPECT_EQ(rig.Read(0x4216) | (rig.Read(0x4217) << 8), c.product) << c.why;
        rig.Write(0x4204, static_cast<uint8_t>(c.dividend));
        rig.Write(0x4205, static_cast<uint8_t>(c.dividend >> 8));
        rig.Write(0x4206, c.divisor);
        EXPECT_EQ(rig.Read(0x4214) | (rig.Read(0x4215) << 8), c.quotient) << c.why;
        EXPECT_EQ(rig.Read(0x4216) | (rig.Read(0x4217) << 8), c.remainder) << c.why;
    }
}

TEST_F(IoRegisters, OamWritesPastTheTableAreDropped) {
    rig.Write(0x2102, 0x0F);
    rig.Write(0x2103, 0x01); // word address 271: the last two bytes of the high table
    rig.Write(0x2104, 0x11);
    rig.Write(0x2104, 0x22);
    EXPECT_EQ(console.Oam()[542], 0x11);
    EXPECT_EQ(console.Oam()[543], 0x22);
    rig.Write(0x2104, 0x33); // write address is now 272
    EXPECT_EQ(console.Latches().Get16(latch::OamWriteAddress), 272);
    // Reading back at OAMADD 271.
    EXPECT_EQ(rig.Read(0x2138), 0x11);
    EXPECT_EQ(rig.Read(0x2138), 0x22);
}

TEST_F(IoRegisters, CgramRoundTripsColoursAndMasksBit15) {
    rig.Write(0x2121, 5);
    rig.Write(0x2122, 0xFF);
    rig.Write(0x2122, 0xFF);
    EXPECT_EQ(console.Cgram()[10], 0xFF);
    EXPECT_EQ(console.Cgram()[11], 0x7F);
    rig.Write(0x2121, 5);
    EXPECT_EQ(rig.Read(0x213B), 0xFF);
    EXPECT_EQ(rig.Read(0x213B), 0x7F);
    EXPECT_EQ(console.Registers()[reg::Cgadd], 6);
}

TEST_F(IoRegisters, RewritingMemselLeavesTheCostTablesAlone) {
    const uint32_t page = MemoryMap::PageOf(0x808000);
    rig.Write(0x420D, 1);
    EXPECT_EQ(MemoryMap::cost1[page], 6u);
    MemoryMap::cost1[page] = 99; // a marker: a rebuild would overwrite it
    rig.Write(0x420D, 1);
    EXPECT_EQ(MemoryMap::cost1[page], 99u);
    rig.Write(0x420D, 0);
    EXPECT_EQ(MemoryMap::cost1[page], 8u);
}

TEST_F(IoRegisters, SetiniMovesTheVblankStartLine) {
    rig.Write(0x2133, 0x04);
    EXPECT_EQ(console.VblankStartLine(), 240u);
    rig.Write(0x2133, 0x00);
    EXPECT_EQ(console.VblankStartLine(), 225u);
}

TEST_F(IoRegisters, ApuPortWriteReachesTheSoundSideOnlyLater) {
    rig.Write(0x2141, 0x5A);
    EXPECT_EQ(console.ApuPortsOut()[1], 0);
    rig.Tick(2);
    console.ApplyPortWrites();
    EXPECT_EQ(console.ApuPortsOut()[1], 0x5A);
}

} // namespace
} // namespace vorlan::core
