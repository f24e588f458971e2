// General DMA and HDMA: counts, steps, patterns, open-bus sources, costs and the DMA clock, HDMA
// table walks and live registers, and HDMA ending a general DMA.
#include "core/console/console.h"

#include "core/board/mapper.h"
#include "core/cpu/main_bus.h"
#include "core/scheduler/scheduler.h"
#include "tests/support/console_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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
// WRAM port leaves the port's address alone and writes nothing through the port; from the
// port, the WRAM bytes are written with what the bus held, 0. The channel still walks its
// address and count.
TEST_F(Dma, DmaBetweenWramAndThePortKeepsThePortAddressAndWritesZeroFromIt) {
    struct Case {
        uint8_t dmap;
        uint32_t a_address;
        bool moves;
        uint8_t a_side_after; // WRAM at the A-bus address once done
        const char* why;
    } cases[] = {
        {0x00, 0x7E1000, false, 0xC3, "WRAM to the port: the source is only read"},
        {0x00, 0x001000, false, 0xC3, "low WRAM through a system bank to the port"},
        {0x00, 0xBF1000, false, 0xC3, "and through bank $BF"},
        {0x80, 0x7E1000, false, 0x00, "the port to WRAM: written with 0"},
        {0x80, 0x801000, false, 0x00, "the port to low WRAM through bank $80"},
        {0x00, 0x008000, true, 0xC3, "ROM to the port is written and moves the address"},
        {0x00, 0x402000, true, 0xC3, "bank $40 at $2000 is not WRAM"},
    };
    for (const Case& c : cases) {
        std::fill_n(console.Wram(), 0x8000, uint8_t{0x55});
        std::fill_n(console.Wram() + 0x1000, 1024, uint8_t{0xC3});
        console.Wram()[0x1000 + 1024] = 0x77;
        WramPortTo(0x7E0800);
        SetChannel(c.dmap, 0x80, c.a_address, 1024);
        rig.Write(0x420B, 0x01);
        EXPECT_EQ(console.Latches().Get32(latch::WramPortAddress), c.moves ? 0x0C00u : 0x0800u)
            << c.why;
        EXPECT_EQ(A1t(), static_cast<uint16_t>(c.a_address + 1024)) << c.why;
        EXPECT_EQ(Das(), 0) << c.why;
        if (!c.moves) {
            EXPECT_EQ(console.Wram()[0x0800], 0x55) << c.why << ": nothing through the port";
            EXPECT_EQ(console.Wram()[0x1000], c.a_side_after) << c.why;
            EXPECT_EQ(console.Wram()[0x13FF], c.a_side_after) << c.why;
            EXPECT_EQ(console.Wram()[0x1400], 0x77) << c.why << ": 1024 bytes, no more";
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

// The transfer starts on an edge of the DMA clock, master clocks since reset divided by 8:
// line 20 of frame k starts 357366 k + 20 x 1364 clocks after reset (each frame end takes
// 357366 off the stored times), so at clock 600 the counter is 6 k modulo 8, and one line later
// 4 more. Then 8 clocks of overhead, 8 for the channel, 8 for the byte; the CPU resumes on a
// boundary of its next cycle, counted from where it stopped: its next opcode fetch, 8 clocks
// from slow ROM, 6 from fast ROM.
TEST_F(Dma, TransferStartsOnTheDmaClockEdgeAndTheCpuResumesOnItsCycle) {
    struct Case {
        uint32_t next_fetch; // where the CPU's program counter stands
        uint8_t memsel;
        uint32_t frame;
        uint16_t line;
        int32_t clocks;
        const char* why;
    } cases[] = {
        {0x008000, 0, 1, 20, 2 + 24 + 6, "counter at 6: 2 to the edge, 26 rounds up to 32"},
        {0x008000, 0, 1, 21, 6 + 24 + 2, "at 2: 6 to the edge, 30 rounds up to 32"},
        {0x008000, 0, 2, 20, 4 + 24 + 4, "at 4: 4 to the edge, 28 rounds up to 32"},
        {0x008000, 0, 2, 21, 24, "at 0: on the edge, 24 is 3 cycles of 8"},
        {0x008000, 0, 3, 20, 6 + 24 + 2, "at 2"},
        {0x008000, 0, 3, 21, 2 + 24 + 6, "at 6"},
        {0x008000, 0, 4, 20, 24, "at 0 again: the phase repeats every 4 frames"},
        {0x008000, 0, 4, 21, 4 + 24 + 4, "at 4"},
        {0x808000, 1, 5, 20, 2 + 24 + 4, "fast ROM: 26 rounds up to 30, 5 cycles of 6"},
        {0x808000, 1, 5, 21, 6 + 24, "fast ROM: 30 is 5 cycles"},
        {0x808000, 1, 6, 21, 24, "fast ROM, on the edge: 24 is 4 cycles"},
        {0x808000, 0, 7, 20, 6 + 24 + 2, "bank $80 without MEMSEL is slow ROM"},
        {0x7E8000, 1, 8, 21, 4 + 24 + 4, "code in WRAM: cycles of 8 whatever MEMSEL says"},
    };
    uint32_t frame = 0;
    for (const Case& c : cases) {
        while (frame < c.frame) {
            rig.RunToLine(261);
            rig.RunToLine(0);
            ++frame;
        }
        rig.Write(0x420D, c.memsel);
        MainBus::regs.pbr = c.next_fetch & 0xFF0000;
        MainBus::regs.pc = static_cast<uint16_t>(c.next_fetch);
        rig.RunToLine(c.line);
        rig.RunToClock(600);
        WramPortTo(0x6000);
        SetChannel(0x00, 0x80, 0x7E0000, 1);
        const int32_t before = rig.scheduler().Time();
        rig.Write(0x420B, 0x01);
        EXPECT_EQ(rig.scheduler().Time() - before, c.clocks)
            << c.why << " (frame " << c.frame << ", line " << c.line << ")";
    }
    rig.Write(0x420D, 0);
}

// A transfer that runs past the frame end spans its rebase, which lowers the stored times by
// 357366 clocks (6 modulo 8): counted in clocks since reset, the CPU still comes back on its
// 8-clock cycle. 200 bytes from clock 100 of a line pass the refresh and the line's end: 8 + 8 +
// 1600 + 40 and the wait for the edge, rounded up to whole cycles.
TEST_F(Dma, TransferPastTheFrameEndResumesTheCpuOnItsCycle) {
    struct Case {
        uint16_t line;
        int32_t clock;
        bool frame_ends;
        const char* why;
    } cases[] = {
        {100, 100, false, "into line 101"},      {100, 101, false, "one clock later"},
        {100, 103, false, "three clocks later"}, {261, 100, true, "into the next frame"},
        {261, 101, true, "one clock later"},     {261, 103, true, "three clocks later"},
    };
    MainBus::regs.pbr = 0;
    MainBus::regs.pc = 0x8000; // slow ROM: cycles of 8
    for (const Case& c : cases) {
        rig.RunToLine(c.line);
        rig.RunToClock(c.clock);
        WramPortTo(0x6000);
        SetChannel(0x00, 0x80, 0x7E0000, 200);
        const int32_t before = rig.scheduler().Time();
        rig.Write(0x420B, 0x01);
        const int32_t stall =
            rig.scheduler().Time() - before + (c.frame_ends ? FrameRebaseClocks : 0);
        EXPECT_EQ(stall % 8, 0) << c.why << " (line " << c.line << "): " << stall;
        EXPECT_GE(stall, 8 + 8 + 1600 + 40) << c.why;
        EXPECT_LT(stall, 8 + 8 + 1600 + 40 + 16) << c.why;
        EXPECT_EQ(console.VCounter(), c.frame_ends ? 0 : c.line + 1) << c.why;
    }
}

// Two channels of one MDMAEN write share the wait and the overhead.
TEST_F(Dma, EachChannelAdds8AndEachByte8) {
    for (int frame = 0; frame < 2; ++frame) {
        rig.RunToLine(1);
        rig.RunToLine(0);
    }
    rig.RunToLine(21);
    rig.RunToClock(600); // frame 2: on the DMA clock's edge (see above)
    MainBus::regs.pbr = 0;
    MainBus::regs.pc = 0x8000;
    WramPortTo(0x6000);
    SetChannel(0x00, 0x80, 0x7E0000, 16);
    rig.Write(0x4310, 0x00);
    rig.Write(0x4311, 0x80);
    rig.Write(0x4315, 5);
    rig.Write(0x4316, 0);
    const int32_t before = rig.scheduler().Time();
    rig.Write(0x420B, 0x03);
    // 8 + 2 x 8 + 21 x 8 = 192: 24 whole cycles of 8, nothing to wait at the end.
    EXPECT_EQ(rig.scheduler().Time() - before, 8 + 2 * 8 + (16 + 5) * 8);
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
    uint16_t TableAddress() { return TableAddressOf(0); }
    uint16_t TableAddressOf(uint32_t channel) {
        const uint32_t base = 0x4308 + channel * 0x10;
        return static_cast<uint16_t>(rig.Read(base) | (rig.Read(base + 1) << 8));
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
    EXPECT_EQ(TableAddress(), 0x8003) << "the end entry at $8002 was read after 128 lines";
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
        EXPECT_EQ(TableAddress(), 0x8001) << "at the entry's data";
        rig.RunToLine(2);
        EXPECT_EQ(TableAddress(), 0x8005) << "at line 2's data";
        EXPECT_EQ(console.Vram()[0], forced_blank ? 0xAA : 0x00);
        EXPECT_EQ(console.Vram()[2], forced_blank ? 0xBB : 0x00);
        EXPECT_EQ(console.Vram()[4], 0x00) << "line 2's byte is not sent yet";
        EXPECT_EQ(console.Registers().Get16(reg::Vmadd), 2) << "the address steps either way";
    }
    rig.Write(0x420C, 0x00);
}

// A direct entry's data lies in the table, and $43x8/$43x9 walk through it as it is sent;
// $43xA counts down as one byte with the repeat flag in bit 7, and reads so also once the
// channel is off in HDMAEN.
TEST_F(Hdma, RepeatEntryWalksTheTableAddressThroughItsData) {
    Table({0x83, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x00}, 0x07, 0x21);
    StartFrame();
    struct Step {
        uint16_t table;
        uint8_t counter;
        const char* why;
    } steps[] = {
        {0x8001, 0x83, "set-up: past the entry byte"},
        {0x8005, 0x82, "line 0 sent 4 bytes"},
        {0x8009, 0x81, "line 1"},
        {0x800E, 0x00, "line 2 sent the last 4 and the end entry was read, one past it"},
    };
    uint16_t line = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(TableAddress(), step.table) << step.why;
        EXPECT_EQ(rig.Read(0x430A), step.counter) << step.why;
        rig.RunToLine(++line);
    }
    rig.Write(0x420C, 0x00);
    EXPECT_EQ(rig.Read(0x430A), 0x00) << "the live byte, not what was written";
    rig.Write(0x430A, 0x9C);
    EXPECT_EQ(rig.Read(0x430A), 0x9C);
}

// Pattern 5 is pattern 1 twice, as in general DMA: B, B+1, B, B+1. The VRAM port shows where
// the bytes went: with VMAIN $80, $2118 writes the low byte and $2119 the high byte and steps.
TEST_F(Hdma, PatternsWriteTheirBBusOffsets) {
    struct Case {
        uint8_t pattern;
        uint8_t vram[4];
        const char* why;
    } cases[] = {
        {1, {0xA1, 0xA2, 0x00, 0x00}, "B, B+1"},
        {3, {0xA2, 0xA3, 0x00, 0xA4}, "B, B, B+1, B+1"},
        {4, {0xA1, 0xA2, 0x00, 0x00}, "B to B+3: the last two go to $211A and $211B"},
        {5, {0xA1, 0xA2, 0xA3, 0xA4}, "B, B+1, B, B+1: two whole words"},
    };
    for (const Case& c : cases) {
        rig.Write(0x2115, 0x80);
        Table({0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0x00}, c.pattern, 0x18);
        StartFrame();
        std::fill_n(console.Vram(), 8, uint8_t{0});
        rig.Write(0x2116, 0x00);
        rig.Write(0x2117, 0x00);
        rig.RunToLine(1); // forced blank is on after reset
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(console.Vram()[i], c.vram[i]) << c.why << ", byte " << i;
    }
    rig.Write(0x420C, 0x00);
}

// A board that keeps every address it is asked for, and answers reads with $EE.
class ListeningBoard final : public Mapper {
public:
    explicit ListeningBoard(Console* console) : Mapper(console) {}
    uint8_t Read(uint32_t address) override {
        reads.push_back(address & 0xFFFF);
        return 0xEE;
    }
    void Write(uint32_t address, uint8_t) override { writes.push_back(address & 0xFFFF); }
    std::vector<uint32_t> reads;
    std::vector<uint32_t> writes;
};

// The B bus carries eight address bits: BBAD plus a pattern's offset wraps from $21FF to $2100,
// never out to $2200, where a board (the SA-1's control registers) would take the byte. Of
// these, only $21FF is a B-bus address the board listens at. INIDISP and OAMADD show what
// arrived at the bottom of the page.
TEST_F(Hdma, BBusAddressWrapsWithinItsPageInDmaAndHdma) {
    struct Case {
        bool hdma;
        uint8_t dmap;
        uint8_t bytes[4];
        uint8_t inidisp;
        uint16_t oam_address;
        uint32_t board_writes; // at $21FF
        const char* why;
    } cases[] = {
        {false, 0x01, {0x8F, 0x05}, 0x05, 0x00, 1, "DMA pattern 1 from $FF: $21FF, then $2100"},
        {false, 0x03, {0x8F, 0x8E, 0x03, 0x07}, 0x07, 0x00, 2, "DMA pattern 3: $21FF x2, $2100 x2"},
        {false, 0x04, {0x8F, 0x05, 0x00, 0x21}, 0x05, 0x21, 1, "DMA pattern 4 on to $2102"},
        {true, 0x01, {0x8F, 0x06}, 0x06, 0x00, 1, "HDMA pattern 1"},
        {true, 0x03, {0x8F, 0x8E, 0x04, 0x08}, 0x08, 0x00, 2, "HDMA pattern 3"},
    };
    ListeningBoard board(&console);
    ASSERT_TRUE(rig.machine().InstallMapper(&board));
    for (const Case& c : cases) {
        rig.Write(0x420C, 0x00);
        rig.Write(0x2100, 0x80);
        rig.Write(0x2102, 0x00);
        rig.Write(0x2103, 0x00);
        board.writes.clear();
        const uint32_t count = (c.dmap & 7) == 1 ? 2 : 4;
        if (c.hdma) {
            Table({0x01, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3], 0x00}, c.dmap, 0xFF);
            StartFrame();
            rig.RunToLine(1);
            rig.Write(0x420C, 0x00);
        } else {
            std::copy_n(c.bytes, count, console.Wram() + 0x9000);
            SetChannel(c.dmap, 0xFF, 0x7E9000, static_cast<uint16_t>(count));
            rig.Write(0x420B, 0x01);
        }
        EXPECT_EQ(console.Registers()[reg::Inidisp], c.inidisp) << c.why;
        EXPECT_EQ(console.Registers().Get16(reg::OamAddress), c.oam_address) << c.why;
        EXPECT_EQ(board.writes, std::vector<uint32_t>(c.board_writes, 0x21FF)) << c.why;
    }
    EXPECT_TRUE(rig.machine().InstallMapper(nullptr)); // the board goes before the rig
}

// From the B bus the same addresses are read: $21FF and $2100, both unserved, ask the board.
TEST_F(Dma, BBusReadsWrapWithinTheirPage) {
    struct Case {
        uint8_t dmap;
        std::vector<uint32_t> board_reads;
        const char* why;
    } cases[] = {
        {0x81, {0x21FF, 0x2100, 0x21FF, 0x2100}, "pattern 1 from $FF: $21FF, $2100"},
        {0x83, {0x21FF, 0x21FF, 0x2100, 0x2100}, "pattern 3: $21FF twice, then $2100 twice"},
    };
    ListeningBoard board(&console);
    ASSERT_TRUE(rig.machine().InstallMapper(&board));
    for (const Case& c : cases) {
        board.reads.clear();
        SetChannel(c.dmap, 0xFF, 0x7E9000, 4);
        rig.Write(0x420B, 0x01);
        EXPECT_EQ(board.reads, c.board_reads) << c.why;
        EXPECT_EQ(console.Wram()[0x9003], 0xEE) << c.why;
    }
    EXPECT_TRUE(rig.machine().InstallMapper(nullptr));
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
        // Line 1 reads the end entry's line counter in the channel's counter slot.
        EXPECT_EQ(rig.scheduler().Time() - before - 1, c.cost) << c.why;
    }
}

