// The Cx4 board's map, its bus port over the memory map's host pointers, its DMA source and
// its 4096-byte state block.
#include "coprocessors/cx4/cx4_mapper.h"

#include "core/board/plain_boards.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"

#include <array>

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t ChipPageClocks = 8;
constexpr uint8_t DmapBToA = 0x80;

// Where byte 0 of the bank would lie, so that base[address & 0xFFFF] is RAM byte address -
// $6000; the integer form keeps the out-of-buffer intermediate out of pointer arithmetic.
uint8_t* RamBankBase(uint8_t* ram) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(ram) - Cx4RamStart);
}
} // namespace

Cx4Mapper::Cx4Mapper(core::Console* console) : Mapper(console) {
    console->SetMapper(this);
    m_processor.SetBus(this);
    if (console->Cartridge().Flags() & core::cartridge_flag::HiRom)
        m_inner = std::make_unique<core::HiRomMapper>(console);
    else
        m_inner = std::make_unique<core::LoRomMapper>(console);
    console->SetMapper(this);
}

Cx4Mapper::~Cx4Mapper() = default;

void Cx4Mapper::Reset() {
    m_processor.Reset();
}

void Cx4Mapper::Write(uint32_t address, uint8_t value) {
    m_processor.Write(static_cast<uint16_t>(address), value);
}

uint8_t Cx4Mapper::Read(uint32_t address) {
    return m_processor.Read(static_cast<uint16_t>(address));
}

void Cx4Mapper::BuildMemoryMap() {
    m_inner->BuildMemoryMap();
    core::CartridgeImage& cart = m_console->Cartridge();
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) {
        for (uint32_t high : {0x00u, 0x80u}) {
            for (uint32_t page = 6; page <= 7; ++page)
                cart.MapPage(bank | high, page, nullptr, core::PageKind::Io, nullptr,
                             core::PageKind::Io, ChipPageClocks);
        }
    }
}

bool Cx4Mapper::DmaSource(core::DmaSourceRequest& request) {
    if (request.channel == nullptr || (request.channel[0] & DmapBToA) != 0 || request.count == 0)
        return false;
    const int64_t start = request.address & 0xFFFF;
    const int64_t last = start + int64_t{request.step} * (int64_t{request.count} - 1);
    const int64_t low = std::min(start, last), high = std::max(start, last);
    if (low < Cx4RamStart || high >= Cx4RamStart + Cx4RamBytes)
        return false;
    request.host_base = RamBankBase(m_processor.Ram());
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

void Cx4Mapper::SaveState(core::StateStream& stream) {
    std::array<uint8_t, Cx4StateBytes> block;
    m_processor.SaveBlock(block.data());
    stream.WriteAll(block.data(), Cx4StateBytes);
}

void Cx4Mapper::LoadState(core::StateStream& stream) {
    if (stream.Size() != Cx4StateBytes)
        return;
    std::array<uint8_t, Cx4StateBytes> block;
    stream.ReadAll(block.data());
    m_processor.LoadBlock(block.data());
}

} // namespace vorlan::coprocessors
