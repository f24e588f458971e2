// The loaded cartridge: ROM in console order, save RAM, header analysis, board flags and the
// CPU vectors, and the page-mapping operation the boards use.
// Stand-in: header analysis, deinterleaving and the report record are not built yet.
#pragma once

#include "core/memory/memory_map.h"

#include <cstdint>
#include <vector>

namespace vorlan::core {

namespace cartridge_flag {
constexpr uint32_t HiRom = 1u << 0;
constexpr uint32_t LoRom = 1u << 1;
constexpr uint32_t Mode25 = 1u << 2;
constexpr uint32_t Dsp1 = 1u << 3;
constexpr uint32_t Srtc = 1u << 5;
constexpr uint32_t BsxLo = 1u << 6;
constexpr uint32_t BsxHi = 1u << 7;
constexpr uint32_t BsxPack = 1u << 8;
constexpr uint32_t Sdd1 = 1u << 9;
constexpr uint32_t Cx4 = 1u << 10;
constexpr uint32_t SuperFx = 1u << 11;
constexpr uint32_t Sa1 = 1u << 12;
constexpr uint32_t Dsp2 = 1u << 13;
constexpr uint32_t Spc7110 = 1u << 16;
constexpr uint32_t Spc7110Rtc = 1u << 17;
} // namespace cartridge_flag

// The five CPU vectors taken from the header; boards may rewrite them.
struct CpuVectors {
    uint16_t native_nmi = 0;
    uint16_t native_irq = 0;
    uint16_t emulation_nmi = 0;
    uint16_t emulation_irq = 0;
    uint16_t reset = 0;
};

class CartridgeImage {
public:
    virtual ~CartridgeImage() = default;
    virtual void Unload();
    virtual void Load(const uint8_t* rom, int32_t rom_size, const uint8_t* sram, int32_t sram_size);

    uint8_t* Rom() { return m_rom.empty() ? nullptr : m_rom.data(); }
    uint32_t RomSize() const { return m_rom_size; }
    uint8_t* Sram() { return m_sram.data(); }
    // The save-RAM size in bytes, already clamped to the buffer.
    uint32_t SramSize() const { return m_sram_size; }
    uint32_t Flags() const { return m_flags; }
    bool IsLoaded() const { return m_loaded; }
    bool IsNtsc() const { return true; }
    CpuVectors& Vectors() { return m_vectors; }
    const CpuVectors& Vectors() const { return m_vectors; }
    // The first bytes of the header's title (21 bytes, space padded).
    const uint8_t* Title() const { return m_title; }

    // Sets one MemoryMap page; returns its index.
    uint32_t MapPage(uint32_t bank, uint32_t page, uint8_t* write_base, PageKind write_kind,
                     uint8_t* read_base, PageKind read_kind, uint32_t cost);

protected:
    std::vector<uint8_t> m_rom;
    std::vector<uint8_t> m_sram;
    uint32_t m_rom_size = 0;
    uint32_t m_sram_size = 0;
    uint32_t m_flags = 0;
    bool m_loaded = false;
    CpuVectors m_vectors;
    uint8_t m_title[21] = {};
};

} // namespace vorlan::core
