// Stand-in plain boards (see the header).
#include "core/board/plain_boards.h"

#include "core/console/console.h"

namespace vorlan::core {

LoRomMapper::LoRomMapper(Console* console) : Mapper(console) {
    console->SetMapper(this);
}

void LoRomMapper::BuildMemoryMap() {
    CartridgeImage& cart = m_console->Cartridge();
    uint8_t* rom = cart.Rom();
    const uint32_t size = cart.RomSize();
    if (rom == nullptr || size == 0)
        return;
    for (uint32_t bank = 0; bank < 256; ++bank) {
        if (bank >= 0x7E && bank <= 0x7F)
            continue;
        const uint32_t offset = ((bank & 0x7F) * 0x8000) % size;
        for (uint32_t page = 8; page < 16; ++page)
            cart.MapPage(bank, page, nullptr, PageKind::OpenBus, rom + offset - 0x8000,
                         PageKind::OpenBus, 8);
    }
}

HiRomMapper::HiRomMapper(Console* console) : Mapper(console) {
    console->SetMapper(this);
}

void HiRomMapper::BuildMemoryMap() {
    CartridgeImage& cart = m_console->Cartridge();
    uint8_t* rom = cart.Rom();
    const uint32_t size = cart.RomSize();
    if (rom == nullptr || size == 0)
        return;
    for (uint32_t bank = 0; bank < 256; ++bank) {
        if (bank >= 0x7E && bank <= 0x7F)
            continue;
        const uint32_t offset = ((bank & 0x3F) * 0x10000) % size;
        const uint32_t first_page = (bank & 0x40) ? 0 : 8;
        for (uint32_t page = first_page; page < 16; ++page)
            cart.MapPage(bank, page, nullptr, PageKind::OpenBus, rom + offset, PageKind::OpenBus,
                         8);
    }
}

} // namespace vorlan::core
