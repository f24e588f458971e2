// Page-by-page ROM mapping for the coprocessor boards: each 4 KB page is folded into the image on
// its own, so a window over a ROM that is not a multiple of the window never reaches past it.
#pragma once

#include "core/memory/memory_map.h"

#include <cstdint>

namespace vorlan::core {
class CartridgeImage;
}

namespace vorlan::coprocessors {

constexpr uint32_t BoardPageBytes = 0x1000;
constexpr uint32_t BoardAccessClocks = 8;

enum class BoardFold : uint8_t {
    Mirror,    // MirrorRomOffset
    Remainder, // the plain remainder by the ROM size
};

// Where byte 0 of a page's bank would lie, so that (address & 0xFFFF) indexes the page.
uint8_t* BoardBankBase(uint8_t* byte_at_page_start, uint32_t page);

// Maps `count` read-only pages of `bank` from `first_page` on, page i showing the ROM from
// `rom_offset` + i * 4 KB folded by `fold`. Does nothing without a ROM.
void MapBoardRomPages(core::CartridgeImage& cart, uint32_t bank, uint32_t first_page,
                      uint32_t count, uint32_t rom_offset, BoardFold fold, core::PageKind kind);

} // namespace vorlan::coprocessors
