// The SA-1's 65C816: the shared instruction code instantiated a second time on `Sa1Bus`, with
// its reset from CRV, its interrupt entry through CIV and CNV, the IRQ and NMI lines of its
// interrupt word, the wake-up from WAI and STP, and the "SA1R" state chunk.
#pragma once

#include "coprocessors/sa1/sa1_bus.h"
#include "core/cpu/main_cpu.h"
#include "core/cpu/w65c816/register_chunk.h"
#include "core/state/state_block.h"

#include <cstdint>

namespace vorlan::core {
class StateImage;
}

namespace vorlan::coprocessors {

// The SA-1's vectors, in the board's order.
struct Sa1Vectors {
    uint16_t crv = 0; // reset
    uint16_t civ = 0; // IRQ
    uint16_t cnv = 0; // NMI
};

class Sa1Cpu {
public:
    // Keeps a pointer to the vectors, which the board owns. One Sa1Cpu per process: its register
    // file is static.
    explicit Sa1Cpu(const Sa1Vectors* vectors);
    Sa1Cpu(const Sa1Cpu&) = delete;
    Sa1Cpu& operator=(const Sa1Cpu&) = delete;

    // Registers as after power-on, PC from CRV; the interrupt word is cleared.
    void Reset();

    // One instruction; its master clocks accumulate in the running count.
    static void Step() {
        core::w65c816::CpuRegisters& r = Sa1Bus::regs;
        if (static_cast<uint16_t>(r.pc - r.fetch_low) > r.fetch_span) [[unlikely]]
            LeaveFetchRange();
        const uint32_t word = core::w65c816::LoadLe32(r.fetch_base + r.pc);
        r.pc = static_cast<uint16_t>(r.pc + 1);
        r.table[word & 0xFF](word >> 8);
    }
    static uint32_t TakeRunningClocks() {
        const uint32_t clocks = Sa1Bus::regs.running_clocks;
        Sa1Bus::regs.running_clocks = 0;
        return clocks;
    }
    static core::w65c816::CpuRegisters& RegisterFile() { return Sa1Bus::regs; }
    // After a re-mapping of the SA-1's own pages: its next fetch follows the map as it is now.
    static void FollowMapChange();
    static uint32_t InterruptWord() { return Sa1Bus::interrupts; }
    bool IsWaiting() const { return Sa1Bus::regs.halted != 0; }

    // The line operations. Raising the IRQ line (bit 16) wakes a waiting SA-1 and takes the
    // interrupt at once when I is 0; raising the NMI line (bit 17) wakes it and takes the
    // interrupt on the rising edge only. The entry's clocks go into the running count.
    void RaiseIrqLine();
    void RaiseNmiLine();
    void ReleaseLine(uint32_t line) { Sa1Bus::interrupts &= ~line; }
    // A waiting SA-1 goes on after its WAI or STP: PC + 1 and two internal operations.
    void Wake();
    // Pushes the interrupt frame and enters CNV (Sa1NmiLine) or CIV (Sa1IrqLine). Called again
    // by the pushes themselves (a stack in the register window), it enters nothing before the
    // frame is complete.
    void TakeInterrupt(uint32_t line);

    // The "SA1R" chunk: SaveState packs P and appends it; AfterLoad takes it back when present
    // and of the right size (bank bytes only, E as 0 or 1) and rebuilds the fetch page.
    void SaveState(core::StateImage& image);
    void AfterLoad(core::StateImage& image);
    core::StateBlock& Block() { return m_block; }

    // Every register as a state load sets it; for tests and tools. The halt flag is cleared.
    void SetRegisters(const core::CpuRegisterValues& values);
    core::CpuRegisterValues Registers() const;

private:
    static void LeaveFetchRange();
    void RegisterState();
    void RederiveAfterLoad();

    const Sa1Vectors* m_vectors;
    bool m_entering = false;     // inside TakeInterrupt's pushes
    bool m_nmi_deferred = false; // an NMI raised by those pushes
    core::StateBlock m_block;
    core::w65c816::RegisterChunk m_chunk{};
};

} // namespace vorlan::coprocessors
