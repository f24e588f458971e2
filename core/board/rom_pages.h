// Maps cartridge ROM into the memory map page by page, for every board: each 4 KB page is
// folded into the image on its own, so a ROM shorter than a board's block, or not a power of
// two, never maps a page that reaches past the image.
#pragma once

#include "core/memory/memory_map.h"

#include <cstdint>

namespace vorlan::core {

class CartridgeImage;

// How a page's ROM offset is folded into an image of another size.
enum class RomFold : uint8_t {
    Mirror,    // MirrorRomOffset: a remainder repeats as if it filled the next power of two
    Remainder, // the plain remainder of the offset by the ROM size
};

constexpr uint32_t RomPageBytes = 0x1000;
constexpr uint32_t RomAccessClocks = 8;

// The host base of a page is where byte 0 of its bank would lie, so that (address & 0xFFFF)
// indexes it: the byte of the page's first address, less that address. The integer form keeps
// the out-of-buffer intermediate out of pointer arithmetic.
uint8_t* PageBankBase(uint8_t* byte_at_page_start, uint32_t page);

// The image offset that a page at `offset` shows on a ROM of `rom_size` bytes (a multiple of
// 4 KB, not 0), always page-aligned and a whole page inside the image.
uint32_t FoldRomOffset(uint32_t offset, uint32_t rom_size, RomFold fold);

// Maps `count` pages of `bank` from `first_page` on, page i showing the ROM from `rom_offset`
// + i * 4 KB folded by `fold`; both kinds are `kind` and writes have no pointer, so they are
// dropped. Does nothing without a ROM.
void MapRomPages(CartridgeImage& cart, uint32_t bank, uint32_t first_page, uint32_t count,
                 uint32_t rom_offset, RomFold fold = RomFold::Mirror,
                 PageKind kind = PageKind::OpenBus, uint32_t cost = RomAccessClocks);

} // namespace vorlan::core
