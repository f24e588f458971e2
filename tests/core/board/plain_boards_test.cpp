// The plain boards' memory maps: which ROM offset each address shows, where save RAM lies,
// how a ROM that is not a power of two (or shorter than a board's block) is mirrored, and that
// no mapped page or save-RAM access leaves its buffer.
#include "core/board/plain_boards.h"
#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/sram_size.h"
#include "core/console/console.h"
#include "core/memory/memory_map.h"
#include "tests/support/synthetic_image.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::core {
namespace {
constexpr uint32_t Kib = 1024;
constexpr uint32_t Mib = 1024 * 1024;

enum class Board { LoRom, HiRom, Mode25, BsxPack };
// The loops over boards run through this list, so a new enumerator needs an entry here as well as
// a case in BoardName and MakeBoard.
constexpr Board AllBoards[] = {Board::LoRom, Board::HiRom, Board::Mode25, Board::BsxPack};

const char* BoardName(Board board) {
    switch (board) {
    case Board::LoRom: return "LoROM";
    case Board::HiRom: return "HiROM";
    case Board::Mode25: return "MODE25";
    case Board::BsxPack: return "memory pack";
    }
    return "?";
}

std::unique_ptr<Mapper> MakeBoard(Board board, Console* console) {
    switch (board) {
    case Board::LoRom: return std::make_unique<LoRomMapper>(console);
    case Board::HiRom: return std::make_unique<HiRomMapper>(console);
    case Board::Mode25: return std::make_unique<Mode25Mapper>(console);
    case Board::BsxPack: return std::make_unique<BsxPackMapper>(console);
    }
    return nullptr;
}

// An image that loads in file order (a LoROM header when there is room for one), so the board
// under test sees the ROM bytes exactly as written.
std::vector<uint8_t> PlainImage(uint32_t size, uint8_t sram_code) {
    std::vector<uint8_t> image = tests::PatternImage(size, size / Kib);
    // The header at 0x7FC0 needs the first 32 KB. Shorter images, such as the 8 KB and 24 KB ones,
    // go without it, and sram_code then has no effect.
    if (size >= 0x8000) {
        tests::HeaderFields f;
        f.sram_size_code = sram_code;
        tests::WriteHeader(image, 0x7FC0, f);
    }
    return image;
}

// A console with a loaded cartridge and a board whose map has been built.
struct Bench {
    // Declared before the board, so it is destroyed after it; the board is built with a raw
    // pointer to this console.
    std::unique_ptr<Console> console = std::make_unique<Console>();
    std::unique_ptr<Mapper> board;

