// The Super FX's processor, the GSU: sixteen registers, the status register with its lazily
// kept zero and sign results, the bank, screen and plot registers, the instruction pipeline,
// the ROM buffer, the cache RAM and the pixel unit. The board (GsuHost) builds its ROM and RAM
// pointer tables and runs one burst of instructions at the end of every scanline.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::coprocessors {

class GsuCore;
class GsuHost;

using GsuHandler = void (*)(GsuCore&);

// SFR bits as the main CPU sees them.
namespace gsu_sfr {
constexpr uint16_t Zero = 1u << 1;
constexpr uint16_t Carry = 1u << 2;
constexpr uint16_t Sign = 1u << 3;
constexpr uint16_t Overflow = 1u << 4;
constexpr uint16_t Go = 1u << 5;
constexpr uint16_t ReadingRom = 1u << 6;
constexpr uint16_t Alt1 = 1u << 8;
constexpr uint16_t Alt2 = 1u << 9;
constexpr uint16_t Prefix = 1u << 12; // B: WITH was given
constexpr uint16_t Irq = 1u << 15;
// The bits packing recomputes from the core's fields.
constexpr uint16_t Derived = Zero | Sign | Go | Alt1 | Alt2;
} // namespace gsu_sfr

constexpr uint32_t GsuCacheBytes = 512;
constexpr uint32_t GsuRomPageCount = 256; // one per 32 KB of banks $00-$7F
constexpr uint32_t GsuRamBankCount = 4;
constexpr int32_t GsuBurstInstructions = 227;     // per scanline
constexpr int32_t GsuFastBurstInstructions = 682; // with CLSR bit 0 (high speed)

// What the GSU holds, as the state image saves it. Register numbers are 0-15.
struct GsuRegisters {
    std::array<uint16_t, 16> r = {};
    uint16_t written = 0;     // bit n: Rn was written (the run loop reads R14's and R15's)
    uint16_t sfr = 0;         // CY, OV, B, IRQ and the main CPU's other bits, as last stored
    uint16_t alt = 0;         // 0, $100, $200 or $300: the ALT mode in its SFR bits
    uint16_t go = 0;          // 0 or $20: the GSU runs while set
    uint32_t zero_result = 1; // Z is set when its low 16 bits are 0 (clear at power-on)
    uint32_t sign_result = 0; // S is its bit 15
    uint8_t bramr = 0;
    uint8_t pbr = 0;          // program bank, 7 bits
    uint32_t pbr_shifted = 0; // PBR << 16
    uint8_t rombr = 0;        // bank of the ROM buffer, 7 bits
    uint32_t rombr_shifted = 0;
    uint8_t cfgr = 0; // bit 7: STOP raises no interrupt
    uint8_t scbr = 0; // screen base in KB of GSU RAM
    uint8_t clsr = 0; // bit 0: high speed
    uint8_t scmr = 0; // bits 0-1 colour depth, bits 2 and 5 screen height
    uint8_t vcr = 0;  // version, always 0
    uint8_t rambr = 0;
    uint16_t cbr = 0;
    uint16_t colr = 0;
    uint16_t por = 0;         // plot options
    uint32_t pipeline = 0x01; // opcode in the low byte, then the three bytes after it
    uint8_t to = 0;           // destination register number (Dreg)
    uint8_t from = 0;         // source register number (Sreg)
    uint16_t last_ram_address = 0;
    uint8_t rom_buffer = 0; // the byte at ROMBR:R14
};

// Plot options (POR).
namespace gsu_por {
constexpr uint16_t PlotZero = 1u << 0;
constexpr uint16_t Dither = 1u << 1;
constexpr uint16_t HighNibble = 1u << 2;
constexpr uint16_t FreezeHigh = 1u << 3;
constexpr uint16_t ObjLayout = 1u << 4;
} // namespace gsu_por

constexpr uint8_t GsuIrqMasked = 0x80; // CFGR

class GsuCore {
public:
    GsuCore() { Init(); }

