// A write that changes the costs or the bytes of the page a CPU runs in (MEMSEL, a board's bank
// register) takes effect at that CPU's very next fetch: the next opcode comes from the new
// bytes at the new cost, without the program leaving the page first. Each case runs the real
// CPU on the real bus of a whole machine.
#include "coprocessors/sa1/sa1_mapper.h"
#include "core/cpu/main_cpu.h"
#include "tests/coprocessors/board_rig.h"
#include "tests/coprocessors/chip_image.h"
#include "tests/support/synthetic_image.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t Mib = 1024 * 1024;

enum class Board { LoRom, Sa1, Sdd1, Spc7110, Bsx };
enum class Runs { MainCpu, Sa1Cpu };

std::vector<uint8_t> ImageFor(Board board, uint32_t size) {
    std::vector<uint8_t> image = tests::PatternImage(size, 5);
    tests::HeaderFields f;
    switch (board) {
    case Board::LoRom: break;
    case Board::Sa1:
        f.map_mode = 0x23;
        f.cartridge_type = 0x35;
        f.sram_size_code = 5; // 32 KB of BW-RAM
        break;
    case Board::Sdd1: return tests::ChipImage(size, tests::Sdd1Header);
    case Board::Spc7110: return tests::ChipImage(size, tests::Spc7110Header);
    case Board::Bsx:
        f.title = "Satellaview BS-X";
        f.sram_size_code = 0x20; // a pack header's map byte
        break;
    }
    tests::WriteHeader(image, 0x7FC0, f);
    return image;
}

// STA `reg` (long; A holds `value`) at `pc`, then LDA #$11 from the bytes there before the
// write and LDA #$22 from where the page points after it: the code lies at image offsets
// `before` and `after`, or at those offsets of the save RAM (the SA-1's BW-RAM window). A
// register write `setup` (when not 0) comes first, from outside the CPU.
struct FollowCase {
    const char* why;
    Board board;
    Runs runs;
    uint32_t rom_size;
    uint32_t pc;
    uint32_t reg;
    uint8_t value;
    uint32_t setup;
    uint8_t setup_value;
    bool in_save_ram;
    uint32_t before; // offset of the STA
    uint32_t after;  // offset of the instruction after it once the page has changed
    int32_t store_clocks;
    int32_t next_clocks;
};

