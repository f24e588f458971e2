// The loaded cartridge: ROM in console order, save RAM, the satellite base unit's image, the
// cartridge clock block, the analysed header with its board flags and CPU vectors, the report
// record, and the page-mapping operation the boards use.
#pragma once

#include "core/cartridge/cartridge_info.h"
#include "core/memory/memory_map.h"

#include <cstdint>
#include <vector>

namespace vorlan::core {

// Board selection bits. Exactly one of HiRom and LoRom is set once an image is loaded.
namespace cartridge_flag {
constexpr uint32_t HiRom = 1u << 0;
constexpr uint32_t LoRom = 1u << 1;
constexpr uint32_t Mode25 = 1u << 2;
constexpr uint32_t Dsp1 = 1u << 3;
constexpr uint32_t NintendoPower = 1u << 4; // never set
constexpr uint32_t Srtc = 1u << 5;
constexpr uint32_t BsxLo = 1u << 6;
constexpr uint32_t BsxHi = 1u << 7;
constexpr uint32_t BsxPack = 1u << 8;
constexpr uint32_t Sdd1 = 1u << 9;
constexpr uint32_t Cx4 = 1u << 10;
constexpr uint32_t SuperFx = 1u << 11;
constexpr uint32_t Sa1 = 1u << 12;
constexpr uint32_t Dsp2 = 1u << 13;
constexpr uint32_t Dsp3 = 1u << 14; // never set
constexpr uint32_t Dsp4 = 1u << 15; // never set
constexpr uint32_t Spc7110 = 1u << 16;
constexpr uint32_t Spc7110Rtc = 1u << 17;
// Any of the satellite layouts, and any cartridge clock: the engine's battery-file tests.
constexpr uint32_t AnySatellite = BsxLo | BsxHi | BsxPack;
constexpr uint32_t AnyClock = Srtc | Spc7110Rtc;
// The boards with a chip that the header analysis finds from the map byte, the cartridge type
// or the title.
constexpr uint32_t AnyChip = Dsp1 | Srtc | Sdd1 | Cx4 | SuperFx | Sa1 | Dsp2 | Spc7110 | Spc7110Rtc;
} // namespace cartridge_flag

// The five CPU vectors taken from the header; boards may rewrite them.
struct CpuVectors {
    uint16_t native_nmi = 0;
    uint16_t native_irq = 0;
    uint16_t emulation_nmi = 0;
    uint16_t emulation_irq = 0;
    uint16_t reset = 0;
};

// The numbering by which the engine asks for one vector.
enum class VectorKind : uint32_t {
    NativeIrq = 0,
    EmulationIrq = 1,
    NativeNmi = 2,
    EmulationNmi = 3,
    Reset = 4,
};

constexpr uint32_t RtcBlockBytes = 20;
// Spare bytes behind the ROM image: the CPU fetches four bytes at a time past any mapped
// address, and the last mapped page may end at the last ROM byte.
constexpr uint32_t RomSpareBytes = 256;
constexpr uint32_t CopierHeaderBytes = 512;

// The ROM offset a board shows for `offset` on a ROM of `rom_size` bytes: a power-of-two size
// repeats the image; otherwise each remainder is repeated as if it filled the next power of two
// (a 3 MB ROM shows its last megabyte again at 3 MB to 4 MB). Always below `rom_size` when that
// is not zero.
uint32_t MirrorRomOffset(uint32_t offset, uint32_t rom_size);

class CartridgeImage {
public:
    CartridgeImage();
    virtual ~CartridgeImage();
    CartridgeImage(const CartridgeImage&) = delete;
    CartridgeImage& operator=(const CartridgeImage&) = delete;

    // Frees ROM, save RAM and pack; the clock block stays.
    virtual void Unload();
    // Analyses and loads an image, plain or with a copier header, replacing ROM and save RAM
    // and clearing the clock block (the pack stays). An image with less than 8 KB of ROM is
    // refused: false, and the cartridge loaded before stays as it was.
    virtual bool Load(const uint8_t* rom, int32_t rom_size, const uint8_t* sram, int32_t sram_size);
    // Loads the satellite base unit's image beside a memory-pack game; the first 16 KB of
    // `data`, when given whole, replace the start of the save RAM. False without a base-unit
    // header, and then no pack is held.
    virtual bool LoadPack(const uint8_t* image, int32_t size, const uint8_t* data,
                          int32_t data_size);
    // Copies the 20-byte clock block; shorter data changes nothing.
    virtual void SetRtcBlock(const uint8_t* data, int32_t size);
    virtual uint8_t* Rom() { return m_rom.empty() ? nullptr : m_rom.data(); }
    virtual uint8_t* Sram() { return m_sram.empty() ? nullptr : m_sram.data(); }
    virtual uint8_t* Pack() { return m_pack.empty() ? nullptr : m_pack.data(); }
    virtual uint8_t* RtcBlock() { return m_rtc; }
    virtual void GetInfo(CartridgeInfo* info) const;
    // Sets one MemoryMap page: both bases, both kinds and the one-byte cost; returns its index.
    virtual uint32_t MapPage(uint32_t bank, uint32_t page, uint8_t* write_base, PageKind write_kind,
                             uint8_t* read_base, PageKind read_kind, uint32_t cost);

