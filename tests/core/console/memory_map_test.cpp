// The console side of the memory map: WRAM mirrors, I/O and open-bus pages and their costs,
// MEMSEL's fast ROM, what a board maps over the console's pages, what a reset clears, and the
// addresses that answer the open-bus byte.
#include "core/console/console.h"

#include "core/board/plain_boards.h"
#include "core/cpu/main_bus.h"
#include "core/memory/memory_map.h"
#include "tests/support/console_rig.h"
#include "tests/support/synthetic_rom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vorlan::core {
namespace {

// The power-on reset comes before the two writes because it refills WRAM and would wipe the
// markers. The 128 KiB array is flat: $7E:0123 is byte 0x0123, while $7F:0000 is byte 65536, the
// first one past bank $7E's 64 KiB. The reads through banks $00, $3F and $80 must reach that same
// byte 0x0123.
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
    // After the power-on fill WRAM byte 0x2000 holds 0x55, so a low mirror that ran one page too
    // far would answer 0x55 here and not 0.
    EXPECT_EQ(console.ReadMapped(0x002000), 0) << "$2000 is I/O, not WRAM";
}

// Constructing a Console is the only set-up: no reset, board or map build follows. The tables are
// read through the class, not through the object, so a second live Console would share them.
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
        // The three tables hold the price of one, two and three bytes in the same page, and must
        // stay exact multiples. An I/O page at 6 clocks gives 6, 12 and 18.
        EXPECT_EQ(MemoryMap::cost1[page], c.cost) << c.why;
        EXPECT_EQ(MemoryMap::cost2[page], 2 * c.cost) << c.why;
        EXPECT_EQ(MemoryMap::cost3[page], 3 * c.cost) << c.why;
    }
}

// The speed is applied in two steps: the register byte is stored directly, then SetRomSpeed turns
// it into page costs. The map is built first, so the ROM pages exist when their costs change. A
// fast ROM page drops from 8 clocks to 6, and its three-byte cost to 18.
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
    // The new cost must be set, not subtracted from the old one: taking 2 off on each call would
    // leave 4 here after the second.
    console.SetRomSpeed();
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x808000)], 6u) << "setting it again changes nothing";
}

// The ROM is one 32 KiB bank, so both addresses must lead back to the same data. Banks $7E and $7F
// belong to WRAM, which leaves their $80+ copies as the place where a board can show ROM at these
// bank positions.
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

namespace vorlan::core {
namespace {

TEST(MemoryMap, EveryResetClearsTheVideoMemoriesAndOnlyPowerOnFillsWram) {
    struct Case {
        bool power_on;
        uint8_t wram;
        const char* why;
    } cases[] = {
        {false, 0x3C, "a soft reset keeps WRAM"},
        {true, 0x55, "power-on fills WRAM with 0x55"},
    };
    for (const Case& c : cases) {
        // Each case gets its own Console, so the first reset cannot affect the second. The marker
        // 0x3C differs from both 0 and 0x55, which makes a kept byte, a cleared byte and a filled
        // byte distinguishable.
        Console console;
        std::memset(console.Wram(), 0x3C, WramBytes);
        std::memset(console.Vram(), 0x3C, VramBytes);
        std::memset(console.Cgram(), 0x3C, CgramBytes);
        std::memset(console.Oam(), 0x3C, OamBytes);
        console.Reset(c.power_on);
        auto all = [](const uint8_t* bytes, uint32_t size, uint8_t value) {
            return std::all_of(bytes, bytes + size, [value](uint8_t b) { return b == value; });
        };
        EXPECT_TRUE(all(console.Wram(), WramBytes, c.wram)) << c.why;
        EXPECT_TRUE(all(console.Vram(), VramBytes, 0)) << "VRAM: " << c.why;
        EXPECT_TRUE(all(console.Cgram(), CgramBytes, 0)) << "CGRAM: " << c.why;
        EXPECT_TRUE(all(console.Oam(), OamBytes, 0)) << "OAM: " << c.why;
    }
}

TEST(MemoryMap, UnservedAddressesAnswerTheOpenBusByte) {
    tests::ConsoleRig rig;
    struct Case {
        uint32_t address;
        // The mask selects the bits that must come from the open-bus byte; the register's own bits
        // are ignored, since their state is not under test.
        uint8_t mask;
        const char* why;
    } cases[] = {
        {0x005000, 0xFF, "an open-bus page"},
        {0x806000, 0xFF, "its mirror in bank $80"},
        {0x002000, 0xFF, "an I/O page address no register serves goes to the plain board"},
        {0x004380, 0xFF, "past the eight DMA channels"},
        {0x002137, 0xFF, "the counter latch answers open bus"},
        {0x004210, 0x70, "bits 6-4 of the NMI flag register"},
        {0x004211, 0x7F, "bits 6-0 of the timer IRQ register"},
        {0x004212, 0x3E, "bits 5-1 of the blank flags"},
    };
    // The two values are complements, so each masked bit is tested once as 0 and once as 1, and a
    // constant bit fails one pass. For $4210 with mask 0x70 the expected results are 0x50 and
    // 0x20.
    for (uint8_t open : {0x5A, 0xA5}) {
        MainBus::regs.open_bus = open;
        for (const Case& c : cases)
            EXPECT_EQ(rig.Read(c.address) & c.mask, open & c.mask)
                << std::hex << int(open) << ": " << c.why;
    }
}

} // namespace
} // namespace vorlan::core
