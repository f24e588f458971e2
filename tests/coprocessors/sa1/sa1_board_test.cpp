// The SA-1 board in a whole machine: the maps and decoders, the frame loop's clock debts, the
// interrupts both ways, the data units and the state.
#include "apu/spc700/spc_core.h"
#include "coprocessors/sa1/sa1_mapper.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "core/machine/machine.h"
#include "core/memory/memory_map.h"
#include "core/scheduler/scheduler.h"
#include "core/state/state_block.h"
#include "tests/coprocessors/board_rig.h"
#include "tests/support/synthetic_image.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using core::MemoryMap;
constexpr uint32_t Kib = 1024;

// An SA-1 image: map $23, type $35, BW-RAM code `sram_code`. The main CPU's reset code at
// $00:8000 (ROM 0), the SA-1's at $00:9000 (ROM $1000).
std::vector<uint8_t> Sa1Image(uint32_t size, uint8_t sram_code = 5,
                              std::vector<uint8_t> main_code = {0x80, 0xFE},
                              std::vector<uint8_t> sa1_code = {0x80, 0xFE}) {
    std::vector<uint8_t> image = tests::PatternImage(size, 7);
    tests::HeaderFields f;
    f.title = "SA1 BOARD TEST";
    f.map_mode = 0x23;
    f.cartridge_type = 0x35;
    f.sram_size_code = sram_code;
    tests::WriteHeader(image, 0x7FC0, f);
    std::copy(main_code.begin(), main_code.end(), image.begin());
    if (size > 0x1000 + sa1_code.size())
        std::copy(sa1_code.begin(), sa1_code.end(), image.begin() + 0x1000);
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

class Sa1Board : public ::testing::Test {
protected:
    void Load(uint32_t size = 512 * Kib, uint8_t sram_code = 5,
              std::vector<uint8_t> main_code = {0x80, 0xFE},
              std::vector<uint8_t> sa1_code = {0x80, 0xFE}) {
        ASSERT_TRUE(rig.Load(Sa1Image(size, sram_code, main_code, sa1_code)));
        ASSERT_TRUE(rig.cart().Flags() & core::cartridge_flag::Sa1);
    }
    Sa1Mapper& board() { return *static_cast<Sa1Mapper*>(rig.machine().GetScheduler()); }
    // A register write as the main CPU makes it.
    void Main(uint32_t address, uint8_t value) { rig.Write(address, value); }
    uint8_t MainRead(uint32_t address) { return rig.Read(address); }
    int64_t Sa1RomOffset(uint32_t address) {
        const uint8_t* base = Sa1PageMap::read_base[address >> 12];
        if (base == nullptr)
            return -1;
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(base) + (address & 0xFFFF) -
                                    reinterpret_cast<uintptr_t>(rig.cart().Rom()));
    }
    tests::BoardRig rig;
};

TEST_F(Sa1Board, IsTheMachinesSchedulerAndStartsHeld) {
    Load();
    EXPECT_EQ(rig.console().Board(), board().Face());
    EXPECT_FALSE(board().Runs());
    EXPECT_EQ(board().RegisterByte(0x2200), 0x20);
    EXPECT_FALSE(rig.machine().InstallMapper(nullptr));
}

TEST_F(Sa1Board, RomBlocksFollowTheirRegisters) {
    Load(8 * 1024 * Kib);
    struct Case {
        uint32_t reg;
        uint8_t value;
        uint32_t address;
        int64_t offset;
    } cases[] = {
        {0, 0, 0x008000, 0x000000},    {0, 0, 0xC00000, 0x000000},    {3, 0x83, 0xA08000, 0x300000},
        {3, 0x83, 0xF00000, 0x300000}, {3, 0x05, 0xA08000, 0x300000}, {3, 0x05, 0xF00000, 0x500000},
        {1, 0x86, 0x208000, 0x600000}, {1, 0x86, 0xD12345, 0x612345}, {1, 0x06, 0x3F8000, 0x1F8000},
    };
    for (const Case& c : cases) {
        board().Write(0x2220 + c.reg, c.value);
        EXPECT_EQ(rig.RomOffsetAt(c.address), c.offset) << std::hex << c.address;
        EXPECT_EQ(Sa1RomOffset(c.address), c.offset) << std::hex << c.address;
    }
    // A rebuild shows blocks 0-3 again; the registers are not consulted.
    rig.console().BuildMemoryMap();
    EXPECT_EQ(rig.RomOffsetAt(0xF00000), 0x300000);
    // FastROM costs survive a later block switch.
    Main(0x420D, 1);
    EXPECT_EQ(MemoryMap::cost1[0xF00], 6u);
    board().Write(0x2223, 0x05);
    EXPECT_EQ(MemoryMap::cost1[0xF00], 6u);
    EXPECT_EQ(MemoryMap::cost1[0xA08], 6u);
}

