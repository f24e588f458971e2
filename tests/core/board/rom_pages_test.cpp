// The per-page ROM mapping every board shares: how each fold places a page of a ROM that is not
// a power of two, and that every mapped page lies inside the image.
#include "core/board/plain_boards.h"
#include "core/board/rom_pages.h"
#include "core/cartridge/cartridge_image.h"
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

// One ROM size and offset, with the place in the image where each fold must put it. Both folds get
// the same input, so a row shows where they part once the offset runs past the image.
struct FoldCase {
    uint32_t rom_size;
    uint32_t offset;
    uint32_t mirror;
    uint32_t remainder;
    const char* why;
};

// Remainder is the offset modulo the image size: 0x1C0000 - 0x180000 = 0x040000. Mirror repeats
// the part above the largest power of two: 1.5 MB is 1 MB plus 512 KB, so 0xC0000 past the
// megabyte wraps at 0x80000 to 0x40000 and lands at 0x140000.
constexpr FoldCase FoldCases[] = {
    {1 * Mib, 0x180000, 0x080000, 0x080000, "a power of two: both repeat the image"},
    {3 * Mib / 2, 0x180000, 0x100000, 0x000000, "1.5 MB: the mirror repeats the last 512 KB"},
    {3 * Mib / 2, 0x1C0000, 0x140000, 0x040000, "1.5 MB: past the image"},
    {3 * Mib / 2, 0x140000, 0x140000, 0x140000, "inside the image nothing moves"},
    {3 * Mib, 0x350000, 0x250000, 0x050000, "3 MB: the remainder starts over at 0"},
    {40 * Kib, 0x00C000, 0x008000, 0x002000, "40 KB: the 8 KB remainder"},
    {40 * Kib, 0x012000, 0x002000, 0x008000, "40 KB: the next 64 KB"},
    {Mib + 8 * Kib, 0x108000, 0x100000, 0x006000, "1 MB + 8 KB, 32 KB past the megabyte"},
};

TEST(RomPages, FoldPlacesAPageOfARomThatIsNotAPowerOfTwo) {
    for (const FoldCase& c : FoldCases) {
        EXPECT_EQ(FoldRomOffset(c.offset, c.rom_size, RomFold::Mirror), c.mirror) << c.why;
        EXPECT_EQ(FoldRomOffset(c.offset, c.rom_size, RomFold::Remainder), c.remainder) << c.why;
    }
}

// Every page mapped by either fold over all 256 banks lies inside the image, and shows the
// bytes of the offset its fold names.
TEST(RomPages, EveryMappedPageLiesInsideTheImage) {
    // These are whole multiples of 8 KB because Load rounds other sizes down, and the RomSize
    // check below would then stop the test.
    const uint32_t sizes[] = {8 * Kib, 40 * Kib, 3 * Mib / 2, Mib + 8 * Kib, 3 * Mib};
    for (const uint32_t size : sizes) {
        for (const RomFold fold : {RomFold::Mirror, RomFold::Remainder}) {
            auto console = std::make_unique<Console>();
            const std::vector<uint8_t> image = tests::PatternImage(size, size / Kib);
            console->Cartridge().Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
            CartridgeImage& cart = console->Cartridge();
            ASSERT_EQ(cart.RomSize(), size);
            for (uint32_t bank = 0; bank < 256; ++bank)
                MapRomPages(cart, bank, 0, 16, bank * 0x10000, fold, PageKind::Wram, 6);
            for (uint32_t page = 0; page < PageCount; ++page) {
                const uint8_t* base = MemoryMap::read_base[page];
                ASSERT_NE(base, nullptr);
                const uint32_t first = (page & 15) << 12;
                // The base is biased so that adding the address within the bank gives the byte.
                // With an 8 KB image, page 2 shows offset 0, so its base lies 0x2000 before the
                // image.
                const uint8_t* start = base + first;
                // The distance is taken on integers because a wrongly mapped page need not point
                // into the image at all, and subtracting unrelated pointers is undefined.
                const uintptr_t at =
                    reinterpret_cast<uintptr_t>(start) - reinterpret_cast<uintptr_t>(cart.Rom());
                ASSERT_LE(at + RomPageBytes, size) << "page " << page;
                EXPECT_EQ(at, FoldRomOffset(page << 12, size, fold)) << "page " << page;
                // The kind and the cost must come through as they were passed to MapRomPages, and
                // a ROM page must offer no write target.
                EXPECT_EQ(MemoryMap::read_kind[page], PageKind::Wram);
                EXPECT_EQ(MemoryMap::write_base[page], nullptr);
                EXPECT_EQ(MemoryMap::cost1[page], 6u);
            }
        }
    }
}

} // namespace
} // namespace vorlan::core
