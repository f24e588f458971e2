// Instructions on registers and flags: transfers, INX/INY/DEX/DEY, the flag instructions, REP,
// SEP, XCE, XBA, NOP and WDM.
#pragma once

#include "core/cpu/w65c816/handler_forms.h"

namespace vorlan::core::w65c816 {

using RegisterField = uint16_t CpuRegisters::*;

template <class Bus> inline void ChargeImplied(uint32_t internal_operations) {
    CpuRegisters& r = Bus::Regs();
    r.running_clocks = r.fetch_clocks[1] + internal_operations * Bus::InternalClocks;
}

// TAX, TAY, TSX, TXY, TYX: the low byte with 8-bit index registers, all 16 bits otherwise.
template <class Bus, RegisterField Destination, RegisterField Source> struct TransferToIndex {
    static constexpr Width Follows = Width::X;
    template <bool M8, bool X8> static void Run(uint32_t) {
        using W = WidthType<X8>;
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(1);
        const W value = static_cast<W>(r.*Source);
        r.*Destination = value;
        SetNZ<W, Bus>(value);
    }
};

// TXA, TYA: at the accumulator width.
template <class Bus, RegisterField Source> struct TransferToA {
    static constexpr Width Follows = Width::M;
    template <bool M8, bool X8> static void Run(uint32_t) {
        using W = WidthType<M8>;
        ChargeImplied<Bus>(1);
        const W value = static_cast<W>(Bus::Regs().*Source);
        SetA<W, Bus>(value);
        SetNZ<W, Bus>(value);
    }
};

// TSC, TDC: always 16 bits.
template <class Bus, RegisterField Source> struct TransferWordToA {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(1);
        r.a = r.*Source;
        SetNZ<uint16_t, Bus>(r.a);
    }
};

template <class Bus> struct Tcd {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(1);
        SetDirect<Bus>(r.a);
        SetNZ<uint16_t, Bus>(r.a);
    }
};

// TCS, TXS: in emulation mode S stays in page 1.
template <class Bus, RegisterField Source> struct TransferToS {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(1);
        const uint16_t value = r.*Source;
        r.s = r.e ? static_cast<uint16_t>(0x0100 | (value & 0xFF)) : value;
    }
};

template <class Bus, RegisterField Field, int Delta> struct StepIndex {
    static constexpr Width Follows = Width::X;
    template <bool M8, bool X8> static void Run(uint32_t) {
        using W = WidthType<X8>;
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(1);
        const W value = static_cast<W>(r.*Field + Delta);
        r.*Field = value;
        SetNZ<W, Bus>(value);
    }
};

template <class Bus, uint8_t CpuRegisters::*Flag, uint8_t Value> struct SetFlag {
    static void Execute(uint32_t) {
        ChargeImplied<Bus>(1);
        Bus::Regs().*Flag = Value;
    }
};

template <class Bus> struct Cli {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(1);
        const uint8_t old_i = r.i;
        r.i = 0;
        AfterIrqEnable<Bus>(old_i);
    }
};

// REP and SEP: bits 5 and 4 of the operand act on the mode block.
template <class Bus, bool SetBits> struct ChangeStatus {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.pc = static_cast<uint16_t>(r.pc + 1);
        r.running_clocks = r.fetch_clocks[2] + Bus::InternalClocks;
        const uint8_t mask = static_cast<uint8_t>(op);
        const uint8_t old_i = r.i;
        const auto apply = [mask](uint8_t& flag, uint8_t bit) {
            if (mask & bit)
                flag = SetBits ? 1 : 0;
        };
        apply(r.c, 0x01);
        apply(r.z, 0x02);
        apply(r.i, 0x04);
        apply(r.dec, 0x08);
        apply(r.v, 0x40);
        apply(r.n, 0x80);
        const uint8_t mode_bits = (mask >> 4) & 3;
        SetModeBlock<Bus>(SetBits ? static_cast<uint8_t>(r.mode | mode_bits)
                                  : static_cast<uint8_t>(r.mode & ~mode_bits));
        if constexpr (!SetBits)
            AfterIrqEnable<Bus>(old_i);
    }
};

// XCE: entering emulation mode forces 8-bit registers and puts S in page 1; leaving it changes
// nothing else, so M and X stay 1.
template <class Bus> struct Xce {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(1);
        const uint8_t carry = r.c;
        r.c = r.e;
        r.e = carry;
        if (r.e) {
            r.s = static_cast<uint16_t>(0x0100 | (r.s & 0xFF));
            SetModeBlock<Bus>(ModeM | ModeX);
        }
    }
};

template <class Bus> struct Xba {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(2);
        r.a = static_cast<uint16_t>(r.a << 8 | r.a >> 8);
        SetNZ<uint8_t, Bus>(static_cast<uint8_t>(r.a));
    }
};

template <class Bus> struct Nop {
    static void Execute(uint32_t) { ChargeImplied<Bus>(1); }
};

// WDM: a two-byte no-op.
template <class Bus> struct Wdm {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(1);
        r.pc = static_cast<uint16_t>(r.pc + 1);
    }
};

} // namespace vorlan::core::w65c816
