// General DMA and HDMA: counts, steps, patterns, open-bus sources, costs, and HDMA table walks.
#include "core/console/console.h"

#include "core/board/mapper.h"
#include "core/cpu/main_bus.h"
#include "core/scheduler/scheduler.h"
#include "tests/support/console_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlan::core {
namespace {

class Dma : public testing::Test {
protected:
    // Channel 0 registers.
    void SetChannel(uint8_t dmap, uint8_t bbad, uint32_t a_address, uint16_t count) {
        rig.Write(0x4300, dmap);
        rig.Write(0x4301, bbad);
        rig.Write(0x4302, static_cast<uint8_t>(a_address));
        rig.Write(0x4303, static_cast<uint8_t>(a_address >> 8));
        rig.Write(0x4304, static_cast<uint8_t>(a_address >> 16));
        rig.Write(0x4305, static_cast<uint8_t>(count));
        rig.Write(0x4306, static_cast<uint8_t>(count >> 8));
    }
    uint16_t A1t() { return static_cast<uint16_t>(rig.Read(0x4302) | (rig.Read(0x4303) << 8)); }
    uint16_t Das() { return static_cast<uint16_t>(rig.Read(0x4305) | (rig.Read(0x4306) << 8)); }
    void WramPortTo(uint32_t address) {
        rig.Write(0x2181, static_cast<uint8_t>(address));
        rig.Write(0x2182, static_cast<uint8_t>(address >> 8));
        rig.Write(0x2183, static_cast<uint8_t>(address >> 16));
    }

