// The DSP-2 board's map: the LoROM pages, then the port pages at 16 master clocks.
#include "coprocessors/dsp2/dsp2_mapper.h"

#include "core/board/plain_boards.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t PortClocks = 16;
}

Dsp2Mapper::Dsp2Mapper(core::Console* console) : Mapper(console) {
    console->SetMapper(this);
    m_inner = std::make_unique<core::LoRomMapper>(console);
}

Dsp2Mapper::~Dsp2Mapper() = default;

void Dsp2Mapper::Reset() {
    m_processor.Reset();
}

void Dsp2Mapper::Write(uint32_t, uint8_t value) {
    m_processor.Write(value);
}

uint8_t Dsp2Mapper::Read(uint32_t) {
    return m_processor.Read();
}

void Dsp2Mapper::BuildMemoryMap() {
    m_inner->BuildMemoryMap();
    core::CartridgeImage& cart = m_console->Cartridge();
    for (uint32_t bank = 0x20; bank <= 0x3F; ++bank) {
        for (uint32_t page = 8; page <= 0xB; ++page) {
            for (uint32_t high : {0x00u, 0x80u})
                cart.MapPage(bank | high, page, nullptr, core::PageKind::Board, nullptr,
                             core::PageKind::Board, PortClocks);
        }
    }
}

void Dsp2Mapper::SaveState(core::StateStream& stream) {
    m_processor.SaveState(stream);
}

void Dsp2Mapper::LoadState(core::StateStream& stream) {
    m_processor.LoadState(stream);
}

} // namespace vorlan::coprocessors
