// The S-DD1 board: its LoROM map and bank windows over images of awkward sizes, its save RAM,
// the decompressing DMA (armed or not, wrapping, decrementing, from pages without a buffer, past
// the image) and its state chunk with the armed flag.
#include "coprocessors/sdd1/sdd1_mapper.h"
#include "core/board/mapper.h"
#include "core/state/state_block.h"
#include "tests/coprocessors/board_rig.h"
#include "tests/coprocessors/chip_image.h"
#include "tests/coprocessors/sdd1/sdd1_test_encoder.h"
#include "tests/coprocessors/tile_data.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using Buffer = std::vector<uint8_t>;
constexpr uint32_t Kib = 1024;
constexpr uint32_t Mib = 1024 * 1024;

// A LoROM image with the S-DD1 cartridge type; the pattern makes every offset recognisable.
Buffer Sdd1Image(uint32_t size, uint8_t sram_code = 0) {
    return tests::ChipImage(size, tests::Sdd1Header, sram_code);
}

// The cast is unchecked, so an S-DD1 image must have loaded before this is called;
// IsBuiltForItsCartridgeType checks the real type with dynamic_cast.
Sdd1Mapper& Board(tests::BoardRig& rig) {
    return *static_cast<Sdd1Mapper*>(rig.console().Board());
}

TEST(Sdd1Mapper, IsBuiltForItsCartridgeType) {
    tests::BoardRig rig;
    ASSERT_TRUE(rig.Load(Sdd1Image(2 * Mib)));
    EXPECT_NE(dynamic_cast<Sdd1Mapper*>(rig.console().Board()), nullptr);
}

// One lookup: after the optional bank write, the address must show rom_offset, or have no pointer
// at all when rom_offset is -1.
struct BankCase {
    uint32_t rom_size;
    uint32_t write_address; // 0: none
    uint8_t value;
    uint32_t address;
    int64_t rom_offset;
    const char* why;
};

// In $C0-$FF, address bits 20-21 pick the bank register from $4804 on and the low 20 bits are the
// offset in its megabyte. $D01234 therefore uses $4805, and 0x0D & 7 = 5 gives 5 MB + 0x1234. In
// the 40 KB image bank $02 starts at 64 KB, which is 24 KB modulo 40 KB, so $029000 shows 0x6000 +
// 0x1000 = 0x7000.
const BankCase BankCases[] = {
    {8 * Mib, 0, 0, 0xD00000, 1 * Mib, "after a reset $D0 shows the second megabyte"},
    {8 * Mib, 0x4805, 5, 0xD00000, 5 * Mib, "bank register 1 = 5"},
    {8 * Mib, 0x4805, 0x0D, 0xD01234, 5 * Mib + 0x1234, "the value is taken & 7"},
    {8 * Mib, 0x4807, 0, 0xFFFFFF, 0xFFFFF, "bank register 3 = 0: $FF shows the first MB's end"},
    {8 * Mib, 0, 0, 0xC12345, 0x12345, "64 KB per bank"},
    {8 * Mib, 0, 0, 0x018000, 0x8000, "LoROM: 32 KB per bank"},
    {8 * Mib, 0, 0, 0x3FFFFF, 0x1FFFFF, "LoROM: bank $3F"},
    {8 * Mib, 0, 0, 0x808000, 0x0, "bank $80 mirrors $00"},
    {8 * Mib, 0, 0, 0x400000, -1, "banks $40-$7D have no pointers"},
    {3 * Mib + 8 * Kib, 0x4806, 7, 0xE00000, 0x300000, "a megabyte past the image, mirrored"},
    {3 * Mib + 8 * Kib, 0x4806, 3, 0xE01000, 0x301000, "megabyte 3 is the 8 KB remainder"},
    {3 * Mib + 8 * Kib, 0x4806, 3, 0xE02000, 0x300000, "which repeats page by page"},
    {40 * Kib, 0, 0, 0x018000, 0x8000, "40 KB: bank $01 is 32 KB modulo 40 KB"},
    {40 * Kib, 0, 0, 0x01A000, 0x0, "40 KB: the remainder is taken page by page"},
    {40 * Kib, 0, 0, 0x029000, 0x7000, "40 KB: bank $02 starts at 24 KB"},
};

