// The GSU's arithmetic, logic, shift, multiply and byte instructions. Each writes Dreg (CMP
// none) and its result word for Z and S; CY and OV change only where the instruction says.
#pragma once

#include "coprocessors/gsu/private/gsu_operands.h"

namespace vorlan::coprocessors::gsu {

// The second operand of the register and immediate forms.
template <uint32_t N, bool Immediate> inline uint32_t SecondOperand(const GsuCore& c) {
    if constexpr (Immediate)
        return N;
    else
        return c.Regs().r[N];
}

template <uint32_t N, bool WithCarry, bool Immediate> void Add(GsuCore& c) {
    const uint32_t a = Sreg(c);
    const uint32_t b = SecondOperand<N, Immediate>(c);
    const uint32_t sum = a + b + (WithCarry && Carry(c) ? 1 : 0);
    SetFlag(c, gsu_sfr::Carry, (sum & 0x10000) != 0);
    SetFlag(c, gsu_sfr::Overflow, (~(a ^ b) & (sum ^ b) & 0x8000) != 0);
    SetResult(c, sum);
    SetDreg(c, sum);
    ResetPrefix(c);
}

// SUB, SBC (borrow in 1 - CY) and CMP (no register written). CY is set when no borrow occurred.
template <uint32_t N, bool WithCarry, bool Immediate, bool Compare> void Subtract(GsuCore& c) {
    const uint32_t a = Sreg(c);
    const uint32_t b = SecondOperand<N, Immediate>(c);
    const uint32_t difference = a - b - (WithCarry && !Carry(c) ? 1 : 0);
    SetFlag(c, gsu_sfr::Carry, (difference & 0x10000) == 0);
    SetFlag(c, gsu_sfr::Overflow, ((a ^ difference) & (a ^ b) & 0x8000) != 0);
    SetResult(c, difference);
    if constexpr (!Compare)
        SetDreg(c, difference);
    ResetPrefix(c);
}

enum class Logic : uint8_t { And, BitClear, Or, Xor };

template <uint32_t N, Logic L, bool Immediate> void LogicOp(GsuCore& c) {
    const uint32_t a = Sreg(c);
    const uint32_t b = SecondOperand<N, Immediate>(c);
    uint32_t result = 0;
    if constexpr (L == Logic::And)
        result = a & b;
    else if constexpr (L == Logic::BitClear)
        result = a & ~b;
    else if constexpr (L == Logic::Or)
        result = a | b;
    else
        result = a ^ b;
    result &= 0xFFFF;
    SetResult(c, result);
    SetDreg(c, result);
    ResetPrefix(c);
}

// MULT and UMULT: the low bytes of Sreg and the operand, signed or unsigned, to 16 bits.
template <uint32_t N, bool Signed, bool Immediate> void Multiply(GsuCore& c) {
    const uint32_t a = Sreg(c) & 0xFF;
    const uint32_t b = SecondOperand<N, Immediate>(c) & 0xFF;
    uint32_t product = 0;
    if constexpr (Signed)
        product = static_cast<uint32_t>(static_cast<int8_t>(a) * static_cast<int8_t>(b));
    else
        product = a * b;
    product &= 0xFFFF;
    SetResult(c, product);
    SetDreg(c, product);
    ResetPrefix(c);
}

// FMULT and LMULT: Sreg x R6, signed 16 x 16 bits; Dreg takes the high word, LMULT writes the
// low word to R4 first (so with Dreg = R4 the high word stays).
template <bool Long> void FractionalMultiply(GsuCore& c) {
    const int32_t product =
        static_cast<int16_t>(Sreg(c)) * static_cast<int32_t>(static_cast<int16_t>(c.Regs().r[6]));
    const uint32_t bits = static_cast<uint32_t>(product);
    const uint32_t high = bits >> 16;
    SetFlag(c, gsu_sfr::Carry, (bits & 0x8000) != 0);
    if constexpr (Long)
        c.SetReg(4, bits & 0xFFFF);
    SetResult(c, high);
    SetDreg(c, high);
    ResetPrefix(c);
}

enum class Shift : uint8_t { Lsr, Rol, Asr, Div2, Ror };

template <Shift S> void ShiftOp(GsuCore& c) {
    const uint32_t a = Sreg(c);
    uint32_t result = 0;
    bool carry = (a & 1) != 0;
    if constexpr (S == Shift::Lsr) {
        result = a >> 1;
    } else if constexpr (S == Shift::Rol) {
        result = ((a << 1) | (Carry(c) ? 1 : 0)) & 0xFFFF;
        carry = (a & 0x8000) != 0;
    } else if constexpr (S == Shift::Asr) {
        result = (a >> 1) | (a & 0x8000);
    } else if constexpr (S == Shift::Div2) {
        // The chip's DIV2 is ASR except that -1 gives 0: other odd negative values round down
        // ($9FCF gives $CFE7), not toward zero.
        result = a == 0xFFFF ? 0 : (a >> 1) | (a & 0x8000);
    } else {
        result = (a >> 1) | (Carry(c) ? 0x8000 : 0);
    }
    SetFlag(c, gsu_sfr::Carry, carry);
    SetResult(c, result);
    SetDreg(c, result);
    ResetPrefix(c);
}

enum class Unary : uint8_t { Swap, Not, SignExtend };

template <Unary U> void UnaryOp(GsuCore& c) {
    const uint32_t a = Sreg(c);
    uint32_t result = 0;
    if constexpr (U == Unary::Swap)
        result = ((a >> 8) | (a << 8)) & 0xFFFF;
    else if constexpr (U == Unary::Not)
        result = ~a & 0xFFFF;
    else
        result = static_cast<uint32_t>(static_cast<int8_t>(a & 0xFF)) & 0xFFFF;
    SetResult(c, result);
    SetDreg(c, result);
    ResetPrefix(c);
}

// LOB and HIB: one byte of Sreg; Z and S come from that byte.
template <bool High> void ByteOf(GsuCore& c) {
    const uint32_t byte = High ? Sreg(c) >> 8 : Sreg(c) & 0xFF;
    c.Regs().zero_result = byte;
    c.Regs().sign_result = byte << 8;
    SetDreg(c, byte);
    ResetPrefix(c);
}

// MERGE: the high bytes of R7 and R8, with flags from the nibbles of both.
inline void Merge(GsuCore& c) {
    const uint32_t result = (c.Regs().r[7] & 0xFF00) | (c.Regs().r[8] >> 8);
    c.Regs().sign_result = (result & 0x8080) ? 0x8000 : 0;
    c.Regs().zero_result = (result & 0xF0F0) ? 0 : 1; // Z set when a high nibble is not 0
    SetFlag(c, gsu_sfr::Carry, (result & 0xE0E0) != 0);
    SetFlag(c, gsu_sfr::Overflow, (result & 0xC0C0) != 0);
    SetDreg(c, result);
    ResetPrefix(c);
}

// INC Rn and DEC Rn.
template <uint32_t N, int32_t Step> void StepRegister(GsuCore& c) {
    const uint32_t result = (c.Regs().r[N] + static_cast<uint32_t>(Step)) & 0xFFFF;
    SetResult(c, result);
    c.SetReg(N, result);
    ResetPrefix(c);
}

} // namespace vorlan::coprocessors::gsu
