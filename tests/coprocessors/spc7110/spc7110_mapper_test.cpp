// The SPC7110 board: the multiplier and divider, the ROM map and data-ROM windows over images of
// awkward sizes, the data port in every mode, the decompressor stream through $4800, bank $50
// and DMA, a board without a data ROM, and its state block with and without the decompressor.
#include "coprocessors/spc7110/spc7110_mapper.h"
#include "core/state/state_block.h"
#include "tests/coprocessors/board_rig.h"
#include "tests/coprocessors/chip_image.h"
#include "tests/coprocessors/spc7110/spc7110_test_encoder.h"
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

// A HiROM image with the SPC7110 map and cartridge type; every offset is recognisable.
Buffer Spc7110Image(uint32_t size, uint8_t sram_code = 0) {
    return tests::ChipImage(size, tests::Spc7110Header, sram_code, 3);
}

// Keeps the image in rom after loading it, so that the tests can work out expected bytes from the
// same data the board serves. rom is initialised before the constructor body runs, so Load sees
// the whole image.
struct Rig : tests::BoardRig {
    explicit Rig(Buffer image) : rom(std::move(image)) { EXPECT_TRUE(Load(rom)); }
    // The cast is unchecked: it holds only while the image's header makes the console build this
    // board, which IsBuiltForBothCartridgeTypes checks with a dynamic_cast.
    Spc7110Mapper& board() { return *static_cast<Spc7110Mapper*>(console().Board()); }
    // Low byte first, as the order matters to the board: the upper byte of the offset at $4815
    // moves the pointer in some modes, and the one at $4806 starts the decompressor.
    void Put16(uint32_t address, uint32_t v) {
        Write(address, static_cast<uint8_t>(v));
        Write(address + 1, static_cast<uint8_t>(v >> 8));
    }
    void Put24(uint32_t address, uint32_t v) {
        Put16(address, v);
        Write(address + 2, static_cast<uint8_t>(v >> 16));
    }
    // Asks the board directly instead of reading over the bus, where a read of some registers
    // changes them, as $482F and $480C show.
    uint32_t Peek16(uint32_t address) {
        return board().PeekRegister(address) | (board().PeekRegister(address + 1) << 8);
    }
    uint32_t Peek24(uint32_t address) {
        return Peek16(address) | (board().PeekRegister(address + 2) << 16);
    }
    // Needs an image larger than 1 MB, or the modulo divides by zero. The plain modulo suits the 2
    // MB images it is used with; with 24 KB of data ROM the bank windows repeat the last 8 KB
    // instead, so offset $7000 would give $5000 there but $1000 here.
    uint8_t DataRom(uint32_t offset) const { return rom[Mib + offset % (rom.size() - Mib)]; }
    Buffer rom;
};

TEST(Spc7110Mapper, IsBuiltForBothCartridgeTypes) {
    for (uint8_t type : {0xF5, 0xF9}) {
        Buffer image = Spc7110Image(2 * Mib);
        image[0xFFD6] = type;
        Rig rig(image);
        EXPECT_NE(dynamic_cast<Spc7110Mapper*>(rig.console().Board()), nullptr) << int(type);
    }
}

struct ArithmeticCase {
    bool is_signed;
    bool divide;
    uint32_t a; // dividend or multiplicand
    uint32_t b; // divisor or multiplier
    uint32_t result;
    uint32_t remainder;
    const char* why;
};

// In the division rows, except by 0, quotient x divisor + remainder gives the dividend back: -7 =
// -3 x 2 - 1, and the -1 is held as $FFFF in 16 bits. The remainder is not checked for products.
constexpr ArithmeticCase ArithmeticCases[] = {
    {false, false, 0xFFFF, 0xFFFF, 0xFFFE0001, 0, "unsigned product"},
    {true, false, 0xFFFF, 0xFFFF, 0x00000001, 0, "signed: -1 x -1"},
    {true, false, 0x8000, 0x7FFF, 0xC0008000, 0, "signed: -32768 x 32767"},
    {false, true, 100000, 7, 14285, 5, "unsigned quotient and remainder"},
    {true, true, 0xFFFFFFF9, 2, 0xFFFFFFFD, 0xFFFF, "signed -7 / 2 truncates toward zero"},
    {true, true, 7, 0xFFFE, 0xFFFFFFFD, 1, "the divisor is sign-extended from 16 bits"},
    {false, true, 0x12345678, 0, 0, 0x5678, "division by 0: quotient 0, dividend's low half"},
    {true, true, 0x80000000, 0xFFFF, 0x80000000, 0, "-2147483648 / -1 does not fault"},
    {false, true, 0x80000000, 0xFFFF, 0x8000, 0x8000, "the same bits unsigned"},
};

