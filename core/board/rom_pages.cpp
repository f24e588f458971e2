// The per-page ROM mapping every board shares.
#include "core/board/rom_pages.h"

#include "core/cartridge/cartridge_image.h"

#include <cassert>

namespace vorlan::core {

uint8_t* PageBankBase(uint8_t* byte_at_page_start, uint32_t page) {
    // With page 8 the base lies 0x8000 below the given byte, so address $8000 lands exactly on it.
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(byte_at_page_start) -
                                      static_cast<uintptr_t>(page) * RomPageBytes);
}

uint32_t FoldRomOffset(uint32_t offset, uint32_t rom_size, RomFold fold) {
    switch (fold) {
    case RomFold::Mirror: return MirrorRomOffset(offset, rom_size);
    // A zero size would divide by zero here; MapRomPages returns before that can happen.
    case RomFold::Remainder: return offset % rom_size;
    }
    return 0;
}

void MapRomPages(CartridgeImage& cart, uint32_t bank, uint32_t first_page, uint32_t count,
                 uint32_t rom_offset, RomFold fold, PageKind kind, uint32_t cost) {
    uint8_t* rom = cart.Rom();
    const uint32_t size = cart.RomSize();
    if (rom == nullptr || size == 0)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t page = first_page + i;
        // Folding inside the loop lets a block wrap midway: eight pages from offset 0 on a
        // 0x6000-byte image under Remainder show 0x0000 to 0x5000, then 0x0000 and 0x1000 again.
        const uint32_t offset = FoldRomOffset(rom_offset + i * RomPageBytes, size, fold);
        assert(offset + RomPageBytes <= size && "a ROM page must lie inside the image");
        cart.MapPage(bank, page, nullptr, kind, PageBankBase(rom + offset, page), kind, cost);
    }
}

} // namespace vorlan::core
