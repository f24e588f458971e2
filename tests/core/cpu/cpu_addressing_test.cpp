// Memory addressing modes on the flat map: effective address, bank and page wraps, the base cost
// of each mode for reads, stores and read-modify-write, split accesses at page ends, the stack
// at the ends of bank 0 and the open-bus byte. Every byte costs 8 master clocks unless a case
// gives a page another cost; c below is that fetch cost.
#include "tests/core/cpu/flat_cpu_fixture.h"

#include <optional>
#include <string>

namespace vorlan::core {
namespace {

// Costs in the tables are written as sums so that each term stands for one part of the
// instruction. 2 * C + 6 + C is opcode and operand, one internal operation of 6 clocks, then one
// data byte: 30 clocks in total.
constexpr uint32_t C = FlatCpuFixture::PageClocks;

// One instruction with its starting state and the results to check. The tables name only the
// registers that matter to a case.
struct InstructionCase {
    const char* why;
    std::vector<uint8_t> code; // at $00:8000
    CpuRegisterValues regs;    // pc and pbr are set to the code
    // Bytes are listed one by one with their full 24-bit address, and words are low byte first.
    // The code is written after these cells, so a cell inside the code's bytes at $00:8000 would
    // be overwritten.
    std::vector<Cell> memory;
    // Page numbers are the address without its low 12 bits: page 0x7E1 covers $7E:1000 to
    // $7E:1FFF. Pages not listed keep the standard cost.
    std::vector<PageCost> costs;
    // Left empty by the store and modify cases, where the result is in memory; A is then not
    // checked.
    std::optional<uint16_t> want_a;
    std::vector<Cell> want_memory;
    // The total for the whole instruction, including the fetch of its opcode and operands.
    uint32_t want_clocks;
};

class CpuAddressing : public FlatCpuFixture {
protected:
    // Runs one case from a fresh state: memory, map, page costs, data, code and registers are set
    // in that order, then one instruction is stepped and its clocks, PC, A and memory are
    // compared. It suits only instructions that fall through to the next one, because PC must end
    // right behind the code.
    void Run(const InstructionCase& c) {
        SCOPED_TRACE(c.why);
        ClearMemory();
        // The map is laid again for each case so that page costs do not leak. One read case sets
        // page 0x000 to 6 clocks, and the case after it reads its pointer from that same page and
        // expects 8 per byte.
        MapFlat();
        for (const PageCost& p : c.costs)
            SetPageCost(p.page, p.clocks);
        Poke(c.memory);
        for (uint32_t i = 0; i < c.code.size(); ++i)
            Memory()[0x8000 + i] = c.code[i];
        // The case is const, so the start address goes into a copy. Any pc or pbr given in a table
        // would be replaced here.
        CpuRegisterValues regs = c.regs;
        regs.pc = 0x8000;
        regs.pbr = 0;
        Cpu().SetRegisters(regs);
        // This is the step itself, not just a check: everything below looks at the state it leaves
        // behind.
        EXPECT_EQ(StepClocks(), c.want_clocks);
        // Proves that the right number of operand bytes was consumed. LDA # is two bytes with M =
        // 1 and three with M = 0, so a wrong width shows here as well as in the clocks.
        EXPECT_EQ(Cpu().PC(), 0x8000 + c.code.size());
        if (c.want_a) {
            EXPECT_EQ(Cpu().A(), *c.want_a);
        }
        // Memory is inspected directly, not through the CPU, so looking at a result costs no
        // clocks and moves no bus byte.
        for (const Cell& cell : c.want_memory)
            EXPECT_EQ(Memory()[cell.address], cell.value) << "at " << std::hex << cell.address;
    }
};

// Reads: LDA at 8 bits (P = $30) unless stated; the byte at the right address is the only one
// that holds the value, so a wrong address shows in A.
// clang-format off
const InstructionCase ReadCases[] = {
    {"d with the low byte of D at 0 costs no penalty", {0xA5, 0x12},
     {.d = 0x0100, .p = Narrow, .e = 0}, {{0x000112, 0x5A}}, {}, 0x005A, {}, 2 * C + C},
    {"d with the low byte of D not 0 costs one internal operation", {0xA5, 0x12},
     {.d = 0x0101, .p = Narrow, .e = 0}, {{0x000113, 0x5B}}, {}, 0x005B, {}, 2 * C + 6 + C},
    {"d,X wraps at 16 bits, not within the direct page", {0xB5, 0xFF},
     {.x = 0x10, .d = 0xFF00, .p = Narrow, .e = 0}, {{0x00000F, 0x5C}}, {}, 0x005C, {},
     2 * C + 6 + C},
    {"d,X in emulation mode runs on into the next page", {0xB5, 0xF0},
     {.x = 0x20, .d = 0x0000, .p = 0x34, .e = 1}, {{0x000110, 0x5D}}, {}, 0x005D, {},
     2 * C + 6 + C},
    {"d,S adds n to S in bank 0", {0xA3, 0x03}, {.s = 0x01F0, .p = Narrow, .e = 0},
     {{0x0001F3, 0x5E}}, {}, 0x005E, {}, 2 * C + 6 + C},
    {"(d,S),Y takes the pointer from the stack; pointer + Y carries into the next bank",
     {0xB3, 0x02}, {.y = 0x01, .s = 0x01F0, .dbr = 0x12, .p = Narrow, .e = 0},
     {{0x0001F2, 0xFF}, {0x0001F3, 0xFF}, {0x120000, 0x4F}, {0x130000, 0x5F}}, {}, 0x005F, {},
     2 * C + 12 + 2 * C + C},
    {"(d,S),Y with a 16-bit Y: $7E:FEDC + $1100 is $7F:0FDC", {0xB3, 0x10},
     {.y = 0x1100, .s = 0x01EF, .dbr = 0x7E, .p = 0x20, .e = 0},
     {{0x0001FF, 0xDC}, {0x000200, 0xFE}, {0x7E0FDC, 0x4E}, {0x7F0FDC, 0x5E}}, {}, 0x005E, {},
     2 * C + 12 + 2 * C + C},
    {"(d,S),Y charges the stack page's two-byte cost for the pointer", {0xB3, 0x02},
     {.y = 0x01, .s = 0x01F0, .dbr = 0x12, .p = Narrow, .e = 0},
     {{0x0001F2, 0x00}, {0x0001F3, 0x10}, {0x121001, 0x60}}, {{0x000, 6}}, 0x0060, {},
     2 * C + 12 + 2 * 6 + C},
    {"(d): pointer in bank 0, data in the data bank", {0xB2, 0x20},
     {.d = 0x0000, .dbr = 0x7E, .p = Narrow, .e = 0},
     {{0x000020, 0x34}, {0x000021, 0x12}, {0x7E1234, 0x61}}, {}, 0x0061, {},
     2 * C + 2 * C + C},
    {"(d) at $00:FFFF reads the pointer's high byte at $01:0000", {0xB2, 0xFF},
     {.d = 0xFF00, .dbr = 0x7E, .p = Narrow, .e = 0},
     {{0x00FFFF, 0x34}, {0x010000, 0x12}, {0x7E1234, 0x62}}, {}, 0x0062, {},
     2 * C + 2 * C + C},
    {"[d]: a 24-bit pointer", {0xA7, 0x30}, {.p = Narrow, .e = 0},
     {{0x000030, 0x56}, {0x000031, 0x34}, {0x000032, 0x12}, {0x123456, 0x63}}, {}, 0x0063, {},
     2 * C + 3 * C + C},
    {"[d] at a page's second-last byte reads the pointer byte by byte", {0xA7, 0xFE},
     {.d = 0x0F00, .p = Narrow, .e = 0},
     {{0x000FFE, 0x56}, {0x000FFF, 0x34}, {0x001000, 0x12}, {0x123456, 0x64}},
     {{0x001, 6}}, 0x0064, {}, 2 * C + 2 * C + 6 + C},
    {"(d,X): the pointer is at D + n + X", {0xA1, 0x10},
     {.x = 0x05, .d = 0x0100, .dbr = 0x01, .p = Narrow, .e = 0},
     {{0x000115, 0x78}, {0x000116, 0x56}, {0x015678, 0x65}}, {}, 0x0065, {},
     2 * C + 6 + 2 * C + C},
    {"(d),Y carries into the next bank and pays for the page crossing", {0xB1, 0x40},
     {.y = 0x02, .dbr = 0x12, .p = Narrow, .e = 0},
     {{0x000040, 0xFF}, {0x000041, 0xFF}, {0x130001, 0x66}}, {}, 0x0066, {},
     2 * C + 2 * C + 6 + C},
    {"(d),Y with an 8-bit index that stays in the page costs no penalty", {0xB1, 0x40},
     {.y = 0x02, .dbr = 0x12, .p = Narrow, .e = 0},
     {{0x000040, 0x00}, {0x000041, 0x10}, {0x121002, 0x67}}, {}, 0x0067, {},
     2 * C + 2 * C + C},
    {"(d),Y with 16-bit index registers always costs the penalty", {0xB1, 0x40},
     {.y = 0x0002, .dbr = 0x12, .p = WideIndex, .e = 0},
     {{0x000040, 0x00}, {0x000041, 0x10}, {0x121002, 0x68}}, {}, 0x0068, {},
     2 * C + 2 * C + 6 + C},
    {"[d],Y carries into the next bank", {0xB7, 0x50}, {.y = 0x01, .p = Narrow, .e = 0},
     {{0x000050, 0xFF}, {0x000051, 0xFF}, {0x000052, 0x12}, {0x130000, 0x69}}, {}, 0x0069, {},
     2 * C + 3 * C + C},
    {"a reads in the data bank", {0xAD, 0x34, 0x12}, {.dbr = 0x7E, .p = Narrow, .e = 0},
     {{0x7E1234, 0x6A}}, {}, 0x006A, {}, 3 * C + C},
    {"a,X crossing a page costs the penalty (LDA $1FFF,X with X = 1)", {0xBD, 0xFF, 0x1F},
     {.x = 0x01, .dbr = 0x7E, .p = Narrow, .e = 0}, {{0x7E2000, 0x6B}}, {}, 0x006B, {},
     3 * C + 6 + C},
    {"a,X with 16-bit index registers costs the penalty without a crossing",
     {0xBD, 0xFF, 0x1F}, {.x = 0x0000, .dbr = 0x7E, .p = WideIndex, .e = 0},
     {{0x7E1FFF, 0x6C}}, {}, 0x006C, {}, 3 * C + 6 + C},
    {"a,X with an 8-bit index that stays in the page costs nothing extra", {0xBD, 0xFF, 0x1F},
     {.x = 0x00, .dbr = 0x7E, .p = Narrow, .e = 0}, {{0x7E1FFF, 0x6D}}, {}, 0x006D, {},
     3 * C + C},
    {"a,Y carries into the next bank", {0xB9, 0xFF, 0xFF},
     {.y = 0x01, .dbr = 0x12, .p = Narrow, .e = 0}, {{0x130000, 0x6E}}, {}, 0x006E, {},
     3 * C + 6 + C},
    {"al reads anywhere", {0xAF, 0x56, 0x34, 0x12}, {.p = Narrow, .e = 0},
     {{0x123456, 0x6F}}, {}, 0x006F, {}, 4 * C + C},
    {"al,X wraps past $FF:FFFF to $00:0000", {0xBF, 0xFF, 0xFF, 0xFF},
     {.x = 0x01, .p = Narrow, .e = 0}, {{0x000000, 0x70}}, {}, 0x0070, {}, 4 * C + C},
    {"a 16-bit read at $7E:FFFF takes its high byte from $7F:0000 at that page's cost",
     {0xAD, 0xFF, 0xFF}, {.dbr = 0x7E, .p = WideA, .e = 0},
     {{0x7EFFFF, 0x34}, {0x7F0000, 0x12}}, {{0x7F0, 6}}, 0x1234, {}, 3 * C + C + 6},
    {"a 16-bit read inside a page costs the page's two-byte cost once", {0xAD, 0x00, 0x20},
     {.dbr = 0x7E, .p = WideA, .e = 0}, {{0x7E2000, 0x78}, {0x7E2001, 0x56}}, {{0x7E2, 6}},
     0x5678, {}, 3 * C + 2 * 6},
    {"a 16-bit direct-page read at $00:FFFF runs on into bank 1", {0xA5, 0xFF},
     {.d = 0xFF00, .p = WideA, .e = 0}, {{0x00FFFF, 0xCD}, {0x010000, 0xAB}}, {}, 0xABCD, {},
     2 * C + 2 * C},
    {"LDA # with M = 1 reads one operand byte and keeps A's high byte", {0xA9, 0x56},
     {.a = 0x1200, .p = Narrow, .e = 0}, {}, {}, 0x1256, {}, 2 * C},
    {"LDA # with M = 0 reads two operand bytes", {0xA9, 0x34, 0x12}, {.p = WideA, .e = 0}, {},
     {}, 0x1234, {}, 3 * C},
};
// clang-format on

TEST_F(CpuAddressing, ReadsFindTheirOperandAtTheirCost) {
    // Take (d,S),Y with S = $01F0, n = 2 and Y = 1. The pointer at $01F2 is $FFFF; with data bank
    // $12 the address is $12FFFF + 1 = $130000, which holds 0x5F. The decoy 0x4F at $120000 would
    // appear in A if the sum wrapped inside the bank. The cost is 16 for the code, 12 internal, 16
    // for the pointer and 8 for the data: 52 clocks.
    for (const InstructionCase& c : ReadCases)
        Run(c);
}

// Stores and read-modify-write instructions.
// clang-format off
const InstructionCase WriteCases[] = {
    {"STA a,X always pays the index penalty", {0x9D, 0x00, 0x20},
     {.a = 0x00AB, .x = 0x00, .dbr = 0x7E, .p = Narrow, .e = 0}, {}, {}, std::nullopt,
     {{0x7E2000, 0xAB}}, 3 * C + 6 + C},
    {"STA (d),Y always pays the index penalty", {0x91, 0x40},
     {.a = 0x00AC, .y = 0x00, .dbr = 0x12, .p = Narrow, .e = 0},
     {{0x000040, 0x00}, {0x000041, 0x10}}, {}, std::nullopt, {{0x121000, 0xAC}},
     2 * C + 2 * C + 6 + C},
    {"STA a,Y with 16-bit index registers pays the penalty once", {0x99, 0x00, 0x20},
     {.a = 0x00AD, .y = 0x0001, .dbr = 0x7E, .p = WideIndex, .e = 0}, {}, {}, std::nullopt,
     {{0x7E2001, 0xAD}}, 3 * C + 6 + C},
    {"a 16-bit store at a page's last byte splits, each byte at its page's cost",
     {0x8D, 0xFF, 0x0F}, {.a = 0x1234, .dbr = 0x7E, .p = WideA, .e = 0}, {}, {{0x7E1, 6}},
     std::nullopt, {{0x7E0FFF, 0x34}, {0x7E1000, 0x12}}, 3 * C + C + 6},
    {"STZ d,X clears at D + n + X", {0x74, 0x10}, {.x = 0x05, .p = Narrow, .e = 0},
     {{0x000015, 0xFF}}, {}, std::nullopt, {{0x000015, 0x00}}, 2 * C + 6 + C},
    {"STZ with M = 0 clears two bytes", {0x9C, 0x00, 0x30}, {.dbr = 0x01, .p = WideA, .e = 0},
     {{0x013000, 0xFF}, {0x013001, 0xFF}}, {}, std::nullopt, {{0x013000, 0}, {0x013001, 0}},
     3 * C + 2 * C},
    {"STX d,Y indexes with Y", {0x96, 0x10}, {.x = 0x42, .y = 0x02, .p = Narrow, .e = 0}, {},
     {}, std::nullopt, {{0x000012, 0x42}}, 2 * C + 6 + C},
    {"STY a with 16-bit index registers stores two bytes", {0x8C, 0x00, 0x30},
     {.y = 0xBEEF, .dbr = 0x02, .p = WideIndex, .e = 0}, {}, {}, std::nullopt,
     {{0x023000, 0xEF}, {0x023001, 0xBE}}, 3 * C + 2 * C},
    {"INC d with M = 0 reads, modifies and writes two bytes", {0xE6, 0x10},
     {.p = WideA, .e = 0}, {{0x000010, 0xFF}, {0x000011, 0x00}}, {}, std::nullopt,
     {{0x000010, 0x00}, {0x000011, 0x01}}, 2 * C + 6 + 2 * C + 2 * C},
    {"DEC d,X pays the index and the modify operations", {0xD6, 0x10},
     {.x = 0x01, .p = Narrow, .e = 0}, {{0x000011, 0x00}}, {}, std::nullopt,
     {{0x000011, 0xFF}}, 2 * C + 12 + C + C},
    {"ASL a,X crossing a page pays the penalty and the modify operation", {0x1E, 0xFF, 0x10},
     {.x = 0x01, .p = Narrow, .e = 0}, {{0x001100, 0x81}}, {}, std::nullopt,
     {{0x001100, 0x02}}, 3 * C + 6 + 6 + C + C},
    {"ASL a,X within the page pays only the modify operation", {0x1E, 0x00, 0x11},
     {.x = 0x00, .p = Narrow, .e = 0}, {{0x001100, 0x40}}, {}, std::nullopt,
     {{0x001100, 0x80}}, 3 * C + 6 + C + C},
    {"TSB writes back the operand with A's bits set", {0x04, 0x10},
     {.a = 0x000F, .p = Narrow, .e = 0}, {{0x000010, 0xF0}}, {}, std::nullopt,
     {{0x000010, 0xFF}}, 2 * C + 6 + C + C},
    {"TRB writes back the operand with A's bits cleared", {0x1C, 0x10, 0x00},
     {.a = 0x000F, .p = Narrow, .e = 0}, {{0x000010, 0xFF}}, {}, std::nullopt,
     {{0x000010, 0xF0}}, 3 * C + 6 + C + C},
    {"ROR a with M = 0 rotates the carry into bit 15", {0x6E, 0x00, 0x10},
     {.p = static_cast<uint8_t>(WideA | 0x01), .e = 0}, {{0x001000, 0x02}, {0x001001, 0x00}},
     {}, std::nullopt, {{0x001000, 0x01}, {0x001001, 0x80}}, 3 * C + 6 + 2 * C + 2 * C},
};
// clang-format on

TEST_F(CpuAddressing, StoresAndModifyWriteTheirAddressAtTheirCost) {
    // INC d with M = 0 turns the bytes FF 00, the word $00FF, into $0100, stored as 00 01. It pays
    // 16 for the code, 6 for the modify step and 16 each for reading and writing: 54 clocks. The
    // STZ cases plant 0xFF at the target first, so a store that never happened would be noticed.
    for (const InstructionCase& c : WriteCases)
        Run(c);
}

// The flags of the read-modify-write and test instructions, from the value they worked on.
struct FlagCase {
    const char* why;
    std::vector<uint8_t> code;
    CpuRegisterValues regs;
    std::vector<Cell> memory;
    // The whole register is compared, so a change to the width bits or to a flag the instruction
    // must leave alone also fails. 0x32 is the 8-bit setting 0x30 plus Z.
    uint8_t want_p;
};

// clang-format off
const FlagCase FlagCases[] = {
    {"TSB: Z when A and the operand share no bit", {0x04, 0x10},
     {.a = 0x0F, .p = Narrow, .e = 0}, {{0x10, 0xF0}}, 0x32},
    {"TRB: Z clear when they share a bit; N and V untouched", {0x14, 0x10},
     {.a = 0x01, .p = Narrow | 0xC0, .e = 0}, {{0x10, 0x01}}, 0xF0},
    {"BIT d: N and V from the operand, Z from A AND operand", {0x24, 0x10},
     {.a = 0x01, .p = Narrow, .e = 0}, {{0x10, 0xC0}}, 0xF2},
    {"BIT # sets only Z", {0x89, 0xC0}, {.a = 0x01, .p = Narrow, .e = 0}, {}, 0x32},
    {"BIT a with M = 0 takes N and V from bits 15 and 14", {0x2C, 0x10, 0x00},
     {.a = 0x8000, .p = WideA, .e = 0}, {{0x10, 0x00}, {0x11, 0xC0}}, 0xD0},
    {"LSR clears N and moves bit 0 into C", {0x46, 0x10}, {.p = Narrow | 0x80, .e = 0},
     {{0x10, 0x01}}, 0x33},
    {"CMP sets C when A >= operand and N from the difference", {0xC5, 0x10},
     {.a = 0x10, .p = Narrow, .e = 0}, {{0x10, 0x20}}, 0xB0},
    {"CPX with 16-bit index registers compares 16 bits", {0xEC, 0x10, 0x00},
     {.x = 0x1234, .p = WideIndex, .e = 0}, {{0x10, 0x34}, {0x11, 0x12}}, 0x23},
};
// clang-format on

TEST_F(CpuAddressing, FlagsFollowTheOperand) {
    // CMP with A = $10 and operand $20 gives $F0: N is set, and C is clear because of the borrow,
    // so P is 0x30 + 0x80 = 0xB0. For CPX both sides are $1234, which sets Z and C on top of 0x20
    // and gives 0x23.
    for (const FlagCase& c : FlagCases) {
        SCOPED_TRACE(c.why);
        ClearMemory();
        Poke(c.memory);
        // The code goes in after the data, as in the addressing cases; here the data cells lie in
        // the direct page, far below $8000.
        for (uint32_t i = 0; i < c.code.size(); ++i)
            Memory()[0x8000 + i] = c.code[i];
        CpuRegisterValues regs = c.regs;
        regs.pc = 0x8000;
        Cpu().SetRegisters(regs);
        // The clock count is dropped on purpose in this test: the costs of these modes are checked
        // by the tables above, and only P matters here.
        StepClocks();
        EXPECT_EQ(Cpu().P(), c.want_p);
    }
}

// The stack is in bank 0 and S wraps at 16 bits in both modes.
struct StackCase {
    const char* why;
    std::vector<uint8_t> code;
    CpuRegisterValues regs;
    std::vector<Cell> memory;
    uint16_t want_s;
    // Set only for the pulls; a push leaves it empty and is checked through memory.
    std::optional<uint16_t> want_a;
    std::vector<Cell> want_memory;
};

// clang-format off
const StackCase StackCases[] = {
    {"PHA with M = 0 at S = $0000 puts the high byte at $0000 and the low at $FFFF", {0x48},
     {.a = 0x1234, .s = 0x0000, .p = WideA, .e = 0}, {}, 0xFFFE, std::nullopt,
     {{0x000000, 0x12}, {0x00FFFF, 0x34}}},
    {"PLA with M = 0 at S = $FFFE takes the low byte from $FFFF and the high from $0000",
     {0x68}, {.s = 0xFFFE, .p = WideA, .e = 0}, {{0x00FFFF, 0x78}, {0x000000, 0x56}}, 0x0000,
     0x5678, {}},
    {"PHA in emulation mode at S = $0100 leaves page 1", {0x48},
     {.a = 0x00AB, .s = 0x0100, .p = 0x34, .e = 1}, {}, 0x00FF, std::nullopt,
     {{0x000100, 0xAB}}},
    {"PLA in emulation mode at S = $01FF reads $0200", {0x68}, {.s = 0x01FF, .p = 0x34, .e = 1},
     {{0x000200, 0xCD}}, 0x0200, 0x00CD, {}},
    {"the stack is in bank 0 whatever the data bank", {0x48},
     {.a = 0x00EF, .s = 0x1FFF, .dbr = 0x7E, .p = Narrow, .e = 0}, {}, 0x1FFE, std::nullopt,
     {{0x001FFF, 0xEF}}},
    {"PHD pushes D, high byte first in memory order", {0x0B},
     {.s = 0x01FF, .d = 0xBEEF, .p = Narrow, .e = 0}, {}, 0x01FD, std::nullopt,
     {{0x0001FF, 0xBE}, {0x0001FE, 0xEF}}},
    {"PEA pushes its operand", {0xF4, 0x34, 0x12}, {.s = 0x01FF, .p = Narrow, .e = 0}, {},
     0x01FD, std::nullopt, {{0x0001FF, 0x12}, {0x0001FE, 0x34}}},
    {"PEI pushes the word at D + n", {0xD4, 0x20}, {.s = 0x01FF, .d = 0x0100, .p = Narrow, .e = 0},
     {{0x000120, 0xCD}, {0x000121, 0xAB}}, 0x01FD, std::nullopt,
     {{0x0001FF, 0xAB}, {0x0001FE, 0xCD}}},
    {"PHX with 8-bit index registers pushes one byte", {0xDA},
     {.x = 0x42, .s = 0x01FF, .p = Narrow, .e = 0}, {}, 0x01FE, std::nullopt,
     {{0x0001FF, 0x42}}},
};
// clang-format on

TEST_F(CpuAddressing, StackWrapsAtSixteenBitsInBankZero) {
    // A push writes at S and then decrements; a pull increments and then reads. PHA of $1234 at S
    // = $0000 puts $12 at $0000, wraps S to $FFFF, puts $34 there and ends at $FFFE. PLA from
    // $FFFE undoes that path: low byte at $FFFF, high byte at $0000, and S ends at $0000.
    for (const StackCase& c : StackCases) {
        SCOPED_TRACE(c.why);
        ClearMemory();
        Poke(c.memory);
        for (uint32_t i = 0; i < c.code.size(); ++i)
            Memory()[0x8000 + i] = c.code[i];
        CpuRegisterValues regs = c.regs;
        regs.pc = 0x8000;
        Cpu().SetRegisters(regs);
        StepClocks();
        // PEI shows the same order with a word from memory: D + n = $0120 holds $ABCD, so $AB goes
        // to $01FF, $CD to $01FE, and S drops by two from $01FF to $01FD.
        EXPECT_EQ(Cpu().S(), c.want_s);
        if (c.want_a) {
            EXPECT_EQ(Cpu().A(), *c.want_a);
        }
        for (const Cell& cell : c.want_memory)
            EXPECT_EQ(Memory()[cell.address], cell.value) << "at " << std::hex << cell.address;
    }
}

// The open-bus byte: the last byte a data access moved, or the operand byte the addressing put
// on the bus; immediate operands and opcode fetches leave it alone.
struct OpenBusCase {
    const char* why;
    std::vector<uint8_t> code;
    CpuRegisterValues regs;
    std::vector<Cell> memory;
    // Either a byte the instruction moved or 0x99, the value planted before the step, when the
    // instruction must leave the bus byte alone.
    uint8_t want_open_bus;
};

// clang-format off
const OpenBusCase OpenBusCases[] = {
    {"a 16-bit store leaves its high byte (STA $2100 with A = $1234)", {0x8D, 0x00, 0x21},
     {.a = 0x1234, .dbr = 0x7E, .p = WideA, .e = 0}, {}, 0x12},
    {"an immediate load leaves it unchanged", {0xA9, 0x56}, {.p = Narrow, .e = 0}, {}, 0x99},
    {"a one-byte read leaves that byte", {0xAD, 0x00, 0x30}, {.p = Narrow, .e = 0},
     {{0x003000, 0x3C}}, 0x3C},
    {"a two-byte read leaves its high byte", {0xAD, 0x00, 0x30}, {.p = WideA, .e = 0},
     {{0x003000, 0x3C}, {0x003001, 0x4D}}, 0x4D},
    {"a taken branch leaves it unchanged", {0x80, 0x10}, {.p = Narrow, .e = 0}, {}, 0x99},
    {"JMP a leaves it unchanged", {0x4C, 0x00, 0x90}, {.p = Narrow, .e = 0}, {}, 0x99},
};
// clang-format on

TEST_F(CpuAddressing, OpenBusHoldsTheLastDataByte) {
    // STA with A = $1234 writes $34 first and $12 second, so $12 remains. The two-byte read works
    // the same way: $3C, then $4D, which stays. The jump and the branch must not leave their
    // operand bytes, $90 and $10, behind.
    for (const OpenBusCase& c : OpenBusCases) {
        SCOPED_TRACE(c.why);
        ClearMemory();
        Poke(c.memory);
        for (uint32_t i = 0; i < c.code.size(); ++i)
            Memory()[0x8000 + i] = c.code[i];
        CpuRegisterValues regs = c.regs;
        regs.pc = 0x8000;
        Cpu().SetRegisters(regs);
        // 0x99 occurs in none of the cases' code or data, so finding it afterwards means the byte
        // was not replaced. It has to be planted anew for each case, because the previous
        // instruction may have left its own byte.
        Regs().open_bus = 0x99;
        StepClocks();
        EXPECT_EQ(Cpu().OpenBus(), c.want_open_bus);
    }
}

} // namespace
} // namespace vorlan::core
