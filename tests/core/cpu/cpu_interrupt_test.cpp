// Interrupt lines, interrupt entry, WAI and STP, and the "CPUR" chunk: first on the bare
// processor (flat map, no scheduler), then in a whole machine whose scheduler raises NMI and
// IRQ from its scanline events while the CPU runs a small program from the cartridge.
#include "core/machine/machine.h"
#include "core/scheduler/scheduler.h"
#include "core/state/state_block.h"
#include "tests/core/cpu/flat_cpu_fixture.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_rom.h"

#include <string>

namespace vorlan::core {
namespace {

// Master clocks for one byte access at the flat map's default page cost. The expected totals below
// count accesses in multiples of it and add internal cycles at 6 clocks each.
constexpr uint32_t C = FlatCpuFixture::PageClocks;

// Interrupt entry happens inside SetInterruptLine itself, so a test places the CPU with Start,
// changes a line, and then reads registers, stack and clocks with no step in between. No handler
// code is executed here; the PC after entry is what shows which vector was taken.
class CpuInterrupts : public FlatCpuFixture {
protected:
    void SetUp() override {
        FlatCpuFixture::SetUp();
        CpuVectors& v = GetConsole().Cartridge().Vectors();
        // Four different targets, so that the PC after entry tells NMI from IRQ and native mode
        // from emulation mode.
        v.native_nmi = 0x9000;
        v.native_irq = 0xA000;
        v.emulation_nmi = 0xB000;
        v.emulation_irq = 0xC000;
    }
    // The 24-bit address overrides pbr and pc in the given registers: 0x123456 becomes bank 0x12
    // and pc 0x3456. A caller therefore sets only the other fields.
    void Start(uint32_t at, CpuRegisterValues regs) {
        regs.pbr = static_cast<uint8_t>(at >> 16);
        regs.pc = static_cast<uint16_t>(at);
        Cpu().SetRegisters(regs);
    }
    // PBR() returns the bank already shifted into bits 16 to 23 (bank 0x56 reads as 0x560000), so
    // a plain OR with PC gives the full address.
    uint32_t FullPc() { return Cpu().PBR() | Cpu().PC(); }
};

TEST_F(CpuInterrupts, NmiInNativeModePushesPbrPcAndStatusAndCostsItsAccesses) {
    SetPageCost(0x00F, 6); // the vector page: its cost is charged twice
    Start(0x123456, {.s = 0x01FF, .p = Narrow | 0x08, .e = 0});
    // The entry runs to its end within this call; everything checked below is its result.
    Cpu().SetInterruptLine(NmiLine, true);
    EXPECT_EQ(Memory()[0x0001FF], 0x12);
    EXPECT_EQ(Memory()[0x0001FE], 0x34);
    EXPECT_EQ(Memory()[0x0001FD], 0x56);
    EXPECT_EQ(Memory()[0x0001FC], 0x38);
    EXPECT_EQ(Cpu().S(), 0x01FB);
    EXPECT_EQ(FullPc(), 0x009000u);
    EXPECT_EQ(Cpu().P() & 0x0C, 0x04) << "I set, decimal cleared";
    // In order: 12 internal clocks, one push for PBR, two for PC, one for P, then the two vector
    // bytes at the cost of 6 set above. The vector page has its own cost so that charging it at
    // the stack's rate would show.
    EXPECT_EQ(MainCpu::TakeRunningClocks(), 12 + C + 2 * C + C + 2 * 6);
}

TEST_F(CpuInterrupts, IrqInEmulationModePushesPcAndStatusWithTheBreakFlagClear) {
    Start(0x001234, {.s = 0x01FF, .p = 0x00, .e = 1});
    Cpu().SetInterruptLine(IrqLine, true);
    EXPECT_EQ(Memory()[0x0001FF], 0x12);
    EXPECT_EQ(Memory()[0x0001FE], 0x34);
    EXPECT_EQ(Memory()[0x0001FD], 0x20) << "bit 5 reads 1; bit 4 clear tells IRQ from BRK";
    EXPECT_EQ(Cpu().S(), 0x01FC);
    EXPECT_EQ(FullPc(), 0x00C000u);
    // Emulation mode pushes no PBR, so there are three pushes instead of four, and the vector page
    // keeps the default cost: 12 + 5 * C in all.
    EXPECT_EQ(MainCpu::TakeRunningClocks(), 12 + 2 * C + C + 2 * C);
}

// One sequence of line changes from a fresh start, with the number of interrupt entries it must
// cause.
struct LineCase {
    const char* why;
    uint8_t i; // the I flag going in
    // Line number and new level, applied in this order.
    std::vector<std::pair<int, bool>> changes;
    uint32_t want_entries;
};

// clang-format off
const LineCase LineCases[] = {
    {"NMI is taken on the rising edge only", 0, {{NmiLine, true}, {NmiLine, true}}, 1},
    {"NMI released and asserted again is taken again", 0,
     {{NmiLine, true}, {NmiLine, false}, {NmiLine, true}}, 2},
    {"NMI is taken whatever I is", 1, {{NmiLine, true}}, 1},
    {"IRQ with I set enters nothing", 1, {{IrqLine, true}}, 0},
    {"IRQ with I clear enters, and the entry sets I", 0, {{IrqLine, true}, {IrqLine, true}}, 1},
    {"lines other than NMI and IRQ are ignored", 0, {{0, true}, {3, true}, {-1, true}}, 0},
};
// clang-format on

TEST_F(CpuInterrupts, LinesEnterAsTheirKindWants) {
    for (const LineCase& c : LineCases) {
        SCOPED_TRACE(c.why);
        // Cases leave their lines asserted. Without this clear, the second case would begin with
        // NMI already high from the first, its first assertion would be no rising edge, and it
        // would count one entry instead of two.
        GetConsole().Latches()[latch::InterruptLines] = 0;
        Start(0x008000, {.s = 0x01FF, .p = static_cast<uint8_t>(Narrow | c.i << 2), .e = 0});
        for (const auto& [line, asserted] : c.changes)
            Cpu().SetInterruptLine(line, asserted);
        // Nothing pulls the stack between entries, so its depth counts them: two entries leave S
        // at 0x01F7, and 8 / 4 = 2.
        EXPECT_EQ((0x01FF - Cpu().S()) / 4, c.want_entries) << "four bytes per native entry";
        EXPECT_FALSE(Cpu().IsLineAsserted(0));
        EXPECT_FALSE(Cpu().IsLineAsserted(3));
    }
}

TEST_F(CpuInterrupts, LineBitsLiveInTheConsoleLatch) {
    Start(0x008000, {.p = Narrow | 0x04, .e = 0});
    Cpu().SetInterruptLine(IrqLine, true);
    EXPECT_TRUE(Cpu().IsLineAsserted(IrqLine));
    // The latch holds one bit per line: bit 1 for IRQ, bit 0 for NMI. IRQ alone reads 2, and both
    // together read 3.
    EXPECT_EQ(GetConsole().Latches()[latch::InterruptLines], 2);
    Cpu().SetInterruptLine(NmiLine, true);
    EXPECT_EQ(GetConsole().Latches()[latch::InterruptLines], 3);
    Cpu().SetInterruptLine(IrqLine, false);
    EXPECT_FALSE(Cpu().IsLineAsserted(IrqLine));
    EXPECT_TRUE(Cpu().IsLineAsserted(NmiLine));
}

TEST_F(CpuInterrupts, WaiWithTheIrqLineAssertedGoesOnAtOnce) {
    Start(0x008000, {.p = Narrow | 0x04, .e = 0});
    Cpu().SetInterruptLine(IrqLine, true);
    Poke(0x008000, {0xCB});
    // One opcode fetch plus two internal cycles of 6 clocks.
    EXPECT_EQ(StepClocks(), C + 12);
    EXPECT_FALSE(Cpu().IsWaiting());
    EXPECT_EQ(Cpu().PC(), 0x8001);
}

TEST_F(CpuInterrupts, WaiHaltsUntilAnIrqWakesItPastTheWaiWithoutEntryWhenISet) {
    Poke(0x008000, {0xCB, 0xEA});
    Start(0x008000, {.s = 0x01FF, .p = Narrow | 0x04, .e = 0});
    EXPECT_EQ(StepClocks(), C + 12);
    EXPECT_TRUE(Cpu().IsWaiting());
    // While waiting, PC stays on the WAI opcode, so a further step fetches and runs it again. That
    // keeps clocks passing while the CPU is halted.
    EXPECT_EQ(Cpu().PC(), 0x8000);
    EXPECT_EQ(StepClocks(), C + 12) << "a halted CPU spends its time in WAI steps";
    EXPECT_EQ(Cpu().PC(), 0x8000);
    Cpu().SetInterruptLine(IrqLine, true);
    EXPECT_FALSE(Cpu().IsWaiting());
    EXPECT_EQ(Cpu().PC(), 0x8001);
    EXPECT_EQ(Cpu().S(), 0x01FF) << "I set: no entry";
    EXPECT_EQ(MainCpu::TakeRunningClocks(), 12u) << "the wake-up costs 12 clocks";
}

TEST_F(CpuInterrupts, StpHaltsAndAnNmiEntersReturningPastTheStp) {
    Poke(0x008000, {0xDB, 0xEA});
    Start(0x008000, {.s = 0x01FF, .p = Narrow, .e = 0});
    EXPECT_EQ(StepClocks(), C + 12);
    StepClocks();
    EXPECT_TRUE(Cpu().IsWaiting());
    EXPECT_EQ(Cpu().PC(), 0x8000);
    // The wake-up moves PC past the one-byte STP before the entry pushes it. With the opposite
    // order the handler's RTI would return to the STP and halt again.
    Cpu().SetInterruptLine(NmiLine, true);
    EXPECT_FALSE(Cpu().IsWaiting());
    EXPECT_EQ(FullPc(), 0x009000u);
    EXPECT_EQ(Memory()[0x0001FE], 0x80);
    EXPECT_EQ(Memory()[0x0001FD], 0x01) << "the return address is the instruction after STP";
}

TEST_F(CpuInterrupts, ResetEndsStpAndLeavesTheLinesAlone) {
    GetConsole().Cartridge().Vectors().reset = 0x8000;
    Poke(0x008000, {0xDB});
    Cpu().Reset();
    StepClocks();
    EXPECT_TRUE(Cpu().IsWaiting());
    // Written straight to the latch, because SetInterruptLine would deliver the NMI and end the
    // halt before Reset gets the chance to.
    GetConsole().Latches()[latch::InterruptLines] = 1;
    Cpu().Reset();
    EXPECT_FALSE(Cpu().IsWaiting());
    EXPECT_EQ(Cpu().PC(), 0x8000);
    EXPECT_TRUE(Cpu().IsLineAsserted(NmiLine));
}

// --- The "CPUR" chunk ------------------------------------------------------------------------

std::vector<uint8_t> SaveCpu(MainCpu& cpu) {
    StateImage image;
    cpu.SaveState(image);
    std::vector<uint8_t> bytes;
    image.CollectBytes(bytes);
    return bytes;
}

// Loading takes two stages: Parse splits the bytes into chunks, then AfterLoad takes the registers
// from the image. A refusal is seen by the caller only as registers that did not change.
void LoadCpu(MainCpu& cpu, const std::vector<uint8_t>& bytes) {
    StateImage image;
    image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cpu.AfterLoad(image);
}

TEST_F(CpuInterrupts, StateChunkHoldsTheRegistersAtTheirPlaces) {
    // The register values share no bytes, so two fields stored in each other's place cannot pass.
    Start(0x563456, {.a = 0x1122,
                     .x = 0x3344,
                     .y = 0x5566,
                     .s = 0x1F7A,
                     .d = 0x0BCD,
                     .dbr = 0x7E,
                     .p = Wide | 0x0B,
                     .e = 0});
    const std::vector<uint8_t> bytes = SaveCpu(Cpu());
    // An 8-byte header, with the name in bytes 0 to 3 and the data size from byte 4, then 24 bytes
    // of data.
    ASSERT_EQ(bytes.size(), 8u + 24u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CPUR");
    EXPECT_EQ(bytes[4], 24);
    const uint8_t* d = bytes.data() + 8;
    // Little-endian: A, X, Y, D and S at 0 to 9, E at 10, PC at 12. The banks are 32-bit values in
    // their shifted form at the unaligned offsets 14 and 18, so 0x7E0000 puts its 0x7E at byte 16
    // and 0x560000 its 0x56 at byte 20. P is at 22 and the halted flag at 23.
    const uint8_t want[24] = {0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0xCD, 0x0B,
                              0x7A, 0x1F, 0x00, 0x00, 0x56, 0x34, 0x00, 0x00,
                              0x7E, 0x00, 0x00, 0x00, 0x56, 0x00, 0x0B, 0x00};
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(d[i], want[i]) << "byte " << i;
}

TEST_F(CpuInterrupts, StateSavedWhileHaltedLoadsHaltedAndWakesOnTheNextInterrupt) {
    Poke(0x008000, {0xCB, 0xEA});
    Start(0x008000, {.s = 0x01FF, .p = Narrow | 0x04, .e = 0});
    StepClocks();
    ASSERT_TRUE(Cpu().IsWaiting());
    const std::vector<uint8_t> bytes = SaveCpu(Cpu());
    EXPECT_EQ(bytes[8 + 23], 1);
    // Moves the CPU out of the wait and to other register widths, so that the checks below can
    // pass only through the load.
    Start(0x001000, {.p = Wide, .e = 0});
    LoadCpu(Cpu(), bytes);
    EXPECT_TRUE(Cpu().IsWaiting());
    // The width mode has to follow the loaded P, going from Wide back to Narrow.
    EXPECT_EQ(Cpu().Mode(), 3);
    EXPECT_EQ(FullPc(), 0x008000u);
    Cpu().SetInterruptLine(IrqLine, true);
    EXPECT_FALSE(Cpu().IsWaiting());
    EXPECT_EQ(Cpu().PC(), 0x8001);
}

// One changed byte in an otherwise good chunk, and whether the load must still accept it.
struct BadChunkCase {
    const char* why;
    uint32_t at; // byte of the chunk's data to change (or the size field when >= 24)
    uint8_t value;
    bool loads;
};

// clang-format off
const BadChunkCase BadChunkCases[] = {
    {"stray bits beside the data bank byte are dropped", 14, 0xFF, true},
    {"stray bits beside the program bank byte are dropped", 21, 0xFF, true},
    {"any nonzero E byte is emulation mode", 10, 0x80, true},
    {"a chunk of another size is refused whole", 24, 25, false},
};
// clang-format on

TEST_F(CpuInterrupts, StateLoadTakesOnlyWhatTheProcessorCanHold) {
    for (const BadChunkCase& c : BadChunkCases) {
        SCOPED_TRACE(c.why);
        Start(0x563456, {.a = 0x1122, .dbr = 0x7E, .p = Wide, .e = 0});
        std::vector<uint8_t> bytes = SaveCpu(Cpu());
        // The data grows along with the size field, to 8 + 25 bytes, so header and contents still
        // agree and the unexpected size is the only thing left to refuse.
        if (c.at >= 24) {
            bytes[4] = c.value;
            bytes.resize(8 + c.value, 0);
        } else {
            bytes[8 + c.at] = c.value;
        }
        // A marker value: A reads 0x1122 after an accepted load and stays 0x9999 after a refused
        // one.
        Start(0x001000, {.a = 0x9999, .p = Wide, .e = 0});
        LoadCpu(Cpu(), bytes);
        if (!c.loads) {
            EXPECT_EQ(Cpu().A(), 0x9999) << "a refused chunk leaves the CPU as it was";
            continue;
        }
        EXPECT_EQ(Cpu().A(), 0x1122);
        // The stray 0xFF at byte 14 is the low byte of the stored data bank, making it 0x7E00FF;
        // the load must keep only bits 16 to 23.
        EXPECT_EQ(Cpu().DBR(), 0x7E0000u);
        EXPECT_EQ(Cpu().PBR(), 0x560000u);
        // The stray 0xFF at byte 21 makes the stored program bank 0xFF560000. Unmasked, it would
        // give a fetch page far beyond the 16 MiB map.
        EXPECT_LT(Regs().fetch_page, PageCount);
        StepClocks(); // the fetch page is valid: this must not leave the map
    }
}

// --- With the machine's scheduler --------------------------------------------------------------

// A LoROM cartridge whose code is given per 4 KB block of bank 0 ($8000, $9000, $A000, ...).
std::vector<uint8_t>
ProgramRom(std::initializer_list<std::pair<uint16_t, std::vector<uint8_t>>> code) {
    std::vector<uint8_t> rom = tests::MakeRom(
        {.size = 0x8000, .reset = 0x8000, .native_nmi = 0x9000, .native_irq = 0xA000});
    // ROM offset 0 is $8000, so code for $9000 lands at 0x1000. The copy has no bounds check:
    // blocks must start at $8000 or above and end inside the 32 KB image.
    for (const auto& [address, bytes] : code)
        std::copy(bytes.begin(), bytes.end(), rom.begin() + (address - 0x8000));
    // The header checksum covers the code too.
    rom[0x7FDC] = 0xFF;
    rom[0x7FDD] = 0xFF;
    rom[0x7FDE] = 0x00;
    rom[0x7FDF] = 0x00;
    // The four placeholder bytes add up to 0x1FE, and so does any checksum with its complement,
    // since a byte and its inverse give 0xFF. Writing the real values afterwards therefore leaves
    // the sum correct.
    uint32_t sum = 0;
    for (uint8_t b : rom)
        sum += b;
    rom[0x7FDE] = static_cast<uint8_t>(sum);
    rom[0x7FDF] = static_cast<uint8_t>(sum >> 8);
    rom[0x7FDC] = static_cast<uint8_t>(~sum);
    rom[0x7FDD] = static_cast<uint8_t>(~sum >> 8);
    return rom;
}

// The handlers' common body: latch the counters, keep V and H in WRAM at base and base + 1,
// acknowledge (by reading the given register), count in WRAM at count, return.
std::vector<uint8_t> RecordingHandler(uint8_t base, uint16_t acknowledge, uint8_t count) {
    return {0xAD,
            0x37,
            0x21, // LDA $2137
            0xAD,
            0x3D,
            0x21,
            0x85,
            base, // LDA $213D / STA base
            0xAD,
            0x3C,
            0x21,
            0x85,
            static_cast<uint8_t>(base + 1), // LDA $213C / STA base+1
            0xAD,
            static_cast<uint8_t>(acknowledge),
            static_cast<uint8_t>(acknowledge >> 8),
            0xE6,
            count, // INC count
            0x40}; // RTI
}

class CpuInMachine : public ::testing::Test {
protected:
    void Load(const std::vector<uint8_t>& rom) {
        m_machine = Machine::Create(&m_host);
        ASSERT_NE(m_machine, nullptr);
        ASSERT_TRUE(
            m_machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
        // Shows that the CPU took its start address from the cartridge's reset vector.
        ASSERT_EQ(m_machine->Cpu()->PC(), 0x8000);
        std::fill(Wram(), Wram() + 0x100, 0); // work RAM powers on as $55: the counters start at 0
    }
    uint8_t* Wram() { return m_machine->GetConsole()->Wram(); }
    MainCpu& Cpu() { return *m_machine->Cpu(); }

    // Declared before the machine, which is given a pointer to it: members are destroyed in
    // reverse order, so the host outlives the machine.
    tests::QuietHost m_host;
    std::unique_ptr<Machine> m_machine;
};

TEST_F(CpuInMachine, NmiIsTakenOncePerFrameAtTheStartOfVblank) {
    Load(ProgramRom({{0x8000,
                      {0x18, 0xFB,                   // CLC / XCE
                       0xA9, 0x80, 0x8D, 0x00, 0x42, // LDA #$80 / STA $4200
                       0xCB, 0x80, 0xFD}},           // WAI / BRA WAI
                     {0x9000, RecordingHandler(0x10, 0x4210, 0x00)}}));
    for (int frame = 1; frame <= 3; ++frame) {
        m_machine->RunFrame();
        // The handler's count must equal the frame number, which catches both a missed NMI and a
        // second one in the same frame.
        EXPECT_EQ(Wram()[0x00], frame);
    }
    EXPECT_EQ(Wram()[0x10], 225) << "V-blank starts at line 225";
    // Delivered to the waiting CPU 2 clocks into the line, at the end of a WAI step of 20
    // clocks at most, then 12 (wake) + 60 (entry) + 24 (the latching read's fetch).
    EXPECT_GE(Wram()[0x11], (2 + 12 + 60 + 24) / 4);
    // H counts dots of 4 clocks, so the bounds are 98 / 4 = 24 and 121 / 4 = 30. The entry's 60
    // clocks are 12 internal plus six accesses of 8.
    EXPECT_LE(Wram()[0x11], (2 + 20 + 12 + 60 + 24 + 3) / 4);
    EXPECT_TRUE(Cpu().IsWaiting()) << "back in WAI after RTI";
}

TEST_F(CpuInMachine, VerticalIrqIsTakenAtItsLineAndWakesWai) {
    Load(ProgramRom({{0x8000,
                      {0x18, 0xFB,                   // CLC / XCE
                       0xA9, 0x64, 0x8D, 0x09, 0x42, // LDA #100 / STA $4209
                       0x9C, 0x0A, 0x42,             // STZ $420A
                       0xA9, 0x20, 0x8D, 0x00, 0x42, // LDA #$20 / STA $4200
                       0x58,                         // CLI
                       0xCB, 0x80, 0xFD}},           // WAI / BRA WAI
                     {0xA000, RecordingHandler(0x10, 0x4211, 0x00)}}));
    for (int frame = 1; frame <= 2; ++frame) {
        m_machine->RunFrame();
        EXPECT_EQ(Wram()[0x00], frame);
    }
    // The line compare was set to 100 through $4209 and $420A, and $20 in $4200 selects the IRQ on
    // V alone.
    EXPECT_EQ(Wram()[0x10], 100);
    // Raised 3 clocks into line 100 and delivered at once to the waiting CPU.
    EXPECT_GE(Wram()[0x11], (3 + 12 + 60 + 24) / 4);
    EXPECT_LE(Wram()[0x11], (3 + 20 + 12 + 60 + 24 + 3) / 4);
}

TEST_F(CpuInMachine, IrqWithIrqsDisabledWakesWaiAndRunsOnWithoutEntry) {
    Load(ProgramRom({{0x8000, {0x18, 0xFB,                   // CLC / XCE (I stays set)
                               0xA9, 0x64, 0x8D, 0x09, 0x42, // LDA #100 / STA $4209
                               0x9C, 0x0A, 0x42,             // STZ $420A
                               0xA9, 0x20, 0x8D, 0x00, 0x42, // LDA #$20 / STA $4200
                               0xCB,                         // WAI
                               0xAD, 0x37, 0x21,             // LDA $2137
                               0xAD, 0x3D, 0x21, 0x85, 0x20, // LDA $213D / STA $20
                               0xAD, 0x11, 0x42,             // LDA $4211: release the line
                               0xE6, 0x01,                   // INC $01
                               0x80, 0xF0}},                 // BRA WAI
                     {0xA000, RecordingHandler(0x10, 0x4211, 0x00)}}));
    m_machine->RunFrame();
    m_machine->RunFrame();
    EXPECT_EQ(Wram()[0x00], 0) << "the handler never ran";
    // The read of $4211 in the loop is what keeps this at one per frame: with the line still
    // asserted, WAI would go on at once and the count would run far past 2.
    EXPECT_EQ(Wram()[0x01], 2) << "one wake-up per frame";
    EXPECT_EQ(Wram()[0x20], 100);
}

TEST_F(CpuInMachine, CliWithAPendingIrqTakesItWhenTheSchedulerDelivers) {
    // Wait with I set until line 101, then CLI; the handler keeps how many INCs ran after CLI.
    Load(ProgramRom({{0x8000,
                      {0x18, 0xFB,                   // CLC / XCE
                       0xA9, 0x64, 0x8D, 0x09, 0x42, // LDA #100 / STA $4209
                       0x9C, 0x0A, 0x42,             // STZ $420A
                       0xA9, 0x20, 0x8D, 0x00, 0x42, // LDA #$20 / STA $4200
                       // @wait: LDA $2137 / LDA $213D / CMP #101 / BNE @wait
                       0xAD, 0x37, 0x21, 0xAD, 0x3D, 0x21, 0xC9, 0x65, 0xD0, 0xF6,
                       0x58,                                           // CLI
                       0xE6, 0x03, 0xE6, 0x03, 0xE6, 0x03, 0xE6, 0x03, // INC $03 x4
                       0xCB, 0x80, 0xFD}},                             // WAI / BRA WAI
                     {0xA000,
                      {0xA5, 0x03, 0x85, 0x04, // LDA $03 / STA $04
                       0xAD, 0x11, 0x42, 0xE6, 0x00, 0x40}}}));
    m_machine->RunFrame();
    EXPECT_EQ(Wram()[0x00], 1) << "the IRQ held while I was set was taken after CLI";
    // The handler returns into the run of INCs and the rest of them complete, so $03 ends at 4
    // while the copy in $04 keeps the value at entry. One INC of a direct page byte takes 38
    // clocks here, so a delivery after 24 falls within the first.
    EXPECT_EQ(Wram()[0x03], 4);
    // The scheduler delivers 24 clocks after the CLI asked: after the first INC.
    EXPECT_EQ(Wram()[0x04], 1);
}

TEST_F(CpuInMachine, StpHaltsThroughFramesUntilReset) {
    Load(ProgramRom({{0x8000, {0xE6, 0x00, 0xDB}}})); // INC $00 / STP
    m_machine->RunFrame();
    m_machine->RunFrame();
    EXPECT_TRUE(Cpu().IsWaiting());
    // PC rests on the STP itself, just after the two-byte INC.
    EXPECT_EQ(Cpu().PC(), 0x8002);
    EXPECT_EQ(Wram()[0x00], 1);
    // This reset leaves work RAM alone, which is why the count below goes on from 1 to 2.
    m_machine->Reset(false);
    EXPECT_FALSE(Cpu().IsWaiting());
    EXPECT_EQ(Cpu().PC(), 0x8000);
    m_machine->RunFrame();
    EXPECT_EQ(Wram()[0x00], 2) << "runs again from the reset vector";
}

TEST_F(CpuInMachine, StateSavedInWaiResumesWaitingAndTheNextNmiWakesIt) {
    Load(ProgramRom({{0x8000, {0x18, 0xFB, 0xA9, 0x80, 0x8D, 0x00, 0x42, 0xCB, 0x80, 0xFD}},
                     {0x9000, RecordingHandler(0x10, 0x4210, 0x00)}}));
    m_machine->RunFrame();
    ASSERT_TRUE(Cpu().IsWaiting());
    StateSerializer saved;
    m_machine->SaveState(saved);
    m_machine->RunFrame();
    EXPECT_EQ(Wram()[0x00], 2);
    // The state was taken after one frame and the machine has since run a second, so the count
    // going back from 2 to 1 shows that work RAM was restored along with the halted CPU.
    m_machine->LoadState(saved);
    EXPECT_TRUE(Cpu().IsWaiting());
    EXPECT_EQ(Wram()[0x00], 1);
    m_machine->RunFrame();
    // Reaching 2 again takes an NMI that wakes the restored WAI and runs the handler once.
    EXPECT_EQ(Wram()[0x00], 2);
}

} // namespace
} // namespace vorlan::core
