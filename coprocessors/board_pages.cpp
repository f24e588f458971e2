// Page-by-page ROM mapping for the coprocessor boards.
#include "coprocessors/board_pages.h"

#include "core/cartridge/cartridge_image.h"

#include <cassert>

namespace vorlan::coprocessors {

// Worked out on integers because the result may lie before the buffer. For page 8 at the ROM's
// start it is rom - 0x8000, and adding address 0x8000 leads back to rom.
uint8_t* BoardBankBase(uint8_t* byte_at_page_start, uint32_t page) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(byte_at_page_start) -
                                      static_cast<uintptr_t>(page) * BoardPageBytes);
}

void MapBoardRomPages(core::CartridgeImage& cart, uint32_t bank, uint32_t first_page,
                      uint32_t count, uint32_t rom_offset, BoardFold fold, core::PageKind kind) {
    uint8_t* rom = cart.Rom();
    const uint32_t size = cart.RomSize();
    if (rom == nullptr || size == 0)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t page = first_page + i;
        const uint32_t wanted = rom_offset + i * BoardPageBytes;
        // With Remainder, a 0x180000-byte image shows offset 0x10000 where 0x190000 is wanted.
        const uint32_t offset =
            fold == BoardFold::Mirror ? core::MirrorRomOffset(wanted, size) : wanted % size;
        assert(offset % BoardPageBytes == 0 && offset + BoardPageBytes <= size &&
               "a ROM page must lie inside the image");
        // The write side gets no memory, so the page is read-only.
        cart.MapPage(bank, page, nullptr, kind, BoardBankBase(rom + offset, page), kind,
                     BoardAccessClocks);
    }
}

} // namespace vorlan::coprocessors