TEST(FetchFollowsMap, TheNextOpcodeComesFromTheChangedPageAtItsCost) {
    constexpr uint32_t Kib128 = 128 * 1024;
    const FollowCase cases[] = {
        {"MEMSEL: the LDA after the write is fetched from fast ROM (6 a byte, not 8)", Board::LoRom,
         Runs::MainCpu, Kib128, 0x808000, 0x00420D, 0x01, 0, 0, false, 0x0000, 0x0004, 4 * 8 + 6,
         2 * 6},
        {"MEMSEL cleared: back to slow ROM in the same page", Board::LoRom, Runs::MainCpu, Kib128,
         0x808000, 0x00420D, 0x00, 0x00420D, 0x01, false, 0x0000, 0x0004, 4 * 6 + 6, 2 * 8},
        {"S-DD1 bank register for $C0-$CF: the next opcode from megabyte 1", Board::Sdd1,
         Runs::MainCpu, 2 * Mib, 0xC00000, 0x004804, 0x01, 0, 0, false, 0x000000, 0x100004,
         4 * 8 + 6, 2 * 8},
        {"SPC7110 data-ROM bank for $D0-$DF: the next opcode from the next megabyte",
         Board::Spc7110, Runs::MainCpu, 3 * Mib, 0xD00000, 0x004831, 0x01, 0, 0, false, 0x100000,
         0x200004, 4 * 8 + 6, 2 * 8},
        {"BS-X MMC applied by the main CPU in $00:8000: the HiROM layout's bytes", Board::Bsx,
         Runs::MainCpu, 512 * 1024, 0x008000, 0x0E5000, 0x00, 0x025000, 0x80, false, 0x0000, 0x8004,
         4 * 8 + 6, 2 * 8},
        {"SA-1 CXB written by the main CPU running in $00:8000: block 1 from the next opcode",
         Board::Sa1, Runs::MainCpu, 2 * Mib, 0x008000, 0x002220, 0x81, 0, 0, false, 0x000000,
         0x100004, 4 * 8 + 6, 2 * 8},
        {"SA-1 CXB written by the SA-1 running in $00:8000 of its own map", Board::Sa1,
         Runs::Sa1Cpu, 2 * Mib, 0x008000, 0x002220, 0x81, 0, 0, false, 0x000000, 0x100004,
         4 * 2 + 2, 2 * 2},
        {"SA-1 BMAP written by the SA-1 running in its BW-RAM window: block 1's bytes", Board::Sa1,
         Runs::Sa1Cpu, 1 * Mib, 0x006000, 0x002225, 0x01, 0, 0, true, 0x0000, 0x2004, 4 * 4 + 2,
         2 * 4},
        {"SA-1 BMAPS written by the main CPU running in its BW-RAM window", Board::Sa1,
         Runs::MainCpu, 1 * Mib, 0x006000, 0x002224, 0x01, 0, 0, true, 0x0000, 0x2004, 4 * 8 + 6,
         2 * 8},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> image = ImageFor(c.board, c.rom_size);
        const auto put_code = [&c](uint8_t* bytes) {
            const uint8_t store[] = {0x8F, static_cast<uint8_t>(c.reg),
                                     static_cast<uint8_t>(c.reg >> 8),
                                     static_cast<uint8_t>(c.reg >> 16)};
            std::copy(std::begin(store), std::end(store), bytes + c.before);
            bytes[c.before + 4] = 0xA9; // LDA #$11: what the page held before the write
            bytes[c.before + 5] = 0x11;
            bytes[c.after] = 0xA9; // LDA #$22: what it holds after
            bytes[c.after + 1] = 0x22;
        };
        if (!c.in_save_ram)
            put_code(image.data());
        tests::FixChecksum(image, c.board == Board::Spc7110 ? 0xFFC0 : 0x7FC0);
        tests::BoardRig rig;
        ASSERT_TRUE(rig.Load(image, c.in_save_ram ? std::vector<uint8_t>(32 * 1024, 0)
                                                  : std::vector<uint8_t>{}));
        if (c.in_save_ram) {
            ASSERT_NE(rig.cart().Sram(), nullptr);
            put_code(rig.cart().Sram());
        }
        if (c.setup != 0)
            rig.Write(c.setup, c.setup_value);
        const core::CpuRegisterValues start = {.a = c.value,
                                               .s = 0x01FF,
                                               .pc = static_cast<uint16_t>(c.pc),
                                               .pbr = static_cast<uint8_t>(c.pc >> 16),
                                               .p = 0x30,
                                               .e = 0};
        int32_t store_clocks = 0;
        int32_t next_clocks = 0;
        uint16_t a = 0;
        if (c.runs == Runs::MainCpu) {
            rig.machine().Cpu()->SetRegisters(start);
            core::MainCpu::TakeRunningClocks();
            core::MainCpu::Step();
            store_clocks = static_cast<int32_t>(core::MainCpu::TakeRunningClocks());
            core::MainCpu::Step();
            next_clocks = static_cast<int32_t>(core::MainCpu::TakeRunningClocks());
            a = core::MainCpu::RegisterFile().a;
        } else {
            auto& board = *static_cast<Sa1Mapper*>(rig.machine().GetScheduler());
            board.Cpu().SetRegisters(start);
            store_clocks = board.RunSa1Instruction();
            next_clocks = board.RunSa1Instruction();
            a = Sa1Bus::regs.a;
        }
        EXPECT_EQ(store_clocks, c.store_clocks) << "the store's own fetches keep the old cost";
        EXPECT_EQ(a & 0xFF, 0x22) << "the opcode after the write is the changed page's";
        EXPECT_EQ(next_clocks, c.next_clocks);
    }
}

} // namespace
} // namespace vorlan::coprocessors