    // The cartridge is loaded before the map is built, because the mapping depends on the ROM size
    // and on whether there is save RAM.
    void Load(Board kind, const std::vector<uint8_t>& image) {
        console->Cartridge().Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
        board = MakeBoard(kind, console.get());
        console->BuildMemoryMap();
    }
    // Runs before the members are destroyed. The board goes first, and without this the console
    // would still point at it during its own destruction.
    ~Bench() { console->SetMapper(nullptr); }
};

// What a page is expected to show. Save RAM has two kinds because the two windows turn an address
// into an offset differently: 32 KB per bank in the LoROM style, 8 KB per bank from $6000 in the
// HiROM style.
enum class Shows { Rom, LoRomSram, HiRomSram, OpenBus, Wram, Io };

struct MapCase {
    Board board;
    uint32_t rom_size;
    uint8_t sram_code;
    uint32_t address;
    Shows shows;
    uint32_t offset; // into the ROM or WRAM
    const char* why;
};

// LoROM offsets are the bank without its top bit times 0x8000, plus the low 15 address bits, then
// mirrored. $41:0000 gives 0x41 * 0x8000 = 0x208000, which in 1 MB is 0x008000. With 3 MB,
// $60:8000 gives 0x300000, which falls back to 0x200000. HiROM uses 64 KB per bank instead, so
// $3F:8000 gives 0x3F8000 and shows 0x2F8000 of a 3 MB image.
const MapCase MapCases[] = {
    {Board::LoRom, 1 * Mib, 0, 0x008000, Shows::Rom, 0x000000, "bank $00 upper half"},
    {Board::LoRom, 1 * Mib, 0, 0x80FFFF, Shows::Rom, 0x007FFF, "bank $80 mirrors bank $00"},
    {Board::LoRom, 1 * Mib, 0, 0x208000, Shows::Rom, 0x000000, "1 MB repeats from bank $20"},
    {Board::LoRom, 1 * Mib, 0, 0x408000, Shows::Rom, 0x000000, "$40:8000 is 2 MB on, mirrored"},
    {Board::LoRom, 1 * Mib, 0, 0x018000, Shows::Rom, 0x008000, "32 KB per bank"},
    {Board::LoRom, 1 * Mib, 0, 0x410000, Shows::Rom, 0x008000, "$41:0000 lower half"},
    {Board::LoRom, 1 * Mib, 0, 0xC00123, Shows::Rom, 0x000123, "$C0 like $40"},
    {Board::LoRom, 1 * Mib, 0, 0xFF8000, Shows::Rom, 0x0F8000, "banks $FE-$FF show ROM"},
    {Board::LoRom, 1 * Mib, 0, 0x7E1234, Shows::Wram, 0x01234, "WRAM bank stays"},
    {Board::LoRom, 1 * Mib, 0, 0x7F0000, Shows::Wram, 0x10000, "second WRAM bank stays"},
    {Board::LoRom, 1 * Mib, 0, 0x001FFF, Shows::Wram, 0x01FFF, "low WRAM mirror stays"},
    {Board::LoRom, 1 * Mib, 0, 0x002100, Shows::Io, 0, "I/O stays"},
    {Board::LoRom, 1 * Mib, 0, 0x006000, Shows::OpenBus, 0, "$6000 of a low bank is open"},
    {Board::LoRom, 1 * Mib, 0, 0x700000, Shows::Rom, 0x080000, "no save RAM: ROM at $70"},
    {Board::LoRom, 1 * Mib, 3, 0x700000, Shows::LoRomSram, 0, "save RAM at $70:0000"},
    {Board::LoRom, 1 * Mib, 3, 0x708000, Shows::LoRomSram, 0, "below 2 MB, $70:8000 too"},
    {Board::LoRom, 1 * Mib, 3, 0xFE7FFF, Shows::LoRomSram, 0, "save RAM up to bank $FE"},
    {Board::LoRom, 1 * Mib, 3, 0xFF0000, Shows::Rom, 0x0F8000, "bank $FF is ROM"},
    {Board::LoRom, 2 * Mib, 3, 0x708000, Shows::Rom, 0x180000, "from 2 MB, $70:8000 is ROM"},
    {Board::LoRom, 2 * Mib, 3, 0x7D0000, Shows::LoRomSram, 0, "last save-RAM bank"},
    {Board::LoRom, 3 * Mib, 0, 0x408000, Shows::Rom, 0x200000, "3 MB: third megabyte"},
    {Board::LoRom, 3 * Mib, 0, 0x608000, Shows::Rom, 0x200000, "3 MB: last MB again at 3 MB"},
    {Board::LoRom, 24 * Kib, 0, 0x00E000, Shows::Rom, 0x004000, "24 KB: its last 8 KB repeats"},
    {Board::LoRom, 24 * Kib, 0, 0x00C000, Shows::Rom, 0x004000, "24 KB: 16 KB on is the last 8 KB"},
    {Board::HiRom, 8 * Kib, 0, 0x00F000, Shows::Rom, 0x001000, "8 KB in a 64 KB bank"},
    {Board::HiRom, 3 * Mib, 0, 0xE00000, Shows::Rom, 0x200000, "3 MB: $E0:0000 is 2 MB"},
    {Board::HiRom, 3 * Mib, 0, 0xF00000, Shows::Rom, 0x200000, "3 MB: $F0:0000 mirrors it"},
    {Board::HiRom, 3 * Mib, 0, 0x3F8000, Shows::Rom, 0x2F8000, "3 MB: last bank of the low half"},
    {Board::HiRom, 1 * Mib, 0, 0x008000, Shows::Rom, 0x008000, "64 KB per bank, upper half"},
    {Board::HiRom, 1 * Mib, 0, 0x000000, Shows::Wram, 0x00000, "low WRAM stays"},
    {Board::HiRom, 1 * Mib, 0, 0x400000, Shows::Rom, 0x000000, "$40 shows the whole bank"},
    {Board::HiRom, 1 * Mib, 0, 0xC12345, Shows::Rom, 0x012345, "$C1"},
    {Board::HiRom, 1 * Mib, 3, 0x306000, Shows::HiRomSram, 0, "save RAM at $30:6000"},
    {Board::HiRom, 1 * Mib, 3, 0xBF7FFF, Shows::HiRomSram, 0, "and in the high mirror"},
    {Board::HiRom, 1 * Mib, 3, 0x206000, Shows::OpenBus, 0, "$20:6000 is open bus"},
    {Board::HiRom, 1 * Mib, 3, 0x700000, Shows::LoRomSram, 0, "second window at $70"},
    {Board::HiRom, 1 * Mib, 3, 0x780000, Shows::Rom, 0x080000, "bank $78 is ROM"},
    {Board::HiRom, 1 * Mib, 0, 0x306000, Shows::OpenBus, 0, "no save RAM, no window"},
    {Board::Mode25, 4 * Mib, 0, 0x008000, Shows::Rom, 0x008000, "4 MB: $00:8000 mirrored"},
    {Board::Mode25, 5 * Mib, 0, 0x008000, Shows::Rom, 0x408000, "5 MB: $00:8000 is 4 MB on"},
    {Board::Mode25, 5 * Mib, 0, 0x808000, Shows::Rom, 0x008000, "$80:8000 is offset $8000"},
    {Board::Mode25, 5 * Mib, 0, 0x400000, Shows::Rom, 0x400000, "$40 from 4 MB"},
    {Board::Mode25, 5 * Mib, 0, 0xC00000, Shows::Rom, 0x000000, "$C0 from 0"},
    {Board::Mode25, 5 * Mib, 0, 0x3F8000, Shows::Rom, 0x4F8000, "mirrored into the fifth MB"},
    {Board::Mode25, 5 * Mib, 3, 0x306000, Shows::HiRomSram, 0, "save RAM at $30:6000"},
    {Board::Mode25, 5 * Mib, 3, 0x700000, Shows::Rom, 0x400000, "no window at $70"},
    {Board::BsxPack, 4 * Mib, 0, 0x3F8000, Shows::Rom, 0x1F8000, "32 KB per bank"},
    {Board::BsxPack, 4 * Mib, 0, 0x400000, Shows::Rom, 0x200000, "$40 lower half"},
    {Board::BsxPack, 4 * Mib, 0, 0x408000, Shows::Rom, 0x200000, "$40 upper half the same"},
    {Board::BsxPack, 4 * Mib, 0, 0x808000, Shows::Rom, 0x200000, "$80 from 2 MB"},
    {Board::BsxPack, 4 * Mib, 0, 0xA08000, Shows::Rom, 0x100000, "$A0 from 1 MB"},
    {Board::BsxPack, 4 * Mib, 0, 0xBF8000, Shows::Rom, 0x1F8000, "$BF"},
    {Board::BsxPack, 4 * Mib, 0, 0xC09000, Shows::Rom, 0x201000, "$C0 like $40"},
    {Board::BsxPack, 4 * Mib, 3, 0x700000, Shows::LoRomSram, 0, "save RAM at $70"},
    {Board::BsxPack, 4 * Mib, 3, 0x708000, Shows::Rom, 0x380000, "$70 upper half is ROM"},
};

// Where a byte pointer lies relative to a buffer start, without forming an out-of-range
// pointer difference.
intptr_t OffsetFrom(const uint8_t* start, const uint8_t* byte) {
    // The unsigned difference wraps for a byte that lies before the buffer, and the cast turns it
    // into a negative offset, which NoMappedPageReachesPastTheImage uses to reject such pages.
    return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(byte) -
                                 reinterpret_cast<uintptr_t>(start));
}

