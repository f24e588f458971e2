// The DSP-2 board's map: the LoROM pages, then the port pages at 16 master clocks.
#include "coprocessors/dsp2/dsp2_mapper.h"

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t PortClocks = 16;
}

// The DSP-2's board is LoROM whatever the map bit says.
Dsp2Mapper::Dsp2Mapper(core::Console* console) : ChipBoard(console, InnerBoard::AlwaysLoRom) {}

void Dsp2Mapper::Write(uint32_t, uint8_t value) {
    m_chip.Write(value);
}

uint8_t Dsp2Mapper::Read(uint32_t) {
    return m_chip.Read();
}

void Dsp2Mapper::BuildMemoryMap() {
    m_inner->BuildMemoryMap();
    MapChipPages(m_console, 0x20, 0x3F, 8, 0xB, core::PageKind::Board, PortClocks);
}

} // namespace vorlan::coprocessors
