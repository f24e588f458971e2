// Branches, jumps, calls and returns. Every load of PC except by a relative branch ends with the
// fetch-page update; BRA and the conditional branches keep the fetch page.
#pragma once

#include "core/cpu/w65c816/register_ops.h"

namespace vorlan::core::w65c816 {

using FlagField = uint8_t CpuRegisters::*;

// BPL, BMI, BVC, BVS, BCC, BCS, BNE, BEQ: a taken branch costs one internal operation, in both
// modes and whether or not it crosses a page.
template <class Bus, FlagField Flag, uint8_t Taken> struct Branch {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        // On entry PC addresses the operand byte, so this step skips it whether or not the branch
        // is taken, and the displacement counts from the next instruction.
        r.pc = static_cast<uint16_t>(r.pc + 1);
        if (r.*Flag != Taken) {
            r.running_clocks = r.fetch_clocks[2];
            return;
        }
        r.running_clocks = r.fetch_clocks[2] + Bus::InternalClocks;
        // The low byte of op is sign-extended and the sum wraps within the bank. With the opcode
        // at 0x8000 and operand 0xFE, PC goes 0x8001, 0x8002, then back to 0x8000.
        r.pc = static_cast<uint16_t>(r.pc + static_cast<int8_t>(op));
    }
};

template <class Bus> struct Bra {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[2] + Bus::InternalClocks;
        r.pc = static_cast<uint16_t>(r.pc + 1 + static_cast<int8_t>(op));
    }
};

template <class Bus> struct Brl {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[3] + Bus::InternalClocks;
        // A 16-bit displacement needs no sign extension, because the cast keeps the sum modulo
        // 0x10000: from an opcode at 0x8000, operand 0xFFFD gives 0x8001 + 2 + 0xFFFD = 0x18000,
        // which is 0x8000 again.
        r.pc = static_cast<uint16_t>(r.pc + 2 + op);
        UpdateFetchPage<Bus>();
    }
};

template <class Bus> struct JmpAbsolute {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        // Taken before UpdateFetchPage, which may replace fetch_clocks: the jump pays for its
        // bytes at the cost of the page it came from, not of its target.
        r.running_clocks = r.fetch_clocks[3];
        r.pc = static_cast<uint16_t>(op);
        UpdateFetchPage<Bus>();
    }
};

template <class Bus> struct JmlLong {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[4];
        r.pc = static_cast<uint16_t>(op);
        // The bank stays in bits 16 to 23, so that PBR can be ORed with PC to form an address.
        r.pbr = op & 0xFF0000;
        UpdateFetchPage<Bus>();
    }
};

// JMP (a): the pointer is in bank 0.
template <class Bus> struct JmpIndirect {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[3];
        // Read16 adds its own cost to running_clocks, so the assignment above has to come first.
        r.pc = Read16<Bus>(op & 0xFFFF);
        UpdateFetchPage<Bus>();
    }
};

// JMP (a,X): the pointer is in the program bank.
template <class Bus> struct JmpIndexedIndirect {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[3] + Bus::InternalClocks;
        // The mask wraps the indexed address within the program bank: operand 0xFFF0 with X = 0x20
        // reads the pointer at 0x0010.
        r.pc = Read16<Bus>(r.pbr | ((op + r.x) & 0xFFFF));
        UpdateFetchPage<Bus>();
    }
};

template <class Bus> struct JmlIndirect {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[3];
        const uint32_t target = Read24<Bus>(op & 0xFFFF);
        r.pc = static_cast<uint16_t>(target);
        r.pbr = target & 0xFF0000;
        UpdateFetchPage<Bus>();
    }
};

// JSR pushes the address of its own last byte.
template <class Bus> struct JsrAbsolute {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[3] + Bus::InternalClocks;
        // For a JSR at 0x8000 PC is 0x8001 here, so 0x8002 is pushed and RTS adds the missing 1 to
        // resume at 0x8003.
        Push16<Bus>(static_cast<uint16_t>(r.pc + 1));
        r.pc = static_cast<uint16_t>(op);
        UpdateFetchPage<Bus>();
    }
};

template <class Bus> struct JsrIndexedIndirect {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[3] + Bus::InternalClocks;
        Push16<Bus>(static_cast<uint16_t>(r.pc + 1));
        // Read after the push, so a pointer that overlaps the pushed bytes is seen with their new
        // values.
        r.pc = Read16<Bus>(r.pbr | ((op + r.x) & 0xFFFF));
        UpdateFetchPage<Bus>();
    }
};

template <class Bus> struct Jsl {
    static void Execute(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[4] + Bus::InternalClocks;
        // The old bank goes first, before PBR is overwritten, and so lies above the return
        // address, where RTL pulls it last.
        Push8<Bus>(static_cast<uint8_t>(r.pbr >> 16));
        Push16<Bus>(static_cast<uint16_t>(r.pc + 2));
        r.pc = static_cast<uint16_t>(op);
        r.pbr = op & 0xFF0000;
        UpdateFetchPage<Bus>();
    }
};

template <class Bus> struct Rts {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(3);
        // PBR is untouched, so the return stays in the current bank, and a pulled 0xFFFF wraps to
        // 0x0000.
        r.pc = static_cast<uint16_t>(Pull16<Bus>() + 1);
        UpdateFetchPage<Bus>();
    }
};

template <class Bus> struct Rtl {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(2);
        r.pc = static_cast<uint16_t>(Pull16<Bus>() + 1);
        r.pbr = static_cast<uint32_t>(Pull8<Bus>()) << 16;
        // The page number includes the bank, so both PC and PBR must be loaded by now.
        UpdateFetchPage<Bus>();
    }
};

} // namespace vorlan::core::w65c816
