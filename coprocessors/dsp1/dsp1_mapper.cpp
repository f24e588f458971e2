// The DSP-1 board's map: the inner board first, then the port pages. The port pages cost 16
// master clocks, which the console's ROM-speed switch leaves alone.
#include "coprocessors/dsp1/dsp1_mapper.h"

#include "core/board/plain_boards.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t PortClocks = 16;
constexpr uint32_t SixteenMegabitSizeCode = 11;

void MapPortPages(core::CartridgeImage& cart, uint32_t first_bank, uint32_t last_bank,
                  uint32_t first_page, uint32_t last_page) {
    for (uint32_t bank = first_bank; bank <= last_bank; ++bank) {
        for (uint32_t high : {0x00u, 0x80u}) {
            for (uint32_t page = first_page; page <= last_page; ++page)
                cart.MapPage(bank | high, page, nullptr, core::PageKind::Board, nullptr,
                             core::PageKind::Board, PortClocks);
        }
    }
}
} // namespace

Dsp1Mapper::Dsp1Mapper(core::Console* console) : Mapper(console) {
    console->SetMapper(this);
    if (console->Cartridge().Flags() & core::cartridge_flag::HiRom)
        m_inner = std::make_unique<core::HiRomMapper>(console);
    else
        m_inner = std::make_unique<core::LoRomMapper>(console);
}

Dsp1Mapper::~Dsp1Mapper() = default;

void Dsp1Mapper::Reset() {
    m_processor.Reset();
}

void Dsp1Mapper::Write(uint32_t address, uint8_t value) {
    m_processor.Write(static_cast<uint16_t>(address), value);
}

uint8_t Dsp1Mapper::Read(uint32_t address) {
    return m_processor.Read(static_cast<uint16_t>(address));
}

void Dsp1Mapper::BuildMemoryMap() {
    m_inner->BuildMemoryMap();
    core::CartridgeImage& cart = m_console->Cartridge();
    if (cart.Flags() & core::cartridge_flag::HiRom)
        MapPortPages(cart, 0x00, 0x1F, 6, 7);
    else if (cart.RomSizeCode() == SixteenMegabitSizeCode)
        MapPortPages(cart, 0x60, 0x6F, 6, 7);
    else
        MapPortPages(cart, 0x20, 0x3F, 8, 15);
}

void Dsp1Mapper::SaveState(core::StateStream& stream) {
    m_processor.SaveState(stream);
}

void Dsp1Mapper::LoadState(core::StateStream& stream) {
    m_processor.LoadState(stream);
}

} // namespace vorlan::coprocessors
