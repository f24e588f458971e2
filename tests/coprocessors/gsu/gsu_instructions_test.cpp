// GSU instructions on a core over a fake page table, one table per family: each row is a
// program (ending in the ROM's STOP fill), the registers, flags and RAM before, what they are
// after, and why the row is there. The adder's flags are checked against a plain reference
// over random operands.
#include "coprocessors/gsu/gsu_core.h"
#include "tests/coprocessors/gsu/gsu_bench.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorlan::coprocessors::tests {
namespace {
// Runs short programs on a GsuBench and compares the machine with what each row expects. A row
// passes through RunCases, which builds a new bench, loads program, registers, flags and RAM, runs
// to the STOP and only then checks. Opcode bytes 0x3D, 0x3E and 0x3F are prefixes that select
// another form of the instruction after them, so many rows differ in that byte alone. The far jump
// and the adder have tests of their own, one because it needs code in the second ROM array, the
// other because its results are computed.
constexpr uint16_t Z = gsu_sfr::Zero;
constexpr uint16_t CY = gsu_sfr::Carry;
constexpr uint16_t S = gsu_sfr::Sign;
constexpr uint16_t OV = gsu_sfr::Overflow;
constexpr uint16_t AllFlags = Z | CY | S | OV;
// Checked flags are masked with AllFlags, so a row's real expectation can never equal this value.
constexpr uint16_t NoCheck = 0xFFFF; // the row does not look at the flags

struct RegValue {
    uint8_t n;
    uint16_t value;
};
// The address is an index into the bench's RAM array: 0x10000 is the first byte of the second 64
// KB, not a wrapped 16-bit address.
struct RamByte {
    uint32_t at;
    uint8_t value;
};

// Only what a row lists is checked. A register or RAM byte missing from out or ram_out may change
// unnoticed, so a row that claims something stays unchanged has to list it.
struct InstructionCase {
    std::vector<uint8_t> program;
    std::vector<RegValue> in;
    uint16_t flags_in; // CY and OV before
    std::vector<RamByte> ram_in;
    std::vector<RegValue> out;
    uint16_t flags; // Z CY S OV after, or NoCheck
    std::vector<RamByte> ram_out;
    const char* why;
};

// Every row gets a new bench, so nothing carries over from one row to the next. The setup must
// come before Run, which itself sets just R15 and the go flag.
void RunCases(const std::vector<InstructionCase>& cases) {
    for (const InstructionCase& c : cases) {
        GsuBench bench;
        bench.rom.assign(bench.rom.size(), StopOpcode);
        uint32_t at = 0;
        for (const uint8_t b : c.program)
            bench.rom[at++] = b;
        for (const RegValue& r : c.in)
            bench.core.SetReg(r.n, r.value);
        bench.regs().sfr = c.flags_in;
        for (const RamByte& b : c.ram_in)
            bench.ram[b.at] = b.value;
        bench.Run(0);
        // Run performs one burst. If go were still set, the program would not have reached its
        // STOP, and the checks below would be looking at an unfinished state.
        EXPECT_EQ(bench.regs().go, 0) << "the program ran to its STOP: " << c.why;
        for (const RegValue& r : c.out)
            EXPECT_EQ(bench.regs().r[r.n], r.value) << "R" << int(r.n) << ": " << c.why;
        if (c.flags != NoCheck)
            EXPECT_EQ(bench.core.PackSfr() & AllFlags, c.flags) << c.why;
        for (const RamByte& b : c.ram_out)
            EXPECT_EQ(bench.ram[b.at], b.value) << "RAM $" << std::hex << b.at << ": " << c.why;
    }
}

TEST(GsuInstructions, Arithmetic) {
    // The low nibble of an opcode names the register or the immediate, and the result goes to R0
    // unless a TO prefix says otherwise. After a subtraction CY set means no borrow: 5 - 3 gives 1
    // with CY clear and 2 with CY set. $8000 - 1 needs no borrow but leaves the signed range, so
    // it sets both CY and OV. INC and DEC report only Z and S here, even when they wrap.
    RunCases({
        {{0x51}, {{0, 0x7FFF}, {1, 1}}, 0, {}, {{0, 0x8000}}, S | OV, {}, "ADD: signed overflow"},
        {{0x51}, {{0, 0xFFFF}, {1, 1}}, 0, {}, {{0, 0x0000}}, Z | CY, {}, "ADD: carry out to 0"},
        {{0x3D, 0x51}, {{0, 1}, {1, 1}}, CY, {}, {{0, 3}}, 0, {}, "ADC adds the carry"},
        {{0x3E, 0x5F}, {{0, 1}}, CY, {}, {{0, 16}}, 0, {}, "ADD #15 ignores the carry"},
        {{0x3F, 0x5F}, {{0, 1}}, CY, {}, {{0, 17}}, 0, {}, "ADC #15"},
        {{0x3E, 0x61}, {{0, 0}}, 0, {}, {{0, 0xFFFF}}, S, {}, "SUB #1 from 0 borrows"},
        {{0x3F, 0x61},
         {{0, 0x1234}, {1, 0x1234}},
         0,
         {},
         {{0, 0x1234}},
         Z | CY,
         {},
         "CMP of equal values writes nothing"},
        {{0x3D, 0x61}, {{0, 5}, {1, 3}}, 0, {}, {{0, 1}}, CY, {}, "SBC with CY clear: one more"},
        {{0x3D, 0x61}, {{0, 5}, {1, 3}}, CY, {}, {{0, 2}}, CY, {}, "SBC with CY set"},
        {{0x61}, {{0, 0x8000}, {1, 1}}, 0, {}, {{0, 0x7FFF}}, CY | OV, {}, "SUB: signed overflow"},
        {{0xB5, 0x13, 0x51},
         {{5, 10}, {1, 7}},
         0,
         {},
         {{3, 17}, {5, 10}, {0, 0}},
         0,
         {},
         "FROM R5, TO R3: R3 = R5 + R1"},
        {{0xD3}, {{3, 0xFFFF}}, 0, {}, {{3, 0}}, Z, {}, "INC wraps to 0"},
        {{0xE3}, {{3, 0}}, 0, {}, {{3, 0xFFFF}}, S, {}, "DEC wraps to $FFFF"},
        {{0xDE}, {{14, 7}}, 0, {}, {{14, 8}}, 0, {}, "INC R14, the last INC register"},
    });
}

TEST(GsuInstructions, LogicShiftsAndBytes) {
    // MERGE puts the high byte of R7 above the high byte of R8: $F000 and $0F00 give $F00F. BIC
    // clears the bits that are set in its operand, so $F0F0 with $FF00 leaves $00F0. The shifts
    // move the bit that falls out into CY: $8001 gives $4000 with CY from LSR, and $0003 with CY
    // from ROL when CY was set before. LOB and HIB take S from bit 7 because their result is a
    // byte.
    RunCases({
        {{0x71}, {{0, 0xF0F0}, {1, 0xFF00}}, 0, {}, {{0, 0xF000}}, S, {}, "AND R1"},
        {{0x3D, 0x71}, {{0, 0xF0F0}, {1, 0xFF00}}, 0, {}, {{0, 0x00F0}}, 0, {}, "BIC R1"},
        {{0x3E, 0x7F}, {{0, 0x00F3}}, 0, {}, {{0, 0x0003}}, 0, {}, "AND #15"},
        {{0x3F, 0x73}, {{0, 0x00F3}}, 0, {}, {{0, 0x00F0}}, 0, {}, "BIC #3"},
        {{0xC1}, {{0, 0x0F00}, {1, 0x8001}}, 0, {}, {{0, 0x8F01}}, S, {}, "OR R1"},
        {{0x3D, 0xC1}, {{0, 0xFFFF}, {1, 0xFFFF}}, 0, {}, {{0, 0}}, Z, {}, "XOR R1"},
        {{0x3E, 0xC8}, {{0, 0x0001}}, 0, {}, {{0, 0x0009}}, 0, {}, "OR #8"},
        {{0x3F, 0xCF}, {{0, 0x000F}}, 0, {}, {{0, 0}}, Z, {}, "XOR #15"},
        {{0x4F}, {{0, 0x00FF}}, 0, {}, {{0, 0xFF00}}, S, {}, "NOT"},
        {{0x70},
         {{7, 0xF000}, {8, 0x0F00}},
         0,
         {},
         {{0, 0xF00F}},
         Z | S | CY | OV,
         {},
         "MERGE: Z is set because the result & $F0F0 is not 0"},
        {{0x70},
         {{7, 0x0F00}, {8, 0x0F00}},
         CY | OV,
         {},
         {{0, 0x0F0F}},
         0,
         {},
         "MERGE with no high nibble: Z, CY, OV clear"},
        // DIV2 shifts as ASR does, rounding odd negative values down, except that -1 gives 0.
        {{0x3D, 0x96}, {{0, 0xFFFD}}, 0, {}, {{0, 0xFFFE}}, S | CY, {}, "DIV2 of -3 is -2"},
        {{0x3D, 0x96}, {{0, 0x9FCF}}, 0, {}, {{0, 0xCFE7}}, S | CY, {}, "DIV2 of $9FCF: $CFE7"},
        {{0x3D, 0x96}, {{0, 0xFFFF}}, 0, {}, {{0, 0x0000}}, Z | CY, {}, "DIV2 of -1 is 0"},
        {{0x3D, 0x96}, {{0, 0xFFFE}}, 0, {}, {{0, 0xFFFF}}, S, {}, "DIV2 of -2 is -1"},
        {{0x3D, 0x96}, {{0, 0x8000}}, 0, {}, {{0, 0xC000}}, S, {}, "DIV2 of -32768"},
        {{0x3D, 0x96}, {{0, 0x0005}}, 0, {}, {{0, 0x0002}}, CY, {}, "DIV2 of 5 is 2"},
        {{0x96}, {{0, 0xFFFD}}, 0, {}, {{0, 0xFFFE}}, S | CY, {}, "ASR of -3 is -2"},
        {{0x96}, {{0, 0xFFFF}}, 0, {}, {{0, 0xFFFF}}, S | CY, {}, "ASR of -1 stays -1"},
        {{0x03}, {{0, 0x8001}}, 0, {}, {{0, 0x4000}}, CY, {}, "LSR"},
        {{0x04}, {{0, 0x8001}}, CY, {}, {{0, 0x0003}}, CY, {}, "ROL takes the carry in"},
        {{0x97}, {{0, 0x0002}}, CY, {}, {{0, 0x8001}}, S, {}, "ROR takes the carry in"},
        {{0x9E}, {{0, 0x1280}}, 0, {}, {{0, 0x0080}}, S, {}, "LOB: S from bit 7 of the byte"},
        {{0xC0}, {{0, 0x0012}}, 0, {}, {{0, 0x0000}}, Z, {}, "HIB: Z of the byte"},
        {{0xC0}, {{0, 0x9012}}, 0, {}, {{0, 0x0090}}, S, {}, "HIB: S from bit 7 of the byte"},
        {{0x95}, {{0, 0x1280}}, 0, {}, {{0, 0xFF80}}, S, {}, "SEX"},
        {{0x4D}, {{0, 0x1280}}, 0, {}, {{0, 0x8012}}, S, {}, "SWAP"},
    });
}

TEST(GsuInstructions, Multiply) {
    // MULT and UMULT use the low bytes only: $FF x 2 is -2 when signed and 510 = $01FE when
    // unsigned, and in $12FE the $12 plays no part. FMULT and LMULT multiply signed words and keep
    // the high half: $4000 x $4000 = $10000000 gives $1000. For 1 x $8001 the product is
    // $FFFF8001, so the high word is $FFFF, R4 gets $8001 and CY is its top bit.
    RunCases({
        {{0x81}, {{0, 0x00FF}, {1, 0x0002}}, 0, {}, {{0, 0xFFFE}}, S, {}, "MULT: -1 x 2"},
        {{0x3D, 0x81}, {{0, 0x00FF}, {1, 0x0002}}, 0, {}, {{0, 0x01FE}}, 0, {}, "UMULT"},
        {{0x3E, 0x8F}, {{0, 0x12FE}}, 0, {}, {{0, 0xFFE2}}, S, {}, "MULT #15: -2 x 15"},
        {{0x3F, 0x8F}, {{0, 0x12FE}}, 0, {}, {{0, 0x0EE2}}, 0, {}, "UMULT #15"},
        {{0x9F}, {{0, 0x4000}, {6, 0x4000}}, 0, {}, {{0, 0x1000}}, 0, {}, "FMULT"},
        {{0x9F}, {{0, 0xC000}, {6, 0x4000}}, 0, {}, {{0, 0xF000}}, S, {}, "FMULT negative"},
        {{0x3D, 0x9F},
         {{0, 0x4000}, {6, 0x4000}, {4, 0x5555}},
         0,
         {},
         {{0, 0x1000}, {4, 0}},
         0,
         {},
         "LMULT: the low word in R4"},
        {{0x3D, 0x9F},
         {{0, 0x0001}, {6, 0x8001}},
         0,
         {},
         {{0, 0xFFFF}, {4, 0x8001}},
         S | CY,
         {},
         "LMULT: CY is bit 15 of the product"},
        {{0x14, 0x3D, 0x9F},
         {{0, 0x4000}, {6, 0x4000}, {4, 0x5555}},
         0,
         {},
         {{4, 0x1000}},
         0,
         {},
         "LMULT into R4: R4 is written before Dreg, so the high word stays"},
    });
}

TEST(GsuInstructions, RamLoadsAndStores) {
    // The same opcode changes meaning with its prefix: $F3 is IWT alone, LM after $3D and SM after
    // $3E, and $A3 is IBT, LMS and SMS in the same way. For the high byte, LM, LDW, STW and SBK
    // flip bit 0 of the address, so $0005 pairs with $0004, while SM adds 1 and pairs $0001 with
    // $0002. The one-byte address of LMS and SMS is doubled: $81 becomes $0102.
    RunCases({
        {{0x3D, 0xF3, 0x01, 0x00},
         {},
         0,
         {{0, 0x34}, {1, 0x12}},
         {{3, 0x3412}},
         NoCheck,
         {},
         "LM at $0001: low byte from $0001, high from $0000"},
        {{0x3E, 0xF3, 0x01, 0x00},
         {{3, 0xABCD}},
         0,
         {},
         {},
         NoCheck,
         {{1, 0xCD}, {2, 0xAB}, {0, 0x00}},
         "SM at $0001: high byte to $0002"},
        {{0x3E, 0xF3, 0xFF, 0xFF},
         {{3, 0xABCD}},
         0,
         {},
         {},
         NoCheck,
         {{0xFFFF, 0xCD}, {0x10000, 0xAB}, {0, 0x00}},
         "SM at $FFFF: no bank carry"},
        {{0x3D, 0xF3, 0xFF, 0xFF},
         {},
         0,
         {{0xFFFF, 0x11}, {0xFFFE, 0x22}},
         {{3, 0x2211}},
         NoCheck,
         {},
         "LM at $FFFF: the high byte from $FFFE"},
        {{0x31},
         {{0, 0xABCD}, {1, 0x0001}},
         0,
         {},
         {},
         NoCheck,
         {{1, 0xCD}, {0, 0xAB}},
         "STW at $0001: high byte to $0000"},
        {{0x3D, 0x31},
         {{0, 0xABCD}, {1, 0x0005}},
         0,
         {},
         {},
         NoCheck,
         {{5, 0xCD}, {4, 0}},
         "STB: the low byte only"},
        {{0x41},
         {{1, 0x0003}},
         0,
         {{3, 0x34}, {2, 0x12}},
         {{0, 0x1234}},
         NoCheck,
         {},
         "LDW at $0003: high byte from $0002"},
        {{0x3D, 0x41}, {{1, 0x0003}}, 0, {{3, 0x34}, {2, 0x12}}, {{0, 0x0034}}, NoCheck, {}, "LDB"},
        {{0x3D, 0xA3, 0x81},
         {},
         0,
         {{0x102, 0x34}, {0x103, 0x12}},
         {{3, 0x1234}},
         NoCheck,
         {},
         "LMS: the address counts in words"},
        {{0x3E, 0xA3, 0x81},
         {{3, 0xABCD}},
         0,
         {},
         {},
         NoCheck,
         {{0x102, 0xCD}, {0x103, 0xAB}},
         "SMS"},
        {{0x3D, 0xF3, 0x05, 0x00, 0xD3, 0xB3, 0x90},
         {},
         0,
         {{5, 0x34}, {4, 0x12}},
         {},
         NoCheck,
         {{5, 0x35}, {4, 0x12}},
         "SBK stores back at the odd LM address, high byte XOR 1"},
        {{0xA3, 0x80}, {}, 0, {}, {{3, 0xFF80}}, NoCheck, {}, "IBT sign-extends"},
        {{0xF3, 0x34, 0x12}, {}, 0, {}, {{3, 0x1234}}, NoCheck, {}, "IWT"},
        {{0x3E, 0xDF, 0x3D, 0xF3, 0x00, 0x00},
         {{0, 0xFF81}},
         0,
         {{0x10000, 0x77}},
         {{3, 0x0077}},
         NoCheck,
         {},
         "RAMB keeps 7 bits; bank 1 is the second pointer"},
    });
}

TEST(GsuInstructions, RomBufferReads) {
    // The byte to fetch sits inside the program itself: $9C is at offset 8, behind STOP bytes, so
    // it is read as data and never executed. GETBH and GETBL replace one half of the source and
    // keep the other, turning $1234 into $9C34 or $129C. In the last row a reload from bank $01
    // would have given $B1, so the 0 shows that only a write to R14 fetches.
    RunCases({
        {{0xFE, 0x08, 0x00, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x9C},
         {},
         0,
         {},
         {{0, 0x009C}},
         NoCheck,
         {},
         "GETB right after IWT R14 sees the byte at the new R14"},
        {{0xFE, 0x08, 0x00, 0x3D, 0xEF, 0x00, 0x00, 0x00, 0x9C},
         {{0, 0x1234}},
         0,
         {},
         {{0, 0x9C34}},
         NoCheck,
         {},
         "GETBH"},
        {{0xFE, 0x08, 0x00, 0x3E, 0xEF, 0x00, 0x00, 0x00, 0x9C},
         {{0, 0x1234}},
         0,
         {},
         {{0, 0x129C}},
         NoCheck,
         {},
         "GETBL"},
        {{0xFE, 0x08, 0x00, 0x3F, 0xEF, 0x00, 0x00, 0x00, 0x9C},
         {},
         0,
         {},
         {{0, 0xFF9C}},
         NoCheck,
         {},
         "GETBS"},
        {{0xA0, 0x81, 0x3F, 0xDF, 0xFE, 0x00, 0x00, 0xEF},
         {},
         0,
         {},
         {{0, 0x00B1}},
         NoCheck,
         {},
         "ROMB keeps 7 bits ($81 is bank 1); the next R14 write reads there"},
        {{0xA0, 0x01, 0x3F, 0xDF, 0xEF},
         {},
         0,
         {},
         {{0, 0x0000}},
         NoCheck,
         {},
         "ROMB alone does not reload the buffer"},
    });
}

TEST(GsuInstructions, JumpsLoopsAndLinks) {
    // R15 runs ahead of the instruction being executed, and the byte after a jump still executes
    // before the target does. A STOP at $0006 therefore leaves $0008, one at the target $0020
    // leaves $0022, and one in the delay slot of a taken jump to $0020 leaves $0021. In the third
    // row the body starts at offset 5, where R13 points, so INC R1 runs three times as R12 counts
    // 3, 2, 1. LINK #3 at offset 0 stores 1 + 3 = 4.
    RunCases({
        {{0xAC, 0x01, 0xFD, 0x20, 0x00, 0x3C},
         {},
         0,
         {},
         {{12, 0}, {15, 0x0008}},
         Z,
         {},
         "LOOP at R12 = 1 leaves 0 and falls through to the STOP after it"},
        {{0xAC, 0x00, 0xFD, 0x20, 0x00, 0x3C},
         {},
         0,
         {},
         {{12, 0xFFFF}, {15, 0x0021}},
         S,
         {},
         "LOOP at R12 = 0 leaves $FFFF and jumps to R13 (the STOP after it in the delay slot)"},
        {{0xAC, 0x03, 0xFD, 0x05, 0x00, 0xD1, 0x3C, 0x01},
         {},
         0,
         {},
         {{1, 3}, {12, 0}},
         NoCheck,
         {},
         "LOOP runs its body R12 times, a NOP in the delay slot"},
        {{0x93, 0x01, 0x01, 0x01},
         {},
         0,
         {},
         {{11, 0x0004}},
         NoCheck,
         {},
         "LINK #3: R11 = address after LINK + 3"},
        {{0xF8, 0x20, 0x00, 0x98, 0x01},
         {},
         0,
         {},
         {{15, 0x0022}},
         NoCheck,
         {},
         "JMP R8: the NOP in the delay slot, then $0020's STOP"},
        {{0xF9, 0x81, 0x00, 0xF0, 0x20, 0x00, 0x3D, 0x99, 0x01},
         {},
         0,
         {},
         {{15, 0x0022}},
         NoCheck,
         {},
         "LJMP R9: R15 from Sreg (and PBR from R9, below)"},
    });
}

TEST(GsuInstructions, LongJumpSetsTheProgramBankFromSevenBits) {
    GsuBench bench;
    // R9 gets $0081 and R0 gets $0020. The bank takes the low 7 bits of R9, so it becomes $01, and
    // R0 supplies the address within it.
    bench.Program({0xF9, 0x81, 0x00, 0xF0, 0x20, 0x00, 0x3D, 0x99, 0x01});
    // Bank $00 holds a STOP at the same offset, so R5 becomes 1 only if the fetch really moved to
    // the other bank.
    bench.rom_bank1[0x20] = 0xD5; // INC R5, then the bank's STOP fill
    bench.Run(0);
    EXPECT_EQ(bench.regs().pbr, 0x01);
    EXPECT_EQ(bench.regs().r[5], 1) << "the jump ran the code of bank $01";
    EXPECT_EQ(bench.regs().go, 0);
}

// Flags of the adder against a plain reference in signed and unsigned arithmetic, over random
// operands, in register and immediate forms.
TEST(GsuInstructions, AdderFlagsMatchAReference) {
    enum class Op { Add, Adc, Sub, Sbc, Cmp };
    struct Form {
        Op op;
        bool immediate;
        std::vector<uint8_t> prefix;
        uint8_t base;
    };
    // For both opcodes no prefix is the plain register form, $3D the register form with carry and
    // $3E the plain immediate. They part at $3F, which is ADC with an immediate for $50 but a
    // register compare for $60.
    const Form forms[] = {
        {Op::Add, false, {}, 0x50},    {Op::Adc, false, {0x3D}, 0x50},
        {Op::Add, true, {0x3E}, 0x50}, {Op::Adc, true, {0x3F}, 0x50},
        {Op::Sub, false, {}, 0x60},    {Op::Sbc, false, {0x3D}, 0x60},
        {Op::Sub, true, {0x3E}, 0x60}, {Op::Cmp, false, {0x3F}, 0x60},
    };
    Lcg lcg;
    for (const Form& form : forms) {
        for (int i = 0; i < 400; ++i) {
            // The first four rounds take $7FFF to $8002, on both sides of the sign change, where
            // signed overflow is decided. Later rounds use random words.
            const uint16_t a = i < 4 ? static_cast<uint16_t>(0x7FFF + i) : lcg.Word();
            // R15 is the program counter, so the register forms take R1-R14.
            const uint32_t n = 1 + lcg.Next() % (form.immediate ? 15 : 14);
            const uint16_t b = form.immediate ? static_cast<uint16_t>(n) : lcg.Word();
            // The carry is set at random for every form, including ADD, SUB and CMP, so a form
            // that wrongly used it would fail as well.
            const bool carry_in = (lcg.Next() & 1) != 0;
            GsuBench bench;
            std::vector<uint8_t> program = form.prefix;
            // The register number or immediate fills the low nibble. It is never 0, so operand b
            // does not share R0 with operand a.
            program.push_back(static_cast<uint8_t>(form.base | n));
            for (size_t k = 0; k < program.size(); ++k)
                bench.rom[k] = program[k];
            // No FROM or TO prefix is used, so R0 is both the first operand and the destination.
            bench.core.SetReg(0, a);
            if (!form.immediate)
                bench.core.SetReg(n, b);
            bench.regs().sfr = carry_in ? CY : 0;
            bench.Run(0);

            // The same bits are read twice, as signed here and as unsigned in a and b. Carry
            // follows from the unsigned result and overflow from the signed one, each in 32 bits,
            // where nothing can wrap.
            const int32_t sa = static_cast<int16_t>(a);
            const int32_t sb = static_cast<int16_t>(b);
            int32_t wide = 0;
            int32_t signed_result = 0;
            const bool adds = form.op == Op::Add || form.op == Op::Adc;
            if (adds) {
                const int32_t in = form.op == Op::Adc && carry_in ? 1 : 0;
                wide = a + b + in;
                signed_result = sa + sb + in;
            } else {
                // The borrow is the inverse of the carry: SBC takes off one more when CY is clear.
                const int32_t borrow = form.op == Op::Sbc && !carry_in ? 1 : 0;
                wide = a - b - borrow;
                signed_result = sa - sb - borrow;
            }
            const uint16_t result = static_cast<uint16_t>(wide);
            // For 3 - 5 wide is -2, so carry is false and the word is $FFFE. A difference of 0 or
            // more leaves carry true.
            const bool carry = adds ? wide > 0xFFFF : wide >= 0;
            // For $7FFF + 1 the signed result is 32768, one past the range, so OV is expected
            // although the unsigned sum gives no carry.
            const bool overflow = signed_result < -32768 || signed_result > 32767;
            const std::string why = "form " + std::to_string(form.base) +
                                    (form.immediate ? " #" : " R") + std::to_string(n) +
                                    " a=" + std::to_string(a) + " b=" + std::to_string(b);
            // CMP leaves the first operand in R0, yet its flags below still have to match the
            // difference that was not stored.
            EXPECT_EQ(bench.regs().r[0], form.op == Op::Cmp ? a : result) << why;
            EXPECT_EQ(bench.Flag(CY), carry) << why;
            EXPECT_EQ(bench.Flag(OV), overflow) << why;
            EXPECT_EQ(bench.Flag(Z), result == 0) << why;
            EXPECT_EQ(bench.Flag(S), (result & 0x8000) != 0) << why;
        }
    }
}

} // namespace
} // namespace vorlan::coprocessors::tests
