// The least machine a GSU instruction needs: a core over a fake page table that shows one
// 64 KB ROM array in every bank but bank $01 (a second array) and a 128 KB RAM array in the four
// RAM banks (pointers 0 and 2 at its start, 1 and 3 64 KB on), with room behind both for a fetch or
// a tile past the end.
#pragma once

#include "coprocessors/gsu/gsu_core.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vorlan::coprocessors::tests {

// The STOP opcode fills the ROM, so a program ends where its bytes do.
constexpr uint8_t StopOpcode = 0x00;

struct GsuBench {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000 + 4, StopOpcode);
    std::vector<uint8_t> rom_bank1 = std::vector<uint8_t>(0x10000 + 4, StopOpcode); // bank $01
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x30000 + 4, 0);
    GsuCore core;

    GsuBench() {
        rom_bank1[0] = 0xB1; // what GETB finds at $01:0000
        for (uint32_t i = 0; i < GsuRomPageCount; ++i)
            core.SetRomPage(i, i == 2 || i == 3 ? rom_bank1.data() : rom.data());
        for (uint32_t k = 0; k < GsuRamBankCount; ++k)
            core.SetRamBank(k, ram.data() + (k & 1) * 0x10000);
    }
    GsuRegisters& regs() { return core.Regs(); }

    void Program(std::initializer_list<uint8_t> bytes, uint32_t at = 0) {
        for (const uint8_t b : bytes)
            rom[at++ & 0xFFFF] = b;
    }
    // Starts at `at` as the main CPU would (R15, then GO) and runs one burst. The pipeline's
    // NOP runs first.
    void Run(uint32_t at = 0) {
        core.SetReg(15, at);
        regs().go = gsu_sfr::Go;
        core.Run();
    }
    bool Flag(uint16_t bit) { return (core.PackSfr() & bit) != 0; }
};

// A small deterministic generator for operands.
struct Lcg {
    uint32_t state = 12345;
    uint32_t Next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    uint16_t Word() { return static_cast<uint16_t>(Next()); }
};

} // namespace vorlan::coprocessors::tests
