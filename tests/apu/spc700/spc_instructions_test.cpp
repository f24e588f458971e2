// The instruction rules particular to this core, on the flat test memory: the one-byte N/Z
// result, the 16-bit flag rule, H from bits 3 and 11, DIV, the decimal adjustments, BRK,
// SLEEP and STOP, the vector calls and the direct-page pointer at $FF. Expected values are
// worked out by hand.
#include "tests/apu/spc700/flat_spc.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::apu {
namespace {

// One byte of memory, used both to set up a case and to check it afterwards. Words take two
// entries, low byte first: {0xFFDE, 0x34} and {0xFFDF, 0x12} make TCALL 0 jump to $1234.
struct RamByte {
    // A full 16-bit address, not an offset in the direct page: a case that sets P has to name
    // $01FF itself for the operand $FF.
    uint16_t address;
    uint8_t value;
};

// The entries of Cases are filled in by position, so the order of the fields here is the order of
// the values there. Many neighbouring fields are plain integers, so a field moved or inserted can
// shift the meaning of every entry and still compile.
struct InstructionCase {
    // Printed with every failed check and the only thing that names the case, since no index is
    // printed; it has to be recognisable on its own.
    const char* why;
    // Where the program is placed and where PC starts. The wrapping branch needs $0000: PC is 2
    // after the two bytes, and the offset $FC (-4) takes it to $FFFE.
    uint16_t origin;
    // Raw opcode and operand bytes, covering as many instructions as `steps` runs.
    std::vector<uint8_t> program;
    // Memory before the run; bytes not listed are 0. Some entries are decoys: [dp+X] at $FF finds
    // $03 at $0100 but $09 at $0000, so a pointer wrapping inside the page would load $A5 from
    // $0900 instead of $5A from $0300.
    std::vector<RamByte> ram;
    // Y is the high byte of the pair YA: A = $34 and Y = $12 make $1234, which DIV by X = $10
    // turns into quotient $123 and remainder 4, so A = $23, Y = $04. `sp` is the low byte of a
    // stack address in page 1, so a pop with $FE reads $01FF.
    uint8_t a, x, y, sp, psw;
    // The number of Step calls. It is 2 where a second instruction is needed to set up or show the
    // effect, as when BEQ proves that RETI restored Z.
    uint32_t steps;
    // Expected afterwards.
    int32_t want_a, want_y;     // Any: not checked
    // Only the CPU's flags are masked before the comparison, so a bit set in want_psw but not in
    // psw_mask can never match. A mask of 0 with a wanted 0 leaves the flags unchecked.
    uint8_t psw_mask, want_psw; // PSW bits checked, and their values
    // PC after the last step. Branch offsets count from the next instruction: the three-byte CBNE
    // at $400 with offset 5 ends at $403 + 5 = $408.
    uint16_t want_pc;
    // The total over all steps, in SPC700 cycles rather than the clocks that Step returns. MOV
    // A,#imm followed by PUSH PSW is 2 + 4 = 6.
    uint32_t want_cycles;
    // Only the bytes listed are checked, so a stray write elsewhere goes unseen. An expected 0 is
    // therefore worth listing: BRK names $01EF and $01EE to show that nothing was pushed there.
    std::vector<RamByte> want_ram;
};

// Lies outside 0 to 255, so it cannot be mistaken for a register value. This is why want_a and
// want_y are wider than the registers.
constexpr int32_t Any = -1;

// One case per entry reads better than one value per line.
// clang-format off
const InstructionCase Cases[] = {
    // H was once expected clear here, when arithmetic never set it; the carry runs through
    // bit 11 on its way out, so H is set.
    {"ADDW $FFFF + 1 wraps YA to 0 with Z, C and H", 0x400, {0x7A, 0x10},
     {{0x10, 0x01}, {0x11, 0}}, 0xFF, 0, 0xFF, 0xFF, 0, 1, 0x00, 0x00,
     PswN | PswV | PswH | PswZ | PswC, PswZ | PswC | PswH, 0x402, 5, {}},
    {"ADDW $0FFF + 1 carries out of bit 11 into H only", 0x400, {0x7A, 0x10},
     {{0x10, 0x01}, {0x11, 0}}, 0xFF, 0, 0x0F, 0xFF, 0, 1, 0x00, 0x10,
     PswN | PswV | PswH | PswZ | PswC, PswH, 0x402, 5, {}},
    {"ADDW $00FF + 1 carries out of bit 7 only: H is clear", 0x400, {0x7A, 0x10},
     {{0x10, 0x01}, {0x11, 0}}, 0xFF, 0, 0x00, 0xFF, PswH, 1, 0x00, 0x01,
     PswN | PswV | PswH | PswZ | PswC, 0, 0x402, 5, {}},
    {"SUBW $1234 - $0111 borrows nowhere: H and C set", 0x400, {0x9A, 0x10},
     {{0x10, 0x11}, {0x11, 0x01}}, 0x34, 0, 0x12, 0xFF, 0, 1, 0x23, 0x11,
     PswN | PswZ | PswC | PswH, PswC | PswH, 0x402, 5, {}},
    {"SUBW $1000 - 1 borrows out of bit 11: H clear, C set", 0x400, {0x9A, 0x10},
     {{0x10, 0x01}, {0x11, 0}}, 0x00, 0, 0x10, 0xFF, PswH, 1, 0xFF, 0x0F,
     PswN | PswZ | PswC | PswH, PswC, 0x402, 5, {}},
    {"SUBW 0 - 1 borrows to $FFFF with N", 0x400, {0x9A, 0x10}, {{0x10, 0x01}, {0x11, 0}}, 0, 0,
     0, 0xFF, PswC, 1, 0xFF, 0xFF, PswN | PswZ | PswC | PswH, PswN, 0x402, 5, {}},
    {"CMPW of equal words sets Z and C and keeps YA", 0x400, {0x5A, 0x10},
     {{0x10, 0x34}, {0x11, 0x12}}, 0x34, 0, 0x12, 0xFF, 0, 1, 0x34, 0x12, PswN | PswZ | PswC,
     PswZ | PswC, 0x402, 4, {}},
    {"DIV by X = 0 gives $FF in A and Y with V and N", 0x400, {0x9E}, {}, 0x34, 0, 0x12, 0xFF, 0,
     1, 0xFF, 0xFF, PswN | PswV | PswZ, PswN | PswV, 0x401, 12, {}},
    {"DIV with a quotient past 255 keeps its low byte, sets V", 0x400, {0x9E}, {}, 0x34, 0x10,
     0x12, 0xFF, 0, 1, 0x23, 0x04, PswN | PswV | PswZ, PswV, 0x401, 12, {}},
    {"DIV leaves H and C alone", 0x400, {0x9E}, {}, 0x10, 0x04, 0x00, 0xFF, PswH | PswC, 1, 0x04,
     0x00, PswH | PswC | PswV, PswH | PswC, 0x401, 12, {}},
    {"MUL giving $00FF leaves Z and N clear", 0x400, {0xCF}, {}, 0xFF, 0, 0x01, 0xFF, 0, 1, 0xFF,
     0x00, PswN | PswZ, 0, 0x401, 9, {}},
    {"MUL $FF x $FF = $FE01 sets N from bit 15", 0x400, {0xCF}, {}, 0xFF, 0, 0xFF, 0xFF, 0, 1, 0x01,
     0xFE, PswN | PswZ, PswN, 0x401, 9, {}},
    {"MUL giving 0 sets Z", 0x400, {0xCF}, {}, 0x00, 0, 0x12, 0xFF, 0, 1, 0x00, 0x00, PswN | PswZ,
     PswZ, 0x401, 9, {}},
    {"MOVW YA,dp of $8000 sets N", 0x400, {0xBA, 0x10}, {{0x10, 0x00}, {0x11, 0x80}}, 1, 0, 1,
     0xFF, 0, 1, 0x00, 0x80, PswN | PswZ, PswN, 0x402, 5, {}},
    {"DAA on $9A gives $00 with C", 0x400, {0xDF}, {}, 0x9A, 0, 0, 0xFF, 0, 1, 0x00, Any,
     PswC | PswZ | PswN, PswC | PswZ, 0x401, 3, {}},
    {"DAA on $0F gives $15", 0x400, {0xDF}, {}, 0x0F, 0, 0, 0xFF, 0, 1, 0x15, Any, PswC | PswZ, 0,
     0x401, 3, {}},
    // This case once said DAA ignores H and C and left $12 alone: but $12 with both set is
    // what ADC leaves of 99 + 79 = 178, and only the carries tell that.
    {"DAA with H and C in adds $66 and keeps C: 99 + 79 = 178", 0x400, {0xDF}, {}, 0x12, 0, 0,
     0xFF, PswH | PswC, 1, 0x78, Any, PswC | PswH, PswC | PswH, 0x401, 3, {}},
    {"DAA with H in corrects a low digit of 2: 09 + 09 = 18", 0x400, {0xDF}, {}, 0x12, 0, 0, 0xFF,
     PswH, 1, 0x18, Any, PswC | PswH, PswH, 0x401, 3, {}},
    {"DAA with C in corrects the high digit: 90 + 90 = 180", 0x400, {0xDF}, {}, 0x20, 0, 0, 0xFF,
     PswC, 1, 0x80, Any, PswC | PswN, PswC | PswN, 0x401, 3, {}},
    {"DAA on valid digits without carries changes nothing", 0x400, {0xDF}, {}, 0x45, 0, 0, 0xFF,
     0, 1, 0x45, Any, PswC | PswZ, 0, 0x401, 3, {}},
    {"DAS with C clear borrows a hundred: 00 - 01 = 99", 0x400, {0xBE}, {}, 0xFF, 0, 0, 0xFF, 0, 1,
     0x99, Any, PswC | PswN, PswN, 0x401, 3, {}},
    {"DAS corrects a low digit past 9: 10 - 01 = 09", 0x400, {0xBE}, {}, 0x0F, 0, 0, 0xFF, PswC,
     1, 0x09, Any, PswC, PswC, 0x401, 3, {}},
    // This case once expected H clear: but bit 3 carries out here, and DAA needs to know.
    {"ADC on $0F + 1 carries out of bit 3 into H", 0x400, {0x88, 0x01}, {}, 0x0F, 0, 0, 0xFF, 0, 1,
     0x10, Any, PswH | PswC | PswV, PswH, 0x402, 2, {}},
    {"ADC $08 + $07 + C carries out of bit 3 only through the carry in", 0x400, {0x88, 0x07}, {},
     0x08, 0, 0, 0xFF, PswC, 1, 0x10, Any, PswH | PswC | PswV, PswH, 0x402, 2, {}},
    {"ADC with no carry out of bit 3 clears an old H", 0x400, {0x88, 0x70}, {}, 0x0F, 0, 0, 0xFF,
     PswH, 1, 0x7F, Any, PswH | PswC | PswV, 0, 0x402, 2, {}},
    {"SBC $15 - $03 borrows nowhere: H set with C", 0x400, {0xA8, 0x03}, {}, 0x15, 0, 0, 0xFF,
     PswC, 1, 0x12, Any, PswH | PswC | PswV, PswH | PswC, 0x402, 2, {}},
    {"SBC $10 - 0 with a borrow in borrows out of bit 3: H clear", 0x400, {0xA8, 0x00}, {}, 0x10,
     0, 0, 0xFF, PswH, 1, 0x0F, Any, PswH | PswC | PswV, PswC, 0x402, 2, {}},
    {"DAS with C and H set (no borrow) changes nothing: 45 - 23 = 22", 0x400, {0xBE}, {}, 0x22, 0,
     0, 0xFF, PswC | PswH, 1, 0x22, Any, PswC | PswH, PswC | PswH, 0x401, 3, {}},
    {"DAS with H clear corrects a low digit of 9 or less: 20 - 01 = 19", 0x400, {0xBE}, {}, 0x1F,
     0, 0, 0xFF, PswC, 1, 0x19, Any, PswC | PswH, PswC, 0x401, 3, {}},
    {"ADC $7F + 1 overflows into N and V", 0x400, {0x88, 0x01}, {}, 0x7F, 0, 0, 0xFF, 0, 1, 0x80,
     Any, PswN | PswV | PswZ | PswC, PswN | PswV, 0x402, 2, {}},
    {"SBC $80 - 1 with no borrow in overflows into V", 0x400, {0xA8, 0x01}, {}, 0x80, 0, 0, 0xFF,
     PswC, 1, 0x7F, Any, PswN | PswV | PswC | PswH, PswV | PswC, 0x402, 2, {}},
    {"SBC 0 - 1 with a borrow in gives $FE, C clear", 0x400, {0xA8, 0x01}, {}, 0x00, 0, 0, 0xFF, 0,
     1, 0xFE, Any, PswN | PswC, PswN, 0x402, 2, {}},
    {"POP PSW can set H", 0x400, {0x8E}, {{0x1FF, PswH}}, 0, 0, 0, 0xFE, 0, 1, Any, Any, PswH,
     PswH, 0x401, 4, {}},
    {"CLRV clears H with V", 0x400, {0xE0}, {}, 0, 0, 0, 0xFF, PswV | PswH | PswC, 1, Any, Any,
     PswV | PswH | PswC, PswC, 0x401, 2, {}},
    {"PUSH PSW pushes N and Z folded from the last result", 0x400, {0xE8, 0x80, 0x0D}, {}, 0, 0, 0,
     0xFF, PswZ | PswC, 2, 0x80, Any, PswN | PswZ, PswN, 0x403, 6, {{0x1FF, PswN | PswC}}},
    {"RETI restores a Z that BEQ then takes", 0x400, {0x7F, 0xF0, 0x02},
     {{0x1FD, PswZ}, {0x1FE, 0x01}, {0x1FF, 0x04}}, 0, 0, 0, 0xFC, 0, 2, Any, Any, PswZ, PswZ,
     0x405, 10, {}},
    {"POP A sets no flag", 0x400, {0xAE}, {{0x1FF, 0x00}}, 5, 0, 0, 0xFE, 0, 1, 0x00, Any,
     PswZ | PswN, 0, 0x401, 4, {}},
    {"MOV SP,X sets no flag", 0x400, {0xBD}, {}, 0, 0x00, 0, 0xFF, 0, 1, Any, Any, PswZ, 0, 0x401,
     2, {}},
    {"BRK changes nothing but PC and time", 0x400, {0x0F}, {}, 1, 2, 3, 0xEF, 0, 1, 1, 3, 0xFF, 0,
     0x401, 8, {{0x1EF, 0}, {0x1EE, 0}}},
    {"SLEEP does not halt: PC moves to the next byte", 0x400, {0xEF}, {}, 0, 0, 0, 0xFF, 0, 1, Any,
     Any, 0, 0, 0x401, 3, {}},
    {"STOP outside the boot area costs nothing", 0x400, {0xFF}, {}, 0, 0, 0, 0xFF, 0, 1, Any, Any,
     0, 0, 0x401, 0, {}},
    {"TCALL 0 jumps through $FFDE/$FFDF and pushes the next PC", 0x400, {0x01},
     {{0xFFDE, 0x34}, {0xFFDF, 0x12}}, 0, 0, 0, 0xFF, 0, 1, Any, Any, 0, 0, 0x1234, 8,
     {{0x1FF, 0x04}, {0x1FE, 0x01}}},
    {"TCALL 15 jumps through $FFC0/$FFC1", 0x400, {0xF1}, {{0xFFC0, 0x78}, {0xFFC1, 0x56}}, 0, 0,
     0, 0xFF, 0, 1, Any, Any, 0, 0, 0x5678, 8, {}},
    {"PCALL jumps into the top page", 0x400, {0x4F, 0x20}, {}, 0, 0, 0, 0xFF, 0, 1, Any, Any, 0, 0,
     0xFF20, 6, {{0x1FF, 0x04}, {0x1FE, 0x02}}},
    {"[dp+X] at $FF with P clear takes its high byte from $0100", 0x400, {0xE7, 0xFF},
     {{0x00FF, 0x00}, {0x0100, 0x03}, {0x0000, 0x09}, {0x0300, 0x5A}, {0x0900, 0xA5}}, 0, 0, 0,
     0xEF, 0, 1, 0x5A, Any, 0, 0, 0x402, 6, {}},
    {"[dp]+Y at $FF takes its high byte from $0100", 0x400, {0xF7, 0xFF},
     {{0x00FF, 0x10}, {0x0100, 0x03}, {0x0000, 0x09}, {0x0311, 0x66}, {0x0911, 0x99}}, 0, 0, 1,
     0xEF, 0, 1, 0x66, 1, 0, 0, 0x402, 6, {}},
    {"MOVW YA,dp at $FF with P set takes its high byte from $0200", 0x400, {0xBA, 0xFF},
     {{0x01FF, 0x34}, {0x0200, 0x12}, {0x0100, 0x77}}, 0, 0, 0, 0xEF, PswP, 1, 0x34, 0x12, 0, 0,
     0x402, 5, {}},
    {"INCW at $FF carries into the next page's byte", 0x400, {0x3A, 0xFF},
     {{0x00FF, 0xFF}, {0x0100, 0x12}}, 0, 0, 0, 0xEF, 0, 1, Any, Any, PswZ | PswN, 0, 0x402, 6,
     {{0x00FF, 0x00}, {0x0100, 0x13}, {0x0000, 0x00}}},
    {"dp+X wraps inside the direct page", 0x400, {0xF4, 0xF0}, {{0x0010, 0x77}, {0x0110, 0x88}}, 0,
     0x20, 0, 0xFF, 0, 1, 0x77, Any, 0, 0, 0x402, 4, {}},
    {"!abs+X wraps at the end of memory", 0x400, {0xF5, 0xF0, 0xFF}, {{0x0010, 0x66}}, 0, 0x20, 0,
     0xFF, 0, 1, 0x66, Any, 0, 0, 0x403, 5, {}},
    {"(X)+ stores, then steps X past $FF to 0", 0x400, {0xAF}, {}, 0x42, 0xFF, 0, 0xFF, 0, 1, 0x42,
     Any, 0, 0, 0x401, 4, {{0x00FF, 0x42}}},
    {"a branch below $0000 wraps to the top of memory", 0x0000, {0x2F, 0xFC}, {}, 0, 0, 0, 0xFF, 0,
     1, Any, Any, 0, 0, 0xFFFE, 4, {}},
    {"CBNE branches when A differs and leaves the flags", 0x400, {0x2E, 0x10, 0x05},
     {{0x10, 0x02}}, 0x01, 0, 0, 0xFF, PswZ, 1, 0x01, Any, PswZ | PswC, PswZ, 0x408, 7, {}},
    {"DBNZ Y from 1 falls through", 0x400, {0xFE, 0x05}, {}, 0, 0, 1, 0xFF, 0, 1, Any, 0, 0, 0,
     0x402, 4, {}},
    {"DBNZ dp writes the count back and branches", 0x400, {0x6E, 0x10, 0xFD}, {{0x10, 0x02}}, 0, 0,
     0, 0xFF, 0, 1, Any, Any, 0, 0, 0x400, 7, {{0x10, 0x01}}},
    {"TSET1 compares A with the old byte and ORs A in", 0x400, {0x0E, 0x00, 0x03},
     {{0x0300, 0xF0}}, 0x0F, 0, 0, 0xFF, 0, 1, 0x0F, Any, PswN | PswZ, 0, 0x403, 6,
     {{0x0300, 0xFF}}},
    {"TCLR1 clears A's bits", 0x400, {0x4E, 0x00, 0x03}, {{0x0300, 0xFF}}, 0x0F, 0, 0, 0xFF, 0, 1,
     0x0F, Any, PswN | PswZ, 0, 0x403, 6, {{0x0300, 0xF0}}},
    {"MOV1 m.b,C sets only the addressed bit", 0x400, {0xCA, 0x23, 0xE1}, {{0x0123, 0x01}}, 0, 0,
     0, 0xFF, PswC, 1, Any, Any, 0, 0, 0x403, 6, {{0x0123, 0x81}}},
    {"AND1 C,/m.b combines the inverted bit", 0x400, {0x6A, 0x23, 0x01}, {{0x0123, 0x01}}, 0, 0, 0,
     0xFF, PswC, 1, Any, Any, PswC, 0, 0x403, 4, {}},
    {"XCN swaps the nibbles of A", 0x400, {0x9F}, {}, 0x12, 0, 0, 0xFF, 0, 1, 0x21, Any,
     PswN | PswZ, 0, 0x401, 5, {}},
    {"SETP moves the direct page to $0100", 0x400, {0x40, 0xE4, 0x10},
     {{0x0010, 0x11}, {0x0110, 0x22}}, 0, 0, 0, 0xFF, 0, 2, 0x22, Any, PswP, PswP, 0x403, 5, {}},
};
// clang-format on

TEST(SpcInstructions, FollowThisCoresRules) {
    // One machine runs all the cases in turn, so the loop has to put memory and registers back
    // before each of them.
    auto cpu = std::make_unique<test::FlatSpc>();
    for (const InstructionCase& c : Cases) {
        // Without this, bytes of earlier cases would remain: the $09 that the pointer cases put at
        // $0000 would fail the INCW case, which expects $0000 to hold 0.
        cpu->ram.fill(0);
        for (size_t i = 0; i < c.program.size(); ++i)
            cpu->ram[static_cast<uint16_t>(c.origin + i)] = c.program[i];
        // Written after the program, so an entry at one of the program's addresses would replace
        // that byte.
        for (const RamByte& b : c.ram)
            cpu->ram[b.address] = b.value;
        // Goes back to the default registers first, so that a field without a column in the table
        // does not carry over from the previous case.
        cpu->regs = SpcRegisters{};
        cpu->regs.pc = c.origin;
        cpu->regs.a = c.a;
        cpu->regs.x = c.x;
        cpu->regs.y = c.y;
        cpu->regs.sp = c.sp;
        // The registers hold the flags in a derived form, such as `nz` and `dp_base`, so a PSW
        // byte has to go in through SetPsw and come out through PackedPsw. With PswP this is what
        // moves direct-page operands to $0100.
        SetPsw(cpu->regs, c.psw);
        uint32_t clocks = 0;
        // Adds up what each step reports. A step may cost 0, as STOP does outside the boot area,
        // so the count of steps bounds this loop, not the time spent.
        for (uint32_t i = 0; i < c.steps; ++i)
            clocks += cpu->Step();
        // Without the guard, a case that leaves A open would compare a byte with -1 and always
        // fail.
        if (c.want_a != Any) {
            EXPECT_EQ(cpu->regs.a, c.want_a) << c.why;
        }
        // Y matters mostly to the word instructions, where it holds the high byte of the result,
        // or the remainder after DIV.
        if (c.want_y != Any) {
            EXPECT_EQ(cpu->regs.y, c.want_y) << c.why;
        }
        // For ADDW $0FFF + 1 = $1000 the mask keeps N, V, H, Z and C, and only H may remain: bit
        // 11 carries out, bit 15 does not. The flags outside the mask may hold anything.
        EXPECT_EQ(PackedPsw(cpu->regs) & c.psw_mask, c.want_psw) << c.why;
        // These checks do not end the test, so one run shows everything wrong with a case and
        // still goes on to the later ones.
        EXPECT_EQ(cpu->regs.pc, c.want_pc) << c.why;
        // One SPC700 cycle is 21 of the clocks Step counts, so ADDW's 5 cycles must come to
        // exactly 105.
        EXPECT_EQ(clocks, c.want_cycles * 21) << c.why;
        // Looks at memory once all the steps are done. The address in the message is printed in
        // decimal, so $01FF shows as 511.
        for (const RamByte& b : c.want_ram)
            EXPECT_EQ(cpu->ram[b.address], b.value) << c.why << " at " << b.address;
    }
}

// BRK neither pushes nor changes SP or PSW: the case table checks PC and the stack bytes.
TEST(SpcInstructions, BrkLeavesStackPointerAndFlagsAlone) {
    // The table has no column for an expected SP, so that check needs a test of its own.
    auto cpu = std::make_unique<test::FlatSpc>();
    cpu->ram[0x400] = 0x0F;
    cpu->regs.pc = 0x400;
    // Away from the ends of the page, so even a single pushed byte would show as $EE.
    cpu->regs.sp = 0xEF;
    // The table's BRK case starts with no flag set; starting with C here also shows that a set
    // flag is kept.
    SetPsw(cpu->regs, PswC);
    cpu->Step();
    EXPECT_EQ(cpu->regs.sp, 0xEF);
    // Compares the whole byte without a mask, so losing C or gaining any other flag fails.
    EXPECT_EQ(PackedPsw(cpu->regs), PswC);
}

} // namespace
} // namespace vorlan::apu