TEST(Sdd1Mapper, MapsLoRomAndTheBankWindows) {
    for (const BankCase& c : BankCases) {
        // A new rig for each case keeps a bank value written by one case from reaching the next.
        tests::BoardRig rig;
        ASSERT_TRUE(rig.Load(Sdd1Image(c.rom_size))) << c.why;
        if (c.write_address != 0)
            rig.Write(c.write_address, c.value);
        EXPECT_EQ(rig.RomOffsetAt(c.address), c.rom_offset) << c.why;
    }
}

TEST(Sdd1Mapper, AnswersItsRegisters) {
    tests::BoardRig rig;
    ASSERT_TRUE(rig.Load(Sdd1Image(1 * Mib)));
    rig.Write(0x4804, 3);
    EXPECT_EQ(rig.Read(0x4804), 3);
    rig.Write(0x4807, 0xFE);
    // The masked value is read back, not the written byte: 0xFE & 7 = 6.
    EXPECT_EQ(rig.Read(0x4807), 6);
    EXPECT_EQ(rig.Read(0x4800), 0);
    rig.Write(0x4801, 1);
    EXPECT_TRUE(Board(rig).IsArmed());
    rig.Write(0x4801, 0);
    EXPECT_FALSE(Board(rig).IsArmed());
    // Armed again so that the reset alone can account for the cleared flag. Bank register 3 still
    // holds 6 here, so reading 3 afterwards shows that the reset rewrote it.
    rig.Write(0x4801, 1);
    rig.machine().Reset(false);
    EXPECT_FALSE(Board(rig).IsArmed()) << "a reset disarms";
    EXPECT_EQ(rig.Read(0x4807), 3) << "and restores the identity banks";
}

TEST(Sdd1Mapper, KeepsEveryMappedPageInsideItsBuffer) {
    // None of these sizes is a whole number of 32 KB banks, so the mapping has to fold a
    // remainder, where a pointer could run past the image.
    for (uint32_t size : {40 * Kib, 3 * Mib + 8 * Kib, 1 * Mib + 24 * Kib}) {
        for (uint8_t sram_code : {0, 1, 3, 7}) {
            tests::BoardRig rig;
            ASSERT_TRUE(rig.Load(Sdd1Image(size, sram_code)));
            for (uint8_t v = 0; v < 8; ++v) {
                // The four registers get consecutive values, for example 6, 7, 0, 1 for v = 6.
                // Over the eight rounds each register takes every value from 0 to 7.
                for (uint32_t n = 0; n < 4; ++n)
                    rig.Write(0x4804 + n, static_cast<uint8_t>((v + n) & 7));
                EXPECT_EQ(rig.FirstPageOutsideItsBuffer(), -1)
                    << size << " bytes, save-RAM code " << int(sram_code) << ", banks from "
                    << int(v);
            }
        }
    }
}

TEST(Sdd1Mapper, MapsSaveRamBySize) {
    struct Case {
        uint8_t code;
        uint32_t address;
        int64_t sram_offset; // -1: no pointer
        core::PageKind kind;
        const char* why;
    };
    // The size is 1 KB shifted left by the code. With 8 KB, 0x3000 modulo 0x2000 gives offset
    // 0x1000. 2 KB is less than one 4 KB page, so a page pointer would run past it. Pages that do
    // have a pointer still report the kind OpenBus.
    const Case cases[] = {
        {0, 0x700000, -1, core::PageKind::OpenBus, "no save RAM"},
        {1, 0x700000, -1, core::PageKind::LoRomSram, "2 KB through the console's dispatch"},
        {3, 0x703000, 0x1000, core::PageKind::OpenBus, "8 KB: page 3 wraps to page 1"},
        {3, 0x701234, 0x1234, core::PageKind::OpenBus, "8 KB: page 1"},
        {6, 0x712345, 0xA345, core::PageKind::OpenBus, "64 KB: bank $71 is 32 KB on"},
        {5, 0x770000, 0x0000, core::PageKind::OpenBus, "32 KB repeats in every bank"},
    };
    for (const Case& c : cases) {
        tests::BoardRig rig;
        ASSERT_TRUE(rig.Load(Sdd1Image(1 * Mib, c.code)));
        const uint32_t page = core::MemoryMap::PageOf(c.address);
        EXPECT_EQ(core::MemoryMap::read_kind[page], c.kind) << c.why;
        uint8_t* base = core::MemoryMap::read_base[page];
        // The pointer sum below has no meaning for a null base, so these cases end here.
        if (c.sram_offset < 0) {
            EXPECT_EQ(base, nullptr) << c.why;
            continue;
        }
        ASSERT_NE(base, nullptr) << c.why;
        // A page's base is biased so that the whole 16-bit address is added to it, not the offset
        // inside the page. For $703000 the base is therefore 0x2000 below the start of the save
        // RAM.
        EXPECT_EQ(base + (c.address & 0xFFFF), rig.cart().Sram() + c.sram_offset) << c.why;
        // Reads and writes must reach the same bytes, or a saved value would not read back.
        EXPECT_EQ(core::MemoryMap::write_base[page], base) << c.why;
    }
}