TEST(PlainBoards, MapTable) {
    for (const MapCase& c : MapCases) {
        // The map's tables are static, shared by every console, so each case builds its own bench
        // and rewrites them before looking anything up.
        Bench bench;
        bench.Load(c.board, PlainImage(c.rom_size, c.sram_code));
        const uint32_t page = MemoryMap::PageOf(c.address);
        const uint8_t* read = MemoryMap::read_base[page];
        const std::string why = std::string(BoardName(c.board)) + ": " + c.why;
        switch (c.shows) {
        case Shows::Rom:
            // Fatal on purpose: the next check adds to this pointer, which must not be null.
            ASSERT_NE(read, nullptr) << why;
            // A page's base is indexed with the whole 16-bit address within the bank, not with the
            // offset in the page. For LoROM $01:8000 at ROM offset 0x8000 the base is therefore
            // the start of the ROM itself.
            EXPECT_EQ(OffsetFrom(bench.console->Cartridge().Rom(), read + (c.address & 0xFFFF)),
                      static_cast<intptr_t>(c.offset))
                << why;
            // A null write base sends the write to the page's kind, and OpenBus there means that
            // nothing takes it.
            EXPECT_EQ(MemoryMap::write_base[page], nullptr) << "ROM is not writable: " << why;
            EXPECT_EQ(MemoryMap::write_kind[page], PageKind::OpenBus) << why;
            EXPECT_EQ(MemoryMap::cost1[page], 8u) << why;
            break;
        case Shows::LoRomSram:
        case Shows::HiRomSram: {
            const PageKind kind =
                c.shows == Shows::LoRomSram ? PageKind::LoRomSram : PageKind::HiRomSram;
            // With no direct pointer an access is resolved by the page kind, so the offset can be
            // wrapped to the save RAM's real size. A 4 KB page mapped directly could not repeat a
            // 2 KB RAM.
            EXPECT_EQ(read, nullptr) << "save RAM goes through the dispatch: " << why;
            EXPECT_EQ(MemoryMap::read_kind[page], kind) << why;
            EXPECT_EQ(MemoryMap::write_kind[page], kind) << why;
            EXPECT_EQ(MemoryMap::cost1[page], 8u) << why;
            break;
        }
        case Shows::OpenBus:
            EXPECT_EQ(read, nullptr) << why;
            EXPECT_EQ(MemoryMap::read_kind[page], PageKind::OpenBus) << why;
            break;
        case Shows::Wram:
            ASSERT_NE(read, nullptr) << why;
            // Offsets count from the start of the 128 KB work RAM, so bank $7F begins at 0x10000
            // and the low mirror at $00:1FFF is plain 0x1FFF.
            EXPECT_EQ(OffsetFrom(bench.console->Wram(), read + (c.address & 0xFFFF)),
                      static_cast<intptr_t>(c.offset))
                << why;
            break;
        case Shows::Io:
            EXPECT_EQ(read, nullptr) << why;
            EXPECT_EQ(MemoryMap::read_kind[page], PageKind::Io) << why;
            break;
        }
    }
}

