// Arithmetic and logic: the 8-bit ALU in every operand form, shifts and increments, the
// 16-bit word operations, multiply, divide and the decimal adjustments.
#pragma once

#include "apu/spc700/private/spc_addressing.h"

namespace vorlan::apu::spc {

enum class Alu : uint8_t { Or, And, Eor, Cmp, Adc, Sbc };

// One ALU step on a register or memory byte r with operand m; returns the new r (CMP
// returns r unchanged). ADC and SBC set H from bit 3 as C from bit 7, so that DAA and DAS
// can correct the low digit: H is the carry out of bit 3, and for SBC it is set when bit 3
// did not borrow.
template <Alu Op> inline uint8_t Apply(SpcRegisters& regs, uint8_t r, uint8_t m) {
    if constexpr (Op == Alu::Or) {
        regs.nz = static_cast<uint8_t>(r | m);
        return regs.nz;
    } else if constexpr (Op == Alu::And) {
        regs.nz = static_cast<uint8_t>(r & m);
        return regs.nz;
    } else if constexpr (Op == Alu::Eor) {
        regs.nz = static_cast<uint8_t>(r ^ m);
        return regs.nz;
    } else if constexpr (Op == Alu::Cmp) {
        regs.nz = static_cast<uint8_t>(r - m);
        regs.psw = static_cast<uint8_t>((regs.psw & ~PswC) | (r >= m ? PswC : 0));
        return r;
    } else if constexpr (Op == Alu::Adc) {
        const uint32_t sum = r + m + (regs.psw & PswC);
        const uint8_t result = static_cast<uint8_t>(sum);
        uint8_t psw = regs.psw & ~(PswV | PswH | PswC);
        if (((r ^ result) & ~(r ^ m)) & 0x80)
            psw |= PswV;
        // Bit 4 of r ^ m ^ result is the carry that came into it.
        if ((r ^ m ^ result) & 0x10)
            psw |= PswH;
        if (sum > 0xFF)
            psw |= PswC;
        regs.psw = psw;
        regs.nz = result;
        return result;
    } else {
        static_assert(Op == Alu::Sbc);
        const int32_t difference = r - m - (1 - (regs.psw & PswC));
        const uint8_t result = static_cast<uint8_t>(difference);
        uint8_t psw = regs.psw & ~(PswV | PswH | PswC);
        if (((r ^ result) & (r ^ m)) & 0x80)
            psw |= PswV;
        // Here bit 4 of r ^ m ^ result is the borrow that came into it.
        if (((r ^ m ^ result) & 0x10) == 0)
            psw |= PswH;
        if (difference >= 0)
            psw |= PswC;
        regs.psw = psw;
        regs.nz = result;
        return result;
    }
}

// OP A,<operand> and CMP X/Y,<operand>.
template <class Cpu, Alu Op, Reg R, Mode M, uint32_t Cycles> uint32_t AluRegister(Cpu& c) {
    const uint8_t m = ReadOperand<Cpu, M>(c);
    uint8_t& target = RegisterOf<R>(c.Regs());
    target = Apply<Op>(c.Regs(), target, m);
    return Cost(Cycles);
}

template <class Cpu, Alu Op> inline void AluToMemory(Cpu& c, uint16_t address, uint8_t m) {
    const uint8_t d = c.ReadMemory(address);
    const uint8_t result = Apply<Op>(c.Regs(), d, m);
    if constexpr (Op != Alu::Cmp)
        c.WriteMemory(address, result);
}

// OP dd,ss: encoded source first; the result goes to the destination.
template <class Cpu, Alu Op, uint32_t Cycles> uint32_t AluDpDp(Cpu& c) {
    const uint8_t m = c.ReadMemory(DirectPage(c, FetchByte(c)));
    AluToMemory<Cpu, Op>(c, DirectPage(c, FetchByte(c)), m);
    return Cost(Cycles);
}

// OP dp,#imm: the immediate byte precedes the direct-page byte.
template <class Cpu, Alu Op, uint32_t Cycles> uint32_t AluDpImmediate(Cpu& c) {
    const uint8_t m = FetchImmediate(c);
    AluToMemory<Cpu, Op>(c, DirectPage(c, FetchByte(c)), m);
    return Cost(Cycles);
}

// OP (X),(Y).
template <class Cpu, Alu Op, uint32_t Cycles> uint32_t AluIndirectIndirect(Cpu& c) {
    const uint8_t m = c.ReadMemory(DirectPage(c, c.Regs().y));
    AluToMemory<Cpu, Op>(c, DirectPage(c, c.Regs().x), m);
    return Cost(Cycles);
}

enum class Shift : uint8_t { Asl, Lsr, Rol, Ror, Inc, Dec };

template <Shift Op> inline uint8_t ApplyShift(SpcRegisters& regs, uint8_t v) {
    const uint8_t carry_in = regs.psw & PswC;
    uint8_t result = 0;
    if constexpr (Op == Shift::Inc || Op == Shift::Dec) {
        result = static_cast<uint8_t>(Op == Shift::Inc ? v + 1 : v - 1);
    } else {
        uint8_t carry_out = 0;
        if constexpr (Op == Shift::Asl) {
            carry_out = v >> 7;
            result = static_cast<uint8_t>(v << 1);
        } else if constexpr (Op == Shift::Lsr) {
            carry_out = v & 1;
            result = static_cast<uint8_t>(v >> 1);
        } else if constexpr (Op == Shift::Rol) {
            carry_out = v >> 7;
            result = static_cast<uint8_t>((v << 1) | carry_in);
        } else {
            static_assert(Op == Shift::Ror);
            carry_out = v & 1;
            result = static_cast<uint8_t>((v >> 1) | (carry_in << 7));
        }
        regs.psw = static_cast<uint8_t>((regs.psw & ~PswC) | carry_out);
    }
    regs.nz = result;
    return result;
}

// Read-modify-write on memory: one read, one write at the same address.
template <class Cpu, Shift Op, Mode M, uint32_t Cycles> uint32_t ShiftMemory(Cpu& c) {
    const uint16_t address = EffectiveAddress<Cpu, M>(c);
    c.WriteMemory(address, ApplyShift<Op>(c.Regs(), c.ReadMemory(address)));
    return Cost(Cycles);
}

template <class Cpu, Shift Op, Reg R, uint32_t Cycles> uint32_t ShiftRegister(Cpu& c) {
    uint8_t& target = RegisterOf<R>(c.Regs());
    target = ApplyShift<Op>(c.Regs(), target);
    return Cost(Cycles);
}

inline uint16_t YaOf(const SpcRegisters& r) {
    return static_cast<uint16_t>(r.a | (r.y << 8));
}

inline void SetYa(SpcRegisters& r, uint32_t value) {
    r.a = static_cast<uint8_t>(value);
    r.y = static_cast<uint8_t>(value >> 8);
}

// INCW dp / DECW dp: the word is written back low byte first.
template <class Cpu, int Delta> uint32_t StepWord(Cpu& c) {
    const uint16_t address = DirectPage(c, FetchByte(c));
    const uint16_t value = static_cast<uint16_t>(ReadWord(c, address) + Delta);
    c.WriteMemory(address, static_cast<uint8_t>(value));
    c.WriteMemory(Wrap(address + 1u), static_cast<uint8_t>(value >> 8));
    c.Regs().nz = WordResult(value);
    return Cost(6);
}

template <class Cpu> uint32_t AddWord(Cpu& c) {
    SpcRegisters& r = c.Regs();
    const uint32_t w = ReadWord(c, DirectPage(c, FetchByte(c)));
    const uint32_t ya = YaOf(r);
    const uint32_t sum = ya + w;
    uint8_t psw = r.psw & ~(PswV | PswH | PswC);
    if ((~(ya ^ w) & (ya ^ sum)) & 0x8000)
        psw |= PswV;
    // The word's H is the high byte's: the carry out of bit 11.
    if ((ya ^ w ^ sum) & 0x1000)
        psw |= PswH;
    if (sum > 0xFFFF)
        psw |= PswC;
    r.psw = psw;
    SetYa(r, sum);
    r.nz = WordResult(sum);
    return Cost(5);
}

template <class Cpu> uint32_t SubtractWord(Cpu& c) {
    SpcRegisters& r = c.Regs();
    const uint32_t w = ReadWord(c, DirectPage(c, FetchByte(c)));
    const uint32_t ya = YaOf(r);
    const uint32_t difference = (ya - w) & 0xFFFF;
    uint8_t psw = r.psw & ~(PswV | PswH | PswC);
    if (((ya ^ difference) & (ya ^ w)) & 0x8000)
        psw |= PswV;
    // Set when bit 11 did not borrow, as C is when bit 15 did not.
    if (((ya ^ w ^ difference) & 0x1000) == 0)
        psw |= PswH;
    if (ya >= w)
        psw |= PswC;
    r.psw = psw;
    SetYa(r, difference);
    r.nz = WordResult(difference);
    return Cost(5);
}

template <class Cpu> uint32_t CompareWord(Cpu& c) {
    SpcRegisters& r = c.Regs();
    const uint32_t w = ReadWord(c, DirectPage(c, FetchByte(c)));
    const uint32_t ya = YaOf(r);
    r.psw = static_cast<uint8_t>((r.psw & ~PswC) | (ya >= w ? PswC : 0));
    r.nz = WordResult(ya - w);
    return Cost(4);
}

template <class Cpu> uint32_t Multiply(Cpu& c) {
    SpcRegisters& r = c.Regs();
    const uint32_t product = static_cast<uint32_t>(r.y) * r.a;
    SetYa(r, product);
    r.nz = WordResult(product);
    return Cost(9);
}

// DIV YA,X: a quotient past 255 keeps its low byte and sets V; X = 0 gives $FF in A and Y.
template <class Cpu> uint32_t Divide(Cpu& c) {
    SpcRegisters& r = c.Regs();
    if (r.x == 0) {
        r.a = 0xFF;
        r.y = 0xFF;
        r.psw |= PswV;
        r.nz = 0xFF;
        return Cost(12);
    }
    const uint32_t ya = YaOf(r);
    const uint32_t quotient = ya / r.x;
    r.y = static_cast<uint8_t>(ya % r.x);
    r.a = static_cast<uint8_t>(quotient);
    r.psw = static_cast<uint8_t>((r.psw & ~PswV) | (quotient > 0xFF ? PswV : 0));
    r.nz = r.a;
    return Cost(12);
}

// DAA after ADC: a carry out of a digit (C for the high one, H for the low one) or a digit
// past 9 means that digit must be moved on by 6. The high test looks at A before the low
// correction, which cannot change the high digit's need. Only the high correction touches C.
template <class Cpu> uint32_t DecimalAdjustAdd(Cpu& c) {
    SpcRegisters& r = c.Regs();
    uint8_t a = r.a;
    if ((r.psw & PswC) != 0 || a > 0x99) {
        a = static_cast<uint8_t>(a + 0x60);
        r.psw |= PswC;
    }
    if ((r.psw & PswH) != 0 || (a & 15) > 9)
        a = static_cast<uint8_t>(a + 6);
    r.a = a;
    r.nz = a;
    return Cost(3);
}

// DAS after SBC: a digit that borrowed (C or H clear) or lies past 9 is moved back by 6; the
// high correction clears C, since the decimal difference borrowed.
template <class Cpu> uint32_t DecimalAdjustSubtract(Cpu& c) {
    SpcRegisters& r = c.Regs();
    uint8_t a = r.a;
    if ((r.psw & PswC) == 0 || a > 0x99) {
        a = static_cast<uint8_t>(a - 0x60);
        r.psw &= ~PswC;
    }
    if ((r.psw & PswH) == 0 || (a & 15) > 9)
        a = static_cast<uint8_t>(a - 6);
    r.a = a;
    r.nz = a;
    return Cost(3);
}

template <class Cpu> uint32_t ExchangeNibbles(Cpu& c) {
    SpcRegisters& r = c.Regs();
    r.a = static_cast<uint8_t>((r.a >> 4) | (r.a << 4));
    r.nz = r.a;
    return Cost(5);
}

} // namespace vorlan::apu::spc
