// Loads arbitrary cartridge images, builds a plain board's map over them and reads and writes
// through it as the CPU and DMA would. An input is either the image itself or a description:
// an image size and header areas to place where the header search looks, so that small inputs
// reach images of every size. Any read or write outside a buffer, or a broken invariant of the
// analysis, ends the run.
#include "core/board/plain_boards.h"
#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/sram_size.h"
#include "core/console/console.h"
#include "core/memory/memory_map.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace vorlan::core;

namespace {
// Sizes around the thresholds of the analysis: below 8 KB, the 32 KB and 64 KB header tests,
// a copier header on top, odd remainders; the last four are the large layouts (6 MB is the
// largest rule), kept few because each run over them costs milliseconds.
constexpr uint32_t ImageSizes[16] = {
    0x1000,  0x2000,  0x8000,  0x8200,  0xFFFF,   0x10000,  0x10200,  0x18000,
    0x20000, 0x40000, 0x40200, 0x62000, 0x180000, 0x410000, 0x500000, 0x600200,
};

// Where the header areas ($FFB0-$FFFF) of a description go, in order.
uint32_t HeaderAreaPlace(uint32_t index, uint32_t size) {
    const uint32_t half = (size / 0x10000) * 0x8000 + 0x7FB0;
    const uint32_t places[] = {0x7FB0, 0xFFB0,       0x81B0,   0x101B0,
                               half,   half + 0x200, 0x40FFB0, 0x4101B0};
    return places[index % 8];
}

std::vector<uint8_t> DescribedImage(const uint8_t* data, size_t size) {
    const uint32_t image_size = ImageSizes[data[0] & 15];
    std::vector<uint8_t> image(image_size, (data[0] & 0x10) ? 0xFF : 0x00);
    size_t at = 1;
    for (uint32_t area = 0; area < 8 && size - at >= 80; ++area, at += 80) {
        const uint32_t place = HeaderAreaPlace(area, image_size);
        if (place <= image_size && image_size - place >= 80)
            std::memcpy(image.data() + place, data + at, 80);
    }
    // What is left becomes code at the start, where reset vectors tend to point.
    const size_t rest = std::min<size_t>(size - at, image_size);
    std::memcpy(image.data(), data + at, rest);
    return image;
}

std::unique_ptr<Mapper> BoardFor(uint32_t flags, Console* console) {
    if (flags & cartridge_flag::BsxPack)
        return std::make_unique<BsxPackMapper>(console);
    if (flags & cartridge_flag::Mode25)
        return std::make_unique<Mode25Mapper>(console);
    if (flags & cartridge_flag::HiRom)
        return std::make_unique<HiRomMapper>(console);
    return std::make_unique<LoRomMapper>(console);
}

bool IsTerminated(const char* text, size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Reads every byte a CPU fetch could touch on each ROM page, and checks the page lies inside
// the image; writes and reads one byte on each save-RAM page.
void ExerciseMap(Console& console) {
    CartridgeImage& cart = console.Cartridge();
    const uintptr_t rom = reinterpret_cast<uintptr_t>(cart.Rom());
    const uintptr_t rom_end = rom + cart.RomSize();
    volatile uint8_t sink = 0;
    for (uint32_t page = 0; page < PageCount; ++page) {
        const uint8_t* base = MemoryMap::read_base[page];
        const uint32_t first = (page & 0xF) << 12;
        if (base != nullptr) {
            const uintptr_t start = reinterpret_cast<uintptr_t>(base) + first;
            if (start >= rom && start < rom_end + RomSpareBytes)
                Check(start + 0x1000 <= rom_end);
            sink = base[first];
            sink = base[first + 0xFFF + 3];
            continue;
        }
        const PageKind kind = MemoryMap::read_kind[page];
        if (kind == PageKind::LoRomSram || kind == PageKind::HiRomSram) {
            const uint32_t address = (page << 12) | 0xFFF;
            console.WriteIo(address, 0x5A);
            sink = console.ReadIo(address);
        }
    }
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Console* console = new Console();
    if (size < 2)
        return 0;
    const bool described = (data[0] & 0x80) != 0;
    std::vector<uint8_t> image = described ? DescribedImage(data + 1, size - 1)
                                           : std::vector<uint8_t>(data + 1, data + size);

    CartridgeImage& cart = console->Cartridge();
    std::vector<uint8_t> sram(data[0] & 0x40 ? 600000 : 0, 0x33);
    const uint8_t* const rom_before = cart.Rom();
    const uint32_t flags_before = cart.Flags();
    if (!cart.Load(image.data(), static_cast<int32_t>(image.size()),
                   sram.empty() ? nullptr : sram.data(), static_cast<int32_t>(sram.size()))) {
        // A refused image leaves the cartridge that was loaded as it was.
        Check(cart.Rom() == rom_before && cart.Flags() == flags_before);
        return 0;
    }
    Check(cart.IsLoaded());

    const uint32_t flags = cart.Flags();
    const uint32_t layout = flags & (cartridge_flag::HiRom | cartridge_flag::LoRom);
    Check(layout == cartridge_flag::HiRom || layout == cartridge_flag::LoRom);
    Check((flags & (cartridge_flag::NintendoPower | cartridge_flag::Dsp3 | cartridge_flag::Dsp4)) ==
          0);
    Check(cart.RomSize() != 0 && cart.RomSize() % 8192 == 0 && cart.RomSize() <= image.size());
    Check(cart.SramSize() <= SramBufferBytes);
    CartridgeInfo info;
    cart.GetInfo(&info);
    Check(IsTerminated(info.country, sizeof info.country));
    Check(IsTerminated(info.maker, sizeof info.maker));
    Check(IsTerminated(info.memory_map, sizeof info.memory_map));

    std::unique_ptr<Mapper> board = BoardFor(flags, console);
    console->BuildMemoryMap();
    ExerciseMap(*console);
    console->SetMapper(nullptr);
    board.reset();

    // The same bytes offered as the satellite base unit.
    if ((data[0] & 0x20) == 0) {
        console->BuildMemoryMap();
        return 0;
    }
    if (cart.LoadPack(image.data(), static_cast<int32_t>(image.size()), sram.data(),
                      static_cast<int32_t>(sram.size())))
        Check(cart.Pack() != nullptr && cart.PackSize() >= 0x100000);
    else
        Check(cart.Pack() == nullptr);
    console->BuildMemoryMap();
    return 0;
}
