// Branches, jumps, calls and returns, and the instructions that only spend time.
#pragma once

#include "apu/spc700/private/spc_addressing.h"

namespace vorlan::apu::spc {

enum class Condition : uint8_t {
    Always,
    Plus,
    Minus,
    OverflowClear,
    OverflowSet,
    CarryClear,
    CarrySet,
    NotZero,
    Zero
};

template <Condition C> inline bool Holds(const SpcRegisters& r) {
    if constexpr (C == Condition::Always)
        return true;
    else if constexpr (C == Condition::Plus)
        return (r.nz & 0x80) == 0;
    else if constexpr (C == Condition::Minus)
        return (r.nz & 0x80) != 0;
    else if constexpr (C == Condition::OverflowClear)
        return (r.psw & PswV) == 0;
    else if constexpr (C == Condition::OverflowSet)
        return (r.psw & PswV) != 0;
    else if constexpr (C == Condition::CarryClear)
        return (r.psw & PswC) == 0;
    else if constexpr (C == Condition::CarrySet)
        return (r.psw & PswC) != 0;
    else if constexpr (C == Condition::NotZero)
        return r.nz != 0;
    else
        return r.nz == 0;
}

// Reads the displacement and, when taken, moves PC from the byte after it.
template <class Cpu> inline bool BranchOn(Cpu& c, bool taken) {
    const int8_t displacement = static_cast<int8_t>(FetchByte(c));
    if (taken)
        c.Regs().pc = Wrap(c.Regs().pc + displacement);
    return taken;
}

template <class Cpu, Condition C, uint32_t Cycles, uint32_t TakenCycles> uint32_t Branch(Cpu& c) {
    return BranchOn(c, Holds<C>(c.Regs())) ? Cost(TakenCycles) : Cost(Cycles);
}

// BBS/BBC dp.b,rel.
template <class Cpu, uint32_t Bit, bool WhenSet> uint32_t BranchOnBit(Cpu& c) {
    const uint8_t value = c.ReadMemory(DirectPage(c, FetchByte(c)));
    const bool set = ((value >> Bit) & 1) != 0;
    return BranchOn(c, set == WhenSet) ? Cost(7) : Cost(5);
}

// CBNE dp,rel and CBNE dp+X,rel.
template <class Cpu, Mode M, uint32_t Cycles, uint32_t TakenCycles>
uint32_t CompareBranchNotEqual(Cpu& c) {
    const uint8_t value = c.ReadMemory(EffectiveAddress<Cpu, M>(c));
    return BranchOn(c, value != c.Regs().a) ? Cost(TakenCycles) : Cost(Cycles);
}

// DBNZ dp,rel.
template <class Cpu> uint32_t DecrementBranchDp(Cpu& c) {
    const uint16_t address = DirectPage(c, FetchByte(c));
    const uint8_t value = static_cast<uint8_t>(c.ReadMemory(address) - 1);
    c.WriteMemory(address, value);
    return BranchOn(c, value != 0) ? Cost(7) : Cost(5);
}

// DBNZ Y,rel.
template <class Cpu> uint32_t DecrementBranchY(Cpu& c) {
    SpcRegisters& r = c.Regs();
    r.y = static_cast<uint8_t>(r.y - 1);
    return BranchOn(c, r.y != 0) ? Cost(6) : Cost(4);
}

template <class Cpu> uint32_t Jump(Cpu& c) {
    c.Regs().pc = FetchWord(c);
    return Cost(3);
}

// JMP [!abs+X].
template <class Cpu> uint32_t JumpIndexed(Cpu& c) {
    const uint16_t pointer = Wrap(FetchWord(c) + c.Regs().x);
    c.Regs().pc = ReadWord(c, pointer);
    return Cost(6);
}

template <class Cpu> uint32_t Call(Cpu& c) {
    const uint16_t target = FetchWord(c);
    PushWord(c, c.Regs().pc);
    c.Regs().pc = target;
    return Cost(8);
}

// PCALL u: the page offset takes the data path, like an immediate.
template <class Cpu> uint32_t CallUpperPage(Cpu& c) {
    const uint8_t offset = FetchImmediate(c);
    PushWord(c, c.Regs().pc);
    c.Regs().pc = static_cast<uint16_t>(0xFF00 | offset);
    return Cost(6);
}

// TCALL n: through the vector table that ends below the boot area's reset vector.
template <class Cpu, uint32_t N> uint32_t CallTable(Cpu& c) {
    PushWord(c, c.Regs().pc);
    c.Regs().pc = ReadWord(c, static_cast<uint16_t>(0xFFDE - 2 * N));
    return Cost(8);
}

template <class Cpu> uint32_t Return(Cpu& c) {
    c.Regs().pc = PopWord(c);
    return Cost(5);
}

template <class Cpu> uint32_t ReturnFromInterrupt(Cpu& c) {
    SetPsw(c.Regs(), Pop(c));
    c.Regs().pc = PopWord(c);
    return Cost(6);
}

// NOP and SLEEP spend time; BRK too, since nothing on this chip serves a break: it neither
// pushes nor jumps. SLEEP does not halt.
template <class Cpu, uint32_t Cycles> uint32_t Idle(Cpu&) {
    return Cost(Cycles);
}

// STOP is the boot program's step inside the boot area and costs nothing elsewhere.
template <class Cpu> uint32_t Stop(Cpu& c) {
    return c.RunIplBoot();
}

} // namespace vorlan::apu::spc
