// CPU-side register reads and writes: flags cleared on read, the controller ports' shift order,
// counter latches, the WRAM port, VRAM and OAM ports, scrolls, arithmetic and MEMSEL, the
// status register, the second port with the multitap, and the mode 7 product.
#include "core/board/mapper.h"
#include "core/console/console.h"
#include "core/cpu/main_bus.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"
#include "tests/support/console_rig.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <utility>
#include <vector>

namespace vorlan::core {
namespace {

// Drives the console as a program on the CPU would: the rig's Read and Write take bus addresses,
// while RunToLine, RunToClock and Tick move emulated time. Results are checked through further
// reads or directly in the register block, the latches and the memories. Each test gets its own
// rig, but the rows of a test share it, so loops put the position or the address registers back
// for the next row. The open bus and the page cost tables are static, so a test sets the open bus
// right before the read that depends on it.
class IoRegisters : public testing::Test {
protected:
    tests::ConsoleRig rig;
    // Bound to the rig's console, so it must be declared after rig: members are initialised in
    // order of declaration.
    Console& console = rig.console();
};

TEST_F(IoRegisters, NmiFlagReadsSetOnceAfterVblankStarts) {
    // Bit 7 of NMITIMEN only decides whether an NMI is raised; the flag has to behave alike with
    // it clear and set.
    for (uint8_t nmitimen : {0x00, 0x80}) {
        rig.Write(0x4200, nmitimen);
        rig.RunToLine(225);
        EXPECT_EQ(rig.Read(0x4210) & 0x80, 0x80) << "first read, NMITIMEN " << int(nmitimen);
        EXPECT_EQ(rig.Read(0x4210) & 0x80, 0) << "second read";
        // Leaves V-blank, so the next row sees the flag set by a new one.
        rig.RunToLine(0);
    }
}

// Only a read of $4210 itself clears the flag: a game may acknowledge its IRQ at $4211, or
// write $4210, and then wait for V-blank on $4210.
TEST_F(IoRegisters, NmiFlagSurvivesTheTimerAcknowledgeAndWrites) {
    const struct {
        uint32_t address;
        bool write;
        uint8_t value;
        const char* why;
    } cases[] = {
        {0x4211, false, 0, "a read of $4211 acknowledges the timer IRQ only"},
        {0x4210, true, 0x00, "a write of $4210 does nothing"},
        {0x4210, true, 0xFF, "a write of $4210 with every bit set does nothing"},
    };
    for (const auto& c : cases) {
        rig.RunToLine(225);
        if (c.write)
            rig.Write(c.address, c.value);
        else
            rig.Read(c.address);
        // Both reads are needed: the first proves the access above left the flag alone, the second
        // that the flag was still one that a read clears.
        EXPECT_EQ(rig.Read(0x4210) & 0x80, 0x80) << c.why;
        EXPECT_EQ(rig.Read(0x4210) & 0x80, 0) << c.why << ": the read cleared it";
        rig.RunToLine(0);
    }
}

TEST_F(IoRegisters, NmiFlagRegisterReadsCpuVersionTwoInItsLowBits) {
    for (uint8_t open : {0x00, 0xFF, 0x5A}) {
        // Differing low bits on the open bus (0, F and A) show that the version does not come from
        // there. Bits 6 to 4 are masked out and stay unchecked.
        MainBus::regs.open_bus = open;
        EXPECT_EQ(rig.Read(0x4210) & 0x0F, 0x02) << "open bus " << int(open);
    }
}

TEST_F(IoRegisters, JoypadPortShiftsFifteenDownThenOnes) {
    // The buttons are bits 15 to 0, with B on top; the upper half is all ones, which is what reads
    // past the sixteenth button return.
    console.LivePads()[0] = 0xFFFF0000u | 0x8000u; // B held
    rig.Write(0x4200, 0x01);
    rig.RunToLine(228);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rig.Read(0x4016), 1) << "read " << i << " shows bits 31 to 16 after auto-read";
    // Sixteen automatic and sixteen manual shifts make 32, where the counter wraps to the first
    // button.
    EXPECT_EQ(rig.Read(0x4016), 1) << "seventeenth read is the B button again";
    EXPECT_EQ(rig.Read(0x4016), 0) << "Y not held";
    rig.Write(0x4016, 1);
    rig.Write(0x4016, 0);
    EXPECT_EQ(rig.Read(0x4016), 1) << "pulsing the latch restarts at B";
    EXPECT_EQ(console.LatchedPads()[0] & 0xFFFF, 0x8000u);
    // The same word as bytes: $4218 has bits 7 to 0 and $4219 bits 15 to 8, where B is 0x80.
    EXPECT_EQ(rig.Read(0x4218), 0x00);
    EXPECT_EQ(rig.Read(0x4219), 0x80);
}

TEST_F(IoRegisters, LatchHeldHighCyclesTheMouseSensitivity) {
    rig.Write(0x4016, 1);
    // The sensitivity starts at 0 and counts modulo 3, one step per read while the latch is high.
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
    // Two accesses at six clocks each. The exact 12 also shows that the rig's Read and Write
    // charge no time of their own.
    EXPECT_EQ(rig.scheduler().Time() - before, 12);
}

TEST_F(IoRegisters, CounterLatchReadsLowThenHighByte) {
    rig.RunToLine(300 % 262);
    rig.RunToClock(1200);
    rig.Read(0x2137);
    // Reading $213F puts the low/high selection of both counters back to the low byte, so the next
    // read of $213C starts there.
    rig.Read(0x213F);
    const uint16_t h = console.Latches().Get16(latch::LatchedH);
    // The counter runs in dots of four clocks: 1200 / 4 = 300 = 0x12C, a value above 255, so that
    // the high byte has something to show.
    EXPECT_EQ(h, 1200 / 4);
    EXPECT_EQ(rig.Read(0x213C), h & 0xFF);
    EXPECT_EQ(rig.Read(0x213C) & 1, h >> 8);
    EXPECT_EQ(rig.Read(0x213D), console.VCounter() & 0xFF);
}

TEST_F(IoRegisters, WramPortWrapsAtTheTopOfWram) {
    console.Wram()[WramBytes - 1] = 0x9C;
    // The address has 17 bits, spread over three registers: 0x1FFFF, the last byte of the 128 KB.
    // The read below steps it to 0, not to 0x20000.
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
        // Register 5 keeps its value, so the zeros above are not just writes that never arrived.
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
    // Word 0x1000 is byte 0x2000. The data is lost, but the write of $2119 still steps the address
    // once.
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
    // VRAM is addressed in words, so 0x1234 is found at byte 0x2468.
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
    // Only the low byte is written, so the address does not step and one byte lands at 0x12.
    rig.Write(0x2118, 0x77);
    // Word $0021: (w & 0xFF00) | ((w & 0x1F) << 3) | ((w >> 5) & 7) = $0009.
    EXPECT_EQ(console.Vram()[0x0009 * 2], 0x77);
}

TEST_F(IoRegisters, ScrollWritesComposeFromTheWriteLatch) {
    // The first write leaves 0x34 in both the latch and the high byte of the scroll. The second
    // gives 0x12 << 8, then 0x34 & 0xF8 = 0x30 from the latch, then 0x34 & 7 = 4 from the old high
    // byte: 0x1234. The mode 7 scroll takes the two bytes unmixed.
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
        // The product has to be read before the division, because the remainder goes to the same
        // two registers. The results are read without letting time pass.
        EXPECT_EQ(rig.Read(0x4216) | (rig.Read(0x4217) << 8), c.product) << c.why;
        rig.Write(0x4204, static_cast<uint8_t>(c.dividend));
        rig.Write(0x4205, static_cast<uint8_t>(c.dividend >> 8));
        rig.Write(0x4206, c.divisor);
        // Dividing by zero gives a quotient of 0xFFFF and returns the dividend as remainder; no
        // host division may run with that divisor.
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
    // The third byte is dropped and the write address stays at 272. OAMADD itself is kept apart
    // and still holds 271, which is why the reads below find the two bytes again.
    EXPECT_EQ(console.Latches().Get16(latch::OamWriteAddress), 272);
    // Reading back at OAMADD 271.
    EXPECT_EQ(rig.Read(0x2138), 0x11);
    EXPECT_EQ(rig.Read(0x2138), 0x22);
}

TEST_F(IoRegisters, CgramRoundTripsColoursAndMasksBit15) {
    rig.Write(0x2121, 5);
    rig.Write(0x2122, 0xFF);
    rig.Write(0x2122, 0xFF);
    // Each colour takes two bytes, so colour 5 lies at 10 and 11; of the 0xFF written last only
    // seven bits are kept.
    EXPECT_EQ(console.Cgram()[10], 0xFF);
    EXPECT_EQ(console.Cgram()[11], 0x7F);
    rig.Write(0x2121, 5);
    EXPECT_EQ(rig.Read(0x213B), 0xFF);
    // Bit 7 is not stored: it reads back as the low byte's, still on the picture chip's bus.
    EXPECT_EQ(rig.Read(0x213B), 0xFF);
    // The colour address steps after the second byte, not after each read.
    EXPECT_EQ(console.Registers()[reg::Cgadd], 6);
}

// Each of the two picture chips answers the bits a register leaves undriven from the last byte
// it put on its own bus. The CPU's open bus is set against the expected bits, so it never shows.
TEST_F(IoRegisters, UndrivenBitsComeFromThePictureChipsOwnBus) {
    const uint8_t colours[] = {0xBC, 0x1A, 0x43, 0x65}; // $1ABC (written as $9ABC), $6543
    std::copy(std::begin(colours), std::end(colours), console.Cgram());
    // Word 0 lets a row choose what the first chip's bus holds: $2139 puts 0xFF there and $213A
    // puts 0x00.
    console.Vram()[0] = 0xFF;
    console.Vram()[1] = 0x00;
    rig.RunToLine(0x55);
    rig.RunToClock(1200); // H latch 300 = $12C
    const struct {
        std::vector<uint32_t> reads; // the last one is checked
        uint8_t cpu_open_bus;
        uint8_t mask;
        uint8_t expected;
        const char* why;
    } cases[] = {
        {{0x213B, 0x213B}, 0x21, 0xFF, 0x9A, "a colour's bit 15 is the low byte's bit 7"},
        {{0x213B, 0x213B, 0x213B, 0x213B}, 0xFF, 0xFF, 0x65, "a clear bit 7 on the bus stays"},
        {{0x2137, 0x213C, 0x213C}, 0x00, 0xFF, 0x2D, "H latch high: bit 0, then $2C's bits"},
        {{0x2137, 0x213D, 0x213D}, 0xFF, 0xFF, 0x54, "V latch high: bit 0, then $55's bits"},
        {{0x2139, 0x213E}, 0x00, 0x10, 0x10, "STAT77 bit 4 from the first chip's $FF"},
        {{0x213A, 0x213E}, 0xFF, 0x10, 0x00, "STAT77 bit 4 from the first chip's $00"},
        {{0x213A, 0x213B, 0x213E}, 0xFF, 0x10, 0x00, "the second chip's bus is its own"},
        {{0x213B, 0x213F}, 0x00, 0x20, 0x20, "STAT78 bit 5 from the second chip's $BC"},
        {{0x213B, 0x213B, 0x213B, 0x2139, 0x213F}, 0xFF, 0x20, 0x00, "$43 there, not $FF"},
    };
    for (const auto& c : cases) {
        // Each row starts again at colour 0, low byte, and at VRAM word 0.
        rig.Write(0x2121, 0);
        rig.Write(0x2116, 0);
        rig.Write(0x2117, 0);
        for (size_t i = 0; i + 1 < c.reads.size(); ++i)
            rig.Read(c.reads[i]);
        // Set after the preparing reads, since they may leave their own value on the CPU's bus.
        // Example: the second read of $213B gives 0x1A, and bit 7 of 0xBC makes it 0x9A, while the
        // 0x21 here would have left bit 7 clear.
        MainBus::regs.open_bus = c.cpu_open_bus;
        EXPECT_EQ(rig.Read(c.reads.back()) & c.mask, c.expected) << c.why;
    }
    // A reset empties both buses: the V latch's high byte (its flip-flop starts there).
    rig.Read(0x213B);
    console.Reset(false);
    MainBus::regs.open_bus = 0xFF;
    EXPECT_EQ(rig.Read(0x213D), 0x00) << "after a reset";
}

TEST_F(IoRegisters, PictureChipBusesTravelInAState) {
    rig.Write(0x2121, 0);
    rig.Write(0x2122, 0xBC);
    rig.Write(0x2122, 0x9A);
    rig.Write(0x2121, 0);
    // The state is saved between the two bytes of a colour, so the byte selection has to travel as
    // well as the bus.
    rig.Read(0x213B); // the second chip's bus now holds $BC
    StateSerializer saved;
    rig.machine().SaveState(saved);
    // These reads move the first console on, so a value taken from it instead of from the saved
    // state would differ.
    rig.Read(0x213B);
    rig.Read(0x2139);
    tests::ConsoleRig other;
    ASSERT_TRUE(other.machine().LoadState(saved));
    // Cleared after the load, so bit 7 of the expected 0x9A cannot come from the CPU's bus.
    MainBus::regs.open_bus = 0x00;
    EXPECT_EQ(other.Read(0x213B), 0x9A) << "bit 7 from the saved bus";
}

TEST_F(IoRegisters, RewritingMemselLeavesTheCostTablesAlone) {
    // Bank 0x80 lies in the half of the address space where MEMSEL applies: 6 clocks when set, 8
    // when clear.
    const uint32_t page = MemoryMap::PageOf(0x808000);
    rig.Write(0x420D, 1);
    EXPECT_EQ(MemoryMap::cost1[page], 6u);
    MemoryMap::cost1[page] = 99; // a marker: a rebuild would overwrite it
    rig.Write(0x420D, 1);
    EXPECT_EQ(MemoryMap::cost1[page], 99u);
    // A real change has to rebuild the table, which replaces the marker.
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
    // The write is held back at first; it reaches the port only after time has passed and
    // ApplyPortWrites has run.
    EXPECT_EQ(console.ApuPortsOut()[1], 0);
    rig.Tick(2);
    console.ApplyPortWrites();
    EXPECT_EQ(console.ApuPortsOut()[1], 0x5A);
}

// A board that logs the writes it is handed.
class WriteLoggingBoard final : public Mapper {
public:
    explicit WriteLoggingBoard(Console* console) : Mapper(console) {}
    void Write(uint32_t address, uint8_t value) override { writes.push_back({address, value}); }