TEST(Spc7110Mapper, MultipliesAndDivides) {
    Rig rig(Spc7110Image(2 * Mib));
    for (const ArithmeticCase& c : ArithmeticCases) {
        // Must come before the operands, since a write to $482E clears $4820-$482D along with
        // choosing signed or unsigned.
        rig.Write(0x482E, c.is_signed ? 1 : 0);
        rig.Put16(0x4820, c.a);
        rig.Put16(0x4822, c.a >> 16);
        // The operand written last picks the operation: the multiplier at $4824 gives a product,
        // the divisor at $4826 a quotient. Both share the low half at $4820, and only a division
        // needs the high half at $4822.
        if (c.divide)
            rig.Put16(0x4826, c.b);
        else
            rig.Put16(0x4824, c.b);
        EXPECT_EQ(rig.Peek16(0x4828) | (rig.Peek16(0x482A) << 16), c.result) << c.why;
        if (c.divide) {
            EXPECT_EQ(rig.Peek16(0x482C), c.remainder) << c.why;
        }
        EXPECT_EQ(rig.Read(0x482F), 0x80) << c.why;
        EXPECT_EQ(rig.Read(0x482F), 0x00) << c.why << ": the status clears on read";
    }
    // The last case left a nonzero dividend, divisor, quotient and remainder behind, so the zeros
    // below can come only from this write.
    rig.Write(0x482E, 0);
    for (uint32_t a = 0x4820; a < 0x482E; ++a)
        EXPECT_EQ(rig.Read(a), 0) << "a $482E write clears $" << std::hex << a;
}

// rom_offset counts from the start of the whole image, so data-ROM byte 0 is at 1 MB; -1 means
// that the address shows no ROM. A window value v names image offset 1 + (v & 7) MB.
struct MapCase {
    uint32_t rom_size;
    uint32_t bank_register; // 0: none
    uint8_t value;
    uint32_t address;
    int64_t rom_offset;
    const char* why;
};

// Offsets past the end mirror over the whole image, not over the data ROM alone. With 1 MB + 24
// KB, $D07000 names $107000; the 24 KB tail is 16 KB and then 8 KB, and the 8 KB piece at $104000
// repeats, which gives $105000.
const MapCase MapCases[] = {
    {2 * Mib, 0, 0, 0x008000, 0x008000, "program ROM at $00:8000"},
    {2 * Mib, 0, 0, 0x8F8000, 0x0F8000, "and $8F:8000"},
    {2 * Mib, 0, 0, 0xC12345, 0x012345, "$C0-$CF show the first megabyte whole"},
    {2 * Mib, 0, 0, 0x108000, -1, "bank $10 is not mapped"},
    {2 * Mib, 0, 0, 0xD00000, 1 * Mib, "$D0 = data-ROM megabyte 0 after a reset"},
    {2 * Mib, 0, 0, 0x500000, -1, "bank $50 goes to the board"},
    {3 * Mib, 0x4833, 2, 0xF00000, 2 * Mib, "3 MB: the value 2 names 3 MB, mirrored to 2 MB"},
    {3 * Mib, 0x4832, 1, 0xE54321, 2 * Mib + 0x54321, "3 MB: $E0 = 2 MB"},
    {3 * Mib, 0x4831, 0x0A, 0xD00000, 2 * Mib, "the value is taken & 7: 2 names 3 MB"},
    {3 * Mib / 2, 0x4831, 0, 0xD7FFFF, 0x17FFFF, "1.5 MB: the last byte"},
    {3 * Mib / 2, 0x4831, 0, 0xD80000, 0x100000, "1.5 MB: past it the half megabyte repeats"},
    {1 * Mib + 24 * Kib, 0x4831, 0, 0xD05000, 0x105000, "not a multiple of 64 KB"},
    {1 * Mib + 24 * Kib, 0x4831, 0, 0xD07000, 0x105000, "its last 8 KB repeats"},
};