// The main CPU's access time is the console's own decoding of the address, whatever part of the
// board answers: 6 clocks in $2000-$3FFF (I-RAM there too), 8 in $6000-$7FFF and in banks
// $40-$7D, ROM by MEMSEL. Each instruction runs from I-RAM, so its fetches cost 6 as well.
TEST_F(Sa1Board, MainCpuAccessesTakeTheConsolesTimesWhateverAnswers) {
    Load(512 * Kib, 5, {0x5C, 0x00, 0x30, 0x00}); // JML $003000
    const struct {
        std::vector<uint8_t> code;
        uint32_t clocks;
        const char* why;
    } cases[] = {
        {{0xEA}, 6 + 6, "NOP: a fetch from I-RAM and an internal cycle"},
        {{0xAD, 0x00, 0x31}, 3 * 6 + 6, "LDA $3100: I-RAM is in the console's $2000-$3FFF"},
        {{0xAD, 0x00, 0x60}, 3 * 6 + 8, "LDA $6000: the BW-RAM window"},
        {{0xAF, 0x00, 0x00, 0x40}, 4 * 6 + 8, "LDA $400000: BW-RAM in bank $40"},
        {{0xAF, 0x00, 0x00, 0x60}, 4 * 6 + 8, "LDA $600000: the bitmap view"},
        {{0xAF, 0xFF, 0xFF, 0x7D}, 4 * 6 + 8, "LDA $7DFFFF: the bitmap view's last main bank"},
        {{0xAF, 0x00, 0x80, 0x00}, 4 * 6 + 8, "LDA $008000: ROM in bank $00 is slow"},
        {{0xAF, 0x00, 0x00, 0xC0}, 4 * 6 + 8, "LDA $C00000: ROM with MEMSEL clear"},
        {{0xA9, 0x80}, 2 * 6, "LDA #$80"},
        {{0x8D, 0x24, 0x22}, 3 * 6 + 6, "STA $2224: BMAPS $80, the window's bitmap view"},
        {{0xAD, 0xFF, 0x7F}, 3 * 6 + 8, "LDA $7FFF: the window as the bitmap view"},
        {{0xA9, 0x01}, 2 * 6, "LDA #$01"},
        {{0x8D, 0x0D, 0x42}, 3 * 6 + 6, "STA $420D: MEMSEL"},
        {{0xAF, 0x00, 0x00, 0xC0}, 4 * 6 + 6, "LDA $C00000: FastROM"},
        {{0xAF, 0x00, 0x80, 0x80}, 4 * 6 + 6, "LDA $808000: FastROM"},
        {{0xAF, 0x00, 0x00, 0x40}, 4 * 6 + 8, "LDA $400000: BW-RAM is no ROM"},
    };
    uint8_t* code = board().Iram();
    for (const auto& c : cases)
        code = std::copy(c.code.begin(), c.code.end(), code);
    core::MainCpu::Step(); // the JML into I-RAM
    core::MainCpu::TakeRunningClocks();
    for (const auto& c : cases) {
        core::MainCpu::Step();
        EXPECT_EQ(core::MainCpu::TakeRunningClocks(), c.clocks) << c.why;
    }
    EXPECT_TRUE(board().MainWindowIsBitmap());
    // The SA-1's own map keeps the board's times.
    EXPECT_EQ(Sa1PageMap::cost1[0x003], 2u) << "I-RAM";
    EXPECT_EQ(Sa1PageMap::cost1[0x006], 4u) << "the window";
    EXPECT_EQ(Sa1PageMap::cost1[0x600], 4u) << "the bitmap view";
    EXPECT_EQ(Sa1PageMap::cost1[0x400], 4u) << "BW-RAM";
}

TEST_F(Sa1Board, WindowsIramAndStatusRegisters) {
    Load(512 * Kib, 5); // 32 KB of BW-RAM
    uint8_t* bwram = rig.cart().Sram();
    for (uint32_t i = 0; i < 32 * Kib; ++i)
        bwram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    Main(0x2224, 3);
    EXPECT_EQ(MainRead(0x006000), bwram[0x6000]);
    Main(0x2224, 5); // wraps to $2000
    EXPECT_EQ(MainRead(0x806001), bwram[0x2001]);
    // BMAP with bit 7: both windows show the bitmap view of block 1.
    board().Write(0x2225, 0x81);
    EXPECT_TRUE(board().MainWindowIsBitmap());
    EXPECT_TRUE(board().Sa1WindowIsBitmap());
    const uint8_t pixel = static_cast<uint8_t>(bwram[1 * 4 * Kib + 0] & 0x0F);
    EXPECT_EQ(MainRead(0x006000), pixel);
    Main(0x2224, 2); // the main CPU's window back on BW-RAM
    EXPECT_FALSE(board().MainWindowIsBitmap());
    EXPECT_TRUE(board().Sa1WindowIsBitmap());
    EXPECT_EQ(MainRead(0x006000), bwram[0x4000]);
    // I-RAM in banks $00 and $80, not $C0.
    Main(0x803000, 0x5A);
    EXPECT_EQ(board().Iram()[0], 0x5A);
    board().Write(0xC03001, 0x77);
    EXPECT_EQ(board().Iram()[1], 0x00);
    board().Write(0x000010, 0x33);
    EXPECT_EQ(MainRead(0x003010), 0x33);
    // SFR and CFR, the same for either CPU and in any bank.
    Main(0x2201, 0x00);
    board().Write(0x2209, 0xD5);
    EXPECT_EQ(MainRead(0x2300), 0x80 | 0x40 | 0x10 | 0x05);
    EXPECT_EQ(board().Read(0x502300), 0x80 | 0x40 | 0x10 | 0x05);
    Main(0x2200, 0x93);
    EXPECT_EQ(board().Read(0x002301), 0x80 | 0x10 | 0x03);
}

TEST_F(Sa1Board, EveryMappedPageStaysInItsBuffer) {
    for (const uint32_t size : {40 * Kib, 1024 * Kib + 8 * Kib}) {
        for (const uint8_t code : {uint8_t{0}, uint8_t{3}, uint8_t{9}}) {
            SCOPED_TRACE(size);
            Load(size, code);
            for (uint32_t n = 0; n < 4; ++n)
                board().Write(0x2220 + n, static_cast<uint8_t>(0x80 | (7 - n)));
            EXPECT_EQ(rig.FirstPageOutsideItsBuffer(), -1);
            uint32_t sum = 0;
            for (uint32_t page = 0; page < Sa1PageCount; ++page) {
                const uint8_t* base = Sa1PageMap::read_base[page];
                if (base == nullptr)
                    continue;
                for (uint32_t a = (page & 0xF) << 12; a < ((page & 0xF) << 12) + 0x1000; ++a)
                    sum += base[a];
            }
            // Bitmap views and windows without BW-RAM read the open-bus latch, never trap.
            for (uint32_t a : {0x400000u, 0x470000u, 0x600000u, 0x7FFFFFu, 0x006000u}) {
                board().Write(a, 0x12);
                sum += board().Read(a);
            }
            EXPECT_NE(sum, 1u);
            rig.machine().RunFrame();
        }
    }
}

