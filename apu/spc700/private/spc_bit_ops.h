// Single-bit instructions (direct-page bits, the 13-bit m.b addresses, test-and-set) and the
// instructions that set or clear one status flag.
#pragma once

#include "apu/spc700/private/spc_addressing.h"

namespace vorlan::apu::spc {

// SET1/CLR1 dp.b: the bit number sits in the opcode's top three bits.
template <class Cpu, uint32_t Bit, bool Set> uint32_t ChangeDpBit(Cpu& c) {
    const uint16_t address = DirectPage(c, FetchByte(c));
    const uint8_t value = c.ReadMemory(address);
    const uint8_t mask = static_cast<uint8_t>(1u << Bit);
    c.WriteMemory(address,
                  Set ? static_cast<uint8_t>(value | mask) : static_cast<uint8_t>(value & ~mask));
    return Cost(4);
}

// TSET1/TCLR1 !abs: the flags compare A with the byte before the change.
template <class Cpu, bool Set> uint32_t TestAndChangeBits(Cpu& c) {
    const uint16_t address = FetchWord(c);
    const uint8_t value = c.ReadMemory(address);
    SpcRegisters& r = c.Regs();
    r.nz = static_cast<uint8_t>(r.a - value);
    c.WriteMemory(address,
                  Set ? static_cast<uint8_t>(value | r.a) : static_cast<uint8_t>(value & ~r.a));
    return Cost(6);
}

// The m.b operand: a 13-bit address and a bit number in the top three bits.
struct BitAddress {
    uint16_t address;
    uint32_t bit;
};

template <class Cpu> inline BitAddress FetchBitAddress(Cpu& c) {
    const uint16_t word = FetchWord(c);
    return {static_cast<uint16_t>(word & 0x1FFF), static_cast<uint32_t>(word >> 13)};
}

template <class Cpu> inline uint8_t ReadBit(Cpu& c, const BitAddress& where) {
    return (c.ReadMemory(where.address) >> where.bit) & 1;
}

enum class BitOp : uint8_t { And, AndNot, Or, OrNot, Eor, Load };

// AND1, AND1 /, OR1, OR1 /, EOR1 and MOV1 C,m.b fold the addressed bit into C.
template <class Cpu, BitOp Op, uint32_t Cycles> uint32_t CarryBit(Cpu& c) {
    const BitAddress where = FetchBitAddress(c);
    const uint8_t bit = ReadBit(c, where);
    SpcRegisters& r = c.Regs();
    const uint8_t carry = r.psw & PswC;
    uint8_t result = 0;
    if constexpr (Op == BitOp::And)
        result = carry & bit;
    else if constexpr (Op == BitOp::AndNot)
        result = carry & (bit ^ 1);
    else if constexpr (Op == BitOp::Or)
        result = carry | bit;
    else if constexpr (Op == BitOp::OrNot)
        result = carry | (bit ^ 1);
    else if constexpr (Op == BitOp::Eor)
        result = carry ^ bit;
    else
        result = bit;
    r.psw = static_cast<uint8_t>((r.psw & ~PswC) | result);
    return Cost(Cycles);
}

// MOV1 m.b,C.
template <class Cpu> uint32_t StoreCarryBit(Cpu& c) {
    const BitAddress where = FetchBitAddress(c);
    const uint8_t value = c.ReadMemory(where.address);
    const uint8_t mask = static_cast<uint8_t>(1u << where.bit);
    const bool carry = (c.Regs().psw & PswC) != 0;
    c.WriteMemory(where.address,
                  carry ? static_cast<uint8_t>(value | mask) : static_cast<uint8_t>(value & ~mask));
    return Cost(6);
}

// NOT1 m.b.
template <class Cpu> uint32_t InvertBit(Cpu& c) {
    const BitAddress where = FetchBitAddress(c);
    const uint8_t value = c.ReadMemory(where.address);
    c.WriteMemory(where.address, static_cast<uint8_t>(value ^ (1u << where.bit)));
    return Cost(5);
}

// CLRC, SETC, EI, DI, CLRV (which clears H with V) and NOTC.
template <class Cpu, uint8_t Clear, uint8_t Set, uint32_t Cycles> uint32_t ChangeFlags(Cpu& c) {
    SpcRegisters& r = c.Regs();
    r.psw = static_cast<uint8_t>((r.psw & ~Clear) | Set);
    return Cost(Cycles);
}

template <class Cpu> uint32_t InvertCarry(Cpu& c) {
    c.Regs().psw ^= PswC;
    return Cost(3);
}

// CLRP and SETP also move the direct page.
template <class Cpu, bool Set> uint32_t ChangeDirectPage(Cpu& c) {
    SpcRegisters& r = c.Regs();
    r.psw = static_cast<uint8_t>(Set ? (r.psw | PswP) : (r.psw & ~PswP));
    r.dp_base = Set ? 0x100 : 0;
    return Cost(2);
}

} // namespace vorlan::apu::spc