    std::vector<std::pair<uint32_t, uint8_t>> writes;
};

// Writes at the edges of the B-bus ranges: a register stored as written takes the byte at its
// place in the register block and changes nothing else; the read-only addresses take nothing,
// and the addresses past the WRAM port go to the board.
TEST_F(IoRegisters, BBusWritesAtTheRangeEdgesReachTheirPlace) {
    // No loop index is ever -1, so a row with Nowhere expects every byte of the register block
    // unchanged.
    constexpr int32_t Nowhere = -1;
    struct Case {
        uint32_t address;
        int32_t offset; // in the register block, or Nowhere
        bool to_board;
        const char* why;
    } cases[] = {
        {0x2101, reg::Obsel, false, "OBSEL"},
        {0x2105, reg::Bgmode, false, "the first of BGMODE to BG34NBA"},
        {0x210C, reg::Bgmode + 7, false, "the last of BGMODE to BG34NBA"},
        {0x2115, reg::Vmain, false, "VMAIN"},
        {0x211A, reg::M7sel, false, "M7SEL, between the VRAM ports and the matrix"},
        {0x2123, reg::W12sel, false, "the first of W12SEL to CGADSUB"},
        {0x2131, reg::W12sel + 14, false, "the last of W12SEL to CGADSUB"},
        {0x2134, Nowhere, false, "the first read-only register"},
        {0x213F, Nowhere, false, "the last read-only register"},
        {0x2184, Nowhere, true, "the first address past the WRAM port"},
        {0x21FF, Nowhere, true, "the last B-bus address"},
    };
    WriteLoggingBoard board(&console);
    // The board is local to this test while the console outlives it, so the installed one is kept
    // and put back before the end.
    Mapper* const installed = console.Board();
    console.SetMapper(&board);
    console.ReadIo(0x2134); // events due at this clock are handled before the first snapshot
    for (const Case& c : cases) {
        board.writes.clear();
        // Copies, taken anew for each row, because the rows before have already changed the block.
        const RegisterBlock before = console.Registers();
        const LatchBlock latches_before = console.Latches();
        rig.Write(c.address, 0xA5);
        for (int32_t i = 0; i < static_cast<int32_t>(RegisterBlockBytes); ++i) {
            // Only the byte at the row's offset may become 0xA5; a write that spills into a
            // neighbour fails at that neighbour's index.
            const uint8_t expected = i == c.offset ? 0xA5 : before[static_cast<uint32_t>(i)];
            EXPECT_EQ(console.Registers()[static_cast<uint32_t>(i)], expected)
                << c.why << ": register byte " << i;
        }
        EXPECT_TRUE(console.Latches().bytes == latches_before.bytes) << c.why;
        const std::vector<std::pair<uint32_t, uint8_t>> expected_writes =
            c.to_board ? std::vector<std::pair<uint32_t, uint8_t>>{{c.address, 0xA5}}
                       : std::vector<std::pair<uint32_t, uint8_t>>{};
        EXPECT_EQ(board.writes, expected_writes) << c.why;
    }
    console.SetMapper(installed);
    // The four APU ports repeat up to $217F.
    rig.Write(0x2140, 0x11);
    // The low two bits of the address choose the port: $217F ends in binary 11, so it is port 3.
    rig.Write(0x217F, 0x44);
    rig.Tick(2);
    console.ApplyPortWrites();
    EXPECT_EQ(console.ApuPortsOut()[0], 0x11);
    EXPECT_EQ(console.ApuPortsOut()[3], 0x44);
}

TEST_F(IoRegisters, StatusShowsTheBlanksAndTheAutomaticJoypadRead) {
    struct Case {
        uint16_t line;
        int32_t clock;
        bool overscan;
        uint8_t expected;
        const char* why;
    } cases[] = {
        {10, 100, false, 0x00, "inside the picture"},
        {10, 1100, false, 0x40, "H-blank from clock 1091"},
        {224, 100, false, 0x00, "the last line of the picture"},
        {225, 100, false, 0x81, "V-blank; the joypad read runs for three lines"},
        {227, 1100, false, 0xC1, "the third line of the read, in H-blank"},
        {228, 100, false, 0x80, "the read is over"},
        {239, 100, true, 0x00, "with overscan the picture goes on to line 239"},
        {241, 100, true, 0x81, "and V-blank starts at 240"},
        {0, 100, false, 0x00, "line 0 ends V-blank"},
    };
    MainBus::regs.open_bus = 0xFF; // bits 5-1 come from it
    for (const Case& c : cases) {
        rig.RunToLine(0); // a new frame, so the V-blank start line applies from its start
        rig.Write(0x2133, c.overscan ? 0x04 : 0x00);
        rig.RunToLine(c.line);
        rig.RunToClock(c.clock);
        EXPECT_EQ(rig.Read(0x4212), c.expected | 0x3E) << c.why;
        rig.RunToLine(1);
    }
}

TEST_F(IoRegisters, SecondPortAndTheMultitapShiftThePadsWrioSelects) {
    struct Case {
        int32_t controller;
        uint8_t wrio;
        // Bit 0 of a read belongs to the first pad of the pair and bit 1 to the second. With WRIO
        // bit 7 clear, SELECT of pad 4 is its third button and gives 1 on the third read; START of
        // pad 5 gives 2 on the fourth.
        uint8_t reads[4];
        uint8_t pad_bytes[4]; // $421C-$421F: bits 7-0 and 15-8 of the two pads shown there
        const char* why;
    } cases[] = {
        {0, 0x80, {1, 0, 0, 0}, {0x00, 0x80, 0x00, 0x40}, "joypads: pad 2 only on bit 0"},
        {2, 0x80, {1, 2, 0, 0}, {0x00, 0x80, 0x00, 0x40}, "multitap, WRIO bit 7 set: pads 2, 3"},
        {2, 0x00, {0, 0, 1, 2}, {0x00, 0x20, 0x00, 0x10}, "multitap, WRIO bit 7 clear: pads 4, 5"},
    };
    // The latched words are set directly, so no automatic read is needed and the order of the pads
    // in the array is tested as it is.
    uint32_t* latched = console.LatchedPads();
    latched[1] = 0xFFFF8000u; // pad 2: B
    latched[2] = 0xFFFF4000u; // pad 3: Y
    latched[3] = 0xFFFF2000u; // pad 4: SELECT
    latched[4] = 0xFFFF1000u; // pad 5: START
    for (const Case& c : cases) {
        rig.settings().controller_type = c.controller;
        rig.Write(0x4201, c.wrio);
        rig.Write(0x4016, 1);
        rig.Write(0x4016, 0); // restarts every bit counter
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(rig.Read(0x4017), c.reads[i]) << c.why << ", read " << i;
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(rig.Read(0x421C + i), c.pad_bytes[i]) << c.why << ", $421C + " << i;
    }
    rig.settings().controller_type = 0;
}

// The automatic read leaves the counter of the pair WRIO bit 7 selected at 16 (past the buttons)
// and the other at 0, so switching WRIO afterwards reads the other pair from its first button.
TEST_F(IoRegisters, MultitapAutoReadSetsTheCountersByWrio) {
    struct Case {
        uint8_t wrio_at_read, wrio_after;
        // Each pair of pads has its own counter: port2_counter for pads 2 and 3, multitap_counter
        // for pads 4 and 5.
        uint32_t port2_counter, multitap_counter;
        uint8_t first_4017;
        uint8_t high_bytes[2]; // $421D, $421F
        const char* why;
    } cases[] = {
        {0x80, 0x80, 16, 0, 3, {0x80, 0x00}, "pads 2, 3 read: their bits 31-16 come next"},
        {0x00, 0x00, 0, 16, 3, {0x00, 0x80}, "pads 4, 5 read: their bits 31-16 come next"},
        {0x00, 0x80, 0, 16, 1, {0x80, 0x00}, "then pads 2, 3 start at B: pad 2 holds it"},
        {0x80, 0x00, 16, 0, 2, {0x00, 0x80}, "then pads 4, 5 start at B: pad 5 holds it"},
    };
    rig.settings().controller_type = 2;
    uint32_t* live = console.LivePads();
    live[1] = 0xFFFF8000u; // pad 2: B
    live[2] = 0xFFFF0000u;
    live[3] = 0xFFFF0000u;
    live[4] = 0xFFFF8000u; // pad 5: B
    // Enabled once for all rows; each row then gets its own automatic read in the V-blank it runs
    // through.
    rig.Write(0x4200, 0x01);
    for (const Case& c : cases) {
        // Has to be written before V-blank, since the automatic read goes by the value WRIO has at
        // that time.
        rig.Write(0x4201, c.wrio_at_read);
        rig.RunToLine(228);
        EXPECT_EQ(console.Latches().Get32(latch::Port1Counter), 16u) << c.why;
        EXPECT_EQ(console.Latches().Get32(latch::Port2Counter), c.port2_counter) << c.why;
        EXPECT_EQ(console.Latches().Get32(latch::MultitapCounter), c.multitap_counter) << c.why;
        // Switching the pair moves no counter. In the third row pads 4 and 5 are at 16, so pads 2
        // and 3 start at 0: pad 2 gives B on bit 0 and pad 3 nothing, together 1. Without the
        // switch both pads deliver ones and the read gives 3.
        rig.Write(0x4201, c.wrio_after);
        EXPECT_EQ(rig.Read(0x421D), c.high_bytes[0]) << c.why;
        EXPECT_EQ(rig.Read(0x421F), c.high_bytes[1]) << c.why;
        EXPECT_EQ(rig.Read(0x4017), c.first_4017) << c.why;
        rig.Write(0x4016, 1);
        EXPECT_EQ(rig.Read(0x4017), 2) << c.why << ": the latch high shows the multitap";
        rig.Write(0x4016, 0);
        // Back to the picture, so the next row can set WRIO ahead of the next V-blank.
        rig.RunToLine(0);
    }
    rig.settings().controller_type = 0;
}

TEST_F(IoRegisters, SecondPortWithTheLatchHighAnswersByController) {
    struct Case {
        int32_t controller;
        uint8_t answer;
        uint32_t sensitivity_after;
        const char* why;
    } cases[] = {
        {0, 0, 0, "joypads: 0, the sensitivity stays"},
        {1, 0, 1, "mouse: 0, and the sensitivity advances"},
        {2, 2, 0, "multitap: 2 tells that it is there"},
    };
    for (const Case& c : cases) {
        rig.settings().controller_type = c.controller;
        // Set back to 0 each time, so the step seen in the mouse row is not carried into the
        // multitap row.
        console.Latches().Set32(latch::MouseSensitivity, 0);
        rig.Write(0x4016, 1);
        EXPECT_EQ(rig.Read(0x4017), c.answer) << c.why;
        EXPECT_EQ(console.Latches().Get32(latch::MouseSensitivity), c.sensitivity_after) << c.why;
        rig.Write(0x4016, 0);
    }
    rig.settings().controller_type = 0;
}

TEST_F(IoRegisters, OnlyAFallingWrioBit7LatchesTheCounters) {
    struct Case {
        uint8_t first, second;
        bool latches;
        const char* why;
    } cases[] = {
        {0x80, 0x00, true, "bit 7 falls"},
        {0x00, 0x80, false, "bit 7 rises"},
        {0x80, 0xFF, false, "bit 7 stays set"},
        {0x00, 0x00, false, "bit 7 stays clear"},
    };
    for (const Case& c : cases) {
        rig.RunToLine(20);
        rig.Write(0x4201, c.first);
        // Cleared only after the first write, because that write can latch by itself: in the last
        // row it takes bit 7 down from the 0xFF of the row before.
        console.Latches()[latch::CountersLatched] = 0;
        // A marker that the latch cannot produce here, since clock 800 would store 200.
        console.Latches().Set16(latch::LatchedH, 0x1FF);
        rig.RunToClock(800);
        rig.Write(0x4201, c.second);
        EXPECT_EQ(console.Latches()[latch::CountersLatched], c.latches ? 1 : 0) << c.why;
        EXPECT_EQ(console.Latches().Get16(latch::LatchedH), c.latches ? 800 / 4 : 0x1FF) << c.why;
        if (c.latches) {
            EXPECT_EQ(console.Latches().Get16(latch::LatchedV), 20) << c.why;
        }
        rig.RunToLine(21);
    }
}

TEST_F(IoRegisters, Mode7ProductIsSignedMatrixATimesTheHighByteOfB) {
    struct Case {
        uint16_t m7a;
        uint8_t m7b_high;
        uint32_t product; // 24 bits as $2134-$2136 read
        const char* why;
    } cases[] = {
        {0x0100, 0x02, 0x000200, "plain"},
        {0xFFFF, 0x01, 0xFFFFFF, "-1 x 1"},
        {0x8000, 0x80, 0x400000, "-32768 x -128, the largest product"},
        {0x7FFF, 0x7F, 0x3F7F81, "32767 x 127"},
        {0x7FFF, 0x80, 0xC00080, "32767 x -128"},
    };
    for (const Case& c : cases) {
        // Both matrix registers are written low byte first. Only the second write to $211C
        // supplies the 8-bit factor.
        rig.Write(0x211B, static_cast<uint8_t>(c.m7a));
        rig.Write(0x211B, static_cast<uint8_t>(c.m7a >> 8));
        rig.Write(0x211C, 0x55); // the low byte plays no part
        rig.Write(0x211C, c.m7b_high);
        // The product is a 24-bit two's complement number: 32767 x -128 = -4194176, which reads as
        // 0xC00080.
        const uint32_t product = rig.Read(0x2134) | (rig.Read(0x2135) << 8) |
                                 (static_cast<uint32_t>(rig.Read(0x2136)) << 16);
        EXPECT_EQ(product, c.product) << c.why;
    }
}

// Reads and writes differ past the end: a write there is dropped, while a read takes the address
// modulo the table's 272 words.
TEST_F(IoRegisters, OamReadsPastTheTableWrapToItsStart) {
    struct Case {
        uint16_t oamadd;
        uint8_t low, high;
        uint16_t next;
        const char* why;
    } cases[] = {
        {0, 0x10, 0x11, 1, "the first word"},
        {271, 0x20, 0x21, 0, "the last word; the address wraps after the high byte"},
        {272, 0x10, 0x11, 1, "one past the table reads the first word"},
        {511, 0x30, 0x31, 240, "the largest address stays inside the 544 bytes"},
    };
    console.Oam()[0] = 0x10;
    console.Oam()[1] = 0x11;
    console.Oam()[542] = 0x20;
    console.Oam()[543] = 0x21;
    // Word 239 is byte 478. Without the wrap, address 511 would ask for byte 1022, far behind the
    // 544 bytes.
    console.Oam()[478] = 0x30; // word 511 % 272 = 239
    console.Oam()[479] = 0x31;
    for (const Case& c : cases) {
        rig.Write(0x2102, static_cast<uint8_t>(c.oamadd));
        rig.Write(0x2103, static_cast<uint8_t>(c.oamadd >> 8));
        EXPECT_EQ(rig.Read(0x2138), c.low) << c.why;
        EXPECT_EQ(rig.Read(0x2138), c.high) << c.why;
        // The stored address is wrapped as well: 272 has become 0 and steps to 1, and 511 has
        // become 239 and steps to 240.
        EXPECT_EQ(console.Registers().Get16(reg::OamAddress), c.next) << c.why;
    }
}

} // namespace
} // namespace vorlan::core
