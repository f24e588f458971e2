// Arithmetic and logic: the 8-bit ALU in every operand form, shifts and increments, the
// 16-bit word operations, multiply, divide and the decimal adjustments.
#pragma once

#include "apu/spc700/private/spc_addressing.h"

namespace vorlan::apu::spc {

enum class Alu : uint8_t { Or, And, Eor, Cmp, Adc, Sbc };

// One ALU step on a register or memory byte r with operand m; returns the new r (CMP
// returns r unchanged). Arithmetic never sets H on this core: ADC and SBC clear it.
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

// DAA works from the two digits of A alone: H and C from the addition are not consulted.
template <class Cpu> uint32_t DecimalAdjustAdd(Cpu& c) {
    SpcRegisters& r = c.Regs();
    uint32_t low = r.a & 15;
    uint32_t high = r.a >> 4;
    uint8_t carry = 0;
    if (low > 9) {
        low -= 10;
        high += 1;
    }
    if (high > 9) {
        high -= 10;
        carry = PswC;
    }
    r.a = static_cast<uint8_t>((high << 4) + low);
    r.psw = static_cast<uint8_t>((r.psw & ~PswC) | carry);
    r.nz = r.a;
    return Cost(3);
}

// DAS: C (clear after a borrow out of the high digit) is trusted, H is not, since no
// arithmetic here sets it: the low digit is corrected when it is not a decimal digit.
template <class Cpu> uint32_t DecimalAdjustSubtract(Cpu& c) {
    SpcRegisters& r = c.Regs();
    if ((r.psw & PswC) == 0 || r.a > 0x99) {
        r.a = static_cast<uint8_t>(r.a - 0x60);
        r.psw &= ~PswC;
    }
    if ((r.a & 15) > 9)
        r.a = static_cast<uint8_t>(r.a - 6);
    r.nz = r.a;
    return Cost(3);
}

template <class Cpu> uint32_t ExchangeNibbles(Cpu& c) {
    SpcRegisters& r = c.Regs();
    r.a = static_cast<uint8_t>((r.a >> 4) | (r.a << 4));
    r.nz = r.a;
    return Cost(5);
}

} // namespace vorlan::apu::spc
