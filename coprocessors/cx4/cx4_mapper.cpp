// The Cx4 board's map, its bus port over the memory map's host pointers and its DMA source.
#include "coprocessors/cx4/cx4_mapper.h"

#include "core/memory/memory_map.h"

#include <algorithm>

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t ChipPageClocks = 8;
constexpr uint8_t DmapBToA = 0x80;

// Where byte 0 of the bank would lie, so that base[address & 0xFFFF] is RAM byte address -
// $6000; the integer form keeps the out-of-buffer intermediate out of pointer arithmetic.
uint8_t* RamBankBase(uint8_t* ram) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(ram) - Cx4RamStart);
}

bool IsRamAddress(uint32_t address) {
    const uint32_t low = address & 0xFFFF;
    return low >= Cx4RamStart && low < Cx4RamStart + Cx4RamBytes;
}
} // namespace

Cx4Mapper::Cx4Mapper(core::Console* console) : ChipBoard(console, InnerBoard::ByMapBit) {
    m_chip.SetBus(this);
    EnterAsBoard(console, this);
}

void Cx4Mapper::Write(uint32_t address, uint8_t value) {
    m_chip.Write(static_cast<uint16_t>(address), value);
}

uint8_t Cx4Mapper::Read(uint32_t address) {
    return m_chip.Read(static_cast<uint16_t>(address));
}

uint8_t Cx4Mapper::Peek(uint32_t address) {
    return IsRamAddress(address) ? m_chip.Ram()[(address & 0xFFFF) - Cx4RamStart] : 0;
}

void Cx4Mapper::Poke(uint32_t address, uint8_t value) {
    if (IsRamAddress(address))
        m_chip.Ram()[(address & 0xFFFF) - Cx4RamStart] = value;
}

void Cx4Mapper::BuildMemoryMap() {
    m_inner->BuildMemoryMap();
    // I/O pages: the console's dispatch hands the addresses it does not serve to the board.
    MapChipPages(m_console, 0x00, 0x3F, 6, 7, core::PageKind::Io, ChipPageClocks);
}

bool Cx4Mapper::DmaSource(core::DmaSourceRequest& request) {
    if (request.channel == nullptr || (request.channel[0] & DmapBToA) != 0 || request.count == 0)
        return false;
    const int64_t start = request.address & 0xFFFF;
    const int64_t last = start + int64_t{request.step} * (int64_t{request.count} - 1);
    const int64_t low = std::min(start, last), high = std::max(start, last);
    if (low < Cx4RamStart || high >= Cx4RamStart + Cx4RamBytes)
        return false;
    request.host_base = RamBankBase(m_chip.Ram());
    return true;
}

uint8_t Cx4Mapper::ReadByte(uint32_t address) {
    const uint8_t* base = core::MemoryMap::read_base[core::MemoryMap::PageOf(address)];
    return base != nullptr ? base[address & 0xFFFF] : 0;
}

void Cx4Mapper::WriteByte(uint32_t address, uint8_t value) {
    if (uint8_t* base = core::MemoryMap::write_base[core::MemoryMap::PageOf(address)])
        base[address & 0xFFFF] = value;
}

} // namespace vorlan::coprocessors