TEST(PlainBoards, MapNothingWithoutAnImage) {
    for (Board kind : AllBoards) {
        Bench bench;
        // The board is made without going through Load, so it has to build its map with a ROM size
        // of zero, where there is no block to mirror into.
        bench.board = MakeBoard(kind, bench.console.get());
        bench.console->BuildMemoryMap();
        EXPECT_EQ(MemoryMap::read_base[MemoryMap::PageOf(0x008000)], nullptr) << BoardName(kind);
        EXPECT_EQ(MemoryMap::read_kind[MemoryMap::PageOf(0x008000)], PageKind::OpenBus);
        // These two banks show work RAM until a board lays ROM over them, as the LoROM row for
        // $FF:8000 in the map table does.
        EXPECT_NE(MemoryMap::read_base[MemoryMap::PageOf(0xFE0000)], nullptr)
            << "banks $FE and $FF keep their WRAM copies";
    }
}

// ROM sizes that stress the page arithmetic: shorter than a 32 KB or 64 KB block, not a power
// of two, not a multiple of a block, and larger than every window.
constexpr uint32_t AwkwardRomSizes[] = {8 * Kib,    24 * Kib, 40 * Kib, 96 * Kib,
                                        1536 * Kib, 3 * Mib,  5 * Mib,  6 * Mib + 8 * Kib};

