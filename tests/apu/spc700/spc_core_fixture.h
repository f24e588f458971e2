// A console with its sound CPU and nothing else, and a way to let SPC700 time pass.
#pragma once

#include "apu/spc700/spc_core.h"
#include "core/console/console.h"

#include <gtest/gtest.h>
#include <memory>

namespace vorlan::apu::test {

// The two as a machine builds them.
struct SpcRig {
    SpcRig()
        : console(std::make_unique<core::Console>()),
          spc(std::make_unique<SpcCore>(console.get())) {}

    // Spins a BRA-to-itself at $0400 (84 clocks a turn) for at least `clocks` master clocks.
    void RunFor(uint32_t clocks) { RunTurns((clocks + 83) / 84); }
    void RunTurns(uint32_t turns) {
        uint8_t* ram = console->SpcRam();
        ram[0x400] = 0x2F;
        ram[0x401] = 0xFE;
        spc->Regs().pc = 0x400;
        for (uint32_t i = 0; i < turns; ++i)
            spc->Step();
    }

    std::unique_ptr<core::Console> console;
    std::unique_ptr<SpcCore> spc;
};

class SpcCoreFixture : public testing::Test, public SpcRig {};

} // namespace vorlan::apu::test