TEST(Spc7110Mapper, MapsProgramRomAndDataRomWindows) {
    for (const MapCase& c : MapCases) {
        // A new board for each case, so that the windows not written hold their reset values.
        Rig rig(Spc7110Image(c.rom_size));
        if (c.bank_register != 0)
            rig.Write(c.bank_register, c.value);
        EXPECT_EQ(rig.RomOffsetAt(c.address), c.rom_offset) << c.why;
    }
}

TEST(Spc7110Mapper, KeepsTheRomSpeedOfASwitchedWindow) {
    Rig rig(Spc7110Image(3 * Mib));
    rig.Write(0x420D, 1); // fast ROM from bank $80 on
    // Switched after MEMSEL is set: a remap that put back the default costs would leave 8 and 16
    // clocks here instead of 6 and 12.
    rig.Write(0x4832, 1);
    const uint32_t page = core::MemoryMap::PageOf(0xE12345);
    EXPECT_EQ(rig.RomOffsetAt(0xE12345), 2 * Mib + 0x12345);
    EXPECT_EQ(core::MemoryMap::cost1[page], 6u);
    EXPECT_EQ(core::MemoryMap::cost2[page], 12u) << "both costs agree";
}

// The main CPU's access time follows the console's decoding of the address, whatever answers.
TEST(Spc7110Mapper, MainCpuPagesCostWhatTheConsoleDecodes) {
    const struct {
        uint32_t address;
        uint32_t clocks;
        const char* why;
    } cases[] = {
        {0x004800, 6, "the chip's registers lie in the console's $4000-$4FFF"},
        {0x804200, 6, "so do the CPU's own registers"},
        {0x006000, 8, "save RAM"},
        {0x500000, 8, "the decompression bank"},
        {0xC00000, 8, "ROM with MEMSEL clear"},
    };
    // $420D is not written, so MEMSEL stays clear as the ROM case needs.
    Rig rig(Spc7110Image(2 * Mib, 3));
    for (const auto& c : cases) {
        const uint32_t page = core::MemoryMap::PageOf(c.address);
        EXPECT_EQ(core::MemoryMap::cost1[page], c.clocks) << c.why;
        EXPECT_EQ(core::MemoryMap::cost2[page], 2 * c.clocks) << c.why;
    }
}

TEST(Spc7110Mapper, KeepsEveryMappedPageInsideItsBuffer) {
    for (uint32_t size : {1 * Mib, 3 * Mib / 2, 1 * Mib + 24 * Kib, 3 * Mib + 8 * Kib}) {
        for (uint8_t sram_code : {0, 1, 3}) {
            Rig rig(Spc7110Image(size, sram_code));
            for (uint8_t v = 0; v < 8; ++v) {
                // The three windows get different values at once, and over the loop each of them
                // takes all eight: v = 7 writes 7, 0 and 1.
                for (uint32_t n = 0; n < 3; ++n)
                    rig.Write(0x4831 + n, static_cast<uint8_t>((v + n) & 7));
                EXPECT_EQ(rig.FirstPageOutsideItsBuffer(), -1)
                    << size << " bytes, save-RAM code " << int(sram_code) << ", value " << int(v);
            }
        }
    }
}

TEST(Spc7110Mapper, MapsSaveRamAtBanks00And30) {
    Rig rig(Spc7110Image(2 * Mib, 3));
    for (uint32_t bank : {0x00u, 0x30u}) {
        const uint32_t page = core::MemoryMap::PageOf((bank << 16) | 0x7000);
        ASSERT_NE(core::MemoryMap::write_base[page], nullptr);
        // The base is biased so that the address within the bank is added to it, not the offset
        // within the page. Save RAM begins at $6000, so $7123 is its byte $1123.
        EXPECT_EQ(core::MemoryMap::write_base[page] + 0x7123, rig.cart().Sram() + 0x1123);
    }
    // The page tables are static, so this second board replaces what the first one mapped; the
    // checks on the first rig have to come before it.
    Rig small(Spc7110Image(2 * Mib, 1));
    const uint32_t page = core::MemoryMap::PageOf(0x007000);
    EXPECT_EQ(core::MemoryMap::read_base[page], nullptr) << "2 KB: through the dispatch";
    EXPECT_EQ(core::MemoryMap::read_kind[page], core::PageKind::HiRomSram);
}

