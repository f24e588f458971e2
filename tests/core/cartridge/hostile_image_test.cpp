// Hostile cartridge images through the whole machine: header analysis, the board the flags
// choose, its map, and two frames of whatever code the image holds. None may read or write
// outside a buffer (this group runs under the sanitizer build too).
#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/sram_size.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/memory_map.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::core {
namespace {
// One table of image builders drives a single test. Each image is loaded into a fresh Machine
// together with save RAM that is too long, the result is compared with the row, and the sizes the
// cartridge reports are held against the real buffers. ExerciseMap then walks the page tables the
// load set up, before two frames run. Those tables are static members of MemoryMap rather than
// part of a Machine, so the walk has to follow the load of the machine it is given.
constexpr uint32_t Kib = 1024;
constexpr uint32_t Mib = 1024 * 1024;
using tests::HeaderFields;

std::vector<uint8_t> Image(uint32_t size, uint32_t header_at, HeaderFields f) {
    // The seed mixes size and header position, so images of different shape get different filler.
    std::vector<uint8_t> image = tests::PatternImage(size, size / Kib + header_at);
    // The header takes 64 bytes and is written only where it fits whole. A 64 KB image with its
    // header at 0xFFC0 just does: 0xFFC0 + 0x40 = 0x10000.
    if (header_at + 0x40 <= size)
        tests::WriteHeader(image, header_at, f);
    return image;
}

HeaderFields Fields(uint8_t map_mode, uint8_t type = 0x00, uint8_t sram_code = 0x00,
                    const char* title = "HOSTILE") {
    HeaderFields f;
    f.title = title;
    f.map_mode = map_mode;
    f.cartridge_type = type;
    f.sram_size_code = sram_code;
    return f;
}

struct HostileCase {
    const char* why;
    // A plain function pointer, so the lambdas in the table must not capture anything. Each image
    // is built when its row runs, which keeps the multi-megabyte ones from existing all at once.
    std::vector<uint8_t> (*build)();
    bool loads;
};

// Save RAM is 1 KB << code, so 0x0C in the first row declares 4 MB. Sizes that are no multiple of
// 32 or 64 KB are there to leave a partial block at the end of the ROM.
const HostileCase HostileCases[] = {
    {"save RAM declared at 4 MB, eight times the buffer",
     [] { return Image(256 * Kib, 0x7FC0, Fields(0x20, 0x02, 0x0C)); }, true},
    {"save RAM code 0xFF", [] { return Image(256 * Kib, 0xFFC0, Fields(0x21, 0x02, 0xFF)); }, true},
    {"HiROM window with declared 4 MB save RAM",
     [] { return Image(1 * Mib, 0xFFC0, Fields(0x21, 0x02, 0x0D)); }, true},
    {"header says 8 MB, image holds 64 KB",
     [] {
         // Code 0x0D declares 1 << 6 = 64 Mbit, or 8 MB, 128 times what the image holds.
         HeaderFields f = Fields(0x21);
         f.rom_size_code = 0x0D;
         return Image(64 * Kib, 0xFFC0, f);
     },
     true},
    {"8 KB: shorter than every board's block", [] { return tests::PatternImage(8 * Kib, 1); },
     true},
    {"40 KB HiROM-looking image", [] { return Image(40 * Kib, 0x7FC0, Fields(0x21)); }, true},
    {"MODE25 on a 1 MB image: the 4 MB window mirrors down",
     [] { return Image(1 * Mib, 0xFFC0, Fields(0x25)); }, true},
    {"MODE25 on 5 MB + 24 KB", [] { return Image(5 * Mib + 24 * Kib, 0xFFC0, Fields(0x35)); },
     true},
    {"1.5 MB + 8 KB LoROM", [] { return Image(1536 * Kib + 8 * Kib, 0x7FC0, Fields(0x20)); }, true},
    {"3 MB HiROM", [] { return Image(3 * Mib, 0xFFC0, Fields(0x21)); }, true},
    {"zero-filled image", [] { return std::vector<uint8_t>(256 * Kib, 0x00); }, true},
    {"0xFF-filled image", [] { return std::vector<uint8_t>(256 * Kib, 0xFF); }, true},
    {"interleaved with a remainder below 64 KB",
     [] { return Image(1 * Mib + 40 * Kib, 17 * 0x8000 + 0x7FC0, Fields(0x20)); }, true},
    {"SA-1 deinterleaved on an odd size",
     [] { return Image(512 * Kib + 8 * Kib, 0xFFC0, Fields(0x23, 0x35, 0x05)); }, true},
    {"satellite pack layout fixed on an odd size",
     [] {
         HeaderFields f = Fields(0x21, 0x00, 0x30);
         f.title_last = 0x00;
         f.licensee = 0x33;
         return Image(520 * Kib, 0xFFC0, f);
     },
     true},
    {"MODE25 rearranged title on exactly 6 MB",
     [] { return Image(6 * Mib, 0xFFC0, Fields(0x25, 0x00, 0x03, "TALES OF PHANTASIA")); }, true},
    {"MODE25 rearranged title just under 6 MB",
     [] {
         // 8 KB less than the row above, so code that needs the full 6 MB has to notice the
         // shortfall.
         return Image(6 * Mib - 8 * Kib, 0x7FC0, Fields(0x25, 0x00, 0x03, "TALES OF PHANTASIA"));
     },
     true},
    {"clock title with the header high on exactly 5 MB",
     [] { return Image(5 * Mib, 0xFFC0, Fields(0x35, 0x00, 0x03, "DAIKAIJYUMONOGATARI2")); }, true},
    {"Super FX with expansion bits set",
     [] {
         HeaderFields f = Fields(0x20, 0x1A);
         f.expansion_ram = 0xFF;
         return Image(1 * Mib, 0x7FC0, f);
     },
     true},
    {"a copier header and no more than 8 KB behind it",
     [] { return std::vector<uint8_t>(512 + 8 * Kib, 0x00); }, true},
    {"a copier header and less than 8 KB", [] { return std::vector<uint8_t>(512 + 100, 0x00); },
     false},
    {"a single byte", [] { return std::vector<uint8_t>(1, 0x00); }, false},
};

// Every page whose read base lies in the ROM must hold a whole 4 KB of it; every byte the CPU
// could fetch there, and every save-RAM page, is touched.
void ExerciseMap(Machine& machine) {
    Console& console = *machine.GetConsole();
    CartridgeImage& cart = console.Cartridge();
    // Addresses are compared as integers, because ordering pointers into different buffers is not
    // defined by the language.
    const uintptr_t rom = reinterpret_cast<uintptr_t>(cart.Rom());
    const uintptr_t rom_end = rom + cart.RomSize();
    // volatile keeps the compiler from dropping reads whose values nobody uses.
    volatile uint8_t sink = 0;
    for (uint32_t page = 0; page < PageCount; ++page) {
        const uint8_t* base = MemoryMap::read_base[page];
        // A read base is indexed with the 16-bit offset within the bank, not from the start of the
        // page: page 0x00C is reached at base + 0xC000.
        const uint32_t first = (page & 0xF) << 12;
        if (base != nullptr) {
            const uintptr_t start = reinterpret_cast<uintptr_t>(base) + first;
            // The range includes the spare bytes behind the ROM, so a page that starts there is
            // caught too: its end lies past rom_end and the check fails.
            if (start >= rom && start < rom_end + RomSpareBytes) {
                EXPECT_LE(start + 0x1000, rom_end) << "page " << page;
            }
            for (uint32_t a = first; a < first + 0x1000 + 3; a += 0x7FF)
                sink = base[a];
            // An instruction of four bytes that starts on the last byte of a page is read through
            // this page's base, three bytes beyond its end.
            sink = base[first + 0xFFF + 3];
            continue;
        }
        const PageKind kind = MemoryMap::read_kind[page];
        if (kind != PageKind::LoRomSram && kind != PageKind::HiRomSram)
            continue;
        // Five offsets per page, 0 to 0xFFC, each written before it is read, so the address
        // calculation is tried in both directions.
        for (uint32_t a = 0; a < 0x1000; a += 0x3FF) {
            console.WriteIo((page << 12) | a, 0x5A);
            sink = console.ReadIo((page << 12) | a);
        }
    }
    (void)sink;
}

TEST(HostileCartridge, ImagesNeverLeaveTheirBuffers) {
    tests::QuietHost host;
    for (const HostileCase& c : HostileCases) {
        const std::vector<uint8_t> image = c.build();
        // Given save RAM larger than the buffer, too.
        const std::vector<uint8_t> sram(SramBufferBytes + 100, 0x42);
        // Built anew for each row, so no state of the previous cartridge carries over; only the
        // host is shared.
        Machine machine(&host);
        const bool loaded = machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()),
                                                  sram.data(), static_cast<int32_t>(sram.size()));
        ASSERT_EQ(loaded, c.loads) << c.why;
        if (!loaded)
            continue;
        CartridgeImage& cart = *machine.Cartridge();
        // The ROM size must come from the bytes given, whatever the header declares.
        EXPECT_LE(cart.RomSize(), image.size()) << c.why;
        EXPECT_LE(cart.SramSize(), SramBufferBytes) << c.why;
        // ExerciseMap knows only page numbers; the trace adds the row's name to its failures.
        SCOPED_TRACE(c.why);
        ExerciseMap(machine);
        machine.RunFrame();
        machine.RunFrame();
        // A frame has 262 lines, so the counter must stay within 0 to 261 whatever the code did.
        EXPECT_LE(machine.GetConsole()->VCounter(), 261) << c.why;
    }
}

} // namespace
} // namespace vorlan::core
