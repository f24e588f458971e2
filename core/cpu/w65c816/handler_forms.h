// The shapes shared by the operand instructions: register access at a width, the Z and N flags,
// and the handler forms (read, immediate, store, read-modify-write) that join an addressing mode
// with an operation. A form names the flags its width follows, so the table gives it one handler
// for all four mode blocks, one per accumulator width, one per index width, or one per block.
#pragma once

#include "core/cpu/w65c816/addressing.h"

#include <type_traits>

namespace vorlan::core::w65c816 {

// Which of M and X select a handler's instantiation.
enum class Width { None, M, X, MX };

template <bool Narrow> using WidthType = std::conditional_t<Narrow, uint8_t, uint16_t>;

template <class W> constexpr uint32_t TopBit = sizeof(W) == 1 ? 0x80u : 0x8000u;

template <class W, class Bus> inline void SetNZ(W value) {
    CpuRegisters& r = Bus::Regs();
    r.z = value == 0;
    r.n = static_cast<uint8_t>(value >> (8 * sizeof(W) - 1));
}

template <class W, class Bus> inline W GetA() {
    return static_cast<W>(Bus::Regs().a);
}

// With an 8-bit accumulator only the low byte changes.
template <class W, class Bus> inline void SetA(W value) {
    CpuRegisters& r = Bus::Regs();
    if constexpr (sizeof(W) == 1)
        r.a = static_cast<uint16_t>((r.a & 0xFF00) | value);
    else
        r.a = value;
}

template <template <class, Access, bool> class Mode>
constexpr bool ModeUsesIndexWidth = Mode<void, Access::Read, true>::UsesIndexWidth;

// Accumulator-width operation on a memory operand: Op::Apply<W, Bus>(value).
template <class Bus, template <class, Access, bool> class Mode, class Op> struct ReadM {
    static constexpr Width Follows = ModeUsesIndexWidth<Mode> ? Width::MX : Width::M;
    template <bool M8, bool X8> static void Run(uint32_t op) {
        using W = WidthType<M8>;
        const uint32_t address = Mode<Bus, Access::Read, X8>::Address(op);
        Op::template Apply<W, Bus>(ReadData<W, Bus>(address));
    }
};

// Index-width operation on a memory operand (LDX, LDY, CPX, CPY).
template <class Bus, template <class, Access, bool> class Mode, class Op> struct ReadX {
    static constexpr Width Follows = Width::X;
    template <bool M8, bool X8> static void Run(uint32_t op) {
        using W = WidthType<X8>;
        const uint32_t address = Mode<Bus, Access::Read, X8>::Address(op);
        Op::template Apply<W, Bus>(ReadData<W, Bus>(address));
    }
};

template <class Bus, class Op> struct ImmediateM {
    static constexpr Width Follows = Width::M;
    template <bool M8, bool X8> static void Run(uint32_t op) {
        using W = WidthType<M8>;
        Op::template Apply<W, Bus>(ImmediateOperand<W, Bus>(op));
    }
};

template <class Bus, class Op> struct ImmediateX {
    static constexpr Width Follows = Width::X;
    template <bool M8, bool X8> static void Run(uint32_t op) {
        using W = WidthType<X8>;
        Op::template Apply<W, Bus>(ImmediateOperand<W, Bus>(op));
    }
};

// Store of Source::Value<W, Bus>() at the accumulator width (STA, STZ).
template <class Bus, template <class, Access, bool> class Mode, class Source> struct StoreM {
    static constexpr Width Follows = Width::M;
    template <bool M8, bool X8> static void Run(uint32_t op) {
        using W = WidthType<M8>;
        const uint32_t address = Mode<Bus, Access::Store, X8>::Address(op);
        WriteData<W, Bus>(address, Source::template Value<W, Bus>());
    }
};

// Store at the index width (STX, STY).
template <class Bus, template <class, Access, bool> class Mode, class Source> struct StoreX {
    static constexpr Width Follows = Width::X;
    template <bool M8, bool X8> static void Run(uint32_t op) {
        using W = WidthType<X8>;
        const uint32_t address = Mode<Bus, Access::Store, X8>::Address(op);
        WriteData<W, Bus>(address, Source::template Value<W, Bus>());
    }
};

// Read, modify and write back at the same address and width: Op::Apply<W, Bus>(value) -> W.
template <class Bus, template <class, Access, bool> class Mode, class Op> struct ModifyM {
    static constexpr Width Follows = ModeUsesIndexWidth<Mode> ? Width::MX : Width::M;
    template <bool M8, bool X8> static void Run(uint32_t op) {
        using W = WidthType<M8>;
        const uint32_t address = Mode<Bus, Access::Modify, X8>::Address(op);
        const W value = ReadData<W, Bus>(address);
        WriteData<W, Bus>(address, Op::template Apply<W, Bus>(value));
    }
};

// The accumulator forms of the shifts, rotates, INC and DEC: one byte, one internal operation.
template <class Bus, class Op> struct ModifyA {
    static constexpr Width Follows = Width::M;
    template <bool M8, bool X8> static void Run(uint32_t) {
        using W = WidthType<M8>;
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[1] + Bus::InternalClocks;
        SetA<W, Bus>(Op::template Apply<W, Bus>(GetA<W, Bus>()));
    }
};

// A handler that depends on neither width: Run is H::Execute.
template <class H> struct Plain {
    static constexpr Width Follows = Width::None;
    template <bool M8, bool X8> static void Run(uint32_t op) { H::Execute(op); }
};

} // namespace vorlan::core::w65c816
