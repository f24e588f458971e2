// The Cx4 board: its pages through the console's I/O dispatch, the bus port over host
// pointers, the DMA source that only reads RAM directly when the whole transfer lies in it,
// and the 4096-byte state block.
#include "coprocessors/cx4/cx4_mapper.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"
#include "tests/coprocessors/common/board_bench.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using core::MemoryMap;

std::vector<uint8_t> Cx4Image() {
    // The size code 0x09 stands for 1 KB << 9 = 512 KB, which matches the 0x80000 bytes. Chip byte
    // 0xF3 with this header must be recognised as a Cx4 board, which the next test asserts before
    // anything else.
    return tests::ChipImage(0x80000, 0x7FC0, 0x20, 0xF3, 0x09);
}

TEST(Cx4Mapper, ChipPagesThroughTheConsole) {
    tests::BoardBench<Cx4Mapper> bench(Cx4Image());
    core::Console& console = *bench.console;
    ASSERT_TRUE(console.Cartridge().Flags() & core::cartridge_flag::Cx4);
    // The first and last bank of $00-$3F and of their mirror $80-$BF, with addresses from both
    // ends of $6000-$7FFF.
    for (uint32_t address : {0x006000u, 0x3F7FFFu, 0x806000u, 0xBF7000u}) {
        const uint32_t page = MemoryMap::PageOf(address);
        EXPECT_EQ(MemoryMap::read_kind[page], core::PageKind::Io);
        // There is no host pointer for these pages, so an access has to go through the dispatch to
        // reach the chip.
        EXPECT_EQ(MemoryMap::read_base[page], nullptr);
        EXPECT_EQ(MemoryMap::cost1[page], 8u);
    }
    console.WriteIo(0x006123, 0x5A);
    EXPECT_EQ(console.ReadIo(0xBF6123), 0x5A) << "RAM in every bank";
    // Written through bank $80 and read through bank $00. The result is the 24-bit value 0x054336,
    // low byte first.
    console.WriteIo(0x807F4F, 0x89);
    EXPECT_EQ(console.ReadIo(0x007F80), 0x36);
    EXPECT_EQ(console.ReadIo(0x007F81), 0x43);
    EXPECT_EQ(console.ReadIo(0x007F82), 0x05);
    EXPECT_EQ(console.ReadIo(0x006C00), 0x00) << "between RAM and registers";

    // The transfer reads the ROM through the memory map's host pointers: bank $00 $8000 is
    // image offset 0.
    Cx4Processor& cx4 = bench.board->Processor();
    const uint8_t* rom = console.Cartridge().Rom();
    // Source 0x008000, length 0x0400 and destination 0x6200, each low byte first. The write to
    // $7F47 starts the copy and has to come last. Only the first pair names its type; the others
    // take it from there.
    for (auto [address, value] : {std::pair{0x7F40u, 0x00},
                                  {0x7F41u, 0x80},
                                  {0x7F42u, 0x00},
                                  {0x7F43u, 0x04},
                                  {0x7F44u, 0x00},
                                  {0x7F45u, 0x00},
                                  {0x7F46u, 0x62},
                                  {0x7F47u, 0x00}})
        console.WriteIo(address, static_cast<uint8_t>(value));
    for (uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(cx4.Read(0x6200 + i), rom[i]);
}

struct DmaCase {
    // The channel's control byte: bit 7 is the direction B to A, bit 4 downward, bit 3 a fixed
    // address.
    uint8_t dmap;
    uint32_t address;
    int32_t step;
    uint32_t count;
    bool direct;
    const char* why;
};

TEST(Cx4Mapper, DmaSourceOnlyForTransfersInsideRam) {
    // The range is judged by its last byte as well as its first: 0x6BFF going down 0xC00 bytes
    // ends exactly at 0x6000, while 0x6BF0 going up 256 bytes passes 0x6BFF. The request's step
    // gives the direction; the second case goes down with a control byte of 0.
    constexpr DmaCase cases[] = {
        {0x00, 0x006000, 1, 0xC00, true, "the whole RAM, upward"},
        {0x00, 0x006BFF, -1, 0xC00, true, "the whole RAM, downward"},
        {0x08, 0x806BFF, 0, 60000, true, "a fixed address inside RAM"},
        {0x00, 0x006BF0, 1, 256, false, "runs past the end of RAM"},
        {0x00, 0x007F00, 1, 16, false, "the register window"},
        {0x80, 0x006000, 1, 16, false, "B to A: written through the board"},
        {0x10, 0x006000, -1, 2, false, "downward below RAM"},
        {0x00, 0x005FFF, 1, 2, false, "starts below RAM"},
    };
    for (const DmaCase& c : cases) {
        tests::BoardBench<Cx4Mapper> bench(Cx4Image());
        bench.board->Processor().Ram()[0] = 0x77;
        // The control byte is the channel's first; the other 13 are zero.
        uint8_t channel[14] = {c.dmap};
        core::DmaSourceRequest request;
        request.step = c.step;
        request.channel = channel;
        request.address = c.address;
        request.count = c.count;
        EXPECT_EQ(bench.board->DmaSource(request), c.direct) << c.why;
        if (c.direct) {
            // The base is offset so that adding the 16-bit address gives the host byte, and 0x6000
            // lands on the first byte of RAM. It is checked only where the board accepted the
            // request.
            EXPECT_EQ(request.host_base + 0x6000, bench.board->Processor().Ram()) << c.why;
        }
    }
}

TEST(Cx4Mapper, StateBlockRoundTrip) {
    tests::BoardBench<Cx4Mapper> first(Cx4Image());
    Cx4Processor& a = first.board->Processor();
    // 13 is odd, so any 256 bytes in a row all differ and a block restored at a small offset would
    // show.
    for (uint16_t i = 0; i < Cx4RamBytes; ++i)
        a.Write(static_cast<uint16_t>(0x6000 + i), static_cast<uint8_t>(i * 13));
    a.Write(0x7F80, 0x12);
    a.Write(0x7FFF, 0x34);
    core::StateSerializer saved;
    first.board->SaveState(saved);
    // Stops the test here on a wrong size, because the lines below index up to byte 4095.
    ASSERT_EQ(saved.Size(), Cx4StateBytes);
    EXPECT_EQ(saved.Bytes()[3072], 0);
    // RAM fills the first 3072 bytes and the register window follows from $7F00, so $7F80 is byte
    // 3200.
    EXPECT_EQ(saved.Bytes()[3072 + 0x80], 0x12);
    EXPECT_EQ(saved.Bytes()[4095], 0);

    // A fresh board, so what it reads back can only have come from the block.
    tests::BoardBench<Cx4Mapper> second(Cx4Image());
    second.board->LoadState(saved);
    for (uint16_t i = 0; i < Cx4RamBytes; ++i)
        ASSERT_EQ(second.board->Processor().Read(static_cast<uint16_t>(0x6000 + i)),
                  static_cast<uint8_t>(i * 13));
    EXPECT_EQ(second.board->Processor().Read(0x7FFF), 0x34);

    // Empty, one byte short and one byte long. Each must be refused as a whole: had any of it been
    // copied, the first RAM byte would be 0xAB.
    for (uint32_t size : {0u, 4095u, 4097u}) {
        tests::BoardBench<Cx4Mapper> other(Cx4Image());
        std::vector<uint8_t> bytes(size, 0xAB);
        core::StateSerializer block;
        block.WriteAll(bytes.data(), size);
        other.board->LoadState(block);
        EXPECT_EQ(other.board->Processor().Read(0x6000), 0) << "a block of " << size << " bytes";
    }
}

} // namespace
} // namespace vorlan::coprocessors