    // Clears the owner, every register and field up to the ROM buffer, the page table and the
    // RAM bank pointers; the pipeline holds NOP. The cache RAM is left as it is.
    void Init();
    // SFR reads 0, as after power-on: no flag, no ALT mode or prefix, stopped (the console's
    // reset). The IRQ line is the host's.
    void ClearStatus();
    // One burst: 227 instructions (682 at high speed), or fewer when one clears GO. Returns 0.
    int Run();

    // The SFR with Z, S, GO and ALT packed in; stored as the SFR too.
    uint16_t PackSfr();
    // The main CPU's writes of $3030 and $3031 (and the state load).
    void WriteSfrLow(uint8_t value);
    void WriteSfrHigh(uint8_t value);
    // The COLR that COLOR (the source register) or GETC (the ROM buffer) leaves.
    uint16_t MergeColor(uint16_t value) const;
    // The pixel unit on the screen in GSU RAM; x and y are 0-255.
    void PlotPixel(uint32_t x, uint32_t y);
    uint16_t ReadPixel(uint32_t x, uint32_t y) const;

    // The pointer tables: entry i serves the 32 KB at (i << 15) of banks $00-$7F, bank pointer
    // k the RAM bank RAMBR & 3 = k; both are indexed by a 16-bit address. The memory behind
    // every pointer must reach 64 KB + 4 bytes past it (the 4-byte fetch at $FFFF).
    void SetRomPage(uint32_t index, const uint8_t* bank_base) { m_rom_pages[index] = bank_base; }
    void SetRamBank(uint32_t index, uint8_t* bank_base) { m_ram_banks[index] = bank_base; }
    void SetOwner(GsuHost* owner) { m_owner = owner; }
    GsuHost* Owner() const { return m_owner; }

    GsuRegisters& Regs() { return m_regs; }
    const GsuRegisters& Regs() const { return m_regs; }
    uint8_t* Cache() { return m_cache.data(); }

    // Memory as the instructions see it (no range checks: the tables guarantee the room).
    const uint8_t* RomAt(uint32_t address) const {
        return m_rom_pages[(address >> 15) & (GsuRomPageCount - 1)] + (address & 0xFFFF);
    }
    // `offset` is a 16-bit RAM address, or $10000 for the high byte a word store at $FFFF
    // places at address + 1: there is no bank carry.
    uint8_t* RamAt(uint32_t offset) const { return m_ram_banks[m_regs.rambr & 3] + offset; }
    // Writes Rn and marks it written.
    void SetReg(uint32_t n, uint32_t value) {
        m_regs.r[n] = static_cast<uint16_t>(value);
        m_regs.written |= static_cast<uint16_t>(1u << n);
    }
    void SetPbr(uint32_t value) {
        m_regs.pbr = static_cast<uint8_t>(value & 0x7F);
        m_regs.pbr_shifted = static_cast<uint32_t>(m_regs.pbr) << 16;
    }
    void SetRombr(uint32_t value) {
        m_regs.rombr = static_cast<uint8_t>(value & 0x7F);
        m_regs.rombr_shifted = static_cast<uint32_t>(m_regs.rombr) << 16;
    }
    // STOP: GO off, and the interrupt unless CFGR masks it.
    void Stop();

private:
    void UnpackSfr();
    uint8_t* PixelRow(uint32_t x, uint32_t y) const;
    uint32_t Fetch32(uint32_t address) const;

    GsuHost* m_owner = nullptr;
    GsuRegisters m_regs;
    std::array<uint8_t, GsuCacheBytes> m_cache = {};
    std::array<const uint8_t*, GsuRomPageCount> m_rom_pages = {};
    std::array<uint8_t*, GsuRamBankCount> m_ram_banks = {};
};

// The 1024 handlers, indexed by opcode | ALT (ALT in bits 8-9), and the instruction lengths by
// opcode alone.
extern const std::array<GsuHandler, 1024> GsuOpcodeTable;
extern const std::array<uint8_t, 256> GsuLengthTable;

} // namespace vorlan::coprocessors