// An image holding a stream at offset `at` (cut at the image's end), seen at $C0 + at.
struct DmaBench {
    tests::BoardRig rig;
    Buffer data = tests::RandomTiles(4, 4, 11, 30);
    // Built from data, so it has to stay declared after it: members are initialised in declaration
    // order.
    Buffer stream = tests::Sdd1TestEncoder::Encode(data, 2, 0);

    // The offset must not exceed size, because image.size() - at is unsigned and would wrap to a
    // huge count.
    explicit DmaBench(uint32_t at, uint32_t size = 1 * Mib) {
        Buffer image = Sdd1Image(size);
        const size_t fits = std::min(stream.size(), image.size() - at);
        std::copy(stream.begin(), stream.begin() + fits, image.begin() + at);
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(rig.Load(image));
    }
};

TEST(Sdd1Mapper, DecompressesAnArmedDmaIntoVram) {
    // Offset 0x20000 appears at $C20000, as bank register 0 holds 0 after loading.
    DmaBench b(0x20000);
    const uint32_t n = static_cast<uint32_t>(b.data.size());
    b.rig.Write(0x4801, 1);
    b.rig.DmaToVram(0xC20000, n, 0x09);
    EXPECT_EQ(b.rig.Vram(n), b.data);
    EXPECT_FALSE(Board(b.rig).IsArmed()) << "one DMA per arming";
    b.rig.DmaToVram(0xC20000, n, 0x01);
    EXPECT_EQ(b.rig.Vram(4), Buffer(b.stream.begin(), b.stream.begin() + 4))
        << "unarmed, the DMA copies the compressed bytes";
}

// Mode byte 0x01 differs from 0x09 only in bit 3. Such a transfer copies the raw stream and does
// not use up the arming, which stays for a later DMA.
TEST(Sdd1Mapper, LeavesADmaWithoutBit3Alone) {
    DmaBench b(0x20000);
    b.rig.Write(0x4801, 1);
    b.rig.DmaToVram(0xC20000, 16, 0x01);
    EXPECT_EQ(b.rig.Vram(16), Buffer(b.stream.begin(), b.stream.begin() + 16));
    EXPECT_TRUE(Board(b.rig).IsArmed());
}

TEST(Sdd1Mapper, FeedsWrappingAndDecrementingTransfers) {
    struct Case {
        uint32_t at;
        uint32_t source;
        uint8_t dmap;
        const char* why;
    };
    // The stream always lies forward in the image, even for 0x19, where bit 4 makes the DMA
    // address count down. The board must store byte i where the DMA will fetch it: from $0010
    // downwards, byte 17 is at $FFFF.
    for (const Case& c : {Case{0x2FFF0, 0xC2FFF0, 0x09, "from $xx:FFF0 past the 16-bit wrap"},
                          Case{0x20010, 0xC20010, 0x19, "decrementing from $xx:0010"},
                          Case{0x27000, 0xC27000, 0x19, "decrementing inside a bank"}}) {
        DmaBench b(c.at);
        const uint32_t n = static_cast<uint32_t>(b.data.size());
        b.rig.Write(0x4801, 1);
        b.rig.DmaToVram(c.source, n, c.dmap);
        EXPECT_EQ(b.rig.Vram(n), b.data) << c.why;
    }
}