    // Region 0 or 1, or any satellite layout.
    bool IsNtsc() const;
    // The header checksum over the first `size` bytes of the ROM buffer, counting a remainder
    // beyond the largest power of two as often as mirroring would repeat it.
    uint16_t ComputeChecksum(uint32_t size) const;

    bool IsLoaded() const { return m_loaded; }
    bool IsHiRom() const { return m_hirom; }
    bool IsInterleaved() const { return m_interleaved; }
    bool IsFastRom() const { return m_fastrom; }
    bool IsChecksumOk() const { return m_checksum_ok; }
    uint32_t Flags() const { return m_flags; }
    // The image size less any copier header, rounded down to 8 KB.
    uint32_t RomSize() const { return m_rom_size; }
    uint32_t PackSize() const { return static_cast<uint32_t>(m_pack.size()); }
    uint32_t RomMegabits() const { return m_info.rom_megabits; }
    // The header's ROM size byte as written.
    uint32_t RomSizeCode() const { return m_rom_size_code; }
    uint32_t SramKilobits() const { return m_info.sram_kilobits; }
    // The save-RAM size code after the coprocessor and satellite replacements.
    uint32_t SramSizeCode() const { return m_sram_size_code; }
    // The save-RAM size in bytes, already clamped to the buffer.
    uint32_t SramSize() const;
    uint32_t MapMode() const { return m_map_mode; }
    uint32_t CartridgeType() const { return m_cartridge_type; }
    uint32_t Region() const { return m_region; }
    uint16_t HeaderChecksum() const { return m_checksum; }
    // The 21 title bytes of the header, then a zero.
    const uint8_t* Title() const { return m_title; }
    const char* CountryText() const { return m_info.country; }
    const char* MakerText() const { return m_info.maker; }
    const CartridgeInfo& Info() const { return m_info; }

    CpuVectors& Vectors() { return m_vectors; }
    const CpuVectors& Vectors() const { return m_vectors; }
    // The vectors as the header gives them: a board whose registers replace vectors puts these
    // back at its reset.
    const CpuVectors& HeaderVectors() const { return m_header_vectors; }
    uint16_t Vector(VectorKind kind) const;
    void SetVector(VectorKind kind, uint16_t value);

private:
    struct Layout;

    void ClearImage();
    // The steps of Load, in order.
    static bool FindLayout(const uint8_t* rom, int32_t rom_size, Layout& layout);
    void ReadHeader(const Layout& layout);
    void ChooseMap(const Layout& layout);
    std::vector<uint8_t> CopyRom(const Layout& layout) const;
    void ApplyMode25(const Layout& layout, std::vector<uint8_t>& rom);
    void DetectChips(const Layout& layout, std::vector<uint8_t>& rom);
    void DetectPackLayout(const Layout& layout, std::vector<uint8_t>& rom);
    void LoadSram(const uint8_t* sram, int32_t sram_size);
    void FillInfo(const uint8_t* header_bytes);

    std::vector<uint8_t> m_rom;
    std::vector<uint8_t> m_sram;
    std::vector<uint8_t> m_pack;
    uint8_t m_rtc[RtcBlockBytes] = {};
    uint8_t m_title[22] = {};
    uint32_t m_cartridge_type = 0;
    uint32_t m_map_mode = 0;
    uint32_t m_rom_size_code = 0;
    uint32_t m_rom_size = 0;
    uint32_t m_sram_size_code = 0;
    uint32_t m_region = 0;
    uint32_t m_licensee = 0;
    char m_extended_maker[3] = {};
    uint32_t m_version = 0;
    uint16_t m_checksum = 0;
    CpuVectors m_vectors;
    CpuVectors m_header_vectors;
    uint32_t m_flags = 0;
    bool m_hirom = false;
    bool m_interleaved = false;
    bool m_fastrom = false;
    bool m_loaded = false;
    bool m_checksum_ok = false;
    CartridgeInfo m_info = {};
};

} // namespace vorlan::core
