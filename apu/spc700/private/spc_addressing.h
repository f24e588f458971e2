// Operand fetch, effective addresses and the stack, shared by every instruction family.
// Handlers are templates on the processor so that the console core and a flat test memory
// run the same code: a processor gives Regs(), Ram() (64 KiB), ReadMemory, WriteMemory and
// RunIplBoot.
#pragma once

#include "apu/spc700/spc_registers.h"

#include <cstdint>

namespace vorlan::apu::spc {

// Every instruction costs whole cycles of 21 master clocks.
constexpr uint32_t CycleClocks = 21;
constexpr uint32_t Cost(uint32_t cycles) {
    return cycles * CycleClocks;
}

inline uint16_t Wrap(uint32_t address) {
    return static_cast<uint16_t>(address);
}

// Direct-page bytes, absolute words, bit-address words and displacements come straight from
// RAM: an operand never reaches the I/O registers.
template <class Cpu> inline uint8_t FetchByte(Cpu& c) {
    SpcRegisters& r = c.Regs();
    const uint8_t value = c.Ram()[r.pc];
    r.pc = Wrap(r.pc + 1u);
    return value;
}

template <class Cpu> inline uint16_t FetchWord(Cpu& c) {
    const uint8_t low = FetchByte(c);
    const uint8_t high = FetchByte(c);
    return static_cast<uint16_t>(low | (high << 8));
}

// Immediate operands take the data path.
template <class Cpu> inline uint8_t FetchImmediate(Cpu& c) {
    SpcRegisters& r = c.Regs();
    const uint8_t value = c.ReadMemory(r.pc);
    r.pc = Wrap(r.pc + 1u);
    return value;
}

// A word in memory, high byte first; the high byte sits at the next address even when the
// low byte ends a direct page.
template <class Cpu> inline uint16_t ReadWord(Cpu& c, uint16_t low_address) {
    const uint8_t high = c.ReadMemory(Wrap(low_address + 1u));
    const uint8_t low = c.ReadMemory(low_address);
    return static_cast<uint16_t>(low | (high << 8));
}

enum class Mode : uint8_t {
    Immediate, // #imm
    Dp,        // dp
    DpX,       // dp+X
    DpY,       // dp+Y
    Abs,       // !abs
    AbsX,      // !abs+X
    AbsY,      // !abs+Y
    IndX,      // (X)
    IndXInc,   // (X)+
    DpXInd,    // [dp+X]
    DpIndY,    // [dp]+Y
};

template <class Cpu> inline uint16_t DirectPage(Cpu& c, uint8_t offset) {
    return Wrap(c.Regs().dp_base + offset);
}

template <class Cpu, Mode M> inline uint16_t EffectiveAddress(Cpu& c) {
    SpcRegisters& r = c.Regs();
    if constexpr (M == Mode::Dp) {
        return DirectPage(c, FetchByte(c));
    } else if constexpr (M == Mode::DpX) {
        return DirectPage(c, static_cast<uint8_t>(FetchByte(c) + r.x));
    } else if constexpr (M == Mode::DpY) {
        return DirectPage(c, static_cast<uint8_t>(FetchByte(c) + r.y));
    } else if constexpr (M == Mode::Abs) {
        return FetchWord(c);
    } else if constexpr (M == Mode::AbsX) {
        return Wrap(FetchWord(c) + r.x);
    } else if constexpr (M == Mode::AbsY) {
        return Wrap(FetchWord(c) + r.y);
    } else if constexpr (M == Mode::IndX) {
        return DirectPage(c, r.x);
    } else if constexpr (M == Mode::IndXInc) {
        const uint16_t address = DirectPage(c, r.x);
        r.x = static_cast<uint8_t>(r.x + 1);
        return address;
    } else if constexpr (M == Mode::DpXInd) {
        return ReadWord(c, DirectPage(c, static_cast<uint8_t>(FetchByte(c) + r.x)));
    } else {
        static_assert(M == Mode::DpIndY);
        return Wrap(ReadWord(c, DirectPage(c, FetchByte(c))) + r.y);
    }
}

template <class Cpu, Mode M> inline uint8_t ReadOperand(Cpu& c) {
    if constexpr (M == Mode::Immediate)
        return FetchImmediate(c);
    else
        return c.ReadMemory(EffectiveAddress<Cpu, M>(c));
}

enum class Reg : uint8_t { A, X, Y, Sp };

template <Reg R> inline uint8_t& RegisterOf(SpcRegisters& r) {
    if constexpr (R == Reg::A)
        return r.a;
    else if constexpr (R == Reg::X)
        return r.x;
    else if constexpr (R == Reg::Y)
        return r.y;
    else
        return r.sp;
}

// The stack is RAM at $0100 + SP, reached directly.
template <class Cpu> inline void Push(Cpu& c, uint8_t value) {
    SpcRegisters& r = c.Regs();
    c.Ram()[0x100u + r.sp] = value;
    r.sp = static_cast<uint8_t>(r.sp - 1);
}

template <class Cpu> inline uint8_t Pop(Cpu& c) {
    SpcRegisters& r = c.Regs();
    r.sp = static_cast<uint8_t>(r.sp + 1);
    return c.Ram()[0x100u + r.sp];
}

template <class Cpu> inline void PushWord(Cpu& c, uint16_t value) {
    Push(c, static_cast<uint8_t>(value >> 8));
    Push(c, static_cast<uint8_t>(value));
}

template <class Cpu> inline uint16_t PopWord(Cpu& c) {
    const uint8_t low = Pop(c);
    const uint8_t high = Pop(c);
    return static_cast<uint16_t>(low | (high << 8));
}

} // namespace vorlan::apu::spc
