// The console side of the memory map: WRAM mirrors, I/O and open-bus pages and their costs,
// MEMSEL's fast ROM, and what a board maps over the console's pages.
#include "core/console/console.h"

#include "core/board/plain_boards.h"
#include "core/memory/memory_map.h"
#include "tests/support/synthetic_rom.h"

#include <gtest/gtest.h>

namespace vorlan::core {
namespace {

TEST(MemoryMap, LowWramMirrorsAndBank7fStartsAtWramByte65536) {
    Console console;
    console.Reset(true);
    console.Wram()[0x0123] = 0x11;
    console.Wram()[65536] = 0x22;
    EXPECT_EQ(console.ReadMapped(0x000123), 0x11);
    EXPECT_EQ(console.ReadMapped(0x3F0123), 0x11);
    EXPECT_EQ(console.ReadMapped(0x800123), 0x11) << "banks $80+ copy the low banks";
    EXPECT_EQ(console.ReadMapped(0x7E0123), 0x11);
    EXPECT_EQ(console.ReadMapped(0x7F0000), 0x22);
    EXPECT_EQ(console.ReadMapped(0x002000), 0) << "$2000 is I/O, not WRAM";
}

TEST(MemoryMap, PageKindsAndCostsOfTheConsolePages) {
    Console console;
    struct Case {
        uint32_t address;
        PageKind kind;
        uint32_t cost;
        const char* why;
    } cases[] = {
        {0x000000, PageKind::Wram, 8, "low WRAM"},
        {0x002100, PageKind::Io, 6, "picture registers"},
        {0x004200, PageKind::Io, 6, "CPU registers"},
        {0x005000, PageKind::OpenBus, 8, "$5000 is open bus"},
        {0x7E8000, PageKind::Wram, 8, "WRAM bank"},
        {0x400000, PageKind::OpenBus, 8, "nothing mapped without a board"},
    };
    for (const Case& c : cases) {
        const uint32_t page = MemoryMap::PageOf(c.address);
        EXPECT_EQ(MemoryMap::read_kind[page], c.kind) << c.why;
        EXPECT_EQ(MemoryMap::cost1[page], c.cost) << c.why;
        EXPECT_EQ(MemoryMap::cost2[page], 2 * c.cost) << c.why;
        EXPECT_EQ(MemoryMap::cost3[page], 3 * c.cost) << c.why;
    }
}

TEST(MemoryMap, MemselMakesOnlyTheHighRomBanksFast) {
    Console console;
    LoRomMapper board(&console);
    const std::vector<uint8_t> rom = tests::MakeRom({.size = 0x20000});
    console.Cartridge().Load(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
    console.BuildMemoryMap();
    console.Registers()[reg::Memsel] = 1;
    console.SetRomSpeed();
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x808000)], 6u);
    EXPECT_EQ(MemoryMap::cost3[MemoryMap::PageOf(0xC00000)], 18u);
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x008000)], 8u) << "bank $00 stays slow";
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x800000)], 8u) << "low WRAM mirror stays slow";
    console.SetRomSpeed();
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x808000)], 6u) << "setting it again changes nothing";
}

TEST(MemoryMap, LoRomBoardShowsRomInBanksFeAndFf) {
    Console console;
    LoRomMapper board(&console);
    const std::vector<uint8_t> rom = tests::MakeRom({.size = 0x8000, .fill = 0x5A});
    console.Cartridge().Load(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
    console.BuildMemoryMap();
    EXPECT_EQ(console.ReadMapped(0xFE8000), 0x5A);
    EXPECT_EQ(console.ReadMapped(0xFF8000), 0x5A);
}

} // namespace
} // namespace vorlan::core
