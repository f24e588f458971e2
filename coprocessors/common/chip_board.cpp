// The inner plain board of a chip board.
#include "coprocessors/common/chip_board.h"

#include "core/board/plain_boards.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"

namespace vorlan::coprocessors {

// Supplies the plain board a chip board wraps and the page setup that routes chip accesses to it.
// The cartridge flags matter for the board choice only when the kind asks for the map bit.
std::unique_ptr<core::Mapper> MakeInnerBoard(core::Console* console, InnerBoard kind) {
    const bool hirom = kind == InnerBoard::ByMapBit &&
                       (console->Cartridge().Flags() & core::cartridge_flag::HiRom) != 0;
    if (hirom)
        return std::make_unique<core::HiRomMapper>(console);
    return std::make_unique<core::LoRomMapper>(console);
}

void MapChipPages(core::Console* console, uint32_t first_bank, uint32_t last_bank,
                  uint32_t first_page, uint32_t last_page, core::PageKind kind, uint32_t cost) {
    core::CartridgeImage& cart = console->Cartridge();
    // Both ends of the bank and page ranges are included, and each bank is mapped with its twin:
    // bank 0x3F also sets 0xBF.
    for (uint32_t bank = first_bank; bank <= last_bank; ++bank) {
        for (uint32_t high : {0x00u, 0x80u}) {
            for (uint32_t page = first_page; page <= last_page; ++page)
                cart.MapPage(bank | high, page, nullptr, kind, nullptr, kind, cost);
        }
    }
}

void EnterAsBoard(core::Console* console, core::Mapper* board) {
    console->SetMapper(board);
}

} // namespace vorlan::coprocessors