TEST(PlainBoards, NoMappedPageReachesPastTheImage) {
    for (Board kind : AllBoards) {
        for (uint32_t size : AwkwardRomSizes) {
            Bench bench;
            const auto image = PlainImage(size, 0);
            bench.Load(kind, image);
            const uint8_t* rom = bench.console->Cartridge().Rom();
            // The bound checked below is the image size, so a loader that trimmed or padded the
            // image would make the test measure the wrong thing.
            ASSERT_EQ(bench.console->Cartridge().RomSize(), size);
            uint32_t rom_pages = 0;
            // Volatile, so the compiler has to carry out the reads whose results are otherwise
            // unused.
            volatile uint8_t sink = 0;
            for (uint32_t page = 0; page < PageCount; ++page) {
                const uint8_t* base = MemoryMap::read_base[page];
                // The page's start within its bank. Bases are biased by this amount, so base +
                // first is the first byte that the page really shows: page 0x00E has first =
                // 0xE000.
                const uint32_t first = (page & 0xF) << 12;
                if (base == nullptr || (page >> 4) == 0x7E || (page >> 4) == 0x7F)
                    continue;
                const intptr_t start = OffsetFrom(rom, base + first);
                // Low banks also hold directly mapped work RAM. Those pages are told apart by
                // lying outside the ROM buffer, whose length includes the spare bytes behind the
                // image.
                if (start < 0 || start >= static_cast<intptr_t>(size + RomSpareBytes))
                    continue; // a WRAM page
                ++rom_pages;
                // Equality is allowed: in a 24 KB image the last page starts at 0x5000 and ends
                // exactly at 0x6000. The reads below go three bytes further, which for that page
                // falls into the spare bytes rather than into the image.
                EXPECT_LE(start + 0x1000, static_cast<intptr_t>(size))
                    << BoardName(kind) << " size " << size << " page " << page;
                // The CPU reads four bytes from the last address of a page.
                for (uint32_t a = first; a < first + 0x1000 + 3; ++a)
                    sink = base[a];
            }
            (void)sink;
            // Guards against an empty pass: if no ROM page were recognised, the checks in the loop
            // would not have run at all.
            EXPECT_GT(rom_pages, 0u) << BoardName(kind) << " size " << size;
        }
    }
}

TEST(PlainBoards, SaveRamAccessesStayInTheBuffer) {
    // Code 12 declares 4 MB; the buffer is 512 KB.
    for (Board kind : AllBoards) {
        Bench bench;
        bench.Load(kind, PlainImage(1 * Mib, 12));
        CartridgeImage& cart = bench.console->Cartridge();
        // The declared size is cut down to the buffer. Addressing that wrapped at the declared 4
        // MB would run past the end of it.
        ASSERT_EQ(cart.SramSize(), SramBufferBytes);
        uint32_t sram_pages = 0;
        for (uint32_t page = 0; page < PageCount; ++page) {
            // The kind decides an access when the base is null, which is why the condition below
            // tests both before counting a page as save RAM.
            const PageKind kind_read = MemoryMap::read_kind[page];
            if (MemoryMap::read_base[page] != nullptr ||
                (kind_read != PageKind::LoRomSram && kind_read != PageKind::HiRomSram))
                continue;
            ++sram_pages;
            for (uint32_t a = 0; a < 0x1000; ++a) {
                const uint32_t address = (page << 12) | a;
                bench.console->WriteIo(address, static_cast<uint8_t>(a));
                // Each byte is read back straight after its write. Several addresses share one
                // cell through mirroring, so a pass of writes followed by a pass of reads could
                // find values put there through another address.
                EXPECT_EQ(bench.console->ReadIo(address), static_cast<uint8_t>(a));
            }
        }
        EXPECT_GT(sram_pages, 0u) << BoardName(kind);
    }
}

struct SramPlaceCase {
    Board board;
    uint8_t sram_code;
    uint32_t address;
    uint32_t offset;
    const char* why;
};

