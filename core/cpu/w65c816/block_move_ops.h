// MVN and MVP: one byte per execution. PC returns to the opcode until A has counted down past 0,
// so interrupts and scheduler events fall between the bytes.
#pragma once

#include "core/cpu/w65c816/handler_forms.h"

namespace vorlan::core::w65c816 {

template <class Bus, int Delta> struct BlockMove {
    static constexpr Width Follows = Width::X;
    template <bool M8, bool X8> static void Run(uint32_t op) {
        using W = WidthType<X8>;
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[3] + 2 * Bus::InternalClocks;
        // Operand bytes: destination bank, then source bank.
        r.dbr = (op & 0xFF) << 16;
        const uint32_t source = (op & 0xFF00) << 8;
        const uint8_t value = Read8<Bus>(source | r.x);
        Write8<Bus>(r.dbr | r.y, value);
        r.x = static_cast<W>(r.x + Delta);
        r.y = static_cast<W>(r.y + Delta);
        r.a = static_cast<uint16_t>(r.a - 1);
        if (r.a != 0xFFFF)
            r.pc = static_cast<uint16_t>(r.pc - 1);
        else
            r.pc = static_cast<uint16_t>(r.pc + 2);
    }
};

} // namespace vorlan::core::w65c816
