// The DSP-1 board's three port placements through the console's dispatch, and the port's cost,
// which the ROM-speed switch must leave at 16 master clocks.
#include "coprocessors/dsp1/dsp1_mapper.h"
#include "core/cartridge/cartridge_image.h"
#include "core/memory/memory_map.h"
#include "tests/coprocessors/common/board_bench.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace vorlan::coprocessors {
namespace {
using core::MemoryMap;
using core::PageKind;

struct PlacementCase {
    uint32_t header_at;
    uint8_t map_mode;
    // 1 KB << code: 0x08 is 256 KB and 0x0B is 2 MB, or 16 Mbit. The image built is 0x40000 bytes
    // in every case, so the placement follows the code and not the length.
    uint8_t size_code;
    uint32_t port;     // a data address, even
    uint32_t mirror;   // the same port in the upper banks
    uint32_t status;   // reads 0x80
    uint32_t not_port; // an address of the inner board's
    const char* why;
};

// Ports ending in FFE are the last even data address before the status range, so port + 1 is still
// a data address.
constexpr PlacementCase Placements[] = {
    {0xFFC0, 0x21, 0x08, 0x006000, 0x9F6FFE, 0x1F7000, 0x206000, "HiROM: $6000-$7FFF of $00-$1F"},
    {0x7FC0, 0x20, 0x0B, 0x606000, 0xEF6000, 0x6F7FFF, 0x206000, "16-Mbit LoROM: $60-$6F"},
    {0x7FC0, 0x20, 0x08, 0x208000, 0xBFBFFE, 0x3FC000, 0x008000, "other LoROM: $20-$3F"},
};

TEST(Dsp1Mapper, PortPlacements) {
    for (const PlacementCase& c : Placements) {
        tests::BoardBench<Dsp1Mapper> bench(
            tests::ChipImage(0x40000, c.header_at, c.map_mode, 0x03, c.size_code));
        core::Console& console = *bench.console;
        ASSERT_TRUE(console.Cartridge().Flags() & core::cartridge_flag::Dsp1) << c.why;
        for (uint32_t port : {c.port, c.mirror}) {
            const uint32_t page = MemoryMap::PageOf(port);
            EXPECT_EQ(MemoryMap::read_kind[page], PageKind::Board) << c.why;
            EXPECT_EQ(MemoryMap::read_base[page], nullptr) << c.why;
            EXPECT_EQ(MemoryMap::cost1[page], 16u) << c.why;
            console.WriteIo(port, 0x00); // Multiply
            // 0x4000 is one half in 15-bit fractions: 0x4000 x 0x4000 >> 15 = 0x2000, one quarter,
            // read back low byte first.
            for (uint16_t word : {0x4000, 0x4000}) {
                console.WriteIo(port, static_cast<uint8_t>(word));
                console.WriteIo(port + 1, static_cast<uint8_t>(word >> 8));
            }
            EXPECT_EQ(console.ReadIo(port), 0x00) << c.why;
            EXPECT_EQ(console.ReadIo(port + 1), 0x20) << c.why;
            // With the result used up the port gives 0xFF, and the next pass can start a new
            // command on the same console.
            EXPECT_EQ(console.ReadIo(port), 0xFF) << c.why << ": nothing left";
        }
        EXPECT_EQ(console.ReadIo(c.status), 0x80) << c.why;
        EXPECT_NE(MemoryMap::read_kind[MemoryMap::PageOf(c.not_port)], PageKind::Board) << c.why;
    }
}

TEST(Dsp1Mapper, RomSpeedLeavesThePortCost) {
    for (const PlacementCase& c : Placements) {
        tests::BoardBench<Dsp1Mapper> bench(
            tests::ChipImage(0x40000, c.header_at, c.map_mode, 0x03, c.size_code));
        // Setting the register bit comes first; SetRomSpeed then brings the page costs into line
        // with it.
        bench.console->Registers()[core::reg::Memsel] = 1;
        bench.console->SetRomSpeed();
        // The mirror is checked because fast ROM applies to the banks from $80 up, where the
        // switch could change the port's cost.
        const uint32_t page = MemoryMap::PageOf(c.mirror);
        EXPECT_EQ(MemoryMap::cost1[page], 16u) << c.why;
        EXPECT_EQ(MemoryMap::cost2[page], 32u) << c.why;
        // Shows that the switch took effect; without it the unchanged port cost would prove
        // nothing.
        EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x808000)], 6u) << "ROM goes fast";
    }
}

TEST(Dsp1Mapper, ResetKeepsTheMatricesAndEndsTheCommand) {
    const auto image = tests::ChipImage(0x40000, 0x7FC0, 0x20, 0x03, 0x08);
    tests::BoardBench<Dsp1Mapper> bench(image);
    Dsp1Processor& dsp = bench.board->Processor();
    // Command 0x01 takes four words, low byte at the even address and high byte at the odd one,
    // and fills matrix_a from them.
    dsp.Write(0x8000, 0x01);
    for (uint16_t word : {0x7FFF, 0, 0, 0}) {
        dsp.Write(0x8000, static_cast<uint8_t>(word));
        dsp.Write(0x8001, static_cast<uint8_t>(word >> 8));
    }
    const auto matrix = dsp.State().matrix_a;
    // A command is opened and given no operands, so the reset finds the chip in the middle of one.
    dsp.Write(0x8000, 0x00);
    bench.board->Reset();
    EXPECT_TRUE(dsp.State().awaiting_command);
    EXPECT_EQ(dsp.State().matrix_a, matrix);
    // Rules out that the comparison above held only because the matrix was empty.
    EXPECT_NE(matrix[0], 0);
}

} // namespace
} // namespace vorlan::coprocessors