TEST_F(Sa1Board, RunsTheMainCpusClocksAndCarriesTheDebt) {
    // Main: STZ $2200 (release), then BRA to itself. SA-1: CLC, XCE, REP #$30, then
    // INC $3000 / BRA back: 22 master clocks an iteration.
    Load(512 * Kib, 5, {0x9C, 0x00, 0x22, 0x80, 0xFE},
         {0x18, 0xFB, 0xC2, 0x30, 0xEE, 0x00, 0x30, 0x80, 0xFB});
    Main(0x2203, 0x00);
    Main(0x2204, 0x90);
    board().Write(0x2200, 0x20); // CRV takes effect at the release
    rig.machine().RunFrame();
    EXPECT_TRUE(board().Runs());
    const uint16_t before = static_cast<uint16_t>(board().Iram()[0] | board().Iram()[1] << 8);
    const int32_t debt_before = board().Debt();
    rig.machine().RunFrame();
    const uint16_t after = static_cast<uint16_t>(board().Iram()[0] | board().Iram()[1] << 8);
    const int32_t ran = static_cast<int32_t>(static_cast<uint16_t>(after - before)) * 22;
    // A frame's clocks, less what the debt moved, to within one iteration.
    const int32_t frame = core::FrameRebaseClocks + debt_before - board().Debt();
    EXPECT_NEAR(ran, frame, 22 + 4);
    EXPECT_LE(board().Debt(), 0);
    EXPECT_GT(board().Debt(), -22);
    // Held again: neither the SA-1 nor its debt moves, also through AddClocks.
    Main(0x2200, 0x40);
    const int32_t held = board().Debt();
    board().AddClocks(1000, false);
    rig.machine().RunFrame();
    EXPECT_EQ(board().Debt(), held);
    EXPECT_EQ(board().Iram()[0] | board().Iram()[1] << 8,
              board().Iram()[0] | board().Iram()[1] << 8);
    const uint16_t stopped = static_cast<uint16_t>(board().Iram()[0] | board().Iram()[1] << 8);
    rig.machine().RunFrame();
    EXPECT_EQ(board().Iram()[0] | board().Iram()[1] << 8, stopped);
}

TEST_F(Sa1Board, InterruptsBothWays) {
    Load();
    core::Scheduler& s = *rig.machine().GetScheduler();
    // SA-1 to main: SCNT bit 7 with SIE bit 7, cleared by SIC; SFR shows it.
    board().Write(0x2209, 0x80);
    EXPECT_EQ(s.IrqSources(Sa1IrqToMainSource), 0u);
    Main(0x2201, 0x80);
    EXPECT_EQ(s.IrqSources(Sa1IrqToMainSource), Sa1IrqToMainSource);
    EXPECT_EQ(MainRead(0x2300) & 0x80, 0x80);
    Main(0x2202, 0x80);
    EXPECT_EQ(s.IrqSources(Sa1IrqToMainSource), 0u);
    EXPECT_EQ(MainRead(0x2300) & 0x80, 0);
    // Main to SA-1: CCNT bit 7 with CIE bit 7 raises the line; CIC releases it.
    Main(0x2200, 0x80 | 0x20);
    EXPECT_EQ(Sa1Cpu::InterruptWord() & Sa1IrqLine, 0u);
    board().Write(0x220A, 0x80);
    EXPECT_EQ(board().Pending(), Sa1IrqFromMainSource);
    EXPECT_NE(Sa1Cpu::InterruptWord() & Sa1IrqLine, 0u);
    board().Write(0x220B, 0x80);
    EXPECT_EQ(board().Pending(), 0u);
    EXPECT_EQ(Sa1Cpu::InterruptWord() & Sa1IrqLine, 0u);
    // The NMI: taken on the edge; a second one needs CIC bit 4 first.
    Main(0x2205, 0x34);
    Main(0x2206, 0x92);
    board().Write(0x220A, 0x10);
    Main(0x2200, 0x10 | 0x20);
    EXPECT_EQ(Sa1Bus::regs.pc, 0x9234);
    Sa1Bus::regs.pc = 0x9000;
    Main(0x2200, 0x10 | 0x20);
    EXPECT_EQ(Sa1Bus::regs.pc, 0x9000);
    board().Write(0x220B, 0x10);
    Main(0x2200, 0x10 | 0x20);
    EXPECT_EQ(Sa1Bus::regs.pc, 0x9234);
    // SNV and SIV replace the main CPU's native vectors while selected.
    Main(0x220C, 0x11);
    Main(0x220D, 0x82);
    Main(0x220E, 0x22);
    Main(0x220F, 0x83);
    board().Write(0x2209, 0x50);
    EXPECT_EQ(rig.cart().Vectors().native_nmi, 0x8211);
    EXPECT_EQ(rig.cart().Vectors().native_irq, 0x8322);
    board().Write(0x2209, 0x00);
    EXPECT_EQ(rig.cart().Vectors().native_nmi, 0x8100);
    EXPECT_EQ(rig.cart().Vectors().native_irq, 0x8200);
}

// After a reset SNV and SIV are deselected: an NMI enters the header's handler, not the one the
// game last put in SNV.
TEST_F(Sa1Board, AResetGivesTheMainCpuTheHeadersVectorsAgain) {
    Load(512 * Kib, 5, {0x18, 0xFB, 0x80, 0xFE}); // CLC, XCE (native mode), BRA to itself
    Main(0x220C, 0x34);
    Main(0x220D, 0x12);
    Main(0x220E, 0x78);
    Main(0x220F, 0x56);
    board().Write(0x2209, 0x50);
    ASSERT_EQ(rig.cart().Vectors().native_nmi, 0x1234);
    ASSERT_EQ(rig.cart().Vectors().native_irq, 0x5678);

    rig.machine().Reset(false);
    EXPECT_EQ(rig.cart().Vectors().native_nmi, 0x8100);
    EXPECT_EQ(rig.cart().Vectors().native_irq, 0x8200);
    EXPECT_EQ(MainRead(0x2300) & 0x50, 0) << "SFR shows both selects cleared";
    core::MainCpu::Step();
    core::MainCpu::Step();
    ASSERT_EQ(rig.machine().Cpu()->Registers().e, 0) << "native mode after XCE";
    rig.machine().Cpu()->SetInterruptLine(core::NmiLine, true);
    EXPECT_EQ(rig.machine().Cpu()->PC(), 0x8100);
}

