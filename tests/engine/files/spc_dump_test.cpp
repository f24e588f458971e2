// SPC dumps: the sound state of a fresh save laid out as an SPC file, and the dump numbers.
#include "apu/spc700/spc_core.h"
#include "apu/spc700/spc_registers.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "engine/files/spc_dump.h"
#include "tests/support/counter_rom.h"
#include "tests/support/quiet_host.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace vorlan::engine {
namespace {

TEST(MakeSpcDump, LaysOutTheSoundStateAsAnSpcFile) {
    const std::vector<uint8_t> rom = tests::CounterRom(3);
    tests::QuietHost host;
    core::Machine machine(&host);
    machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
    for (int i = 0; i < 10; ++i)
        machine.RunFrame();
    std::vector<uint8_t> dump;
    ASSERT_TRUE(MakeSpcDump(machine, dump));
    ASSERT_EQ(dump.size(), SpcDumpBytes);
    EXPECT_EQ(std::memcmp(dump.data(), "SNES-SPC700 Sound File Data v0.30", 33), 0);
    EXPECT_EQ(dump[0x21], 0x1A);
    EXPECT_EQ(dump[0x22], 0x1A);
    EXPECT_EQ(dump[0x23], 0x1A);
    EXPECT_EQ(dump[0x24], 30) << "version";
    const apu::SpcRegisters& regs = machine.GetConsole()->Spc()->Regs();
    EXPECT_EQ(dump[0x25] | (dump[0x26] << 8), regs.pc);
    EXPECT_EQ(dump[0x27], regs.a);
    EXPECT_EQ(dump[0x28], regs.x);
    EXPECT_EQ(dump[0x29], regs.y);
    EXPECT_EQ(dump[0x2A], apu::PackedPsw(regs));
    EXPECT_EQ(dump[0x2B], regs.sp);
    const uint8_t* ram = machine.GetConsole()->SpcRam();
    for (uint32_t at = 0; at < 0x10000; ++at) {
        if (at == 0xF2 || (at >= 0xF4 && at <= 0xF7) || (at >= 0xFA && at <= 0xFC))
            continue;
        ASSERT_EQ(dump[0x100 + at], ram[at]) << "sound RAM " << at;
    }
}

TEST(FirstFreeSpcNumber, TakesTheFirstHoleAndGivesUpAfterNineHundredNinetyNine) {
    const std::set<int32_t> taken = {0, 1, 3};
    EXPECT_EQ(FirstFreeSpcNumber([&](int32_t n) { return taken.count(n) != 0; }), 2);
    EXPECT_EQ(FirstFreeSpcNumber([](int32_t n) { return n < 999; }), 999);
    EXPECT_EQ(FirstFreeSpcNumber([](int32_t) { return true; }), -1);
    EXPECT_EQ(FirstFreeSpcNumber([&](int32_t n) { return taken.count(n) != 0; }, 3), 4)
        << "a number taken meanwhile moves the dump on";
    EXPECT_EQ(SpcDumpExtension(0), "000.spc");
    EXPECT_EQ(SpcDumpExtension(42), "042.spc");
    EXPECT_EQ(SpcDumpExtension(999), "999.spc");
}

} // namespace
} // namespace vorlan::engine
