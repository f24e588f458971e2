// Pushes and pulls of registers and the status byte, and PEA, PEI and PER.
#pragma once

#include "core/cpu/w65c816/register_ops.h"

namespace vorlan::core::w65c816 {

// PHA at the accumulator width.
template <class Bus> struct PushA {
    static constexpr Width Follows = Width::M;
    template <bool M8, bool X8> static void Run(uint32_t) {
        using W = WidthType<M8>;
        // ChargeImplied assigns running_clocks instead of adding to it, so it has to come before
        // the push: clocks counted earlier would be lost.
        ChargeImplied<Bus>(1);
        PushData<W, Bus>(GetA<W, Bus>());
    }
};

// PHX, PHY at the index width.
template <class Bus, RegisterField Field> struct PushIndex {
    static constexpr Width Follows = Width::X;
    template <bool M8, bool X8> static void Run(uint32_t) {
        using W = WidthType<X8>;
        ChargeImplied<Bus>(1);
        PushData<W, Bus>(static_cast<W>(Bus::Regs().*Field));
    }
};

template <class Bus> struct PullA {
    static constexpr Width Follows = Width::M;
    template <bool M8, bool X8> static void Run(uint32_t) {
        using W = WidthType<M8>;
        ChargeImplied<Bus>(2);
        const W value = PullData<W, Bus>();
        SetA<W, Bus>(value);
        SetNZ<W, Bus>(value);
    }
};

template <class Bus, RegisterField Field> struct PullIndex {
    static constexpr Width Follows = Width::X;
    template <bool M8, bool X8> static void Run(uint32_t) {
        using W = WidthType<X8>;
        ChargeImplied<Bus>(2);
        const W value = PullData<W, Bus>();
        // An 8-bit value is zero-extended here, so a pull with 8-bit index registers clears the
        // high byte of the field.
        Bus::Regs().*Field = value;
        SetNZ<W, Bus>(value);
    }
};

template <class Bus> struct Php {
    static void Execute(uint32_t) {
        ChargeImplied<Bus>(1);
        Push8<Bus>(PackStatus(Bus::Regs()));
    }
};

template <class Bus> struct Phb {
    static void Execute(uint32_t) {
        ChargeImplied<Bus>(1);
        Push8<Bus>(static_cast<uint8_t>(Bus::Regs().dbr >> 16));
    }
};

template <class Bus> struct Phk {
    static void Execute(uint32_t) {
        ChargeImplied<Bus>(1);
        Push8<Bus>(static_cast<uint8_t>(Bus::Regs().pbr >> 16));
    }
};

template <class Bus> struct Phd {
    static void Execute(uint32_t) {
        ChargeImplied<Bus>(1);
        Push16<Bus>(Bus::Regs().d);
    }
};

template <class Bus> struct Plp {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(2);
        const uint8_t old_i = r.i;
        UnpackStatus<Bus>(Pull8<Bus>());
        AfterIrqEnable<Bus>(old_i);
    }
};

template <class Bus> struct Plb {
    static void Execute(uint32_t) {
        ChargeImplied<Bus>(2);
        const uint8_t bank = Pull8<Bus>();
        Bus::Regs().dbr = static_cast<uint32_t>(bank) << 16;
        SetNZ<uint8_t, Bus>(bank);
    }
};

template <class Bus> struct Pld {
    static void Execute(uint32_t) {
        ChargeImplied<Bus>(2);
        const uint16_t value = Pull16<Bus>();
        // D goes through SetDirect, not straight into r.d, so that the direct-page penalty follows
        // its new low byte.
        SetDirect<Bus>(value);
        SetNZ<uint16_t, Bus>(value);
    }
};

template <class Bus> struct Pea {
    static void Execute(uint32_t op) {
        AbsoluteOperand<Bus>(op, 0);
        // The operand itself is pushed, with no read at that address; the cast drops the third
        // byte, which belongs to the next instruction.
        Push16<Bus>(static_cast<uint16_t>(op));
    }
};

template <class Bus> struct Pei {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks);
        // The pointer's address wraps within bank 0: D = $FFF0 with offset $20 reads from $0010.
        Push16<Bus>(Read16<Bus>((r.d + n) & 0xFFFF));
    }
};

// PER pushes the address of the next instruction plus the 16-bit displacement.
template <class Bus> struct Per {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        // PC is already past the opcode on entry, so adding 2 reaches the next instruction, the
        // base of the displacement.
        r.pc = static_cast<uint16_t>(r.pc + 2);
        r.running_clocks = r.fetch_clocks[3] + Bus::InternalClocks;
        // The sum wraps within 16 bits: PER at $8000 with operand $FFFD pushes $8003 + $FFFD =
        // $8000.
        Push16<Bus>(static_cast<uint16_t>(r.pc + op));
    }
};

} // namespace vorlan::core::w65c816
