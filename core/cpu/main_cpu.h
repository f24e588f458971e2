// The main 65C816 interpreter.
// Stand-in until the interpreter lands: every instruction costs 14 master clocks (a one-byte
// instruction with one internal operation in WRAM) and interrupt-line changes are recorded.
#pragma once

#include "core/cpu/cpu_core.h"

#include <cstdint>
#include <vector>

namespace vorlan::core {

class Console;
class StateImage;

class MainCpu final : public CpuCore {
public:
    explicit MainCpu(Console* console);

    void Reset() override;
    void SetInterruptLine(int line, bool asserted) override;
    bool IsLineAsserted(int line) const override;
    bool IsWaiting() const override { return false; }
    uint16_t PC() const override { return 0; }
    uint16_t D() const override { return 0; }
    uint16_t A() const override { return 0; }
    uint16_t X() const override { return 0; }
    uint16_t Y() const override { return 0; }
    uint16_t S() const override { return 0x01FF; }
    uint8_t P() const override { return 0x34; }
    uint32_t PBR() const override { return 0; }
    uint32_t DBR() const override { return 0; }
    uint32_t PeekCode() const override { return 0; }
    uint8_t Mode() const override { return 3; }
    uint8_t OpenBus() const override { return 0; }

    void SaveState(StateImage& image);
    void AfterLoad(StateImage& image);

    // One instruction; its cost accumulates in the running-instruction counter.
    static void Step() { s_running_clocks += 14; }
    static uint32_t RunningClocks() { return s_running_clocks; }
    static void AddRunningClocks(uint32_t clocks) { s_running_clocks += clocks; }
    static uint32_t TakeRunningClocks() {
        const uint32_t clocks = s_running_clocks;
        s_running_clocks = 0;
        return clocks;
    }

private:
    static inline uint32_t s_running_clocks = 0;
    Console* m_console;
    uint8_t m_lines = 0;
};

} // namespace vorlan::core
