// The machine's side of a cartridge: the plain board chosen from the flags, a refused image and
// an eject leaving no page of the map on a freed buffer, and the satellite base unit's load.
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
constexpr uint32_t Kib = 1024;
constexpr uint32_t Mib = 1024 * 1024;

std::vector<uint8_t> ImageWith(uint32_t size, uint32_t header_at, tests::HeaderFields f) {
    std::vector<uint8_t> image = tests::PatternImage(size, header_at + size / Kib);
    tests::WriteHeader(image, header_at, f);
    return image;
}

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
        EXPECT_EQ(MemoryMap::read_base[MemoryMap::PageOf(c.address)] + (c.address & 0xFFFF),
                  machine.Cartridge()->Rom() + c.rom_offset)
            << c.why;
    }
}

TEST(MachineCartridge, RefusedImageLeavesNoBoardAndNoStalePage) {
    tests::QuietHost host;
    Machine machine(&host);
    const auto image = ImageWith(256 * Kib, 0x7FC0, Fields("FIRST", 0x20));
    ASSERT_TRUE(
        machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    ASSERT_NE(MemoryMap::read_base[MemoryMap::PageOf(0x008000)], nullptr);
    const std::vector<uint8_t> tiny(4000, 0x00);
    EXPECT_FALSE(machine.LoadCartridge(tiny.data(), 4000, nullptr, 0));
    EXPECT_FALSE(machine.IsCartridgeLoaded());
    EXPECT_EQ(machine.GetConsole()->Board(), nullptr);
    EXPECT_EQ(MemoryMap::read_base[MemoryMap::PageOf(0x008000)], nullptr)
        << "the ROM page would point into the freed image";
    EXPECT_EQ(machine.Memory()->ReadByte(0x008000), 0);
}

TEST(MachineCartridge, EjectRebuildsTheMap) {
    tests::QuietHost host;
    Machine machine(&host);
    const auto image = ImageWith(256 * Kib, 0xFFC0, Fields("HIROM", 0x21));
    ASSERT_TRUE(
        machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    machine.EjectCartridge();
    for (uint32_t page = 0; page < PageCount; ++page) {
        const uint8_t* base = MemoryMap::read_base[page];
        const uint32_t bank = page >> 4;
        const bool wram_page = (bank == 0x7E || bank == 0x7F || bank == 0xFE || bank == 0xFF) ||
                               ((bank & 0x7F) < 0x40 && (page & 0xF) < 2);
        EXPECT_EQ(base != nullptr, wram_page) << "page " << page;
    }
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
    EXPECT_FALSE(machine.LoadPack(game.data(), static_cast<int32_t>(game.size()), nullptr, 0));
    EXPECT_EQ(machine.Cartridge()->Pack(), nullptr);
}

} // namespace
} // namespace vorlan::core
