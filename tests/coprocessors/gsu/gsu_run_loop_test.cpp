// The GSU's run loop and prefixes: the burst length, the delay slot after a jump, R15's wrap in
// its bank, a start from the pipeline, the lifetime of ALT, WITH, TO and FROM, and that each
// ALT mode the GSU leaves undefined runs the instruction of the mode it shares.
#include "coprocessors/gsu/gsu_core.h"
#include "coprocessors/gsu/private/gsu_opcode_rows.h"
#include "tests/coprocessors/gsu/gsu_bench.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::coprocessors::tests {
namespace {
constexpr uint8_t IncR1 = 0xD1;
constexpr uint8_t AltPrefix[4] = {0x01, 0x3D, 0x3E, 0x3F}; // mode 0: a NOP in its place

TEST(GsuRunLoop, ABurstIsExactly227InstructionsOr682AtHighSpeed) {
    for (const uint8_t clsr : {0, 1}) {
        GsuBench bench;
        bench.rom.assign(bench.rom.size(), IncR1); // no STOP anywhere
        bench.regs().clsr = clsr;
        bench.Run(0);
        const uint16_t first = bench.regs().r[1];
        EXPECT_EQ(first, (clsr ? 682 : 227) - 1) << "the pipeline's NOP runs first";
        bench.core.Run();
        EXPECT_EQ(bench.regs().r[1] - first, clsr ? 682 : 227);
        EXPECT_EQ(bench.regs().go, gsu_sfr::Go) << "a spent budget leaves the GSU running";
    }
}

TEST(GsuRunLoop, TheInstructionInABranchDelaySlotTakesItsOperandFromTheTarget) {
    GsuBench bench;
    // BRA +4 (to 6), IWT R3 in the delay slot, three INC R5 skipped, $1234 at the target.
    bench.Program({0x05, 0x04, 0xF3, 0xD5, 0xD5, 0xD5, 0x34, 0x12});
    bench.Run(0);
    EXPECT_EQ(bench.regs().r[3], 0x1234);
    EXPECT_EQ(bench.regs().r[5], 0) << "the skipped bytes did not run";
    // The STOP at the target + 2 ran: the fetch after it leaves R15 two bytes on.
    EXPECT_EQ(bench.regs().r[15], 0x000A) << "execution resumed at the target + 2";
}

TEST(GsuRunLoop, R15WrapsWithinTheProgramBank) {
    GsuBench bench;
    bench.rom_bank1[0xFFFF] = IncR1;
    bench.rom_bank1[0x0000] = 0xD2; // INC R2, then STOP
    bench.core.SetPbr(1);
    bench.Run(0xFFFF);
    EXPECT_EQ(bench.regs().r[1], 1);
    EXPECT_EQ(bench.regs().r[2], 1) << "the byte after $01:FFFF is $01:0000";
    EXPECT_EQ(bench.regs().pbr, 1);
    EXPECT_EQ(bench.regs().r[15], 0x0003);
}

TEST(GsuRunLoop, AStartRunsTheOpcodeLeftInThePipelineFirst) {
    GsuBench bench;
    bench.Program({0x00, 0xD5}); // STOP, then INC R5 (fetched, not run)
    bench.Run(0);
    EXPECT_EQ(bench.regs().go, 0);
    EXPECT_EQ(bench.regs().r[5], 0);
    EXPECT_EQ(bench.regs().sfr & gsu_sfr::Irq, gsu_sfr::Irq) << "STOP sets the IRQ flag";
    bench.Run(0x40); // the ROM's STOP fill at $40
    EXPECT_EQ(bench.regs().r[5], 1) << "the byte after the STOP ran before $40";
    EXPECT_EQ(bench.regs().r[15], 0x0042) << "then the STOP at $40";
}

TEST(GsuRunLoop, StopWithTheInterruptMaskedSetsNoFlag) {
    GsuBench bench;
    bench.regs().cfgr = GsuIrqMasked;
    bench.Run(0);
    EXPECT_EQ(bench.regs().go, 0);
    EXPECT_EQ(bench.regs().sfr & gsu_sfr::Irq, 0);
}

TEST(GsuPrefixes, Alt1BeforeATakenBranchHoldsForTheDelaySlotOnly) {
    GsuBench bench;
    // ALT1, BRA +3 (to 6), ADC R1 in the delay slot; at the target FROM R3, TO R3, ASR (DIV2
    // if ALT1 were still set).
    bench.Program({0x3D, 0x05, 0x03, 0x51, 0xD5, 0xD5, 0xB3, 0x13, 0x96});
    bench.core.SetReg(1, 1);
    bench.core.SetReg(3, 0xFFFF);
    bench.regs().sfr = gsu_sfr::Carry;
    bench.Run(0);
    EXPECT_EQ(bench.regs().r[0], 2) << "the delay slot ran ADC";
    EXPECT_EQ(bench.regs().r[3], 0xFFFF) << "ASR, not DIV2: ALT was cleared after the slot";
    EXPECT_EQ(bench.regs().r[5], 0);
}

TEST(GsuPrefixes, WithThenFromIsMovesAndWithThenToIsMove) {
    GsuBench bench;
    bench.Program({0x23, 0xB5, 0x51}); // WITH R3, FROM R5, ADD R1
    bench.core.SetReg(5, 0x0080);
    bench.core.SetReg(1, 7);
    bench.Run(0);
    EXPECT_EQ(bench.regs().r[3], 0x0080);
    EXPECT_EQ(bench.regs().r[0], 7) << "MOVES ended the prefix: ADD went to R0";
    EXPECT_EQ(bench.core.PackSfr() & (gsu_sfr::Overflow | gsu_sfr::Sign | gsu_sfr::Zero), 0)
        << "the ADD after it set the flags";

    GsuBench moves;
    moves.Program({0x23, 0xB5}); // WITH R3, FROM R5
    moves.core.SetReg(5, 0x0080);
    moves.Run(0);
    EXPECT_EQ(moves.core.PackSfr() & (gsu_sfr::Overflow | gsu_sfr::Sign | gsu_sfr::Zero),
              gsu_sfr::Overflow)
        << "MOVES: OV from bit 7, S from bit 15";

    GsuBench move;
    move.Program({0x23, 0x15, 0x51}); // WITH R3, TO R5, ADD R1
    move.core.SetReg(3, 0x1234);
    move.core.SetReg(1, 7);
    move.Run(0);
    EXPECT_EQ(move.regs().r[5], 0x1234);
    EXPECT_EQ(move.regs().r[3], 0x1234);
    EXPECT_EQ(move.regs().r[0], 7);
}

TEST(GsuPrefixes, ToR15ThenAddJumps) {
    GsuBench bench;
    bench.Program({0x1F, 0x51}); // TO R15, ADD R1
    bench.core.SetReg(0, 0x0020);
    bench.core.SetReg(1, 4);
    bench.Run(0);
    EXPECT_EQ(bench.regs().r[15], 0x0025) << "jumped to $24 (the delay slot held the STOP)";
}

TEST(GsuPrefixes, CacheChangesNothingButThePrefix) {
    GsuBench bench;
    bench.Program({0x23, 0x3D, 0x02, 0x51}); // WITH R3, ALT1, CACHE, ADD R1
    bench.core.SetReg(1, 5);
    bench.core.SetReg(3, 100);
    bench.regs().cbr = 0x1230;
    bench.regs().sfr = gsu_sfr::Carry;
    for (uint32_t i = 0; i < GsuCacheBytes; ++i)
        bench.core.Cache()[i] = static_cast<uint8_t>(i * 7);
    bench.Run(0);
    EXPECT_EQ(bench.regs().r[0], 5) << "ADD R1 into R0: neither WITH R3 nor ALT1 held";
    EXPECT_EQ(bench.regs().r[3], 100);
    EXPECT_EQ(bench.regs().cbr, 0x1230);
    for (uint32_t i = 0; i < GsuCacheBytes; ++i)
        ASSERT_EQ(bench.core.Cache()[i], static_cast<uint8_t>(i * 7));
}

TEST(GsuOpcodeTable, EveryOpcodeHasAHandlerInEveryAltMode) {
    for (uint32_t index = 0; index < GsuOpcodeTable.size(); ++index)
        EXPECT_NE(GsuOpcodeTable[index], nullptr)
            << "opcode $" << std::hex << (index & 0xFF) << " in ALT" << (index >> 8);
}

// Every undefined ALT mode of every opcode, run from a random state next to the mode it shares:
// registers, flags, plot registers and RAM come out the same.
TEST(GsuOpcodeTable, EachSharedModeRunsTheInstructionOfItsTwin) {
    auto run = [](uint32_t opcode, uint32_t mode, uint32_t seed) {
        auto bench = std::make_unique<GsuBench>();
        Lcg lcg{seed};
        for (uint32_t n = 0; n < 15; ++n)
            bench->core.SetReg(n, lcg.Word());
        for (uint8_t& b : bench->ram)
            b = static_cast<uint8_t>(lcg.Next());
        GsuRegisters& r = bench->regs();
        r.sfr = lcg.Word() & (gsu_sfr::Carry | gsu_sfr::Overflow);
        r.scmr = static_cast<uint8_t>(lcg.Next());
        r.scbr = static_cast<uint8_t>(lcg.Next());
        r.por = lcg.Word();
        r.colr = lcg.Word();
        bench->Program({AltPrefix[mode], static_cast<uint8_t>(opcode),
                        static_cast<uint8_t>(lcg.Next()), static_cast<uint8_t>(lcg.Next())});
        bench->Run(0);
        return bench;
    };
    uint32_t checked = 0;
    for (const gsu::GsuOpcodeRow& row : gsu::GsuOpcodeRows) {
        for (uint32_t mode = 0; mode < 4; ++mode) {
            const int32_t twin = row.slots[mode].shares;
            if (twin < 0)
                continue;
            const uint32_t seed = row.opcode * 4 + mode;
            auto a = run(row.opcode, mode, seed);
            auto b = run(row.opcode, static_cast<uint32_t>(twin), seed);
            const GsuRegisters& ra = a->regs();
            const GsuRegisters& rb = b->regs();
            const std::string why =
                std::string(row.mnemonics[mode]) + " in ALT" + std::to_string(mode);
            EXPECT_EQ(ra.r, rb.r) << why;
            EXPECT_EQ(a->core.PackSfr(), b->core.PackSfr()) << why;
            EXPECT_EQ(ra.colr, rb.colr) << why;
            EXPECT_EQ(ra.por, rb.por) << why;
            EXPECT_EQ(ra.rambr, rb.rambr) << why;
            EXPECT_EQ(ra.rombr, rb.rombr) << why;
            EXPECT_EQ(ra.pbr, rb.pbr) << why;
            EXPECT_EQ(ra.last_ram_address, rb.last_ram_address) << why;
            EXPECT_TRUE(a->ram == b->ram) << why;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u);
}

} // namespace
} // namespace vorlan::coprocessors::tests