struct PortCase {
    uint8_t mode; // $4818
    uint32_t pointer;
    uint32_t offset;
    uint32_t step;
    // $481A reads at pointer + offset even with mode bit 1 clear. It moves nothing except under
    // adjust 11, which adds the offset to the pointer, or to the offset itself when bit 4 is set:
    // $0040 becomes $0080.
    bool at_offset_port; // $481A instead of $4810
    int64_t read_at;     // data-ROM offset of the byte read
    // The state after one read, so it includes both the adjustment made by the offset write and
    // the step made by the read.
    uint32_t pointer_after;
    uint32_t offset_after;
    const char* why;
};

// Pointer writes come after the mode, offset writes after the pointer: a mode with bit 1 set
// and an adjust mode moves the pointer as the offset's second byte is written.
const PortCase PortCases[] = {
    {0x00, 0x1000, 0x0040, 0x0003, false, 0x1000, 0x1001, 0x0040, "step 1"},
    {0x01, 0x1000, 0x0040, 0x0003, false, 0x1000, 0x1003, 0x0040, "bit 0: the step register"},
    {0x05, 0x1000, 0x0040, 0xFFFE, false, 0x1000, 0x0FFE, 0x0040, "bit 2: the step is signed"},
    {0x01, 0x1000, 0x0040, 0xFFFE, false, 0x1000, 0x10FFE, 0x0040, "unsigned step"},
    {0x11, 0x1000, 0x0040, 0x0003, false, 0x1000, 0x1000, 0x0043, "bit 4: the offset advances"},
    {0x02, 0x1000, 0x0040, 0x0003, false, 0x1040, 0x1000, 0x0041, "bit 1: at pointer + offset"},
    {0x0A, 0x1000, 0xFFFF, 0x0003, false, 0x0FFF, 0x1000, 0x0000, "bit 3: the offset is signed"},
    {0x00, 0x1000, 0x0040, 0x0003, true, 0x1040, 0x1000, 0x0040, "$481A: pointer + offset"},
    {0x08, 0x1000, 0xFFF0, 0x0003, true, 0x0FF0, 0x1000, 0xFFF0, "$481A: signed offset"},
    {0x60, 0x1000, 0x0040, 0x0003, true, 0x1040, 0x1040, 0x0040, "$481A, adjust 11: pointer moves"},
    {0x70, 0x1000, 0x0040, 0x0003, true, 0x1040, 0x1000, 0x0080, "$481A, adjust 11, bit 4"},
    {0x22, 0x1000, 0x0180, 0x0003, false, 0x1200, 0x1080, 0x0181, "adjust 01: low byte added"},
    {0x2A, 0x1000, 0x0180, 0x0003, false, 0x1100, 0x0F80, 0x0181, "adjust 01, signed low byte"},
    {0x42, 0x1000, 0x0180, 0x0003, false, 0x1300, 0x1180, 0x0181, "adjust 10: the offset added"},
    {0x4A, 0x1000, 0xFF00, 0x0003, false, 0xE00, 0x0F00, 0xFF01, "adjust 10, signed"},
    {0x52, 0x1000, 0x0180, 0x0003, false, 0x1180, 0x1000, 0x0181, "bit 4 set: no adjust"},
};

TEST(Spc7110Mapper, ReadsTheDataPortInEveryMode) {
    Rig rig(Spc7110Image(2 * Mib));
    for (const PortCase& c : PortCases) {
        rig.machine().Reset(false);
        rig.Write(0x4818, c.mode);
        rig.Put24(0x4811, c.pointer);
        rig.Put16(0x4816, c.step);
        // Written last because it may move the pointer, and a later pointer write would undo that.
        // Mode $22 with offset $0180 adds the low byte $80 to $1000; the read then takes $1080 +
        // $0180 = $1200 and the offset advances to $0181.
        rig.Put16(0x4814, c.offset);
        const uint8_t byte = rig.Read(c.at_offset_port ? 0x481A : 0x4810);
        EXPECT_EQ(byte, rig.DataRom(static_cast<uint32_t>(c.read_at))) << c.why;
        EXPECT_EQ(rig.Peek24(0x4811), c.pointer_after) << c.why;
        EXPECT_EQ(rig.Peek16(0x4814), c.offset_after) << c.why;
    }
}

