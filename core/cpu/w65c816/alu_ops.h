// Arithmetic and logic on the accumulator and the index registers: ORA, AND, EOR, ADC, SBC with
// their decimal mode, CMP, CPX, CPY and BIT. Each operation is Apply<W, Bus>(operand) at width W.
#pragma once

#include "core/cpu/w65c816/handler_forms.h"

namespace vorlan::core::w65c816 {

// Decimal ADC and SBC work digit by digit from the lowest, two digits at 8 bits and four at
// 16. SBC adds the operand's complement, so both share one walk: an ADC digit sum above 9 gets
// 6 added and carries; an SBC digit sum that does not carry (the digit borrowed) gets 6
// subtracted. Digits above 9 follow the same steps, as the chip does. V is taken as in binary
// arithmetic from the sum before the top digit's adjustment.
struct DecimalSum {
    uint32_t value;
    uint32_t before_top; // the low digits adjusted, the top digit's raw sum (with its carry)
    uint8_t carry;
};

template <class W, bool Subtract>
constexpr DecimalSum DecimalDigits(uint32_t a, uint32_t addend, uint32_t carry) {
    constexpr uint32_t Digits = 2 * sizeof(W);
    uint32_t value = 0;
    uint32_t before_top = 0;
    for (uint32_t k = 0; k < Digits; ++k) {
        const uint32_t shift = 4 * k;
        uint32_t digit = ((a >> shift) & 0xF) + ((addend >> shift) & 0xF) + carry;
        if (k == Digits - 1)
            before_top = value | digit << shift;
        // Without branches: the digits are data, and a mispredicted jump per digit costs more
        // than the multiply.
        if constexpr (Subtract) {
            carry = digit > 0xF;
            digit -= (carry ^ 1) * 6;
        } else {
            carry = digit > 9;
            digit += carry * 6;
        }
        value |= (digit & 0xF) << shift;
    }
    return {value, before_top, static_cast<uint8_t>(carry)};
}

// ADC adds the operand, SBC its complement; C goes in as the carry of the lowest digit.
template <class W, class Bus, bool Subtract> inline void AddDecimal(uint32_t a, uint32_t addend) {
    CpuRegisters& r = Bus::Regs();
    const DecimalSum out = DecimalDigits<W, Subtract>(a, addend, r.c);
    r.c = out.carry;
    r.v = (~(a ^ addend) & (a ^ out.before_top) & TopBit<W>) != 0;
    SetA<W, Bus>(static_cast<W>(out.value));
    SetNZ<W, Bus>(static_cast<W>(out.value));
}

struct Ora {
    template <class W, class Bus> static void Apply(W value) {
        const W result = static_cast<W>(GetA<W, Bus>() | value);
        SetA<W, Bus>(result);
        SetNZ<W, Bus>(result);
    }
};

struct And {
    template <class W, class Bus> static void Apply(W value) {
        const W result = static_cast<W>(GetA<W, Bus>() & value);
        SetA<W, Bus>(result);
        SetNZ<W, Bus>(result);
    }
};

struct Eor {
    template <class W, class Bus> static void Apply(W value) {
        const W result = static_cast<W>(GetA<W, Bus>() ^ value);
        SetA<W, Bus>(result);
        SetNZ<W, Bus>(result);
    }
};

struct Adc {
    template <class W, class Bus> static void Apply(W value) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t a = GetA<W, Bus>();
        if (r.dec) [[unlikely]] {
            AddDecimal<W, Bus, false>(a, value);
            return;
        }
        const uint32_t sum = a + value + r.c;
        const W result = static_cast<W>(sum);
        r.c = sum > static_cast<W>(~W{0});
        r.v = (~(a ^ value) & (a ^ sum) & TopBit<W>) != 0;
        SetA<W, Bus>(result);
        SetNZ<W, Bus>(result);
    }
};

struct Sbc {
    template <class W, class Bus> static void Apply(W value) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t a = GetA<W, Bus>();
        if (r.dec) [[unlikely]] {
            AddDecimal<W, Bus, true>(a, static_cast<W>(~value));
            return;
        }
        const uint32_t difference = a - value - (1u - r.c);
        const W result = static_cast<W>(difference);
        r.c = difference <= static_cast<W>(~W{0}); // nothing was borrowed
        r.v = ((a ^ value) & (a ^ difference) & TopBit<W>) != 0;
        SetA<W, Bus>(result);
        SetNZ<W, Bus>(result);
    }
};

template <class W, class Bus> inline void Compare(uint32_t reg, W value) {
    CpuRegisters& r = Bus::Regs();
    r.c = reg >= value;
    SetNZ<W, Bus>(static_cast<W>(reg - value));
}

struct Cmp {
    template <class W, class Bus> static void Apply(W value) {
        Compare<W, Bus>(GetA<W, Bus>(), value);
    }
};

struct Cpx {
    template <class W, class Bus> static void Apply(W value) {
        Compare<W, Bus>(static_cast<W>(Bus::Regs().x), value);
    }
};

struct Cpy {
    template <class W, class Bus> static void Apply(W value) {
        Compare<W, Bus>(static_cast<W>(Bus::Regs().y), value);
    }
};

struct Bit {
    template <class W, class Bus> static void Apply(W value) {
        CpuRegisters& r = Bus::Regs();
        r.z = (GetA<W, Bus>() & value) == 0;
        r.n = (value & TopBit<W>) != 0;
        r.v = (value & (TopBit<W> >> 1)) != 0;
    }
};

// BIT # sets Z only.
struct BitImmediate {
    template <class W, class Bus> static void Apply(W value) {
        Bus::Regs().z = (GetA<W, Bus>() & value) == 0;
    }
};

} // namespace vorlan::core::w65c816
