// The GSU's loads and stores in its RAM (word accesses take the high byte at the address XOR 1,
// except SM and SMS, which take address + 1), the immediate loads, and the ROM buffer reads.
#pragma once

#include "coprocessors/gsu/private/gsu_operands.h"

namespace vorlan::coprocessors::gsu {

// STW (Rn) and STB (Rn).
template <uint32_t N, bool Byte> void StoreIndirect(GsuCore& c) {
    const uint32_t address = c.Regs().r[N];
    if constexpr (Byte)
        *c.RamAt(address) = static_cast<uint8_t>(Sreg(c));
    else
        WriteRamWord(c, address, Sreg(c));
    c.Regs().last_ram_address = static_cast<uint16_t>(address);
    ResetPrefix(c);
}

// LDW (Rn) and LDB (Rn).
template <uint32_t N, bool Byte> void LoadIndirect(GsuCore& c) {
    const uint32_t address = c.Regs().r[N];
    SetDreg(c, Byte ? *c.RamAt(address) : ReadRamWord(c, address));
    c.Regs().last_ram_address = static_cast<uint16_t>(address);
    ResetPrefix(c);
}

// SBK: Sreg back to the address of the last RAM access.
inline void StoreBack(GsuCore& c) {
    WriteRamWord(c, c.Regs().last_ram_address, Sreg(c));
    ResetPrefix(c);
}

// IBT Rn, #pp: the byte sign-extended.
template <uint32_t N> void LoadByteImmediate(GsuCore& c) {
    c.SetReg(N, static_cast<uint32_t>(static_cast<int8_t>(OperandByte(c))));
    ResetPrefix(c);
}

// IWT Rn, #xxxx.
template <uint32_t N> void LoadWordImmediate(GsuCore& c) {
    c.SetReg(N, OperandWord(c));
    ResetPrefix(c);
}

// LM Rn, (xxxx) and LMS Rn, (pp) (a short address counts in words).
template <uint32_t N, bool Short> void LoadMemory(GsuCore& c) {
    const uint32_t address = Short ? OperandByte(c) * 2 : OperandWord(c);
    c.SetReg(N, ReadRamWord(c, address));
    c.Regs().last_ram_address = static_cast<uint16_t>(address);
    ResetPrefix(c);
}

// SM (xxxx), Rn and SMS (pp), Rn: the high byte goes to address + 1, with no bank carry.
template <uint32_t N, bool Short> void StoreMemory(GsuCore& c) {
    const uint32_t address = Short ? OperandByte(c) * 2 : OperandWord(c);
    const uint32_t value = c.Regs().r[N];
    *c.RamAt(address) = static_cast<uint8_t>(value);
    *c.RamAt(address + 1) = static_cast<uint8_t>(value >> 8);
    c.Regs().last_ram_address = static_cast<uint16_t>(address);
    ResetPrefix(c);
}

enum class RomByteForm : uint8_t { Plain, High, Low, Signed };

// GETB, GETBH, GETBL and GETBS: the ROM buffer into Dreg.
template <RomByteForm F> void GetByte(GsuCore& c) {
    const uint32_t byte = c.Regs().rom_buffer;
    uint32_t value = byte;
    if constexpr (F == RomByteForm::High)
        value = byte << 8 | (Sreg(c) & 0xFF);
    else if constexpr (F == RomByteForm::Low)
        value = (Sreg(c) & 0xFF00) | byte;
    else if constexpr (F == RomByteForm::Signed)
        value = static_cast<uint32_t>(static_cast<int8_t>(byte));
    SetDreg(c, value);
    ResetPrefix(c);
}

// RAMB and ROMB: the RAM or ROM bank from Sreg, 7 bits.
inline void SetRamBank(GsuCore& c) {
    c.Regs().rambr = static_cast<uint8_t>(Sreg(c) & 0x7F);
    ResetPrefix(c);
}
inline void SetRomBank(GsuCore& c) {
    c.SetRombr(Sreg(c));
    ResetPrefix(c);
}

} // namespace vorlan::coprocessors::gsu
