// The machine's side of a cartridge: the plain board chosen from the flags, a refused image and
// an eject leaving no page of the map on a freed buffer, the satellite base unit's load, and
// the boards a mapper plug-in installs or asks for.
#include "core/board/mapper.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/memory_map.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::core {
namespace {
// Synthetic ROM images are built in memory, loaded into a newly made Machine, and judged by what
// the loads and installs return, which board the console holds and where the page table points.
// That table, MemoryMap::read_base, is reached through the class and not through a machine, so
// each test keeps one machine alive at a time. A cartridge has to load before a pack, a plug-in
// board or a base board is tried on it. Tests about keeping state take pointers and bytes first,
// make the call, then compare.
constexpr uint32_t Kib = 1024;
constexpr uint32_t Mib = 1024 * 1024;

// The header goes in after the pattern fill because it overwrites part of it. The second argument
// to PatternImage mixes header position and size, so it differs between layouts: 1 MB with a
// header at 0x7FC0 gives 32704 + 1024 = 33728.
std::vector<uint8_t> ImageWith(uint32_t size, uint32_t header_at, tests::HeaderFields f) {
    std::vector<uint8_t> image = tests::PatternImage(size, header_at + size / Kib);
    tests::WriteHeader(image, header_at, f);
    return image;
}

// Header fields not set here keep the defaults of HeaderFields.
tests::HeaderFields Fields(const char* title, uint8_t map_mode) {
    tests::HeaderFields f;
    f.title = title;
    f.map_mode = map_mode;
    return f;
}

struct BoardChoiceCase {
    const char* why;
    std::vector<uint8_t> image;
    uint32_t address;
    uint32_t rom_offset; // what the address shows on the board that should be built
};

// The offsets follow from the layouts. LoROM shows 32 KB a bank, so bank 1 starts at 1 * 0x8000 =
// 0x008000. HiROM shows 64 KB a bank, so $01:8000 is 0x10000 + 0x8000 = 0x018000. MODE25 reaches
// 0x400000 + 0x8000 = 0x408000 from bank 0, which is why that image needs 5 MB.
TEST(MachineCartridge, BuildsThePlainBoardTheFlagsName) {
    const BoardChoiceCase cases[] = {
        {"LoROM: $01:8000 is the second 32 KB", ImageWith(1 * Mib, 0x7FC0, Fields("LO", 0x20)),
         0x018000, 0x008000},
        {"HiROM: $01:8000 is 64 KB + 32 KB", ImageWith(1 * Mib, 0xFFC0, Fields("HI", 0x21)),
         0x018000, 0x018000},
        {"MODE25: $00:8000 is 4 MB + 32 KB", ImageWith(5 * Mib, 0xFFC0, Fields("MODE25", 0x25)),
         0x008000, 0x408000},
        {"memory-pack slot: $A0:8000 is 1 MB",
         ImageWith(2 * Mib, 0x7FC0, Fields("DERBY STALLION 96", 0x20)), 0xA08000, 0x100000},
    };
    tests::QuietHost host;
    for (const BoardChoiceCase& c : cases) {
        Machine machine(&host);
        ASSERT_TRUE(
            machine.LoadCartridge(c.image.data(), static_cast<int32_t>(c.image.size()), nullptr, 0))
            << c.why;
        EXPECT_EQ(machine.Memory()->ReadByte(c.address), machine.Cartridge()->Rom()[c.rom_offset])
            << c.why;
        // Equal bytes could come from another place in the pattern, so the pointer is compared
        // too. An entry is biased so that adding the low 16 bits of the address gives the byte:
        // for LoROM $01:8000 the entry must equal Rom() + 0, since 0x8000 is added on top.
        EXPECT_EQ(MemoryMap::read_base[MemoryMap::PageOf(c.address)] + (c.address & 0xFFFF),
                  machine.Cartridge()->Rom() + c.rom_offset)
            << c.why;
    }
}

// A refused image is turned away before anything changes: cartridge, pack, board and map.
TEST(MachineCartridge, RefusedImageChangesNothing) {
    tests::QuietHost host;
    Machine machine(&host);
    const auto game = ImageWith(1 * Mib, 0x7FC0, Fields("DERBY STALLION 96", 0x20));
    ASSERT_TRUE(machine.LoadCartridge(game.data(), static_cast<int32_t>(game.size()), nullptr, 0));
    const auto base = ImageWith(256 * Kib, 0x7FC0, Fields("Satellaview BS-X", 0x20));
    ASSERT_TRUE(machine.LoadPack(base.data(), static_cast<int32_t>(base.size()), nullptr, 0));
    // Everything a refused load could replace is noted here, after both good loads.
    const uint8_t* const pack = machine.Cartridge()->Pack();
    Mapper* const board = machine.GetConsole()->Board();
    const uint8_t* const page = MemoryMap::read_base[MemoryMap::PageOf(0x008000)];
    // Without this, a null page before and after would count as unchanged.
    ASSERT_NE(page, nullptr);
    const uint8_t byte = machine.Memory()->ReadByte(0x008000);

    // 4000 bytes end well before 0x7FC0, the lowest header position used in these tests.
    const std::vector<uint8_t> tiny(4000, 0x00);
    EXPECT_FALSE(machine.LoadCartridge(tiny.data(), 4000, nullptr, 0));
    EXPECT_FALSE(machine.LoadCartridge(nullptr, 0, nullptr, 0));
    EXPECT_TRUE(machine.IsCartridgeLoaded());
    EXPECT_EQ(machine.Cartridge()->Pack(), pack) << "the base-unit pack stays";
    EXPECT_EQ(machine.GetConsole()->Board(), board);
    EXPECT_EQ(MemoryMap::read_base[MemoryMap::PageOf(0x008000)], page);
    // The read goes through the kept page, so it also shows that the ROM buffer behind it is still
    // the loaded one.
    EXPECT_EQ(machine.Memory()->ReadByte(0x008000), byte);
}

TEST(MachineCartridge, EjectRebuildsTheMap) {
    tests::QuietHost host;
    Machine machine(&host);
    const auto image = ImageWith(256 * Kib, 0xFFC0, Fields("HIROM", 0x21));
    ASSERT_TRUE(
        machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    machine.EjectCartridge();
    // A page is 4 KB, 16 to a bank, so the page number shifted right by 4 is the bank.
    for (uint32_t page = 0; page < PageCount; ++page) {
        const uint8_t* base = MemoryMap::read_base[page];
        const uint32_t bank = page >> 4;
        // Only work RAM may stay mapped: its own banks, and the first 8 KB of banks $00-$3F and
        // $80-$BF. Page 0x801 is bank $80, page 1, and must be mapped; page 0x802 must be null.
        const bool wram_page = (bank == 0x7E || bank == 0x7F || bank == 0xFE || bank == 0xFF) ||
                               ((bank & 0x7F) < 0x40 && (page & 0xF) < 2);
        EXPECT_EQ(base != nullptr, wram_page) << "page " << page;
    }
    // With HiROM loaded this address showed ROM offset 0; with no page behind it the read gives 0.
    EXPECT_EQ(machine.Memory()->ReadByte(0xC00000), 0);
}

TEST(MachineCartridge, LoadPackPassesTheBaseUnitToTheCartridge) {
    tests::QuietHost host;
    Machine machine(&host);
    const auto game = ImageWith(1 * Mib, 0x7FC0, Fields("DERBY STALLION 96", 0x20));
    ASSERT_TRUE(machine.LoadCartridge(game.data(), static_cast<int32_t>(game.size()), nullptr, 0));
    const auto base = ImageWith(256 * Kib, 0x7FC0, Fields("Satellaview BS-X", 0x20));
    EXPECT_TRUE(machine.LoadPack(base.data(), static_cast<int32_t>(base.size()), nullptr, 0));
    EXPECT_NE(machine.Cartridge()->Pack(), nullptr);
    // A game image is no base unit. Unlike a refused cartridge, a refused pack also drops the one
    // loaded before it.
    EXPECT_FALSE(machine.LoadPack(game.data(), static_cast<int32_t>(game.size()), nullptr, 0));
    EXPECT_EQ(machine.Cartridge()->Pack(), nullptr);
}

} // namespace
} // namespace vorlan::core

