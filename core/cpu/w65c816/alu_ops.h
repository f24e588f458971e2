// Arithmetic and logic on the accumulator and the index registers: ORA, AND, EOR, ADC, SBC with
// their decimal mode, CMP, CPX, CPY and BIT. Each operation is Apply<W, Bus>(operand) at width W.
#pragma once

#include "core/cpu/w65c816/handler_forms.h"

namespace vorlan::core::w65c816 {

// One byte of decimal arithmetic: the adjusted byte, the carry (ADC) or borrow (SBC) it passes
// on, and the byte after the low-digit adjustment only (what the overflow flag is taken from).
struct DecimalByte {
    uint8_t value;
    uint8_t carry;
    uint8_t low_adjusted;
};

constexpr DecimalByte DecimalAddByte(uint8_t a, uint8_t b, uint8_t carry_in) {
    const uint32_t sum = a + b + carry_in;
    const bool half_carry = (a & 0x0F) + (b & 0x0F) + carry_in > 0x0F;
    const uint8_t unadjusted = static_cast<uint8_t>(sum);
    uint8_t s = unadjusted;
    if ((s & 0x0F) > 9 || half_carry)
        s = static_cast<uint8_t>(s + 0x06);
    const uint8_t low_adjusted = s;
    if (unadjusted > 0x99 || sum > 0xFF)
        return {static_cast<uint8_t>(s + 0x60), 1, low_adjusted};
    return {s, 0, low_adjusted};
}

constexpr DecimalByte DecimalSubtractByte(uint8_t a, uint8_t b, uint8_t borrow_in) {
    const int32_t difference = a - b - borrow_in;
    const bool half_borrow = (a & 0x0F) - (b & 0x0F) - borrow_in < 0;
    const bool borrow = difference < 0;
    const uint8_t unadjusted = static_cast<uint8_t>(difference);
    uint8_t d = unadjusted;
    uint8_t borrow_out = 0;
    if ((d & 0x0F) > 9 || half_borrow) {
        d = static_cast<uint8_t>(d - 0x06);
        borrow_out = borrow || unadjusted < 6;
    }
    const uint8_t low_adjusted = d;
    if (unadjusted > 0x99 || borrow) {
        d = static_cast<uint8_t>(d - 0x60);
        borrow_out = 1;
    }
    return {d, borrow_out, low_adjusted};
}

// A whole operand of decimal arithmetic, byte by byte from the low byte: the result, the carry
// or borrow out of the top byte, and that byte's inputs and low-adjusted result.
struct DecimalWord {
    uint32_t value;
    uint8_t carry;
    uint8_t top_a;
    uint8_t top_b;
    uint8_t top_mid;
};

template <class W, DecimalByte (*Step)(uint8_t, uint8_t, uint8_t)>
constexpr DecimalWord DecimalBytes(uint32_t a, uint32_t b, uint8_t carry) {
    DecimalWord word{0, carry, 0, 0, 0};
    for (uint32_t k = 0; k < sizeof(W); ++k) {
        word.top_a = static_cast<uint8_t>(a >> (8 * k));
        word.top_b = static_cast<uint8_t>(b >> (8 * k));
        const DecimalByte out = Step(word.top_a, word.top_b, word.carry);
        word.value |= static_cast<uint32_t>(out.value) << (8 * k);
        word.carry = out.carry;
        word.top_mid = out.low_adjusted;
    }
    return word;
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
            ApplyDecimal<W, Bus>(a, value);
            return;
        }
        const uint32_t sum = a + value + r.c;
        const W result = static_cast<W>(sum);
        r.c = sum > static_cast<W>(~W{0});
        r.v = (~(a ^ value) & (a ^ sum) & TopBit<W>) != 0;
        SetA<W, Bus>(result);
        SetNZ<W, Bus>(result);
    }

    // V from the top byte before its high-digit adjustment.
    template <class W, class Bus> static void ApplyDecimal(uint32_t a, uint32_t value) {
        CpuRegisters& r = Bus::Regs();
        const DecimalWord out = DecimalBytes<W, DecimalAddByte>(a, value, r.c);
        r.c = out.carry;
        r.v = (~(out.top_a ^ out.top_b) & (out.top_a ^ out.top_mid) & 0x80) != 0;
        SetA<W, Bus>(static_cast<W>(out.value));
        SetNZ<W, Bus>(static_cast<W>(out.value));
    }
};

struct Sbc {
    template <class W, class Bus> static void Apply(W value) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t a = GetA<W, Bus>();
        if (r.dec) [[unlikely]] {
            ApplyDecimal<W, Bus>(a, value);
            return;
        }
        const uint32_t difference = a - value - (1u - r.c);
        const W result = static_cast<W>(difference);
        r.c = difference <= static_cast<W>(~W{0}); // nothing was borrowed
        r.v = ((a ^ value) & (a ^ difference) & TopBit<W>) != 0;
        SetA<W, Bus>(result);
        SetNZ<W, Bus>(result);
    }

    template <class W, class Bus> static void ApplyDecimal(uint32_t a, uint32_t value) {
        CpuRegisters& r = Bus::Regs();
        const DecimalWord out =
            DecimalBytes<W, DecimalSubtractByte>(a, value, static_cast<uint8_t>(1u - r.c));
        r.c = static_cast<uint8_t>(1u - out.carry);
        r.v = ((out.top_a ^ out.top_b) & (out.top_a ^ out.top_mid) & 0x80) != 0;
        SetA<W, Bus>(static_cast<W>(out.value));
        SetNZ<W, Bus>(static_cast<W>(out.value));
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
