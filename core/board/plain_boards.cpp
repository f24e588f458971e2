// The page tables of the plain boards. Each ROM page is mirrored on its own (core/board/
// rom_pages.h), so a ROM that is shorter than a board's 32 KB or 64 KB block, or not a power of
// two, never maps a page that reaches past the image.
#include "core/board/plain_boards.h"

#include "core/board/rom_pages.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"

#include <cstdint>

namespace vorlan::core {
namespace {
constexpr uint32_t PagesPerBank = 16;
constexpr uint32_t Kib32 = 0x8000;
constexpr uint32_t Kib64 = 0x10000;
constexpr uint32_t Mib1 = 0x100000;
constexpr uint32_t Mib2 = 0x200000;
constexpr uint32_t Mib4 = 0x400000;

// Save-RAM pages go through the dispatch, which addresses the buffer by the page kind.
void MapSramPages(CartridgeImage& cart, uint32_t bank, uint32_t first_page, uint32_t count,
                  PageKind kind) {
    for (uint32_t page = first_page; page < first_page + count; ++page)
        cart.MapPage(bank, page, nullptr, kind, nullptr, kind, RomAccessClocks);
}

// Whether the board has anything to map; the ROM size is a multiple of 8 KB.
bool HasRom(CartridgeImage& cart) {
    return cart.Rom() != nullptr && cart.RomSize() != 0;
}
} // namespace

LoRomMapper::LoRomMapper(Console* console) : Mapper(console) {
    console->SetMapper(this);
}

void LoRomMapper::BuildMemoryMap() {
    CartridgeImage& cart = m_console->Cartridge();
    if (!HasRom(cart))
        return;
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) {
        MapRomPages(cart, bank, 8, 8, bank * Kib32);
        MapRomPages(cart, bank + 0x80, 8, 8, bank * Kib32);
    }
    for (uint32_t i = 0; i <= 0x3D; ++i) {
        MapRomPages(cart, 0x40 + i, 0, 8, i * Kib32);
        MapRomPages(cart, 0x40 + i, 8, 8, Mib2 + i * Kib32);
    }
    for (uint32_t i = 0; i <= 0x3F; ++i) {
        MapRomPages(cart, 0xC0 + i, 0, 8, i * Kib32);
        MapRomPages(cart, 0xC0 + i, 8, 8, Mib2 + i * Kib32);
    }
    if (cart.SramSize() == 0)
        return;
    // Below 2 MB the upper halves of the save-RAM banks show save RAM too.
    const uint32_t sram_pages = cart.RomSize() < Mib2 ? PagesPerBank : 8;
    for (uint32_t bank = 0x70; bank <= 0x7D; ++bank)
        MapSramPages(cart, bank, 0, sram_pages, PageKind::LoRomSram);
    for (uint32_t bank = 0xF0; bank <= 0xFE; ++bank)
        MapSramPages(cart, bank, 0, sram_pages, PageKind::LoRomSram);
}

HiRomMapper::HiRomMapper(Console* console) : Mapper(console) {
    console->SetMapper(this);
}

void HiRomMapper::BuildMemoryMap() {
    CartridgeImage& cart = m_console->Cartridge();
    if (!HasRom(cart))
        return;
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) {
        MapRomPages(cart, bank, 8, 8, bank * Kib64 + Kib32);
        MapRomPages(cart, bank + 0x80, 8, 8, bank * Kib64 + Kib32);
    }
    for (uint32_t i = 0; i <= 0x3D; ++i)
        MapRomPages(cart, 0x40 + i, 0, PagesPerBank, i * Kib64);
    for (uint32_t i = 0; i <= 0x3F; ++i)
        MapRomPages(cart, 0xC0 + i, 0, PagesPerBank, i * Kib64);
    if (cart.SramSize() == 0)
        return;
    for (uint32_t bank = 0x30; bank <= 0x3F; ++bank) {
        MapSramPages(cart, bank, 6, 2, PageKind::HiRomSram);
        MapSramPages(cart, bank + 0x80, 6, 2, PageKind::HiRomSram);
    }
    for (uint32_t bank = 0x70; bank <= 0x77; ++bank)
        MapSramPages(cart, bank, 0, 8, PageKind::LoRomSram);
}

Mode25Mapper::Mode25Mapper(Console* console) : Mapper(console) {
    console->SetMapper(this);
}

void Mode25Mapper::BuildMemoryMap() {
    CartridgeImage& cart = m_console->Cartridge();
    if (!HasRom(cart))
        return;
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) {
        MapRomPages(cart, bank, 8, 8, Mib4 + bank * Kib64 + Kib32);
        MapRomPages(cart, bank + 0x80, 8, 8, bank * Kib64 + Kib32);
    }
    for (uint32_t i = 0; i <= 0x3D; ++i)
        MapRomPages(cart, 0x40 + i, 0, PagesPerBank, Mib4 + i * Kib64);
    for (uint32_t i = 0; i <= 0x3F; ++i)
        MapRomPages(cart, 0xC0 + i, 0, PagesPerBank, i * Kib64);
    if (cart.SramSize() == 0)
        return;
    for (uint32_t bank = 0x30; bank <= 0x3F; ++bank) {
        MapSramPages(cart, bank, 6, 2, PageKind::HiRomSram);
        MapSramPages(cart, bank + 0x80, 6, 2, PageKind::HiRomSram);
    }
}

BsxPackMapper::BsxPackMapper(Console* console) : Mapper(console) {
    console->SetMapper(this);
}

void BsxPackMapper::BuildMemoryMap() {
    CartridgeImage& cart = m_console->Cartridge();
    if (!HasRom(cart))
        return;
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank)
        MapRomPages(cart, bank, 8, 8, bank * Kib32);
    // Both halves of these banks show the same 32 KB.
    for (uint32_t i = 0; i <= 0x3D; ++i) {
        MapRomPages(cart, 0x40 + i, 0, 8, Mib2 + i * Kib32);
        MapRomPages(cart, 0x40 + i, 8, 8, Mib2 + i * Kib32);
    }
    for (uint32_t i = 0; i <= 0x1F; ++i) {
        MapRomPages(cart, 0x80 + i, 8, 8, Mib2 + i * Kib32);
        MapRomPages(cart, 0xA0 + i, 8, 8, Mib1 + i * Kib32);
    }
    for (uint32_t i = 0; i <= 0x3F; ++i) {
        MapRomPages(cart, 0xC0 + i, 0, 8, Mib2 + i * Kib32);
        MapRomPages(cart, 0xC0 + i, 8, 8, Mib2 + i * Kib32);
    }
    if (cart.SramSize() == 0)
        return;
    for (uint32_t bank = 0x70; bank <= 0x7D; ++bank)
        MapSramPages(cart, bank, 0, 8, PageKind::LoRomSram);
    for (uint32_t bank = 0xF0; bank <= 0xFE; ++bank)
        MapSramPages(cart, bank, 0, 8, PageKind::LoRomSram);
}

} // namespace vorlan::core