// A line that uses up its entry fetches the next one at once, in the slot where it would have
// counted down: the line counter's read takes the slot's 8 clocks, and an indirect entry's
// pointer costs 8 per byte besides: 2 bytes for an entry, 1 for the end entry.
TEST_F(Hdma, EntryFetchTakesTheCounterSlotAndAddsItsPointerReads) {
    struct Case {
        uint8_t dmap;
        std::initializer_list<uint8_t> table;
        int32_t line0, line1;
        const char* why;
    } cases[] = {
        {0x00, {0x01, 0x11, 0x01, 0x22, 0x00}, 34, 34, "direct: the counter read is the slot"},
        {0x40, {0x01, 0x00, 0x90, 0x01, 0x01, 0x90, 0x00}, 34 + 16, 34 + 8, "indirect"},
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

// Eight indirect channels of pattern 3 (four bytes a line into $2111/$2112), all on one table.
// Each line costs 18, and for each channel 8 per byte sent, 8 for its counter slot (a count
// down, or the next entry's line counter) and 8 per pointer byte read.
TEST_F(Hdma, EightIndirectChannelsPayOneCounterSlotEachALine) {
    struct Case {
        uint8_t count; // of each of the table's three entries
        int32_t lines[4];
        const char* why;
    } cases[] = {
        {0x01,
         {18 + 8 * (32 + 8 + 16), 18 + 8 * (32 + 8 + 16), 18 + 8 * (32 + 8 + 8), 18},
         "an entry a line: sent, then the next entry or the end entry read; then none active"},
        {0x02,
         {18 + 8 * (32 + 8), 18 + 8 * (8 + 16), 18 + 8 * (32 + 8), 18 + 8 * (8 + 16)},
         "two lines an entry: sent and counted down, then the next entry read without a send"},
    };
    for (uint32_t i = 0; i < 4; ++i)
        console.Wram()[0x9000 + i] = static_cast<uint8_t>(i);
    for (const Case& c : cases) {
        // Three entries pointing at $9000, then the end entry.
        const uint8_t table[] = {c.count, 0x00, 0x90, c.count, 0x00, 0x90, c.count, 0x00, 0x90, 0};
        std::copy(std::begin(table), std::end(table), console.Wram() + 0x8000);
        for (uint32_t channel = 0; channel < 8; ++channel) {
            const uint32_t base = 0x4300 + channel * 0x10;
            rig.Write(base + 0, 0x43);
            rig.Write(base + 1, 0x11);
            rig.Write(base + 2, 0x00);
            rig.Write(base + 3, 0x80);
            rig.Write(base + 4, 0x7E);
            rig.Write(base + 7, 0x7E);
        }
        rig.Write(0x420C, 0xFF);
        StartFrame();
        for (uint16_t line = 0; line < 4; ++line) {
            if (line != 0)
                rig.RunToLine(line);
            rig.RunToClock(HdmaLineClock - 1);
            const int32_t before = rig.scheduler().Time();
            rig.Tick(1);
            EXPECT_EQ(rig.scheduler().Time() - before - 1, c.lines[line])
                << c.why << ", line " << line;
        }
        rig.Write(0x420C, 0x00);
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

// $43x5/$43x6 are the indirect address itself: an entry loads its pointer there and each byte
// sent steps it. An end entry still reads one byte of the next pointer: into $43x6, with $43x5
// cleared, and the table address ends two bytes past the entry.
TEST_F(Hdma, IndirectAddressIsDasAndTheEndEntryReadsOneMoreByte) {
    rig.Write(0x4307, 0x7E);
    Table({0x01, 0x00, 0x90, 0x00, 0x5B, 0x77}, 0x41, 0x21); // pattern 1 to CGADD, CGDATA
    StartFrame();
    EXPECT_EQ(Das(), 0x9000) << "the entry's pointer";
    EXPECT_EQ(TableAddress(), 0x8003);
    rig.RunToLine(1);
    EXPECT_EQ(Das(), 0x5B00) << "the end entry's following byte, low byte 0";
    EXPECT_EQ(TableAddress(), 0x8005) << "two past the end entry at $8003";
    EXPECT_EQ(rig.Read(0x430A), 0x00);
    rig.Write(0x420C, 0x00);

    Table({0x02, 0x00, 0x90, 0x00, 0x5B}, 0x40, 0x21); // pattern 0, sent on line 0 only
    StartFrame();
    rig.RunToLine(1);
    EXPECT_EQ(Das(), 0x9001) << "one byte sent from $9000 on line 0";
    rig.Write(0x420C, 0x00);
}

// The frame-start set-up begins at dot 1 of line 0 (clock 4, where the H counter reads 1) and
// has an overhead of 18 clocks as a line has, besides each channel's fetch: 8 for a direct
// entry, 24 for an indirect one, 8 for a direct end entry and 16 for an indirect one (its line
// counter and the pointer byte it still reads). The line's start lies 2 clocks before or after
// H = 0 by the frame's length, so the set-up's end is counted from dot 1.
TEST_F(Hdma, FrameStartSetUpBeginsAtDotOneAndCosts18BesidesItsFetches) {
    struct Case {
        uint8_t hdmaen;
        uint8_t dmap1;
        uint8_t entry1; // channel 1's first line counter
        int32_t cost;
        const char* why;
    } cases[] = {
        {0x00, 0x00, 0x01, 0, "no HDMA: nothing, no wait"},
        {0x01, 0x00, 0x01, 18 + 8, "one direct channel"},
        {0x02, 0x40, 0x01, 18 + 24, "one indirect channel"},
        {0x03, 0x40, 0x01, 18 + 8 + 24, "both"},
        {0x02, 0x00, 0x00, 18 + 8, "a direct end entry: its line counter"},
        {0x02, 0x40, 0x00, 18 + 16, "an indirect end entry: its line counter and one more byte"},
        {0x03, 0x40, 0x00, 18 + 8 + 16, "a direct entry and an indirect end entry"},
    };
    for (uint32_t i = 0; i < 8; ++i)
        console.Wram()[0x8000 + i] = 0x01; // entries of one line, harmless to CGADD
    rig.Write(0x4307, 0x7E);
    rig.Write(0x4317, 0x7E);
    for (const Case& c : cases) {
        Table({0x01, 0x00}, 0x00, 0x21);
        console.Wram()[0x8004] = c.entry1;
        rig.Write(0x4310, c.dmap1);
        rig.Write(0x4311, 0x21);
        rig.Write(0x4312, 0x04);
        rig.Write(0x4313, 0x80);
        rig.Write(0x4314, 0x7E);
        rig.Write(0x420C, c.hdmaen);
        rig.RunToLine(261);
        rig.RunToClock(LineClocks - 1);
        const int32_t before = rig.scheduler().Time();
        rig.Tick(1);
        if (c.hdmaen == 0)
            EXPECT_EQ(rig.scheduler().Time() - before - 1 + FrameRebaseClocks, 0) << c.why;
        else
            EXPECT_EQ(rig.scheduler().ClocksIntoLine(), 4 + c.cost) << c.why;
    }
    rig.Write(0x420C, 0x00);
}

// An HDMA that falls inside a general DMA ends the transfer of every channel it uses there for
// good: A1T is left at the next byte and DAS at the count not yet moved; a channel of the same
// write that had not started yet never starts. Channels HDMA does not use go on. Channel 1 is
// the HDMA channel writing INIDISP (forced blank on every line), and its general DMA, from the
// same registers with DAS 0, would write 64 KiB of its table's neighbourhood into INIDISP.
class HdmaInsideDma : public Hdma {
protected:
    struct Channel {
        uint16_t a1t;
        uint16_t das;
    };
    Channel Registers(uint32_t channel) {
        const uint32_t base = 0x4300 + channel * 0x10;
        return {static_cast<uint16_t>(rig.Read(base + 2) | (rig.Read(base + 3) << 8)),
                static_cast<uint16_t>(rig.Read(base + 5) | (rig.Read(base + 6) << 8))};
    }
    // HDMA on the channels of `hdmaen`, each from a repeat entry of 127 lines: channel 0 to
    // CGADD, channel 1 to INIDISP. As general DMA, channel 0 moves 1000 bytes of its table's
    // area into CGADD and channel 1 its 64 KiB into INIDISP.
    void Prepare(uint8_t hdmaen) {
        std::fill_n(console.Wram() + 0x8000, 0x200, uint8_t{0x80});
        console.Wram()[0x8000] = 0xFF;
        console.Wram()[0x8100] = 0xFF;
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const uint32_t base = 0x4300 + channel * 0x10;
            const uint16_t das = channel == 0 ? 1000 : 0;
            rig.Write(base + 0, 0x00);
            rig.Write(base + 1, channel == 0 ? 0x21 : 0x00);
            rig.Write(base + 2, 0x00);
            rig.Write(base + 3, static_cast<uint8_t>(0x80 + channel));
            rig.Write(base + 4, 0x7E);
            rig.Write(base + 5, static_cast<uint8_t>(das));
            rig.Write(base + 6, static_cast<uint8_t>(das >> 8));
        }
        rig.Write(0x420C, hdmaen);
    }
};

// The write comes at clock 200 of line 10 or 261, on a frame where that is 2 clocks before an
// edge of the DMA clock: the channel starts at clock 218, and with the refresh's 40 clocks at
// 533 byte i (from 40 on) ends at clock 266 + 8 i. A line's HDMA at clock 1107 comes after byte
// 106, 107 bytes in; the frame end at 1364 after byte 138, 139 bytes in.
TEST_F(HdmaInsideDma, EndsTheTransfersOfTheChannelsItUses) {
    struct Case {
        uint8_t hdmaen;
        uint8_t mdmaen;
        uint16_t line;
        Channel after[2];
        const char* why;
    } cases[] = {
        {0x02, 0x02, 10, {{0x8000, 1000}, {0x8100 + 107, 0x10000 - 107}}, "a line, one channel"},
        {0x02, 0x03, 10, {{0x8000 + 1000, 0}, {0x8100, 0}}, "channel 0 goes on; 1 never starts"},
        {0x03, 0x03, 10, {{0x8000 + 107, 1000 - 107}, {0x8100, 0}}, "HDMA on both: both end"},
        {0x02, 0x02, 261, {{0x8000, 1000}, {0x8100 + 139, 0x10000 - 139}}, "the frame start"},
        {0x03, 0x03, 261, {{0x8000 + 139, 1000 - 139}, {0x8100, 0}}, "the set-up, both channels"},
    };
    for (const Case& c : cases) {
        Prepare(c.hdmaen);
        do {
            rig.RunToLine(261);
            rig.RunToLine(0);
            rig.RunToLine(c.line);
            rig.RunToClock(200);
        } while (rig.scheduler().ClocksToDmaClockEdge() != 2);
        rig.Write(0x420B, c.mdmaen);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const Channel after = Registers(channel);
            if (channel == 1 && c.line == 261) {
                // The set-up then copied A1T into the table address and ran on from there.
                EXPECT_EQ(TableAddressOf(1), c.after[1].a1t + 1) << c.why;
            }
            EXPECT_EQ(after.a1t, c.after[channel].a1t) << c.why << ", channel " << channel;
            EXPECT_EQ(after.das, c.after[channel].das) << c.why << ", channel " << channel;
        }
        rig.RunToLine(static_cast<uint16_t>(c.line == 261 ? 5 : c.line + 5));
        EXPECT_EQ(Registers(1).a1t, c.after[1].a1t) << c.why << ": nothing more moved";
        EXPECT_EQ(console.Registers()[reg::Inidisp] & 0x80, 0x80) << c.why;
        rig.Write(0x420C, 0x00);
    }
}

// HDMAEN set in mid-frame: the frame-start set-up ran with the channel off, so it is active but
// no entry was fetched; it runs from what its registers hold: the line counter NLTR, the table
// address A2A (where a direct channel's data are) and the indirect address DAS.
TEST_F(Hdma, EnabledMidFrameRunsFromTheRegistersWithoutAFetch) {
    struct Case {
        uint8_t dmap;
        uint8_t nltr;
        uint8_t after_100;    // OAM byte 0 once line 100 is over
        uint8_t after_101[2]; // OAM bytes 0 and 1 once line 101 is over
        const char* why;
    } cases[] = {
        {0x00, 0x82, 0x01, {0x01, 0xA1}, "direct repeat, 2 lines: the bytes at A2A"},
        {0x40, 0x82, 0xD1, {0xD1, 0xD2}, "indirect repeat, 2 lines: the bytes at DAS"},
        {0x00, 0x01, 0x00, {0xA1, 0x00}, "no repeat: nothing on line 100, then the A2A entry"},
        {0x00, 0x03, 0x00, {0x00, 0x00}, "no repeat, 3 lines: nothing until the counter runs out"},
        {0x00, 0x00, 0x00, {0x01, 0x00}, "$00 counts down to $FF: repeat from line 101 on"},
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
        rig.Write(0x4300, c.dmap);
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