TEST(Sdd1Mapper, ReadsZerosWhereTheSourceHasNoBuffer) {
    Sdd1Decompressor reference;
    Buffer zeros_out(65536, 0);
    // An empty input decodes as endless zero bits, which gives the output expected from a source
    // without a buffer.
    reference.Decompress({}, zeros_out.data(), 0, 1, 0x800);
    // The stream at 0x20000 is not addressed by any of these sources, so none of its bytes may
    // show up in the result.
    for (uint32_t source : {0x400000u, 0x004800u, 0x7D8000u}) {
        DmaBench b(0x20000);
        b.rig.Write(0x4801, 1);
        b.rig.DmaToVram(source, 0x800, 0x09);
        EXPECT_EQ(b.rig.Vram(0x800), Buffer(zeros_out.begin(), zeros_out.begin() + 0x800))
            << std::hex << source;
    }
}

TEST(Sdd1Mapper, StopsAStreamAtTheEndOfTheImage) {
    // The stream's start sits 8 bytes before the end of a 1 MB image, seen through bank $CF.
    DmaBench b(1 * Mib - 8);
    Buffer tail(b.stream.begin(), b.stream.begin() + 8);
    Buffer expected(65536, 0);
    Sdd1Decompressor reference;
    // The length of 8 makes the reference decoder go on with zeros, as the board must at the
    // image's end. One input bit covers at most a run of 128 output bits, so these 64 bits give at
    // most 1024 bytes, far short of the 0x8000 asked for.
    reference.Decompress({tail.data(), 8}, expected.data(), 0, 1, 0x8000);
    b.rig.Write(0x4801, 1);
    b.rig.DmaToVram(0xCFFFF8, 0x8000, 0x09);
    // The DMA writes VRAM from word 0, but the buffer was filled from $FFF8 on: compare in order.
    EXPECT_EQ(b.rig.Vram(0x8000), Buffer(expected.begin(), expected.begin() + 0x8000));
}

TEST(Sdd1Mapper, SavesBanksAndTheArmedFlagInItsChunk) {
    tests::BoardRig rig;
    ASSERT_TRUE(rig.Load(Sdd1Image(8 * Mib)));
    // The banks become 7, 6, 5, 4, all different from the reset values 0 to 3, so a register that
    // is not restored shows up.
    for (uint32_t n = 0; n < 4; ++n)
        rig.Write(0x4804 + n, static_cast<uint8_t>(7 - n));
    rig.Write(0x4801, 1);
    core::StateSerializer saved;
    Board(rig).SaveState(saved);
    const Buffer& bytes = saved.Bytes();
    ASSERT_EQ(bytes.size(), core::ChunkHeaderBytes + 16);
    EXPECT_EQ(Buffer(bytes.begin(), bytes.begin() + 4), (Buffer{'S', 'D', 'D', '1'}));
    EXPECT_EQ(bytes[4], 16) << "declared size 16";
    // The payload follows the eight header bytes: the four bank registers in order, then the armed
    // flag.
    EXPECT_EQ(Buffer(bytes.begin() + 8, bytes.begin() + 13), (Buffer{7, 6, 5, 4, 1}));

    // Through the whole machine: a reset in between, then the load restores both.
    core::StateSerializer state;
    rig.machine().SaveState(state);
    rig.machine().Reset(false);
    ASSERT_FALSE(Board(rig).IsArmed());
    rig.machine().LoadState(state);
    EXPECT_TRUE(Board(rig).IsArmed());
    // Checked through the page map, not the registers: loading must also rebuild the windows. Bank
    // register 0 = 7 puts $C0 at 7 MB, and register 3 = 4 puts $F0 at 4 MB.
    EXPECT_EQ(rig.RomOffsetAt(0xC00000), 7 * Mib);
    EXPECT_EQ(rig.RomOffsetAt(0xF00000), 4 * Mib);

    // A chunk of another size changes nothing.
    core::StateSerializer bad;
    Buffer wrong = bytes;
    // The declared size and the payload both shrink by one, so the chunk still agrees with itself
    // and only differs from the expected 16.
    wrong[4] = 15;
    wrong.pop_back();
    bad.WriteAll(wrong.data(), static_cast<uint32_t>(wrong.size()));
    // The reset sets banks and flag to values the chunk does not hold, so a load that took effect
    // would move $C0 to 7 MB and arm the board.
    rig.machine().Reset(false);
    Board(rig).LoadState(bad);
    EXPECT_EQ(rig.RomOffsetAt(0xC00000), 0);
    EXPECT_FALSE(Board(rig).IsArmed());
}

} // namespace
} // namespace vorlan::coprocessors
