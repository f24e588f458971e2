// The instruction fetch: the cached fetch page and its costs, bus-fetch mode on pages without a
// read base, code that runs on past its page, and code that leaves the host memory behind its
// page, which must never be read outside a host buffer (run under the sanitizer build).
#include "tests/core/cpu/flat_cpu_fixture.h"
#include "tests/support/synthetic_rom.h"

namespace vorlan::core {
namespace {

constexpr uint32_t C = FlatCpuFixture::PageClocks;

class CpuFetch : public FlatCpuFixture {
protected:
    void Start(uint32_t at, CpuRegisterValues regs) {
        regs.pbr = static_cast<uint8_t>(at >> 16);
        regs.pc = static_cast<uint16_t>(at);
        Cpu().SetRegisters(regs);
    }
    uint32_t FullPc() { return Cpu().PBR() | Cpu().PC(); }

    // A cartridge with 8 KB of save RAM, read through the console's I/O dispatch at $70:0000.
    uint8_t* MapSaveRamWithoutBase() {
        const std::vector<uint8_t> rom = tests::MakeRom({.size = 0x8000, .sram_code = 3});
        GetConsole().Cartridge().Load(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
        MemoryMap::SetPage(0x700, nullptr, PageKind::LoRomSram, nullptr, PageKind::LoRomSram, 8);
        MemoryMap::DeriveMultiByteCosts();
        return GetConsole().Cartridge().Sram();
    }
};

TEST_F(CpuFetch, JumpIntoAPageWithoutReadBaseFetchesOverTheBusUntilTheNextJump) {
    uint8_t* sram = MapSaveRamWithoutBase();
    ASSERT_NE(sram, nullptr);
    // LDA #$42 / REP #$20 / LDA #$1234 / JMP $8100 (back to a page with a base, in bank $70)
    const uint8_t code[] = {0xA9, 0x42, 0xC2, 0x20, 0xA9, 0x34, 0x12, 0x4C, 0x00, 0x81};
    std::copy(std::begin(code), std::end(code), sram);
    Poke(0x008000, {0x5C, 0x00, 0x00, 0x70}); // JML $70:0000
    Poke(0x708100, {0xEA});                   // NOP
    Start(0x008000, {.p = Narrow, .e = 0});

    StepClocks();
    EXPECT_EQ(Regs().bus_fetch, 1);
    const w65c816::Handler* slow_table = Regs().table;
    EXPECT_EQ(Cpu().PeekCode(), 0u) << "the fetched word is not what runs in bus-fetch mode";
    EXPECT_EQ(StepClocks(), 2 * C);
    EXPECT_EQ(Cpu().A() & 0xFF, 0x42);

    StepClocks(); // REP #$20 in bus-fetch mode: new mode block, same table
    EXPECT_EQ(Cpu().Mode(), 1);
    EXPECT_EQ(Regs().table, slow_table);
    EXPECT_EQ(StepClocks(), 3 * C) << "the next instruction runs with a 16-bit accumulator";
    EXPECT_EQ(Cpu().A(), 0x1234);

    StepClocks(); // JMP $8100
    EXPECT_EQ(Regs().bus_fetch, 0);
    EXPECT_NE(Regs().table, slow_table);
    EXPECT_EQ(Cpu().PeekCode() & 0xFF, 0xEAu);
    EXPECT_EQ(StepClocks(), C + 6);
    EXPECT_EQ(FullPc(), 0x708101u);
}

TEST_F(CpuFetch, ResetTakesTheCartridgeVectorAndMayStartInBusFetchMode) {
    Poke(0x00FFFC, {0x00, 0x80}); // what the bus holds at the vector: not used
    GetConsole().Cartridge().Vectors().reset = 0x5000;
    MemoryMap::SetPage(0x005, nullptr, PageKind::OpenBus, nullptr, PageKind::OpenBus, 8);
    Cpu().Reset();
    EXPECT_EQ(FullPc(), 0x005000u);
    EXPECT_EQ(Cpu().S(), 0x01FF);
    EXPECT_EQ(Cpu().Mode(), 3);
    EXPECT_EQ(Regs().bus_fetch, 1);
    EXPECT_EQ(MainCpu::RunningClocks(), 0u) << "reset charges no clocks";
}

TEST_F(CpuFetch, CodeInWorkRamRunsOnPastItsPageInHostMemory) {
    GetConsole().BuildMemoryMap(); // the console's own map: WRAM at $00:0000-$1FFF, I/O above
    uint8_t* wram = GetConsole().Wram();
    wram[0x1FFE] = 0xEA; // NOP
    wram[0x1FFF] = 0xEA; // NOP
    wram[0x2000] = 0xA9; // LDA #$77: in host memory, where the bus would see the I/O registers
    wram[0x2001] = 0x77;
    Start(0x001FFE, {.p = Narrow, .e = 0});
    StepClocks();
    StepClocks();
    EXPECT_EQ(StepClocks(), 2 * 8) << "charged at the WRAM page's cost, not the I/O page's";
    EXPECT_EQ(Cpu().A() & 0xFF, 0x77);
    EXPECT_EQ(Regs().bus_fetch, 0);
}

TEST_F(CpuFetch, ABranchIntoTheNextPageKeepsTheFetchPagesCostUntilAJump) {
    SetPageCost(0x808, 8);
    SetPageCost(0x809, 6);
    Poke(0x808FF0, {0x80, 0x1E});             // BRA $9010
    Poke(0x809010, {0xEA, 0x4C, 0x20, 0x90}); // NOP / JMP $9020
    Poke(0x809020, {0xEA});                   // NOP
    Start(0x808FF0, {.p = Narrow, .e = 0});
    EXPECT_EQ(StepClocks(), 2 * 8 + 6);
    EXPECT_EQ(FullPc(), 0x809010u);
    EXPECT_EQ(StepClocks(), 8 + 6) << "still the cost of page $80:8xxx";
    EXPECT_EQ(StepClocks(), 3 * 8);
    EXPECT_EQ(StepClocks(), 6 + 6) << "the jump took the cost of page $80:9xxx";
}

// A page whose host buffer holds exactly the page and the three spare bytes the fetch may read;
// the rest of its bank has no read base and reads as open bus.
class CpuFetchGuard : public CpuFetch {
protected:
    void SetUp() override {
        CpuFetch::SetUp();
        m_small.assign(0x1000 + 3, 0xEA); // NOPs
        for (uint32_t page = 0x400; page < 0x420; ++page)
            MemoryMap::SetPage(page, nullptr, PageKind::OpenBus, nullptr, PageKind::OpenBus, 8);
        MemoryMap::DeriveMultiByteCosts();
        Regs().open_bus = 0xEA; // what the open-bus pages answer: NOP
    }
    uint8_t* Small() { return m_small.data(); }
    std::vector<uint8_t> m_small;
};

TEST_F(CpuFetchGuard, RunningOffTheEndOfAHostBufferFetchesTheNextPageOverTheBus) {
    MemoryMap::read_base[0x400] = Small(); // $40:0000-$0FFF
    Start(0x400FFD, {.p = Narrow, .e = 0});
    for (int i = 0; i < 3; ++i)
        StepClocks();
    EXPECT_EQ(FullPc(), 0x401000u);
    EXPECT_EQ(Regs().bus_fetch, 0);
    StepClocks(); // would read the buffer's bytes 0x1000 to 0x1003 with the old base
    EXPECT_EQ(Regs().bus_fetch, 1);
    EXPECT_EQ(FullPc(), 0x401001u);
}

TEST_F(CpuFetchGuard, BranchingBackPastTheStartOfAHostBufferFetchesOverTheBus) {
    MemoryMap::read_base[0x400] = Small();
    Small()[0] = 0x80; // BRA $FFFE: far below the buffer's start with the old base
    Small()[1] = 0xFC;
    Start(0x400000, {.p = Narrow, .e = 0});
    StepClocks();
    EXPECT_EQ(FullPc(), 0x40FFFEu);
    StepClocks();
    EXPECT_EQ(Regs().bus_fetch, 1);
    EXPECT_EQ(FullPc(), 0x40FFFFu);
}

TEST_F(CpuFetchGuard, ABaseThatPointsBeforeItsBufferIsNeverReadBelowIt) {
    // The LoROM form: the base of bank $41's upper half lies 32 KB before the buffer.
    const uintptr_t base = reinterpret_cast<uintptr_t>(Small()) - 0x8000;
    MemoryMap::read_base[0x418] = reinterpret_cast<uint8_t*>(base);
    Small()[0] = 0x80; // at $41:8000: BRA $7FFE
    Small()[1] = 0xFC;
    Start(0x418000, {.p = Narrow, .e = 0});
    StepClocks();
    EXPECT_EQ(FullPc(), 0x417FFEu);
    StepClocks();
    EXPECT_EQ(Regs().bus_fetch, 1);
}

TEST_F(CpuFetchGuard, PagesSharingTheBaseStillRunOnWithTheOldBaseAndCost) {
    // Two pages of one buffer, the second at another cost: the fetch page's cost holds.
    m_small.assign(0x2000 + 3, 0xEA);
    MemoryMap::read_base[0x400] = Small();
    MemoryMap::read_base[0x401] = Small();
    SetPageCost(0x401, 6);
    Start(0x400FFF, {.p = Narrow, .e = 0});
    StepClocks();
    EXPECT_EQ(StepClocks(), 8 + 6);
    EXPECT_EQ(Regs().bus_fetch, 0);
    EXPECT_EQ(FullPc(), 0x401001u);
}

} // namespace
} // namespace vorlan::core
