// The satellite base-unit boards: the cartridge ROM as a 1 MB copy, the base-unit image, 512 KB
// of PSRAM, the battery RAM windows at $10-$17:5000, the memory-mapping controller's sixteen
// registers at $xx:5000 (applied by a register-14 write after a change), the base-unit
// registers at $2000-$2FFF with the time record, the flash status reads of bank $C0 and a
// scanline clock. BsxLoMapper and BsxHiMapper differ in the ROM layout they start with.
#pragma once

#include "core/board/mapper.h"
#include "core/memory/memory_map.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vorlan::coprocessors {

constexpr uint32_t BsxCopyBytes = 0x100000;
constexpr uint32_t BsxPsramBytes = 0x80000;
constexpr uint32_t BsxTimeRecordEntries = 18;
// Behind every buffer the board maps by host pointer: the CPU fetches four bytes at a time.
constexpr uint32_t BsxSpareBytes = 4;
// Our state chunk: PSRAM, then the registers, the flags, the flash mode and the clock.
constexpr uint32_t BsxStateBytes = BsxPsramBytes + 16 + 2 + 4 + 5 * 4 + 1;

struct BsxClock {
    uint32_t lines = 0;
    uint32_t frames = 0;
    uint32_t seconds = 0;
    uint32_t minutes = 0;
    uint32_t hours = 0;
    int32_t record_index = 0;
};

class BsxMapper : public core::Mapper {
public:
    void Reset() override;
    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void StepScanline() override;
    void SaveState(core::StateStream& stream) override;
    void LoadState(core::StateStream& stream) override;

    // The base-unit image at $00-$3F (or $80-$BF) $8000-$FFFF.
    void MapPack(bool upper);

    const std::array<uint8_t, 16>& Mmc() const { return m_mmc; }
    bool HiRomMapping() const { return m_hirom_mapping; }
    const uint8_t* Psram() const { return m_psram.data(); }
    const uint8_t* RomCopy() const { return m_rom.data(); }
    const uint8_t* PackCopy() const { return m_pack.data(); }
    const BsxClock& Clock() const { return m_clock; }

protected:
    explicit BsxMapper(core::Console* console);
    // The part of the map both variants share: the copies, the battery RAM windows and the
    // MMC register pages.
    void BuildBaseMap();
    void MapRom();
    void MapPsram(uint32_t location);
    void SetLayout(bool hirom);
    bool IsHiCartridge() const;
    void Building(bool building) { m_building = building; }

private:
    // Gives the flash pages of bank $C0 the ROM copy (status off) or the board (status on);
    // writes always reach the board, so the flash command does.
    void MapFlashPages(bool status);
    // The ROM map, the PSRAM map, the base-unit image and the flash pages as the registers
    // choose them, and the vectors from the new map: a register-14 apply and a state load.
    void ApplyRegisters();
    void TakeVectors();
    // A page's pointers and kinds; its cost stays as the map build or the ROM speed left it.
    void Page(uint32_t bank, uint32_t page, uint8_t* write, core::PageKind write_kind,
              uint8_t* read, core::PageKind read_kind);

    std::vector<uint8_t> m_rom;
    std::vector<uint8_t> m_pack;
    std::vector<uint8_t> m_psram;
    std::array<uint8_t, 16> m_mmc{};
    std::array<uint8_t, 0x1000> m_base_regs{};
    bool m_dirty = false;
    bool m_hirom_mapping = false;
    bool m_psram_mapping = true;
    bool m_flash_status = false;
    bool m_building = false;
    BsxClock m_clock;
};

class BsxLoMapper : public BsxMapper {
public:
    explicit BsxLoMapper(core::Console* console) : BsxMapper(console) {}
    void Reset() override;
    void BuildMemoryMap() override;
};

class BsxHiMapper : public BsxMapper {
public:
    explicit BsxHiMapper(core::Console* console) : BsxMapper(console) {}
    void Reset() override;
    void BuildMemoryMap() override;
};

} // namespace vorlan::coprocessors
