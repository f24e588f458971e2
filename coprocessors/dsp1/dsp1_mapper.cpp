// The DSP-1 board's map: the inner board first, then the port pages. The port pages cost 16
// master clocks, which the console's ROM-speed switch leaves alone.
#include "coprocessors/dsp1/dsp1_mapper.h"

#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t PortClocks = 16;
constexpr uint32_t SixteenMegabitSizeCode = 11;
} // namespace

Dsp1Mapper::Dsp1Mapper(core::Console* console) : ChipBoard(console, InnerBoard::ByMapBit) {}

void Dsp1Mapper::Write(uint32_t address, uint8_t value) {
    m_chip.Write(static_cast<uint16_t>(address), value);
}

uint8_t Dsp1Mapper::Read(uint32_t address) {
    return m_chip.Read(static_cast<uint16_t>(address));
}

void Dsp1Mapper::BuildMemoryMap() {
    m_inner->BuildMemoryMap();
    const core::CartridgeImage& cart = m_console->Cartridge();
    constexpr core::PageKind Board = core::PageKind::Board;
    if (cart.Flags() & core::cartridge_flag::HiRom)
        MapChipPages(m_console, 0x00, 0x1F, 6, 7, Board, PortClocks);
    else if (cart.RomSizeCode() == SixteenMegabitSizeCode)
        MapChipPages(m_console, 0x60, 0x6F, 6, 7, Board, PortClocks);
    else
        MapChipPages(m_console, 0x20, 0x3F, 8, 15, Board, PortClocks);
}

} // namespace vorlan::coprocessors