TEST(Spc7110Mapper, GatesTheDataPortOnAllThreePointerBytes) {
    // A new board each time, as pointer bytes written in an earlier round would count towards
    // opening the port.
    for (uint32_t missing = 0; missing < 3; ++missing) {
        Rig rig(Spc7110Image(2 * Mib));
        for (uint32_t i = 0; i < 3; ++i)
            if (i != missing)
                rig.Write(0x4811 + i, 0x10);
        EXPECT_EQ(rig.Read(0x4810), 0) << "without $" << std::hex << 0x4811 + missing;
        EXPECT_EQ(rig.Read(0x481A), 0) << "without $" << std::hex << 0x4811 + missing;
        // Either read would have shown up as a low byte of 1 or $11 had it advanced the pointer.
        EXPECT_EQ(rig.Peek24(0x4811) & 0xFF, missing == 0 ? 0u : 0x10u) << "the pointer stays";
    }
}

// A data ROM holding a table entry (mode, big-endian address) at $8000 + 4 x 3 and the stream.
struct StreamRig : Rig {
    static constexpr uint32_t TableAt = 0x8000;
    // Make spells this offset out again as the bytes of the table entry; the two must change
    // together.
    static constexpr uint32_t StreamAt = 0x12345;
    Buffer data;

    // Tiles runs twice because the base is built before the member data exists. The expected bytes
    // match the encoded ones only as long as equal arguments give equal tiles.
    explicit StreamRig(uint32_t mode, uint32_t tiles = 8)
        : Rig(Make(mode, Tiles(mode, tiles))), data(Tiles(mode, tiles)) {}

    static Buffer Tiles(uint32_t mode, uint32_t tiles) {
        return tests::RandomTiles(tiles, mode == 2 ? 4 : 2, 5 + mode, 25);
    }

    static Buffer Make(uint32_t mode, const Buffer& data) {
        const Buffer stream = tests::Spc7110TestEncoder::Encode(data, mode);
        Buffer image = Spc7110Image(2 * Mib);
        // The address is stored high byte first, unlike the chip's registers. Entries are 4 bytes
        // long, so index 3 lies 12 bytes into the table.
        const uint8_t entry[4] = {static_cast<uint8_t>(mode), 0x01, 0x23, 0x45};
        std::copy(entry, entry + 4, image.begin() + Mib + TableAt + 12);
        std::copy(stream.begin(), stream.end(), image.begin() + Mib + StreamAt);
        return image;
    }

    // The skip goes last: its upper byte, at $4806, starts the stream, so the table address and
    // the index must be in place by then.
    void Start(uint32_t skip = 0) {
        Put24(0x4801, TableAt);
        Write(0x4804, 3);
        Put16(0x4805, skip);
    }
};

TEST(Spc7110Mapper, StreamsTheDecompressorThrough4800AndBank50) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
        StreamRig rig(mode);
        // Set far below the 80 bytes read, to show that the stream runs on when the counter passes
        // 0: 2 - 80 wraps to $FFB2.
        rig.Put16(0x4809, 2);
        rig.Start();
        EXPECT_EQ(rig.Read(0x480C), 0x80);
        EXPECT_EQ(rig.Read(0x480C), 0x00) << "bit 7 clears on read";
        Buffer out;
        for (uint32_t i = 0; i < 40; ++i)
            out.push_back(rig.Read(0x4800));
        // The address stays the same, yet each read gives the next byte, going on from where $4800
        // stopped.
        for (uint32_t i = 0; i < 40; ++i)
            out.push_back(rig.Read(0x501234));
        EXPECT_EQ(out, Buffer(rig.data.begin(), rig.data.begin() + 80)) << "mode " << mode;
        EXPECT_EQ(rig.Peek16(0x4809), (2u - 80u) & 0xFFFF) << "every read counts down";
    }
}

TEST(Spc7110Mapper, SkipsInUnitsOfTheMode) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
        StreamRig rig(mode);
        rig.Start(5);
        // A unit is 1, 2 or 4 bytes in modes 0, 1 and 2, so a skip of 5 passes over 5, 10 or 20
        // bytes. The decompressor itself counts its skip in bytes; the scaling is the board's.
        const uint32_t skipped = 5u << mode;
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(rig.Read(0x4800), rig.data[skipped + i]) << "mode " << mode << ", byte " << i;
    }
}

