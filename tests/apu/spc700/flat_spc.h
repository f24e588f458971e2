// A bare SPC700 on a flat 64 KiB memory: no I/O registers, no boot area, no boot program.
// It runs the same instruction handlers as the console core.
#pragma once

#include "apu/spc700/private/spc_opcode_rows.h"
#include "apu/spc700/spc_registers.h"

#include <array>
#include <cstdint>

namespace vorlan::apu::test {

struct FlatSpc {
    SpcRegisters regs;
    std::array<uint8_t, 65536> ram{};

    SpcRegisters& Regs() { return regs; }
    uint8_t* Ram() { return ram.data(); }
    uint8_t ReadMemory(uint16_t address) { return ram[address]; }
    void WriteMemory(uint16_t address, uint8_t value) { ram[address] = value; }
    uint32_t RunIplBoot() { return 0; }

    // One instruction, as the console core steps: returns its cost in master clocks.
    uint32_t Step() {
        static constexpr auto Table = spc::MakeHandlerTable<FlatSpc>();
        const uint8_t opcode = ram[regs.pc];
        regs.pc = static_cast<uint16_t>(regs.pc + 1);
        return Table[opcode](*this);
    }
};

} // namespace vorlan::apu::test