TEST_F(Sa1Board, ArithmeticUnit) {
    Load();
    struct Case {
        uint8_t mcnt;
        uint16_t ma, mb;
        uint64_t mr; // 40 bits
    } cases[] = {
        {0, 0xFFFF, 0x0002, 0xFFFFFFFFFEull}, {0, 0x8000, 0x8000, 0x0040000000ull},
        {1, 0xFFF9, 0x0002, 0x000001FFFDull}, {1, 0x0007, 0x0000, 0},
        {1, 0x0064, 0x0007, 0x000002000Eull},
    };
    auto run = [&](uint16_t ma, uint16_t mb) {
        board().Write(0x2251, static_cast<uint8_t>(ma));
        board().Write(0x2252, static_cast<uint8_t>(ma >> 8));
        board().Write(0x2253, static_cast<uint8_t>(mb));
        board().Write(0x2254, static_cast<uint8_t>(mb >> 8));
    };
    auto mr = [&] {
        uint64_t v = 0;
        for (uint32_t k = 0; k < 5; ++k)
            v |= static_cast<uint64_t>(board().Read(0x2306 + k)) << (8 * k);
        return v;
    };
    for (const Case& c : cases) {
        board().Write(0x2250, c.mcnt);
        run(c.ma, c.mb);
        EXPECT_EQ(mr(), c.mr) << std::hex << c.ma << " " << c.mb;
    }
    // Multiply-accumulate past 2^39 - 1 sets OF; coming back below clears it.
    board().Write(0x2250, 0x02);
    for (int i = 0; i < 17; ++i)
        run(0x8000, 0x8000); // + 2^30 each... 2^39 needs 512 of them
    EXPECT_EQ(board().Read(0x230B), 0);
    for (int i = 0; i < 512 - 17; ++i)
        run(0x8000, 0x8000);
    EXPECT_EQ(board().Read(0x230B), 0x80);
    run(0x8000, 0x7FFF); // - 2^30 + 2^15
    EXPECT_EQ(board().Read(0x230B), 0);
    board().Write(0x2250, 0x00); // bit 1 clear: no new sum, nothing runs
    EXPECT_NE(board().Result(), 0);
    board().Write(0x2250, 0x02);
    EXPECT_EQ(board().Result(), 0);
}

TEST_F(Sa1Board, NormalDmaWrapsInIram) {
    Load();
    const uint8_t* rom = rig.cart().Rom();
    auto dma = [&](uint8_t dcnt, uint32_t sda, uint32_t dda, uint16_t dtc) {
        board().Write(0x2230, dcnt);
        for (uint32_t k = 0; k < 3; ++k)
            board().Write(0x2232 + k, static_cast<uint8_t>(sda >> (8 * k)));
        board().Write(0x2238, static_cast<uint8_t>(dtc));
        board().Write(0x2239, static_cast<uint8_t>(dtc >> 8));
        board().Write(0x2235, static_cast<uint8_t>(dda));
        board().Write(0x2236, static_cast<uint8_t>(dda >> 8));
        board().Write(0x2237, static_cast<uint8_t>(dda >> 16));
    };
    board().Write(0x220A, 0x20);
    dma(0x80, 0xC01000, 0x3010, 0x20); // ROM to I-RAM
    for (uint32_t i = 0; i < 0x20; ++i)
        EXPECT_EQ(board().Iram()[0x10 + i], rom[0x1000 + i]);
    EXPECT_EQ(board().Pending(), Sa1DmaEndSource);
    board().Write(0x220B, 0x20);
    std::vector<uint8_t> before(board().Iram(), board().Iram() + Sa1IramBytes);
    dma(0x80, 0xC02000, 0x3000, 0x0800); // a count of $800 to I-RAM copies nothing
    EXPECT_EQ(std::vector<uint8_t>(board().Iram(), board().Iram() + Sa1IramBytes), before);
    EXPECT_EQ(board().Pending(), Sa1DmaEndSource);
    EXPECT_EQ(board().Read(0x2301) & 0x20, 0x20);
    dma(0x80, 0xC00000, 0x37F0, 0x20); // wraps to I-RAM 0
    EXPECT_EQ(board().Iram()[0x7FF], rom[0x0F]);
    EXPECT_EQ(board().Iram()[0x000], rom[0x10]);
    dma(0x86, 0x003000, 0x400100, 0x10); // I-RAM to BW-RAM
    EXPECT_EQ(rig.cart().Sram()[0x100], board().Iram()[0]);
}

// The console's bitplane tile of pixel (x, y) of a packed bitmap, pixel by pixel.
std::vector<uint8_t> ReferenceTiles(const std::vector<uint8_t>& bitmap, uint32_t bits,
                                    uint32_t width_chars, uint32_t rows) {
    std::vector<uint8_t> out;
    const uint32_t pixels_per_row = 8 * width_chars;
    for (uint32_t cy = 0; cy < rows; ++cy) {
        for (uint32_t cx = 0; cx < width_chars; ++cx) {
            std::vector<uint8_t> tile(8 * bits, 0);
            for (uint32_t y = 0; y < 8; ++y) {
                for (uint32_t x = 0; x < 8; ++x) {
                    const uint32_t i = (cy * 8 + y) * pixels_per_row + cx * 8 + x;
                    const uint32_t bit = i * bits;
                    const uint32_t pixel = (bitmap[bit / 8] >> (bit % 8)) & ((1u << bits) - 1);
                    for (uint32_t k = 0; k < bits; ++k) {
                        if ((pixel >> k) & 1)
                            tile[(k / 2) * 16 + 2 * y + (k & 1)] |= static_cast<uint8_t>(0x80 >> x);
                    }
                }
            }
            out.insert(out.end(), tile.begin(), tile.end());
        }
    }
    return out;
}