    tests::ConsoleRig rig;
    Console& console = rig.console();
};

// Forced blank is on after reset, so the VRAM port takes every byte.
TEST_F(Dma, CountZeroMovesSixtyFourKibAndWrapsTheAddressHome) {
    for (uint32_t i = 0; i < 65536; ++i)
        console.Wram()[65536 + i] = static_cast<uint8_t>(i * 7);
    rig.Write(0x2115, 0x80);
    SetChannel(0x01, 0x18, 0x7F0000, 0);
    rig.Write(0x420B, 0x01);
    EXPECT_EQ(Das(), 0);
    EXPECT_EQ(A1t(), 0x0000);
    EXPECT_EQ(console.Vram()[0], 0);
    EXPECT_EQ(console.Vram()[12345], static_cast<uint8_t>(12345 * 7));
    EXPECT_EQ(console.Vram()[65535], static_cast<uint8_t>(65535 * 7));
    EXPECT_EQ(console.Registers().Get16(reg::Vmadd), 0x8000) << "32768 words: word 0 again";
}

TEST_F(Dma, FixedAddressReadsOneByteAndKeepsA1t) {
    console.Wram()[0x100] = 0x5C;
    SetChannel(0x08, 0x18, 0x7E0100, 4);
    rig.Write(0x420B, 0x01);
    EXPECT_EQ(A1t(), 0x0100);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(console.Vram()[2 * i], 0x5C);
    EXPECT_EQ(console.Vram()[8], 0x00) << "only four bytes";
}

TEST_F(Dma, DecrementingTransferWalksDown) {
    console.Wram()[0x200] = 1;
    console.Wram()[0x1FF] = 2;
    console.Wram()[0x1FE] = 3;
    SetChannel(0x10, 0x18, 0x7E0200, 3);
    rig.Write(0x420B, 0x01);
    EXPECT_EQ(console.Vram()[0], 1);
    EXPECT_EQ(console.Vram()[2], 2);
    EXPECT_EQ(console.Vram()[4], 3);
    EXPECT_EQ(A1t(), 0x01FD);
}

// WRAM cannot be read and written in one bus cycle: a DMA between WRAM on the A bus and the
// WRAM port writes nothing and leaves the port's address alone, in both directions.
TEST_F(Dma, WramToWramThroughThePortWritesNothingAndKeepsItsAddress) {
    struct Case {
        uint8_t dmap;
        uint32_t a_address;
        bool moves;
        const char* why;
    } cases[] = {
        {0x00, 0x7E1000, false, "WRAM to the port"},
        {0x00, 0x001000, false, "low WRAM through a system bank to the port"},
        {0x00, 0xBF1000, false, "and through bank $BF"},
        {0x80, 0x7E3000, false, "the port to WRAM"},
        {0x00, 0x008000, true, "ROM to the port is written and moves the address"},
        {0x00, 0x402000, true, "bank $40 at $2000 is not WRAM"},
    };
    for (const Case& c : cases) {
        std::fill_n(console.Wram(), 0x8000, uint8_t{0x55});
        for (uint32_t i = 0; i < 1024; ++i)
            console.Wram()[0x1000 + i] = static_cast<uint8_t>(i);
        WramPortTo(0x7E0800);
        SetChannel(c.dmap, 0x80, c.a_address, 1024);
        rig.Write(0x420B, 0x01);
        EXPECT_EQ(console.Latches().Get32(latch::WramPortAddress), c.moves ? 0x0C00u : 0x0800u)
            << c.why;
        if (!c.moves) {
            EXPECT_EQ(console.Wram()[0x0800], 0x55) << c.why;
            EXPECT_EQ(console.Wram()[0x3000], 0x55) << c.why;
        }
    }
}

TEST_F(Dma, PatternOneToVramAlternatesLowAndHighBytes) {
    for (uint32_t i = 0; i < 8; ++i)
        console.Wram()[0x400 + i] = static_cast<uint8_t>(0xA0 + i);
    rig.Write(0x2115, 0x80);
    rig.Write(0x2116, 0x00);
    rig.Write(0x2117, 0x20);
    SetChannel(0x01, 0x18, 0x7E0400, 8);
    rig.Write(0x420B, 0x01); // forced blank is on after reset
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(console.Vram()[0x4000 + i], 0xA0 + i);
    EXPECT_EQ(console.Registers().Get16(reg::Vmadd), 0x2004);
}

// A board that answers every read it is given, so that a read reaching it shows.
class AnsweringBoard final : public Mapper {
public:
    explicit AnsweringBoard(Console* console) : Mapper(console) {}
    uint8_t Read(uint32_t) override { return 0xEE; }
};

TEST_F(Dma, SourceReadsOfBusAndDmaRegistersAnswerOpenBusOthersAreServed) {
    struct Case {
        uint32_t source;
        bool open_bus;
        const char* why;
    } cases[] = {
        {0x002100, true, "the first B-bus address"},
        {0x0021FF, true, "the last B-bus address"},
        {0x80213F, true, "the B bus through bank $80"},
        {0x00420B, true, "MDMAEN"},
        {0x00420C, true, "HDMAEN"},
        {0x0043FF, true, "the top of the DMA registers"},
        {0x002140, true, "the APU port, which the CPU would read"},
        {0x004300, true, "a channel register, which the CPU would read"},
        {0x004214, false, "the divider's quotient is a CPU register DMA can read"},
        {0x804215, false, "and so is its high byte through bank $80"},
        {0x00420D, false, "MEMSEL goes to the board like any unserved register"},
        {0x002000, false, "$2000 is not the B bus: the board"},
    };
    AnsweringBoard board(&console);
    ASSERT_TRUE(rig.machine().InstallMapper(&board));
    rig.Write(0x4204, 0x34);
    rig.Write(0x4205, 0x12);
    rig.Write(0x4206, 0x01); // quotient 0x1234
    console.ApuPortsIn()[0] = 0xAB;
    for (uint8_t open : {0x5A, 0xA5}) {
        MainBus::regs.open_bus = open;
        for (const Case& c : cases) {
            WramPortTo(0x5000);
            console.Wram()[0x5000] = 0x00;
            SetChannel(0x08, 0x80, c.source, 1);
            rig.Write(0x420B, 0x01);
            const uint8_t served = console.ReadIo(c.source);
            EXPECT_EQ(console.Wram()[0x5000], c.open_bus ? open : served) << c.why;
        }
    }
    EXPECT_TRUE(rig.machine().InstallMapper(nullptr)); // the board goes before the rig
}

// B to A, the same registers are out of reach: the byte from the WRAM port is dropped there,
// and a $420B target does not start a transfer inside the transfer.
TEST_F(Dma, DestinationWritesToBusAndDmaRegistersAreDroppedOthersAreServed) {
    struct Case {
        uint32_t target;
        bool dropped;
        const char* why;
    } cases[] = {
        {0x00420B, true, "MDMAEN"},
        {0x802118, true, "the VRAM port through bank $80"},
        {0x004300, true, "the channel's own DMAP"},
        {0x004202, false, "the multiplier is a CPU register DMA can write"},
    };
    for (const Case& c : cases) {
        rig.Write(0x2115, 0x80);
        rig.Write(0x2116, 0x00);
        rig.Write(0x2117, 0x00);
        console.Vram()[0] = 0x00;
        rig.Write(0x4202, 0xFF);
        WramPortTo(0x5000);
        console.Wram()[0x5000] = 0x01;
        console.Wram()[0x5001] = 0x42;
        SetChannel(0x80, 0x80, c.target, 1);
        rig.Write(0x420B, 0x01);
        EXPECT_EQ(rig.Read(0x2180), 0x42) << c.why << ": one byte taken from the port";
        EXPECT_EQ(Das(), 0) << c.why;
        EXPECT_EQ(A1t(), static_cast<uint16_t>(c.target + 1)) << c.why;
        EXPECT_EQ(rig.Read(0x4300), 0x80) << c.why;
        EXPECT_EQ(console.Vram()[0], 0x00) << c.why;
        rig.Write(0x4203, 5);
        EXPECT_EQ(rig.Read(0x4216), c.dropped ? 0xFF * 5 & 0xFF : 5) << c.why;
    }
}

TEST_F(Dma, CostIs21Plus8Plus8PerByte) {
    rig.RunToLine(20);
    rig.RunToClock(600);
    const int32_t before = rig.scheduler().Time();
    WramPortTo(0x6000);
    SetChannel(0x00, 0x80, 0x7E0000, 16);
    const int32_t setup = rig.scheduler().Time() - before;
    rig.Write(0x420B, 0x01);
    EXPECT_EQ(rig.scheduler().Time() - before - setup, 21 + 8 + 8 * 16);
}

class Hdma : public Dma {
protected:
    // A direct HDMA table in WRAM at $7E:8000 for channel 0.
    void Table(std::initializer_list<uint8_t> bytes, uint8_t dmap, uint8_t bbad) {
        uint32_t at = 0x8000;
        for (uint8_t b : bytes)
            console.Wram()[at++] = b;
        rig.Write(0x4300, dmap);
        rig.Write(0x4301, bbad);
        rig.Write(0x4302, 0x00);
        rig.Write(0x4303, 0x80);
        rig.Write(0x4304, 0x7E);
        rig.Write(0x420C, 0x01);
    }
    // Frame start, where HDMA is set up.
    void StartFrame() {
        rig.RunToLine(1);
        rig.RunToLine(0);
    }
    uint16_t TableAddress() {
        return static_cast<uint16_t>(rig.Read(0x4308) | (rig.Read(0x4309) << 8));
    }
};

TEST_F(Hdma, Entry80TransfersOnceThenIdles127Lines) {
    Table({0x80, 0x11, 0x00}, 0x00, 0x04); // OAMDATA
    rig.Write(0x2102, 0);
    rig.Write(0x2103, 0);
    StartFrame();
    rig.RunToLine(1);
    EXPECT_EQ(console.Oam()[0], 0x11);
    rig.RunToLine(127);
    EXPECT_EQ(console.Oam()[1], 0x00) << "nothing more during the idle lines";
    rig.RunToLine(130);
    EXPECT_EQ(TableAddress(), 0x8002) << "the end entry was read after 128 lines";
}

// The VRAM port takes HDMA bytes by its own rule: in blank they are written, in the picture
// they are dropped while the address still steps.
TEST_F(Hdma, VramPortTakesItsBytesOnlyInBlank) {
    for (bool forced_blank : {true, false}) {
        rig.Write(0x2100, forced_blank ? 0x80 : 0x0F);
        rig.Write(0x2115, 0x00);
        Table({0x01, 0xAA, 0x01, 0xBB, 0x01, 0xCC, 0x00}, 0x00, 0x18);
        StartFrame();
        std::fill_n(console.Vram(), 16, uint8_t{0});
        rig.Write(0x2116, 0x00); // before line 0's transfer at clock 1107
        rig.Write(0x2117, 0x00);
        EXPECT_EQ(TableAddress(), 0x8002);
        rig.RunToLine(2);
        EXPECT_EQ(TableAddress(), 0x8006);
        EXPECT_EQ(console.Vram()[0], forced_blank ? 0xAA : 0x00);
        EXPECT_EQ(console.Vram()[2], forced_blank ? 0xBB : 0x00);
        EXPECT_EQ(console.Vram()[4], 0x00) << "line 2's byte is not sent yet";
        EXPECT_EQ(console.Registers().Get16(reg::Vmadd), 2) << "the address steps either way";
    }
    rig.Write(0x420C, 0x00);
}

TEST_F(Hdma, RepeatEntryOfPatternSevenSkipsItsWholeData) {
    Table({0x83, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x00}, 0x07, 0x21);
    StartFrame();
    EXPECT_EQ(TableAddress(), 0x8000 + 1 + 12);
}

TEST_F(Hdma, LineCostIs34WhenTransferringAnd26Otherwise) {
    Table({0x02, 0x01, 0x00}, 0x00, 0x21); // non-repeat: transfers on the first of 2 lines
    StartFrame();
    struct Case {
        uint16_t line;
        int32_t cost;
        const char* why;
    } cases[] = {{0, 34, "18 + 8 + one byte"}, {1, 26, "18 + 8, no transfer"}};
    for (const Case& c : cases) {
        if (c.line != 0)
            rig.RunToLine(c.line);
        rig.RunToClock(HdmaLineClock - 1);
        const int32_t before = rig.scheduler().Time();
        rig.Tick(1);
        // The end entry fetched after line 1 costs nothing.
        EXPECT_EQ(rig.scheduler().Time() - before - 1, c.cost) << c.why;
    }
}

// A line that uses up its entry fetches the next one at once: 8 clocks for a direct entry, 24
// for an indirect one with its pointer, nothing for the end entry.
TEST_F(Hdma, EntryFetchAddsItsCostToTheLine) {
    struct Case {
        uint8_t dmap;
        std::initializer_list<uint8_t> table;
        int32_t line0, line1;
        const char* why;
    } cases[] = {
        {0x00, {0x01, 0x11, 0x01, 0x22, 0x00}, 34 + 8, 34, "direct: one byte per entry"},
        {0x40, {0x01, 0x00, 0x90, 0x01, 0x01, 0x90, 0x00}, 34 + 24, 34, "indirect"},
    };
    rig.Write(0x4307, 0x7E);
    for (const Case& c : cases) {
        Table(c.table, c.dmap, 0x21); // CGADD: harmless
        StartFrame();
        const int32_t expected[] = {c.line0, c.line1};
        for (uint16_t line = 0; line < 2; ++line) {
            if (line != 0)
                rig.RunToLine(line);
            rig.RunToClock(HdmaLineClock - 1);
            const int32_t before = rig.scheduler().Time();
            rig.Tick(1);
            EXPECT_EQ(rig.scheduler().Time() - before - 1, expected[line])
                << c.why << ", line " << line;
        }
    }
}

TEST_F(Hdma, IndirectEntryReadsThroughThePointer) {
    console.Wram()[0x9000] = 0x3C;
    rig.Write(0x4307, 0x7E); // DASB: bank of the indirect data
    Table({0x01, 0x00, 0x90, 0x00}, 0x40, 0x04);
    rig.Write(0x2102, 0);
    rig.Write(0x2103, 0);
    StartFrame();
    rig.RunToLine(1);
    EXPECT_EQ(console.Oam()[0], 0x3C);
}

// HDMAEN set in mid-frame: the frame-start set-up ran with the channel off, so it is active but
// no entry was fetched; it runs from what its registers hold: the repeat flag and line counter
// NLTR set, the data address DAS set, and the table address A2A set.
TEST_F(Hdma, EnabledMidFrameRunsFromTheRegistersWithoutAFetch) {
    struct Case {
        uint8_t nltr;
        uint8_t after_100;    // OAM byte 0 once line 100 is over
        uint8_t after_101[2]; // OAM bytes 0 and 1 once line 101 is over
        const char* why;
    } cases[] = {
        {0x82, 0xD1, {0xD1, 0xD2}, "repeat, 2 lines: the DAS data on lines 100 and 101"},
        {0x01, 0x00, {0xA1, 0x00}, "no repeat: nothing on line 100, then the A2A entry"},
        {0x03, 0x00, {0x00, 0x00}, "no repeat, 3 lines: nothing until the counter runs out"},
    };
    for (uint32_t i = 0; i < 4; ++i)
        console.Wram()[0x9000 + i] = static_cast<uint8_t>(0xD1 + i); // at DAS
    const uint8_t table[] = {0x01, 0xA1, 0x00};                          // at A2A
    for (uint32_t i = 0; i < 3; ++i)
        console.Wram()[0xA000 + i] = table[i];
    for (const Case& c : cases) {
        rig.Write(0x420C, 0x00);
        StartFrame(); // set-up with HDMAEN 0
        rig.RunToLine(100);
        rig.Write(0x4300, 0x00);
        rig.Write(0x4301, 0x04); // OAMDATA
        rig.Write(0x4302, 0x00); // A1T: a table here is never read
        rig.Write(0x4303, 0x80);
        rig.Write(0x4304, 0x7E);
        console.Wram()[0x8000] = 0x01;
        console.Wram()[0x8001] = 0xEE;
        rig.Write(0x4307, 0x7E);
        rig.Write(0x4305, 0x00);
        rig.Write(0x4306, 0x90);
        rig.Write(0x4308, 0x00);
        rig.Write(0x4309, 0xA0);
        rig.Write(0x430A, c.nltr);
        rig.Write(0x2102, 0);
        rig.Write(0x2103, 0);
        std::fill_n(console.Oam(), 4, uint8_t{0});
        rig.Write(0x420C, 0x01);
        rig.RunToLine(101);
        EXPECT_EQ(console.Oam()[0], c.after_100) << c.why;
        rig.RunToLine(102);
        EXPECT_EQ(console.Oam()[0], c.after_101[0]) << c.why;
        EXPECT_EQ(console.Oam()[1], c.after_101[1]) << c.why;
    }
    rig.Write(0x420C, 0x00);
}

} // namespace
} // namespace vorlan::core
