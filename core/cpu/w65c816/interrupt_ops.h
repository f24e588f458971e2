// BRK, COP, RTI, WAI and STP, and the stack work of a hardware interrupt's entry.
#pragma once

#include "core/cpu/w65c816/register_ops.h"

namespace vorlan::core::w65c816 {

// Pushes the return state (PBR only in native mode, then PC and the status byte) and enters
// bank 0 with interrupts disabled and decimal mode off. In emulation mode bit 4 of the pushed
// status is the break flag: a hardware interrupt pushes it clear, so the handler at the shared
// IRQ/BRK vector can tell the two apart.
template <class Bus> inline void PushInterruptFrame(bool hardware) {
    CpuRegisters& r = Bus::Regs();
    if (!r.e)
        Push8<Bus>(static_cast<uint8_t>(r.pbr >> 16));
    Push16<Bus>(r.pc);
    const uint8_t status = PackStatus(r);
    Push8<Bus>(hardware && r.e ? static_cast<uint8_t>(status & ~0x10) : status);
    r.pbr = 0;
    r.i = 1;
    r.dec = 0;
}

// The entry of an NMI or IRQ, whose vector the caller takes from the cartridge without a bus
// read; the vector fetch costs two accesses of the vector page.
template <class Bus> inline void EnterInterrupt(uint16_t vector) {
    CpuRegisters& r = Bus::Regs();
    r.running_clocks += 2 * Bus::InternalClocks;
    PushInterruptFrame<Bus>(true);
    r.pc = vector;
    r.running_clocks += 2 * Bus::Cost1(PageOf(0x00F000));
    UpdateFetchPage<Bus>();
}

// BRK and COP skip their signature byte and read their vector through the bus.
template <class Bus, uint16_t NativeVector, uint16_t EmulationVector> struct SoftwareInterrupt {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        r.running_clocks = r.fetch_clocks[2];
        r.pc = static_cast<uint16_t>(r.pc + 1);
        PushInterruptFrame<Bus>(false);
        r.pc = Read16<Bus>(r.e ? EmulationVector : NativeVector);
        UpdateFetchPage<Bus>();
    }
};

template <class Bus> using Brk = SoftwareInterrupt<Bus, 0xFFE6, 0xFFFE>;
template <class Bus> using Cop = SoftwareInterrupt<Bus, 0xFFE4, 0xFFF4>;

template <class Bus> struct Rti {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(2);
        const uint8_t old_i = r.i;
        UnpackStatus<Bus>(Pull8<Bus>());
        r.pc = Pull16<Bus>();
        if (!r.e)
            r.pbr = static_cast<uint32_t>(Pull8<Bus>()) << 16;
        UpdateFetchPage<Bus>();
        AfterIrqEnable<Bus>(old_i);
    }
};

// WAI with the IRQ line already asserted goes on at once, whatever I is. Otherwise the halted
// processor runs WAI again at every step until an interrupt line wakes it.
// A halted CPU runs its WAI or STP again and again, at the same cost, until an interrupt wakes
// it; a bus whose frame loop can take those repeats at once says so with RepeatWhileHalted.
template <class Bus> inline void RepeatWhileHalted() {
    if constexpr (requires { Bus::RepeatWhileHalted(); })
        Bus::RepeatWhileHalted();
}

template <class Bus> struct Wai {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(2);
        if (Bus::IsIrqAsserted())
            return;
        r.halted = 1;
        r.pc = static_cast<uint16_t>(r.pc - 1);
        RepeatWhileHalted<Bus>();
    }
};

template <class Bus> struct Stp {
    static void Execute(uint32_t) {
        CpuRegisters& r = Bus::Regs();
        ChargeImplied<Bus>(2);
        r.halted = 1;
        r.pc = static_cast<uint16_t>(r.pc - 1);
        RepeatWhileHalted<Bus>();
    }
};

} // namespace vorlan::core::w65c816
