// The main 65C816 interpreter: one static register file, a 1024-entry handler table chosen by
// the M and X flags, instruction fetch through a cached 4 KB fetch page, the running-instruction
// counter that the scheduler reads, the interrupt lines, and the "CPUR" state chunk.
#pragma once

#include "core/cpu/cpu_core.h"
#include "core/cpu/main_bus.h"
#include "core/cpu/w65c816/register_chunk.h"
#include "core/state/state_block.h"

#include <array>
#include <cstdint>

namespace vorlan::core {

class Console;
class StateImage;

class MainCpu final : public CpuCore {
public:
    // Enters itself as the console's cpu. One MainCpu per process: its register file is static.
    explicit MainCpu(Console* console);
    ~MainCpu() override;
    MainCpu(const MainCpu&) = delete;
    MainCpu& operator=(const MainCpu&) = delete;

    void Reset() override;
    // Line 1 NMI (taken on the rising edge), line 2 IRQ (a level); other lines are ignored.
    void SetInterruptLine(int line, bool asserted) override;
    bool IsLineAsserted(int line) const override;
    bool IsWaiting() const override { return MainBus::regs.halted != 0; }
    uint16_t PC() const override { return MainBus::regs.pc; }
    uint16_t D() const override { return MainBus::regs.d; }
    uint16_t A() const override { return MainBus::regs.a; }
    uint16_t X() const override { return MainBus::regs.x; }
    uint16_t Y() const override { return MainBus::regs.y; }
    uint16_t S() const override { return MainBus::regs.s; }
    uint8_t P() const override;
    uint32_t PBR() const override { return MainBus::regs.pbr; }
    uint32_t DBR() const override { return MainBus::regs.dbr; }
    uint32_t PeekCode() const override;
    uint8_t Mode() const override { return MainBus::regs.mode; }
    uint8_t OpenBus() const override { return static_cast<uint8_t>(MainBus::regs.open_bus); }

    // Saves the "CPUR" chunk; AfterLoad restores it (a missing or refused chunk changes nothing).
    void SaveState(StateImage& image);
    void AfterLoad(StateImage& image);

    // Sets every register as a state load does: the mode block, the fetch page and the
    // direct-page penalty follow. For tests and tools; the halt flag is cleared.
    void SetRegisters(const CpuRegisterValues& values);
    CpuRegisterValues Registers() const;

    // One instruction: the 32-bit fetch at fetch base + PC, PC + 1, and the dispatch of the
    // opcode's handler with the three bytes after it. Its cost accumulates in the
    // running-instruction counter.
    static void Step() {
        w65c816::CpuRegisters& r = MainBus::regs;
        if (static_cast<uint16_t>(r.pc - r.fetch_low) > r.fetch_span) [[unlikely]]
            LeaveFetchRange();
        const uint32_t word = w65c816::LoadLe32(r.fetch_base + r.pc);
        r.pc = static_cast<uint16_t>(r.pc + 1);
        r.table[word & 0xFF](word >> 8);
    }
    static uint32_t RunningClocks() { return MainBus::regs.running_clocks; }
    static void AddRunningClocks(uint32_t clocks) { MainBus::regs.running_clocks += clocks; }
    static uint32_t TakeRunningClocks() {
        const uint32_t clocks = MainBus::regs.running_clocks;
        MainBus::regs.running_clocks = 0;
        return clocks;
    }
    // After a change to the costs or the bytes of mapped pages while the console runs (the ROM
    // speed, a board's bank register): the next fetch follows the map as it is now.
    static void FollowMapChange();
    // The register file itself, for the SA-1 board's frame loop and for inspection.
    static w65c816::CpuRegisters& RegisterFile() { return MainBus::regs; }

private:
    static void LeaveFetchRange();
    void TakeInterrupt(int line);
    void Wake();
    void ChargeBetweenInstructions(uint32_t clocks);
    void RegisterState();
    void RederiveAfterLoad();

    StateBlock m_block;
    Console* m_console;
    // The chunk's 24 bytes: loaded here first, checked, then taken into the register file.
    w65c816::RegisterChunk m_chunk{};
};

} // namespace vorlan::core