TEST_F(Sa1Board, TypeOneConversionMatchesAnIndependentConverter) {
    Load(512 * Kib, 7); // 128 KB of BW-RAM
    uint8_t* bwram = rig.cart().Sram();
    std::vector<uint8_t> bitmap(128 * Kib);
    for (uint32_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = bwram[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
    for (const uint8_t depth : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        const uint32_t bits = depth == 0 ? 8 : depth == 1 ? 4 : 2;
        for (const uint32_t width_log : {0u, 1u, 3u, 4u, 7u}) {
            const uint32_t w = 1u << width_log;
            const uint32_t row_bytes = 8 * bits * w;
            const uint32_t rows = std::min<uint32_t>(3, 0x10000 / row_bytes);
            const std::vector<uint8_t> want = ReferenceTiles(bitmap, bits, w, rows);
            for (const uint32_t skip : {0u, 8 * bits, row_bytes / 2 + 3}) {
                SCOPED_TRACE(testing::Message() << bits << " bpp, " << w << " wide, skip " << skip);
                board().Write(0x2230, 0xA0);
                board().Write(0x2231, static_cast<uint8_t>(depth | width_log << 2));
                board().Write(0x2236, 0x00);
                core::DmaSourceRequest request;
                request.address = 0x400000 + skip;
                request.count = rows * row_bytes - skip;
                ASSERT_TRUE(board().Face()->DmaSource(request));
                for (uint32_t i = skip; i < rows * row_bytes; ++i) {
                    if (request.host_base[(0x0000 + i) & 0xFFFF] != want[i]) {
                        ADD_FAILURE() << "byte " << i;
                        break;
                    }
                }
            }
        }
    }
    // CDMA with bit 7 ends it: the DMA reads BW-RAM unconverted.
    board().Write(0x2231, 0x81);
    core::DmaSourceRequest request;
    request.address = 0x400000;
    request.count = 32;
    EXPECT_FALSE(board().Face()->DmaSource(request));
    // A bank without BW-RAM pointers declines.
    board().Write(0x2231, 0x01);
    board().Write(0x2236, 0x00);
    request.address = 0x480000;
    EXPECT_FALSE(board().Face()->DmaSource(request));
}

TEST_F(Sa1Board, TypeTwoConversionWrapsInIram) {
    Load();
    for (const uint32_t dda : {0x3000u, 0x37F8u}) {
        board().Write(0x2230, 0x00); // restarts at the first group
        board().Write(0x2230, 0xA0);
        board().Write(0x2231, 0x00); // 8 bits per pixel: a 64-byte tile
        board().Write(0x2235, static_cast<uint8_t>(dda));
        board().Write(0x2236, static_cast<uint8_t>(dda >> 8));
        std::vector<uint8_t> packed(64);
        for (uint32_t g = 0; g < 4; ++g) {
            for (uint32_t k = 0; k < 16; ++k) {
                packed[g * 16 + k] = static_cast<uint8_t>(g * 16 + k + 1);
                board().Write(0x2240 + k, packed[g * 16 + k]);
            }
        }
        const std::vector<uint8_t> want = ReferenceTiles(packed, 8, 1, 1);
        for (uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(board().Iram()[(dda + i) & 0x7FF], want[i]) << i;
    }
}

TEST_F(Sa1Board, VariableLengthReader) {
    Load();
    const uint8_t* rom = rig.cart().Rom();
    auto data = [&](uint32_t at) {
        return static_cast<uint32_t>(rom[at] | rom[at + 1] << 8 | rom[at + 2] << 16 |
                                     static_cast<uint32_t>(rom[at + 3]) << 24);
    };
    board().Write(0x2259, 0x00);
    board().Write(0x225A, 0x00);
    board().Write(0x225B, 0xC0);
    board().Write(0x2258, 0x84);
    auto vdp = [&] { return board().Read(0x230C) | board().Read(0x2300 + 0x0D) << 8; };
    EXPECT_EQ(board().Read(0x230C), static_cast<uint8_t>(data(0) >> 4));
    board().Read(0x230D); // 8
    board().Read(0x230D); // 12
    EXPECT_EQ(board().BitPosition(), 12u);
    board().Read(0x230D); // 16: the next word
    EXPECT_EQ(board().BitPosition(), 0u);
    EXPECT_EQ(board().Read(0x225B) << 16 | board().Read(0x225A) << 8 | board().Read(0x2259),
              0xC00002);
    board().Write(0x2258, 0x04); // no auto-increment: reads do not advance
    const uint32_t position = board().BitPosition();
    (void)vdp();
    EXPECT_EQ(board().BitPosition(), position);
}

TEST_F(Sa1Board, StateRoundTripRestoresTheBoardAndBothWindows) {
    for (const bool bmap_first : {true, false}) {
        Load(8 * 1024 * Kib);
        for (uint32_t i = 0; i < Sa1IramBytes; ++i)
            board().Iram()[i] = static_cast<uint8_t>(i * 3);
        if (bmap_first) {
            board().Write(0x2225, 0x81);
            Main(0x2224, 0x03);
        } else {
            Main(0x2224, 0x83);
            board().Write(0x2225, 0x01);
        }
        board().Write(0x2223, 0x85);
        board().Write(0x2250, 0x02);
        board().Write(0x2251, 0x34);
        board().Write(0x2252, 0x12);
        board().Write(0x2253, 0x78);
        board().Write(0x2254, 0x06);
        board().Write(0x2254, 0x06); // a sum of two products
        board().Write(0x2259, 0x00);
        board().Write(0x225A, 0x00);
        board().Write(0x225B, 0xC0);
        board().Write(0x2258, 0x85);
        board().Read(0x230D);
        board().Write(0x2209, 0x80);
        Main(0x2201, 0x80);
        board().Write(0x220A, 0x80);
        Main(0x2200, 0xA0);
        core::CpuRegisterValues sa1{
            .a = 0x1234, .x = 0x56, .pc = 0x9ABC, .pbr = 0x12, .p = 0x30, .e = 0};
        board().Cpu().SetRegisters(sa1);
        const int64_t result = board().Result();
        const uint32_t position = board().BitPosition();
        const bool main_bitmap = board().MainWindowIsBitmap();
        const bool sa1_bitmap = board().Sa1WindowIsBitmap();
        const uint32_t pending = board().Pending();
        const uint32_t word = Sa1Cpu::InterruptWord();

        core::StateSerializer saved;
        board().SaveState(saved);
        ASSERT_EQ(saved.Size(), 8u + Sa1StateBytes + 8u + 24u);
        // Another session's state.
        for (uint32_t i = 0; i < Sa1IramBytes; ++i)
            board().Iram()[i] = 0;
        board().Write(0x220B, 0x80);
        Main(0x2202, 0x80);
        board().Write(0x2225, 0x00);
        Main(0x2224, 0x00);
        board().Write(0x2223, 0x03);
        board().Write(0x2250, 0x02);
        board().Cpu().SetRegisters({});
        board().LoadState(saved);

        EXPECT_EQ(board().Iram()[100], static_cast<uint8_t>(300));
        EXPECT_EQ(rig.RomOffsetAt(0xF00000), 0x500000);
        EXPECT_EQ(board().Result(), result);
        EXPECT_EQ(board().BitPosition(), position);
        EXPECT_EQ(board().MainWindowIsBitmap(), main_bitmap) << bmap_first;
        EXPECT_EQ(board().Sa1WindowIsBitmap(), sa1_bitmap) << bmap_first;
        EXPECT_EQ(MemoryMap::read_base[0x006] == nullptr, main_bitmap);
        EXPECT_EQ(Sa1PageMap::read_base[0x006] == nullptr, sa1_bitmap);
        EXPECT_EQ(board().Pending(), pending);
        EXPECT_EQ(Sa1Cpu::InterruptWord(), word);
        EXPECT_EQ(rig.machine().GetScheduler()->IrqSources(Sa1IrqToMainSource), Sa1IrqToMainSource);
        const core::CpuRegisterValues got = board().Cpu().Registers();
        EXPECT_EQ(got.a, 0x1234);
        EXPECT_EQ(got.pc, 0x9ABC);
        EXPECT_EQ(got.pbr, 0x12);
    }
}

TEST_F(Sa1Board, HostileChunksChangeNothingUnsafe) {
    Load();
    core::StateSerializer saved;
    board().SaveState(saved);
    std::vector<uint8_t> bytes(saved.Size());
    saved.ReadAll(bytes.data());
    // "SA1R" follows "SA1S": its PBR field at 8 + 4096 + 8 + 18.
    const uint32_t pbr = 8 + Sa1StateBytes + 8 + 18;
    bytes[pbr] = 0x00;
    bytes[pbr + 1] = 0x00;
    bytes[pbr + 2] = 0xFF;
    bytes[pbr + 3] = 0xFF;
    bytes[8 + Sa1StateBytes + 8 + 10] = 0x7F; // E
    core::StateSerializer hostile;
    hostile.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
    board().LoadState(hostile);
    EXPECT_EQ(Sa1Bus::regs.pbr, 0xFF0000u);
    EXPECT_EQ(Sa1Bus::regs.e, 1);
    EXPECT_LT(Sa1Bus::regs.fetch_page, Sa1PageCount);
    // An "SA1S" of another size is refused whole.
    board().Iram()[5] = 0x99;
    std::vector<uint8_t> short_chunk = {'S', 'A', '1', 'S', 0x10, 0x00, 0x00, 0x00};
    short_chunk.resize(8 + 16, 0);
    core::StateSerializer other;
    other.WriteAll(short_chunk.data(), static_cast<uint32_t>(short_chunk.size()));
    board().LoadState(other);
    EXPECT_EQ(board().Iram()[5], 0x99);
    rig.machine().RunFrame();
}

} // namespace
} // namespace vorlan::coprocessors

namespace vorlan::coprocessors {
namespace {

// Both CPUs busy: a machine state brings back where both stood when it was saved.
TEST_F(Sa1Board, AMachineStateBringsBackBothCpus) {
    // Main: STZ $2200, then INC $0100 / BRA. SA-1: CLC, XCE, REP #$30, INC $3000, BRA.
    Load(512 * Kib, 5, {0x9C, 0x00, 0x22, 0xEE, 0x00, 0x01, 0x80, 0xFB},
         {0x18, 0xFB, 0xC2, 0x30, 0xEE, 0x00, 0x30, 0x80, 0xFB});
    Main(0x2203, 0x00);
    Main(0x2204, 0x90);
    board().Write(0x2200, 0x20);
    for (int i = 0; i < 3; ++i)
        rig.machine().RunFrame();
    core::StateSerializer saved;
    rig.machine().SaveState(saved);
    const int32_t debt = board().Debt();
    const std::vector<uint8_t> iram(board().Iram(), board().Iram() + 16);
    const core::CpuRegisterValues sa1 = board().Cpu().Registers();
    for (int i = 0; i < 2; ++i)
        rig.machine().RunFrame();
    ASSERT_NE(std::vector<uint8_t>(board().Iram(), board().Iram() + 16), iram);
    ASSERT_TRUE(rig.machine().LoadState(saved));
    EXPECT_EQ(board().Debt(), debt);
    EXPECT_TRUE(board().Runs());
    EXPECT_EQ(std::vector<uint8_t>(board().Iram(), board().Iram() + 16), iram);
    EXPECT_EQ(board().Cpu().Registers().pc, sa1.pc);
    EXPECT_EQ(board().Cpu().Registers().p, sa1.p);
    const uint16_t count = static_cast<uint16_t>(board().Iram()[0] | board().Iram()[1] << 8);
    rig.machine().RunFrame();
    EXPECT_NE(static_cast<uint16_t>(board().Iram()[0] | board().Iram()[1] << 8), count);
}

} // namespace
} // namespace vorlan::coprocessors

namespace vorlan::coprocessors {
namespace {

// The SA-1's side of its interrupts, one instruction at a time from $00:9000 (ROM $1000, 2
// clocks a byte), the stack in I-RAM (board pages, 2 clocks a byte). CIV = $9100.
struct LineCase {
    const char* what;
    std::vector<uint8_t> code;
    uint8_t p;
    bool line_first;     // the IRQ line is up before the first instruction
    uint32_t steps;      // instructions run
    uint16_t pc;         // PC after them
    uint8_t pushed_p;    // P on the stack (0: nothing pushed)
    uint16_t pushed_pc;  // PC on the stack
    int32_t last_clocks; // clocks of the last instruction (0: not checked)
};

TEST_F(Sa1Board, TheSa1sLinesFollowTheirCases) {
    const LineCase cases[] = {
        // WAI with I = 1: woken by the line, goes on after WAI without the interrupt.
        {"WAI, I = 1", {0xCB, 0xEA}, 0x34, false, 2, 0x9002, 0, 0, 0},
        // CLI with the line up: the IRQ after CLI, P pushed with I = 0, the PC after CLI.
        {"CLI", {0x58, 0xEA}, 0x34, true, 1, 0x9100, 0x30, 0x9001, 4 + 4 + 4 + 8},
        // PLP pulling I = 0 and C = 1: the pushed P has C = 1 and I = 0.
        {"PLP", {0x28, 0xEA}, 0x34, true, 1, 0x9100, 0x31, 0x9001, 0},
        // WAI with the line already up goes on at once, also with I = 1.
        {"WAI, line up", {0xCB, 0xEA}, 0x34, true, 2, 0x9002, 0, 0, 0},
    };
    for (const LineCase& c : cases) {
        std::vector<uint8_t> code = c.code;
        Load(512 * Kib, 5, {0x80, 0xFE}, code);
        Main(0x2207, 0x00);
        Main(0x2208, 0x91);
        board().Write(0x220A, 0x80);
        board().Cpu().SetRegisters({.s = 0x01FF, .pc = 0x9000, .p = c.p, .e = 0});
        board().Iram()[0x1FF] = 0x31; // what PLP pulls
        if (c.code[0] == 0x28)
            board().Cpu().SetRegisters({.s = 0x01FE, .pc = 0x9000, .p = c.p, .e = 0});
        if (c.line_first)
            Main(0x2200, 0xA0); // CCNT: IRQ to the SA-1, still held in reset
        int32_t clocks = 0;
        for (uint32_t s = 0; s < c.steps; ++s) {
            clocks = board().RunSa1Instruction();
            if (s == 0 && !c.line_first)
                Main(0x2200, 0xA0); // raised while the SA-1 waits
        }
        EXPECT_EQ(Sa1Bus::regs.pc, c.pc) << c.what;
        if (c.pushed_p != 0) {
            const uint16_t s = Sa1Bus::regs.s;
            EXPECT_EQ(board().Iram()[s + 1], c.pushed_p) << c.what;
            EXPECT_EQ(board().Iram()[s + 2] | board().Iram()[s + 3] << 8, c.pushed_pc) << c.what;
        }
        if (c.last_clocks != 0)
            EXPECT_EQ(clocks, c.last_clocks) << c.what;
    }
}

TEST_F(Sa1Board, AnEntryCostsOnlyTheInstructionThatRaisedIt) {
    // LDA #$80 / STA $220A (CIE with the main CPU's request waiting) / NOP at CIV.
    std::vector<uint8_t> code = {0xA9, 0x80, 0x8D, 0x0A, 0x22};
    code.resize(0x100, 0xEA);
    code.push_back(0xEA);
    Load(512 * Kib, 5, {0x80, 0xFE}, code);
    Main(0x2207, 0x00);
    Main(0x2208, 0x91);
    board().Cpu().SetRegisters({.s = 0x01FF, .pc = 0x9000, .p = 0x30, .e = 0});
    Main(0x2200, 0xA0); // the request, not yet enabled
    EXPECT_EQ(board().RunSa1Instruction(), 4);
    // STA abs: 3 fetches and the board write (2 each), then the entry: vector page's two
    // accesses, two internal cycles and four pushes into I-RAM.
    EXPECT_EQ(board().RunSa1Instruction(), 6 + 2 + 4 + 4 + 8);
    EXPECT_EQ(Sa1Bus::regs.pc, 0x9100);
    // Raised by the main CPU between SA-1 instructions: the next instruction costs its own.
    board().Write(0x220B, 0x80);
    board().Cpu().SetRegisters({.s = 0x01FF, .pc = 0x9000, .p = 0x30, .e = 0});
    board().Write(0x220A, 0x80);
    Main(0x2200, 0xA0);
    EXPECT_EQ(Sa1Bus::regs.pc, 0x9100);
    EXPECT_EQ(board().RunSa1Instruction(), 2 + 2); // the NOP at CIV alone
}

// A native-mode frame pushed from S lands on S (PBR), S-1 and S-2 (PC) and S-3 (P); with S in
// the register window the pushes are register writes, and those can raise a line again.
struct WindowEntryCase {
    const char* what;
    uint8_t cie;
    uint8_t ccnt;       // the main CPU's request
    uint16_t s;         // S before the entry
    uint16_t pc;        // PC after it
    uint16_t s_after;   // S after it: four bytes a frame
    uint32_t lines;     // the interrupt word's lines after it
};

TEST_F(Sa1Board, AnEntryWhosePushesRaiseALineCompletesFirst) {
    const WindowEntryCase cases[] = {
        // PC's high byte ($90) lands on CIE: bit 7 with the main CPU's IRQ request standing
        // raises that IRQ again while its own entry pushes. One entry, the line stays up.
        {"IRQ raised again by its push", 0x80, 0xA0, 0x220B, 0x9100, 0x2207, Sa1IrqLine},
        // P ($30) lands on CCNT: bit 4 with the NMI enabled asks for the NMI once more while its
        // entry runs; the line is already up, so it is no new edge.
        {"NMI asked again by its push", 0x10, 0x30, 0x2203, 0x9200, 0x21FF, Sa1NmiLine},
        // The IRQ's P lands on CCNT and asks for the NMI: entered once the IRQ's frame is
        // complete, so the NMI's frame lies below it and its handler runs first.
        {"NMI asked by an IRQ's push", 0x90, 0xA0, 0x2203, 0x9200, 0x21FB,
         Sa1IrqLine | Sa1NmiLine},
    };
    for (const WindowEntryCase& c : cases) {
        Load();
        Main(0x2205, 0x00); // CNV $9200
        Main(0x2206, 0x92);
        Main(0x2207, 0x00); // CIV $9100
        Main(0x2208, 0x91);
        board().Write(0x220A, c.cie);
        board().Cpu().SetRegisters({.s = c.s, .pc = 0x9000, .p = 0x30, .e = 0});
        Main(0x2200, c.ccnt);
        EXPECT_EQ(Sa1Bus::regs.pc, c.pc) << c.what;
        EXPECT_EQ(Sa1Bus::regs.s, c.s_after) << c.what;
        EXPECT_EQ(Sa1Bus::regs.i, 1) << c.what;
        EXPECT_EQ(Sa1Cpu::InterruptWord() & (Sa1IrqLine | Sa1NmiLine), c.lines) << c.what;
    }
}

} // namespace
} // namespace vorlan::coprocessors

namespace vorlan::coprocessors {
namespace {

// While the SA-1 is held, its frame loop is the plain one: the same main program on a LoROM
// header and on an SA-1 header leaves the same SPC700 clock, scheduler time and main-CPU work.
TEST(Sa1FrameLoop, HeldItRunsAsThePlainScheduler) {
    // INC $0100 / LDA $0100 / STA $2140 (a port write) / BRA back.
    const std::vector<uint8_t> code = {0xEE, 0x00, 0x01, 0xAD, 0x00, 0x01,
                                       0x8D, 0x40, 0x21, 0x80, 0xF5};
    std::vector<uint8_t> plain = Sa1Image(512 * Kib, 5, code);
    plain[0x7FD6] = 0x02; // ROM and save RAM: no SA-1
    tests::FixChecksum(plain, 0x7FC0);
    struct Frame {
        uint32_t spc_clock;
        int32_t time;
        uint8_t count;
    };
    // One machine at a time: the memory map and the CPUs' registers are process-wide.
    auto run = [](const std::vector<uint8_t>& image, bool sa1) {
        std::vector<Frame> frames;
        tests::BoardRig rig;
        EXPECT_TRUE(rig.Load(image));
        auto* board = dynamic_cast<Sa1Mapper*>(rig.machine().GetScheduler());
        EXPECT_EQ(board != nullptr, sa1);
        for (int frame = 0; frame < 4; ++frame) {
            rig.machine().RunFrame();
            frames.push_back({rig.machine().Spc()->Clock(), rig.machine().GetScheduler()->Time(),
                              rig.console().Wram()[0x100]});
        }
        if (board != nullptr)
            EXPECT_EQ(board->Debt(), 0);
        return frames;
    };
    const std::vector<Frame> a = run(plain, false);
    const std::vector<Frame> b = run(Sa1Image(512 * Kib, 5, code), true);
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].spc_clock, b[k].spc_clock) << k;
        EXPECT_EQ(a[k].time, b[k].time) << k;
        EXPECT_EQ(a[k].count, b[k].count) << k;
    }
}