TEST(PlainBoards, SaveRamAddressing) {
    // The codes mean 1 KB shifted left by the code: 1 is 2 KB, 3 is 8 KB, 5 is 32 KB and 9 is 512
    // KB. LoROM $71:2345 gives 0x8000 + 0x2345 = 0xA345, which in 8 KB is 0x0345. Mode 25 $3F:7FFF
    // gives 15 * 0x2000 + 0x1FFF = 0x1FFFF, which in 32 KB is 0x7FFF.
    const SramPlaceCase cases[] = {
        {Board::LoRom, 9, 0x700000, 0x00000, "first byte"},
        {Board::LoRom, 9, 0x717FFF, 0x0FFFF, "32 KB per bank"},
        {Board::LoRom, 9, 0x708123, 0x00123, "the upper half repeats the lower"},
        {Board::LoRom, 3, 0x712345, 0x00345, "8 KB repeats within the bank"},
        {Board::LoRom, 9, 0xF00010, 0x00010, "bank $F0 is bank $70 again"},
        {Board::HiRom, 9, 0x306000, 0x00000, "first byte of the HiROM window"},
        {Board::HiRom, 9, 0x317FFF, 0x03FFF, "8 KB per bank"},
        {Board::HiRom, 9, 0xB06001, 0x00001, "the high mirror"},
        {Board::HiRom, 1, 0x306800, 0x00000, "2 KB repeats"},
        {Board::HiRom, 9, 0x710001, 0x08001, "the LoROM-style window"},
        {Board::Mode25, 5, 0x3F7FFF, 0x07FFF, "32 KB wraps at bank $33"},
    };
    for (const SramPlaceCase& c : cases) {
        Bench bench;
        bench.Load(c.board, PlainImage(1 * Mib, c.sram_code));
        uint8_t* sram = bench.console->Cartridge().Sram();
        bench.console->WriteIo(c.address, 0xA5);
        EXPECT_EQ(sram[c.offset], 0xA5) << BoardName(c.board) << ": " << c.why;
        // The read direction is checked on its own: the buffer is changed behind the console's
        // back to the complement of 0xA5, so an echo of the written value cannot pass.
        sram[c.offset] = 0x5A;
        EXPECT_EQ(bench.console->ReadIo(c.address), 0x5A) << BoardName(c.board) << ": " << c.why;
    }
}

// The mirroring rule written the other way round: repeat the image into the next power of
// two, the remainder mirrored the same way within its own block.
uint32_t ReferenceMirror(uint32_t offset, uint32_t size) {
    // Finds the largest power of two not above size. The size must not be zero, which holds for
    // the callers here: they start at 8 KB, and the recursion passes on a remainder that is not
    // zero.
    uint32_t power = 1;
    while (power * 2 <= size)
        power *= 2;
    if (power == size)
        return offset % size;
    // The image repeats with a period of the next power of two: 5 MB has power = 4 MB and repeats
    // every 8 MB.
    offset %= 2 * power;
    if (offset < power)
        return offset;
    // The remainder is smaller than power, so each step drops the top bit of size and the
    // recursion ends. For 5 MB and offset 0x700000 it asks for 3 MB within a 1 MB remainder, gets
    // 0 and returns 0x400000.
    return power + ReferenceMirror(offset - power, size - power);
}

TEST(RomMirror, MatchesTheReferenceOverSmallSizes) {
    // The rule is the same at every scale, so sizes of 1 to 48 units and offsets up to 256
    // units (with a stray low bit) cover it.
    constexpr uint32_t Unit = 8 * Kib;
    // The longest period in this range is 64 units, so 256 offsets cover at least four full
    // repeats of each size.
    for (uint32_t units = 1; units <= 48; ++units) {
        const uint32_t size = units * Unit;
        for (uint32_t o = 0; o < 256; ++o) {
            // The low part is at most 7 * 0x123 = 0x7F5, below the 8 KB unit, so it must come
            // through unchanged without moving the offset into another unit.
            const uint32_t offset = o * Unit + (o & 7) * 0x123;
            const uint32_t mirrored = MirrorRomOffset(offset, size);
            EXPECT_EQ(mirrored, ReferenceMirror(offset, size)) << size << " " << offset;
            EXPECT_LT(mirrored, size);
        }
    }
}

TEST(RomMirror, KnownSizes) {
    EXPECT_EQ(MirrorRomOffset(0x300000, 3 * Mib), 0x200000u) << "3 MB: 3 MB shows 2 MB";
    // The last byte of the 4 MB period has to show the last byte of the image, which pins the
    // upper edge of the mirrored megabyte.
    EXPECT_EQ(MirrorRomOffset(0x3FFFFF, 3 * Mib), 0x2FFFFFu);
    EXPECT_EQ(MirrorRomOffset(0x123456, 1 * Mib), 0x023456u) << "power of two: modulo";
    EXPECT_EQ(MirrorRomOffset(0x500000, 5 * Mib), 0x400000u);
    EXPECT_EQ(MirrorRomOffset(0x700000, 5 * Mib), 0x400000u) << "5 MB: 7 MB shows 4 MB";
    // Size zero has no power of two to start from, so it is tested here with a fixed answer
    // instead of against ReferenceMirror.
    EXPECT_EQ(MirrorRomOffset(12345, 0), 0u) << "no ROM: nothing to mirror into";
}

} // namespace
} // namespace vorlan::core
