// The GSU's control instructions: STOP, NOP, CACHE, the branches (which keep any prefix for the
// instruction in their delay slot), the jumps, LOOP and LINK, and the prefixes ALT1-3, TO, WITH
// and FROM (TO and FROM after WITH are MOVE and MOVES).
#pragma once

#include "coprocessors/gsu/private/gsu_operands.h"

namespace vorlan::coprocessors::gsu {

inline void Stop(GsuCore& c) {
    c.Stop();
    ResetPrefix(c);
}

// NOP, and CACHE, which leaves CBR and the cache RAM as they are.
inline void Nothing(GsuCore& c) {
    ResetPrefix(c);
}

enum class Condition : uint8_t {
    Always,
    GreaterOrEqual,
    Less,
    NotZero,
    Zero,
    Plus,
    Minus,
    CarryClear,
    CarrySet,
    OverflowClear,
    OverflowSet,
};

template <Condition C> inline bool Holds(const GsuRegisters& r) {
    const bool zero = (r.zero_result & 0xFFFF) == 0;
    const bool sign = (r.sign_result & 0x8000) != 0;
    const bool carry = (r.sfr & gsu_sfr::Carry) != 0;
    const bool overflow = (r.sfr & gsu_sfr::Overflow) != 0;
    if constexpr (C == Condition::Always)
        return true;
    else if constexpr (C == Condition::GreaterOrEqual)
        return sign == overflow;
    else if constexpr (C == Condition::Less)
        return sign != overflow;
    else if constexpr (C == Condition::NotZero)
        return !zero;
    else if constexpr (C == Condition::Zero)
        return zero;
    else if constexpr (C == Condition::Plus)
        return !sign;
    else if constexpr (C == Condition::Minus)
        return sign;
    else if constexpr (C == Condition::CarryClear)
        return !carry;
    else if constexpr (C == Condition::CarrySet)
        return carry;
    else if constexpr (C == Condition::OverflowClear)
        return !overflow;
    else
        return overflow;
}

// R15 holds the address after the displacement. Only a taken branch marks R15 written (the
// delay slot); the prefixes stay for the instruction in it.
template <Condition C> void Branch(GsuCore& c) {
    if (!Holds<C>(c.Regs()))
        return;
    const int32_t displacement = static_cast<int8_t>(OperandByte(c));
    c.SetReg(15, static_cast<uint32_t>(c.Regs().r[15] + displacement));
}

// JMP Rn, and LJMP Rn: R15 = Sreg and PBR = Rn.
template <uint32_t N> void Jump(GsuCore& c) {
    c.SetReg(15, c.Regs().r[N]);
    ResetPrefix(c);
}
template <uint32_t N> void LongJump(GsuCore& c) {
    const uint32_t bank = c.Regs().r[N];
    c.SetReg(15, Sreg(c));
    c.SetPbr(bank);
    ResetPrefix(c);
}

// LOOP: R12 - 1, and back to R13 while it is not 0.
inline void Loop(GsuCore& c) {
    const uint32_t count = (c.Regs().r[12] - 1u) & 0xFFFF;
    c.SetReg(12, count);
    SetResult(c, count);
    if (count != 0)
        c.SetReg(15, c.Regs().r[13]);
    ResetPrefix(c);
}

// LINK #n: the return address n bytes on.
template <uint32_t N> void Link(GsuCore& c) {
    c.SetReg(11, c.Regs().r[15] + N);
    ResetPrefix(c);
}

template <uint32_t Mode> void Alt(GsuCore& c) {
    c.Regs().alt = static_cast<uint16_t>(Mode << 8);
}

template <uint32_t N> void With(GsuCore& c) {
    GsuRegisters& r = c.Regs();
    r.to = N;
    r.from = N;
    r.sfr |= gsu_sfr::Prefix;
}

// TO Rn, or MOVE Rn = Sreg after WITH.
template <uint32_t N> void To(GsuCore& c) {
    if (!(c.Regs().sfr & gsu_sfr::Prefix)) {
        c.Regs().to = N;
        return;
    }
    c.SetReg(N, Sreg(c));
    ResetPrefix(c);
}

// FROM Rn, or MOVES Dreg = Rn after WITH, with OV from bit 7.
template <uint32_t N> void From(GsuCore& c) {
    if (!(c.Regs().sfr & gsu_sfr::Prefix)) {
        c.Regs().from = N;
        return;
    }
    const uint32_t value = c.Regs().r[N];
    SetResult(c, value);
    SetFlag(c, gsu_sfr::Overflow, (value & 0x80) != 0);
    SetDreg(c, value);
    ResetPrefix(c);
}

} // namespace vorlan::coprocessors::gsu
