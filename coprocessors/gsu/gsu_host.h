// Between the Super FX board and the GSU core: owns the core, builds its view of ROM and RAM,
// serves the register window at $3000-$32FF, passes the STOP interrupt on through an IrqLine
// and packs the GSU's state into its 1024-byte image.
#pragma once

#include "coprocessors/gsu/gsu_core.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorlan::coprocessors {

// An interrupt request line into the console.
class IrqLine {
public:
    virtual ~IrqLine() = default;
    virtual void SetLevel(bool asserted) = 0;
};

struct GsuPageTableParams {
    const uint8_t* rom = nullptr;
    int32_t rom_size = 0; // a multiple of 8 KB, not 0
    uint8_t* ram = nullptr;
    int32_t ram_size = 0; // not 0; the buffer reaches 192 KB + 4 bytes past `ram`
    IrqLine* irq_line = nullptr;
};

// The GSU's state as saved: a register's byte offset is its main-CPU address less $3000;
// multi-byte fields are little-endian, unlisted bytes 0. $100-$2FF holds the cache RAM
// (its own register offsets), which a load restores too.
constexpr uint32_t GsuStateBytes = 1024;
using GsuStateImage = std::array<uint8_t, GsuStateBytes>;

namespace gsu_state {
constexpr uint32_t Registers = 0x000; // R0-R15
constexpr uint32_t Sfr = 0x030;
constexpr uint32_t Bramr = 0x033;
constexpr uint32_t Pbr = 0x034;
constexpr uint32_t Rombr = 0x036;
constexpr uint32_t Cfgr = 0x037;
constexpr uint32_t Scbr = 0x038;
constexpr uint32_t Clsr = 0x039;
constexpr uint32_t Scmr = 0x03A;
constexpr uint32_t Rambr = 0x03C;
constexpr uint32_t Cbr = 0x03E;
constexpr uint32_t Cache = 0x100;
constexpr uint32_t Colr = 0x300;
constexpr uint32_t Por = 0x302;
constexpr uint32_t Pipeline = 0x304;
constexpr uint32_t To = 0x308;
constexpr uint32_t From = 0x30A;
constexpr uint32_t LastRamAddress = 0x30C;
constexpr uint32_t RomBuffer = 0x30E;
} // namespace gsu_state

class GsuHost {
public:
    GsuHost();
    virtual ~GsuHost();
    GsuHost(const GsuHost&) = delete;
    GsuHost& operator=(const GsuHost&) = delete;

    // The STOP interrupt: IrqLine::SetLevel on the recorded line.
    virtual void SetIrqLine(bool asserted);

    // The register window; only the low 16 bits of an address count. A read of $3031 clears
    // the IRQ flag and lowers the line after it returns the byte as it was.
    uint8_t ReadRegister(uint16_t address);
    // The same without side effects, for the memory viewer and the tests.
    uint8_t PeekRegister(uint16_t address);
    void WriteRegister(uint16_t address, uint8_t value);

    // The core's ROM page table and RAM bank pointers. The GSU reads a private copy of the ROM
    // that runs on for 64 KB + 4 bytes repeating the image from its start, so that a window
    // folded by the plain remainder and the 4-byte fetch at its end stay inside the copy.
    void BuildPageTable(const GsuPageTableParams& params);

    void SaveState(GsuStateImage& image);
    // Loads every field, masking PBR, ROMBR and RAMBR to 7 bits and TO and FROM to 4.
    void LoadState(const GsuStateImage& image);

    GsuCore& Core() { return *m_core; }

private:
    std::unique_ptr<GsuCore> m_core;
    IrqLine* m_irq_line = nullptr;
    std::vector<uint8_t> m_rom_copy;
    const uint8_t* m_copied_rom = nullptr;
};

} // namespace vorlan::coprocessors
