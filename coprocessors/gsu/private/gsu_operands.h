// What every GSU handler uses: the source and destination registers chosen by FROM and TO,
// the operand bytes in the pipeline, the result words of Z and S, and the prefix reset that
// ends every instruction but the prefixes and the branches.
#pragma once

#include "coprocessors/gsu/gsu_core.h"

namespace vorlan::coprocessors::gsu {

inline uint16_t Sreg(const GsuCore& c) {
    return c.Regs().r[c.Regs().from];
}

inline void SetDreg(GsuCore& c, uint32_t value) {
    c.SetReg(c.Regs().to, value);
}

// The byte after the opcode, and the 16-bit value of the two bytes after it.
inline uint32_t OperandByte(const GsuCore& c) {
    return (c.Regs().pipeline >> 8) & 0xFF;
}
inline uint32_t OperandWord(const GsuCore& c) {
    return (c.Regs().pipeline >> 8) & 0xFFFF;
}

// Z and S from one result word.
inline void SetResult(GsuCore& c, uint32_t result) {
    c.Regs().zero_result = result;
    c.Regs().sign_result = result;
}

inline void SetFlag(GsuCore& c, uint16_t bit, bool on) {
    GsuRegisters& r = c.Regs();
    r.sfr = static_cast<uint16_t>(on ? (r.sfr | bit) : (r.sfr & ~bit));
}

inline bool Carry(const GsuCore& c) {
    return (c.Regs().sfr & gsu_sfr::Carry) != 0;
}

inline void ResetPrefix(GsuCore& c) {
    GsuRegisters& r = c.Regs();
    r.sfr &= static_cast<uint16_t>(~gsu_sfr::Prefix);
    r.alt = 0;
    r.to = 0;
    r.from = 0;
}

// A 16-bit word of GSU RAM, high byte at the address XOR 1 (every word access but SM and SMS).
inline uint16_t ReadRamWord(const GsuCore& c, uint32_t address) {
    return static_cast<uint16_t>(*c.RamAt(address) | *c.RamAt(address ^ 1) << 8);
}
inline void WriteRamWord(GsuCore& c, uint32_t address, uint32_t value) {
    *c.RamAt(address) = static_cast<uint8_t>(value);
    *c.RamAt(address ^ 1) = static_cast<uint8_t>(value >> 8);
}

} // namespace vorlan::coprocessors::gsu