namespace vorlan::core {
namespace {

// A plug-in's board that counts what the machine asks of it.
class CountingMapper final : public Mapper {
public:
    // The flag lives outside the object because it is read to learn whether the object is gone; it
    // must outlive the board.
    CountingMapper(Console* console, bool* destroyed) : Mapper(console), m_destroyed(destroyed) {}
    ~CountingMapper() override { *m_destroyed = true; }
    void Reset() override { ++resets; }
    void StepScanline() override { ++lines; }

    int resets = 0;
    int lines = 0;

private:
    bool* m_destroyed;
};

TEST(MachineCartridge, InstalledMapperTakesOverUnlessTheCartridgeIsSa1) {
    struct Case {
        const char* why;
        std::vector<uint8_t> image;
        bool accepted;
    } cases[] = {
        {"a plain LoROM cartridge takes the plug-in's board",
         ImageWith(512 * Kib, 0x7FC0, Fields("PLAIN CART", 0x20)), true},
        {"an SA-1 cartridge keeps its own board and scheduler",
         ImageWith(512 * Kib, 0x7FC0,
                   [] {
                       tests::HeaderFields f = Fields("SA1 CART", 0x23);
                       // Together with map mode 0x23 this type byte makes the cartridge carry the
                       // Sa1 flag, which the test asserts before relying on it.
                       f.cartridge_type = 0x34;
                       return f;
                   }()),
         false},
    };
    tests::QuietHost host;
    for (const Case& c : cases) {
        // Declared before the board, so it still exists when the board's destructor writes to it.
        bool destroyed = false;
        // Held by pointer so the machine can be destroyed while the board on the stack is still
        // alive.
        auto machine = std::make_unique<Machine>(&host);
        ASSERT_TRUE(machine->LoadCartridge(c.image.data(), static_cast<int32_t>(c.image.size()),
                                           nullptr, 0))
            << c.why;
        Console* console = machine->GetConsole();
        ASSERT_EQ((console->Cartridge().Flags() & cartridge_flag::Sa1) != 0, !c.accepted) << c.why;
        Mapper* const own_board = console->Board();
        // A marker for the reset: a hard reset fills work RAM with 0x55, so 0xA5 survives only if
        // the install was refused.
        console->Wram()[0x100] = 0xA5;
        CountingMapper plug(console, &destroyed);

        EXPECT_EQ(machine->InstallMapper(&plug), c.accepted) << c.why;
        EXPECT_EQ(console->Board(), c.accepted ? &plug : own_board) << c.why;
        EXPECT_EQ(plug.resets, c.accepted ? 1 : 0) << c.why;
        EXPECT_EQ(console->Wram()[0x100], c.accepted ? 0x55 : 0xA5) << "a hard reset: " << c.why;
        machine->RunFrame();
        // One step a scanline, 262 lines to the frame.
        EXPECT_EQ(plug.lines, c.accepted ? 262 : 0) << "the scheduler steps it: " << c.why;

        // This destroys the machine, it does not reset the console. The flag is checked before the
        // board leaves scope and sets it itself.
        machine.reset();
        EXPECT_FALSE(destroyed) << "the machine never destroys an installed board: " << c.why;
    }
}

// Acceptance depends on the low two bits alone: 0xFC & 0x03 is 0 and is refused, while 0x03 has
// both and is accepted.
TEST(MachineCartridge, BaseBoardIsGivenForHiRomOrLoRomBitsOnly) {
    struct Case {
        uint8_t flags;
        bool accepted;
        const char* why;
    } cases[] = {
        {0x00, false, "no board asked for"},
        {0x01, true, "bit 0"},
        {0x02, true, "bit 1"},
        {0x03, true, "both bits"},
        {0x04, false, "a bit of no meaning"},
        {0xFC, false, "every other bit"},
    };
    tests::QuietHost host;
    const auto image = ImageWith(256 * Kib, 0x7FC0, Fields("BASE BOARD", 0x20));
    for (const Case& c : cases) {
        Machine machine(&host);
        ASSERT_TRUE(
            machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
        // Taken before the request, so accepted and refused flags are both held to the same
        // pointer.
        Mapper* const own_board = machine.GetConsole()->Board();
        EXPECT_EQ(machine.SetBaseBoard(c.flags), c.accepted) << c.why;
        EXPECT_EQ(machine.GetConsole()->Board(), own_board)
            << "the base board is the plug-in's to call, never the console's: " << c.why;
        // The board the console now uses maps the cartridge and runs frames.
        machine.Reset(true);
        machine.RunFrame();
        EXPECT_NE(MemoryMap::read_base[MemoryMap::PageOf(0x008000)], nullptr) << c.why;
        machine.EjectCartridge();
        EXPECT_EQ(machine.GetConsole()->Board(), nullptr) << "nothing left after eject: " << c.why;
    }
}

// A plug-in that asks for a base board after it was installed stays the console's board, and
// the scheduler keeps stepping it alone.
TEST(MachineCartridge, BaseBoardLeavesAnInstalledBoardInPlace) {
    tests::QuietHost host;
    const auto image = ImageWith(256 * Kib, 0x7FC0, Fields("BASE BOARD", 0x20));
    Machine machine(&host);
    ASSERT_TRUE(
        machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    bool destroyed = false;
    // Declared after the machine, so it is destroyed first; the machine must let go of it before
    // the test ends.
    CountingMapper plug(machine.GetConsole(), &destroyed);
    ASSERT_TRUE(machine.InstallMapper(&plug));
    // Both requests go to the same machine in turn, so the second also runs with a base board
    // already given.
    for (uint8_t flags : {0x01, 0x02}) {
        ASSERT_TRUE(machine.SetBaseBoard(flags));
        EXPECT_EQ(machine.GetConsole()->Board(), &plug) << "flags " << int{flags};
    }
    machine.RunFrame();
    // Exactly one frame's lines: a board stepped twice a line would count 524.
    EXPECT_EQ(plug.lines, 262);
    EXPECT_TRUE(machine.InstallMapper(nullptr)); // the plug-in goes before the machine
}

} // namespace
} // namespace vorlan::core
