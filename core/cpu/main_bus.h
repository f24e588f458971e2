// The bus of the main CPU for the shared 65C816 instruction code: its static register file, the
// process-wide memory map, and the console's I/O dispatch for pages without host pointers.
#pragma once

#include "core/cpu/w65c816/registers.h"
#include "core/memory/memory_map.h"

#include <cstdint>

namespace vorlan::core {

class Console;

struct MainBus {
    static inline w65c816::CpuRegisters regs;
    static inline Console* console = nullptr;
    static constexpr uint32_t InternalClocks = 6;
    static constexpr bool FetchHighWordFirst = false;

    static w65c816::CpuRegisters& Regs() { return regs; }
    static const uint8_t* ReadBase(uint32_t page) { return MemoryMap::read_base[page]; }
    static uint8_t* WriteBase(uint32_t page) { return MemoryMap::write_base[page]; }
    static uint32_t Cost1(uint32_t page) { return MemoryMap::cost1[page]; }
    static uint32_t Cost2(uint32_t page) { return MemoryMap::cost2[page]; }
    static uint32_t Cost3(uint32_t page) { return MemoryMap::cost3[page]; }
    // Defined beside the handler instantiations in main_cpu.cpp.
    static uint8_t ReadIo(uint32_t address);
    static void WriteIo(uint32_t address, uint8_t value);
    static bool IsIrqAsserted();
    static void RecheckIrq();
    // The halted CPU's repeats of WAI or STP up to the scheduler's next event.
    static void RepeatWhileHalted();
    // Work RAM with its spare bytes: code that runs on past a WRAM page keeps fetching there.
    static bool KnownHostSpan(uintptr_t byte, uintptr_t& begin, uintptr_t& end);
};

} // namespace vorlan::core