TEST(Spc7110Mapper, FeedsADmaFromBank50) {
    // The source address counts up, stays fixed or counts down; the bytes must be the same, as
    // bank $50 ignores the address within it.
    for (uint8_t dmap : {0x01, 0x09, 0x11}) {
        StreamRig rig(2);
        rig.Start();
        // All of the data: eight mode-2 tiles of 32 bytes each.
        const uint32_t n = 0x100;
        rig.DmaToVram(0x500010, n, dmap);
        EXPECT_EQ(rig.Vram(n), Buffer(rig.data.begin(), rig.data.begin() + n))
            << "DMAP " << std::hex << int(dmap);
    }
}

TEST(Spc7110Mapper, RunsWithoutADataRom) {
    Rig rig(Spc7110Image(1 * Mib));
    EXPECT_EQ(rig.RomOffsetAt(0x008000), 0x8000) << "the program ROM still runs";
    // Writing all three bytes opens the port, so the 0 comes from the absent data ROM and not from
    // the gate.
    rig.Put24(0x4811, 0x123456);
    EXPECT_EQ(rig.Read(0x4810), 0);
    rig.Put24(0x4801, 0);
    rig.Write(0x4806, 0);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(rig.Read(0x4800), 0);
}

TEST(Spc7110Mapper, WrapsDataRomOffsetsAtItsSize) {
    Rig rig(Spc7110Image(2 * Mib));
    // Unlike the bank windows, which on this image mirror 2 MB to the program ROM at 0, the port
    // wraps within the data ROM.
    rig.Put24(0x4811, 1 * Mib); // D: the data ROM's size
    EXPECT_EQ(rig.Read(0x4810), rig.rom[Mib]) << "offset D reads data-ROM byte 0";
}

TEST(Spc7110Mapper, ResumesASavedStreamAndReadsThePartsBlock) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
        StreamRig rig(mode);
        rig.Write(0x4832, 4); // 5 MB, mirrored to 1 MB; a reset gives 2 MB, mirrored to 0
        rig.Start();
        // 21 bytes end inside a row in mode 1 and, in mode 2, in the half of a tile that comes
        // from the side buffer.
        for (uint32_t i = 0; i < 21; ++i)
            rig.Read(0x4800);
        core::StateSerializer state;
        rig.machine().SaveState(state);
        Buffer first;
        for (uint32_t i = 0; i < 90; ++i)
            first.push_back(rig.Read(0x4800));
        // The reset wipes the stream and the banks, so what follows can come only from the loaded
        // state.
        rig.machine().Reset(false);
        rig.machine().LoadState(state);
        Buffer second;
        for (uint32_t i = 0; i < 90; ++i)
            second.push_back(rig.Read(0x4800));
        EXPECT_EQ(second, first) << "mode " << mode;
        // Comparing with the source data as well catches a stream that is wrong in the same way
        // both times.
        EXPECT_EQ(first, Buffer(rig.data.begin() + 21, rig.data.begin() + 111)) << mode;
        EXPECT_EQ(rig.RomOffsetAt(0xE00000), 1 * Mib) << "banks re-applied";
    }
    // The 128-byte block alone: registers, flags and banks load; the stream stays as it is.
    Rig rig(Spc7110Image(2 * Mib));
    core::StateSerializer full;
    rig.board().SaveState(full);
    // The registers open the block, with $4800 + n at byte n.
    Buffer block(full.Bytes().begin(), full.Bytes().begin() + 128);
    block[0x31] = 1;    // $4831
    block[0x11] = 0x22; // $4811
    block[99] = 7;      // all three pointer flags
    core::StateSerializer part;
    part.WriteAll(block.data(), 128);
    rig.board().LoadState(part);
    EXPECT_EQ(rig.RomOffsetAt(0xD00000), 0) << "2 MB on a 2 MB image";
    EXPECT_EQ(rig.Read(0x4810), rig.DataRom(0x22)) << "the pointer flags came back";
    // The read above moved the pointer from $22 to $23; had this 127-byte block been loaded, the
    // pointer would be back at $22.
    core::StateSerializer odd;
    odd.WriteAll(block.data(), 127);
    rig.board().LoadState(odd);
    EXPECT_EQ(rig.Peek24(0x4811), 0x23u) << "a block of another size is ignored";
}

} // namespace
} // namespace vorlan::coprocessors
