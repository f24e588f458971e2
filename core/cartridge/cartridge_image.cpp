// Stand-in cartridge loading: takes the image as plain LoROM or HiROM by the header checksum.
#include "core/cartridge/cartridge_image.h"

#include "core/cartridge/sram_size.h"

#include <algorithm>
#include <cstring>

namespace vorlan::core {
namespace {
bool HeaderAt(const uint8_t* rom, uint32_t size, uint32_t at) {
    if (size < at + 64)
        return false;
    const uint16_t complement = static_cast<uint16_t>(rom[at + 0x1C] | (rom[at + 0x1D] << 8));
    const uint16_t checksum = static_cast<uint16_t>(rom[at + 0x1E] | (rom[at + 0x1F] << 8));
    return static_cast<uint16_t>(~checksum) == complement;
}
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
} // namespace

void CartridgeImage::Unload() {
    m_rom.clear();
    m_sram.clear();
    m_rom_size = 0;
    m_sram_size = 0;
    m_flags = 0;
    m_loaded = false;
}

void CartridgeImage::Load(const uint8_t* rom, int32_t rom_size, const uint8_t* sram,
                          int32_t sram_size) {
    Unload();
    if (rom == nullptr || rom_size < 0x8000)
        return;
    const uint32_t size = static_cast<uint32_t>(rom_size);
    // Three spare bytes: the CPU's fetch reads four bytes at a time past any mapped address.
    m_rom.assign(size + 4, 0);
    std::memcpy(m_rom.data(), rom, size);
    m_rom_size = size;
    const bool hirom = !HeaderAt(rom, size, 0x7FC0) && HeaderAt(rom, size, 0xFFC0);
    const uint32_t header = hirom ? 0xFFC0 : 0x7FC0;
    m_flags = hirom ? cartridge_flag::HiRom : cartridge_flag::LoRom;
    const uint8_t* h = m_rom.data() + header;
    std::memcpy(m_title, h, sizeof m_title);
    m_vectors.native_nmi = Word(h + 0x2A);
    m_vectors.native_irq = Word(h + 0x2E);
    m_vectors.emulation_nmi = Word(h + 0x3A);
    m_vectors.reset = Word(h + 0x3C);
    m_vectors.emulation_irq = Word(h + 0x3E);
    m_sram.assign(SramBufferBytes + 4, 0);
    m_sram_size = SramSizeFromCode(h[0x18]);
    if (sram != nullptr && sram_size > 0)
        std::memcpy(m_sram.data(), sram,
                    std::min<uint32_t>(static_cast<uint32_t>(sram_size), SramBufferBytes));
    m_loaded = true;
}

uint32_t CartridgeImage::MapPage(uint32_t bank, uint32_t page, uint8_t* write_base,
                                 PageKind write_kind, uint8_t* read_base, PageKind read_kind,
                                 uint32_t cost) {
    const uint32_t index = ((bank & 0xFF) << 4) | (page & 0xF);
    MemoryMap::SetPage(index, write_base, write_kind, read_base, read_kind, cost);
    return index;
}

} // namespace vorlan::core