// A main-CPU write that sets CCNT's wait bit stops the SA-1 before that instruction's
// catch-up: the SA-1 runs no instruction after it.
TEST_F(Sa1Board, TheWaitBitStopsTheSa1AtOnce) {
    // Main: STZ $2200 (release) / NOP x 8 / LDA #$40 / STA $2200 / BRA to itself.
    // SA-1: INC $3000 (8-bit, emulation mode) / BRA back.
    Load(512 * Kib, 5,
         {0x9C, 0x00, 0x22, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xA9, 0x40, 0x8D, 0x00,
          0x22, 0x80, 0xFE},
         {0xEE, 0x00, 0x30, 0x80, 0xFB});
    Main(0x2203, 0x00);
    Main(0x2204, 0x90);
    board().Write(0x2200, 0x20);
    rig.machine().RunFrame();
    EXPECT_FALSE(board().Runs());
    // From the release to the STA: the releasing STZ itself (3 fetches at 8, the I/O write at
    // 6), 8 NOPs and LDA; STA gets no catch-up. Each SA-1 iteration is INC (6 + 2 + 2 + 2) and
    // BRA (4 + 2) = 18 clocks.
    const uint32_t count = board().Iram()[0];
    const int32_t main_clocks = 30 + 8 * (8 + 6) + 2 * 8;
    EXPECT_GE(count * 18 + 18, static_cast<uint32_t>(main_clocks) - 18);
    EXPECT_LE(count * 18, static_cast<uint32_t>(main_clocks) + 18);
    const int32_t debt = board().Debt();
    rig.machine().RunFrame();
    EXPECT_EQ(board().Iram()[0], count);
    EXPECT_EQ(board().Debt(), debt);
}

} // namespace
} // namespace vorlan::coprocessors

namespace vorlan::coprocessors {
namespace {

// Ejecting an SA-1 cartridge puts the plain scheduler back, and the SA-1's bus lets go of the
// freed board; a plain cartridge then runs.
TEST_F(Sa1Board, EjectingLeavesNoSa1Behind) {
    Load();
    rig.machine().EjectCartridge();
    EXPECT_EQ(dynamic_cast<Sa1Mapper*>(rig.machine().GetScheduler()), nullptr);
    EXPECT_EQ(Sa1Bus::hooks.board, nullptr);
    std::vector<uint8_t> plain = Sa1Image(512 * Kib, 5);
    plain[0x7FD6] = 0x02;
    tests::FixChecksum(plain, 0x7FC0);
    const std::vector<uint8_t> image = plain;
    ASSERT_TRUE(
        rig.machine().LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    EXPECT_EQ(dynamic_cast<Sa1Mapper*>(rig.machine().GetScheduler()), nullptr);
    rig.machine().RunFrame();
}

} // namespace
} // namespace vorlan::coprocessors
