// Loads, stores, register transfers, the 16-bit moves and the stack.
#pragma once

#include "apu/spc700/private/spc_addressing.h"

namespace vorlan::apu::spc {

// MOV A/X/Y,<operand>: sets the result byte.
template <class Cpu, Reg R, Mode M, uint32_t Cycles> uint32_t Load(Cpu& c) {
    const uint8_t value = ReadOperand<Cpu, M>(c);
    RegisterOf<R>(c.Regs()) = value;
    c.Regs().nz = value;
    return Cost(Cycles);
}

// MOV <memory>,A/X/Y: a store does not read its destination; no flags.
template <class Cpu, Reg R, Mode M, uint32_t Cycles> uint32_t Store(Cpu& c) {
    const uint16_t address = EffectiveAddress<Cpu, M>(c);
    c.WriteMemory(address, RegisterOf<R>(c.Regs()));
    return Cost(Cycles);
}

// MOV between registers; only MOV SP,X leaves the flags alone.
template <class Cpu, Reg To, Reg From> uint32_t Transfer(Cpu& c) {
    SpcRegisters& r = c.Regs();
    const uint8_t value = RegisterOf<From>(r);
    RegisterOf<To>(r) = value;
    if constexpr (To != Reg::Sp)
        r.nz = value;
    return Cost(2);
}

// MOV dd,ss.
template <class Cpu> uint32_t MoveDpDp(Cpu& c) {
    const uint8_t value = c.ReadMemory(DirectPage(c, FetchByte(c)));
    c.WriteMemory(DirectPage(c, FetchByte(c)), value);
    return Cost(5);
}

// MOV dp,#imm.
template <class Cpu> uint32_t MoveDpImmediate(Cpu& c) {
    const uint8_t value = FetchImmediate(c);
    c.WriteMemory(DirectPage(c, FetchByte(c)), value);
    return Cost(5);
}

// MOVW YA,dp.
template <class Cpu> uint32_t LoadWord(Cpu& c) {
    SpcRegisters& r = c.Regs();
    const uint16_t value = ReadWord(c, DirectPage(c, FetchByte(c)));
    r.a = static_cast<uint8_t>(value);
    r.y = static_cast<uint8_t>(value >> 8);
    r.nz = WordResult(value);
    return Cost(5);
}

// MOVW dp,YA: A to dp, then Y to the next address; no flags.
template <class Cpu> uint32_t StoreWord(Cpu& c) {
    const uint16_t address = DirectPage(c, FetchByte(c));
    c.WriteMemory(address, c.Regs().a);
    c.WriteMemory(Wrap(address + 1u), c.Regs().y);
    return Cost(4);
}

template <class Cpu, Reg R> uint32_t PushRegister(Cpu& c) {
    Push(c, RegisterOf<R>(c.Regs()));
    return Cost(4);
}

// PUSH PSW keeps the folded byte in PSW as well.
template <class Cpu> uint32_t PushPsw(Cpu& c) {
    FoldPsw(c.Regs());
    Push(c, c.Regs().psw);
    return Cost(4);
}

// POP A/X/Y sets no flag.
template <class Cpu, Reg R> uint32_t PopRegister(Cpu& c) {
    RegisterOf<R>(c.Regs()) = Pop(c);
    return Cost(4);
}

template <class Cpu> uint32_t PopPsw(Cpu& c) {
    SetPsw(c.Regs(), Pop(c));
    return Cost(4);
}

} // namespace vorlan::apu::spc
