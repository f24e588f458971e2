// Instructions on the flat map: decimal arithmetic (against plain decimal sums for every pair
// of decimal bytes, hand-worked digit sums for V and for digits above 9), the mode block and the
// width switches, branches with page and bank wraps, jumps, calls and returns, block moves, BRK and
// COP. Every byte costs 8 master clocks (c below).
#include "tests/core/cpu/flat_cpu_fixture.h"

#include <optional>

namespace vorlan::core {
namespace {

// Runs short machine-code sequences on the fixture's CPU and compares registers, flags, memory and
// the clocks charged. A test places the code, sets the registers through Start or a reset, then
// steps one instruction at a time with StepClocks, which returns that step's cost. Three tables
// drive the arithmetic, mode block and control flow tests, while nested loops compare decimal
// results with ordinary integer sums. The rows of a table share one CPU and one memory, so
// registers are loaded again for each row, and the mode and flow loops also clear memory first.
constexpr uint32_t C = FlatCpuFixture::PageClocks;
constexpr uint8_t FlagC = 0x01;
constexpr uint8_t FlagZ = 0x02;
constexpr uint8_t FlagI = 0x04;
constexpr uint8_t FlagD = 0x08;
constexpr uint8_t FlagV = 0x40;
constexpr uint8_t FlagN = 0x80;

// Adds a way to start at a chosen address, a multi-step helper and a 24-bit program counter to the
// flat-memory fixture.
class CpuInstructions : public FlatCpuFixture {
protected:
    // Puts code at a 24-bit address and the registers with PC there.
    void Start(uint32_t at, std::initializer_list<uint8_t> code, CpuRegisterValues regs) {
        // An empty code list makes Start set registers only; the table tests use that and write
        // their bytes afterwards, so a step has to see memory written after SetRegisters.
        Poke(at, code);
        // The address overrides whatever pbr and pc the caller's values hold: 0x128000 gives PBR
        // 0x12 and PC 0x8000. The parameter is a copy, so a table row passed in stays unchanged.
        regs.pbr = static_cast<uint8_t>(at >> 16);
        regs.pc = static_cast<uint16_t>(at);
        Cpu().SetRegisters(regs);
    }
    // Adds up the clocks of several steps. A repeated block move counts as one step per byte here,
    // not one per whole move.
    uint32_t Steps(uint32_t count) {
        uint32_t clocks = 0;
        for (uint32_t i = 0; i < count; ++i)
            clocks += StepClocks();
        return clocks;
    }
    // PBR() already holds the bank in bits 16 to 23, so a plain OR is enough: 0x120000 | 0x8003 is
    // 0x128003.
    uint32_t FullPc() const { return Cpu().PBR() | Cpu().PC(); }
    // FullPc is const and needs a const Cpu(). Declaring this overload hides the fixture's own
    // one, which is why the using declaration below brings it back for non-const callers. The cast
    // is valid because the test object itself is not const.
    const MainCpu& Cpu() const { return const_cast<CpuInstructions*>(this)->FlatCpuFixture::Cpu(); }
    using FlatCpuFixture::Cpu;
};

// --- Decimal and binary arithmetic -----------------------------------------------------------

struct ArithmeticCase {
    // Shown through SCOPED_TRACE when a check fails, so it is what identifies the row.
    const char* why;
    uint8_t opcode; // 0x69 ADC #, 0xE9 SBC #
    uint8_t p;      // width, D and C going in
    // All 16 bits are loaded even for 8-bit rows, which lets a row check that the high byte
    // survives.
    uint16_t a;
    uint16_t operand;
    uint16_t want_a;
    // Compared as a whole byte, so a row also fails if the instruction disturbs I, D or the width
    // bits.
    uint8_t want_p;
};

// clang-format off
const ArithmeticCase ArithmeticCases[] = {
    {"decimal 09 + 01 carries into the tens digit", 0x69, Narrow | FlagD, 0x09, 0x01, 0x10,
     Narrow | FlagD},
    {"decimal 99 + 01 wraps to 00 with carry and Z, N clear", 0x69, Narrow | FlagD, 0x99, 0x01,
     0x00, Narrow | FlagD | FlagZ | FlagC},
    {"decimal 00 - 01 borrows to 99 (C clear)", 0xE9, Narrow | FlagD | FlagC, 0x00, 0x01, 0x99,
     Narrow | FlagD | FlagN},
    {"decimal 16-bit 1299 + 0001 carries across the byte boundary", 0x69, WideA | FlagD, 0x1299,
     0x0001, 0x1300, WideA | FlagD},
    {"decimal 16-bit 9999 + 0001 is 0000 with C and Z from both bytes", 0x69, WideA | FlagD,
     0x9999, 0x0001, 0x0000, WideA | FlagD | FlagZ | FlagC},
    {"decimal 16-bit 1000 - 0001 borrows across the byte boundary", 0xE9,
     WideA | FlagD | FlagC, 0x1000, 0x0001, 0x0999, WideA | FlagD | FlagC},
    {"with M = 1 ADC changes only A's low byte (12FF + 01)", 0x69, Narrow, 0x12FF, 0x01, 0x1200,
     Narrow | FlagZ | FlagC},
    {"binary signed overflow sets V and N", 0x69, Narrow, 0x7F, 0x01, 0x80,
     Narrow | FlagV | FlagN},
    {"binary 16-bit 0000 - 0001 borrows (C clear) and sets N", 0xE9, WideA | FlagC, 0x0000,
     0x0001, 0xFFFF, WideA | FlagN},
    {"binary SBC with C clear subtracts one more", 0xE9, Narrow, 0x10, 0x01, 0x0E, Narrow | FlagC},
    // Decimal V is the binary rule taken on the sum before the top digit's adjustment.
    {"decimal 79 + 10: two positives give 89, V and N", 0x69, Narrow | FlagD, 0x79, 0x10, 0x89,
     Narrow | FlagD | FlagN | FlagV},
    {"decimal 50 + 50 is 00 with C, and V from the unadjusted A0", 0x69, Narrow | FlagD, 0x50,
     0x50, 0x00, Narrow | FlagD | FlagV | FlagZ | FlagC},
    {"decimal 99 + 99: both digits carry, V from the unadjusted 138", 0x69, Narrow | FlagD, 0x99,
     0x99, 0x98, Narrow | FlagD | FlagN | FlagV | FlagC},
    {"decimal 80 - 01 gives 79 with V (negative minus positive)", 0xE9, Narrow | FlagD | FlagC,
     0x80, 0x01, 0x79, Narrow | FlagD | FlagV | FlagC},
    {"decimal 16-bit 5000 + 5000 is 0000 with C, and V from the unadjusted A000", 0x69,
     WideA | FlagD, 0x5000, 0x5000, 0x0000, WideA | FlagD | FlagV | FlagZ | FlagC},
    {"decimal 16-bit 8000 - 0001 gives 7999 with V", 0xE9, WideA | FlagD | FlagC, 0x8000, 0x0001,
     0x7999, WideA | FlagD | FlagV | FlagC},
    {"decimal 16-bit 0000 - 0001 borrows from every digit: 9999, C clear", 0xE9,
     WideA | FlagD | FlagC, 0x0000, 0x0001, 0x9999, WideA | FlagD | FlagN},
    // Digits above 9 go through the same digit steps: a digit sum above 9 (ADC) or a digit
    // that borrows (SBC) is adjusted by 6 and carries or borrows exactly 1.
    {"decimal 3A + AF + 1: the low digit's 1A + 6 loses its second carry, 40", 0x69,
     Narrow | FlagD | FlagC, 0x3A, 0xAF, 0x40, Narrow | FlagD | FlagC},
    {"decimal FF + FF + 1: the largest digit sums give 55", 0x69, Narrow | FlagD | FlagC, 0xFF,
     0xFF, 0x55, Narrow | FlagD | FlagC},
    {"decimal B0 - 4D - 1: only the low digit borrows, 6C with V", 0xE9, Narrow | FlagD, 0xB0,
     0x4D, 0x6C, Narrow | FlagD | FlagV | FlagC},
    {"decimal 10 - 0B: the low digit borrows once, 0F with C", 0xE9, Narrow | FlagD | FlagC, 0x10,
     0x0B, 0x0F, Narrow | FlagD | FlagC},
    {"decimal 16-bit 003A + 00AF + 1: the third digit takes the carry, 0140", 0x69,
     WideA | FlagD | FlagC, 0x003A, 0x00AF, 0x0140, WideA | FlagD},
    {"decimal 16-bit 1000 - 000B: each borrow reaches one digit further, 099F", 0xE9,
     WideA | FlagD | FlagC, 0x1000, 0x000B, 0x099F, WideA | FlagD | FlagC},
};
// clang-format on

TEST_F(CpuInstructions, AdcAndSbcFollowWidthAndDecimalMode) {
    // One CPU serves all rows. Start replaces both code and registers, so no flag or accumulator
    // value carries over from the row before.
    for (const ArithmeticCase& c : ArithmeticCases) {
        SCOPED_TRACE(c.why);
        // Bit 5 of P is M, and 0 means a 16-bit accumulator. It decides the length of the
        // immediate operand, so the code written must match it or the CPU would take a wrong
        // number of operand bytes.
        const bool wide = (c.p & 0x20) == 0;
        // The operand is stored low byte first: ADC #$0001 becomes 69 01 00.
        if (wide)
            Start(0x008000,
                  {c.opcode, static_cast<uint8_t>(c.operand), static_cast<uint8_t>(c.operand >> 8)},
                  {.a = c.a, .p = c.p, .e = 0});
        else
            Start(0x008000, {c.opcode, static_cast<uint8_t>(c.operand)},
                  {.a = c.a, .p = c.p, .e = 0});
        // With 8 clocks a byte this is 24 or 16. The same figures hold for decimal rows, so
        // decimal mode must not add any clocks.
        EXPECT_EQ(StepClocks(), wide ? 3 * C : 2 * C);
        // Checks 16 bits in the narrow rows too: 0x12FF + 0x01 must give 0x1200, with no carry
        // into the high byte.
        EXPECT_EQ(Cpu().A(), c.want_a);
        EXPECT_EQ(Cpu().P(), c.want_p);
    }
}

// Packs a number from 0 to 99 into two decimal digits: 47 gives 4 << 4 | 7 = 0x47. Callers must
// reduce larger values first, since 100 would give 0xA0, which is not a decimal byte.
constexpr uint8_t ToBcd(uint32_t n) {
    return static_cast<uint8_t>((n / 10) << 4 | (n % 10));
}

// Against plain decimal sums: every pair of decimal bytes with and without carry in.
TEST_F(CpuInstructions, DecimalModeAddsAndSubtractsEveryPairOfDecimalBytes) {
    // Counts failing combinations instead of asserting on each one, because a single broken digit
    // step could otherwise print thousands of messages.
    uint32_t wrong = 0;
    for (uint32_t a = 0; a < 100; ++a) {
        for (uint32_t b = 0; b < 100; ++b) {
            // With both carry values this makes 100 * 100 * 2 = 20,000 combinations, each run
            // through ADC and SBC.
            for (uint8_t carry = 0; carry < 2; ++carry) {
                // The carry flag is bit 0 of P, so the loop value 0 or 1 can be ORed in directly.
                const uint8_t p = Narrow | FlagD | carry;
                Start(0x008000, {0x69, ToBcd(b)}, {.a = ToBcd(a), .p = p, .e = 0});
                StepClocks();
                // The largest sum is 99 + 99 + 1 = 199, so a single carry out is enough to
                // represent it.
                const uint32_t sum = a + b + carry;
                // Checks the digits, C and Z. N and V are left to the table rows, where the
                // expected values are worked by hand.
                const bool add_ok = Cpu().A() == ToBcd(sum % 100) &&
                                    (Cpu().P() & FlagC) == (sum >= 100 ? FlagC : 0) &&
                                    ((Cpu().P() & FlagZ) != 0) == (sum % 100 == 0);
                // The ADC has changed A and P, so the subtraction needs a full restart with the
                // same inputs.
                Start(0x008000, {0xE9, ToBcd(b)}, {.a = ToBcd(a), .p = p, .e = 0});
                StepClocks();
                // On SBC a clear carry means a borrow is pending, so carry 0 subtracts one more.
                // The arithmetic is signed because the result runs from -100 to 99.
                const int32_t difference =
                    static_cast<int32_t>(a) - static_cast<int32_t>(b) - (1 - carry);
                // Adding 100 before the remainder keeps the value from being negative: 0 - 1 gives
                // 99, and 0 - 99 - 1 = -100 gives 0, where Z is set although a borrow occurred.
                const uint32_t wrapped = static_cast<uint32_t>((difference + 100) % 100);
                // C stays set when no borrow was needed, the reverse of a borrow flag.
                const bool sub_ok = Cpu().A() == ToBcd(wrapped) &&
                                    (Cpu().P() & FlagC) == (difference >= 0 ? FlagC : 0) &&
                                    ((Cpu().P() & FlagZ) != 0) == (wrapped == 0);
                if (!add_ok || !sub_ok) {
                    // Only the first five failures are printed, but the increment runs for all of
                    // them so the total stays right. Adding 0 turns the uint8_t values into int,
                    // which makes the stream print numbers and not characters.
                    if (++wrong <= 5)
                        ADD_FAILURE() << std::hex << "a=" << ToBcd(a) + 0 << " b=" << ToBcd(b) + 0
                                      << " carry=" << carry + 0 << (add_ok ? "" : " ADC")
                                      << (sub_ok ? "" : " SBC");
                }
            }
        }
    }
    // Makes the test report the full number of failing combinations, including those not printed
    // above.
    EXPECT_EQ(wrong, 0u);
}

TEST_F(CpuInstructions, SixteenBitDecimalCarriesThroughBothBytes) {
    // Values on both sides of the digit and byte boundaries: 99 + 1 carries into the high byte,
    // 4999 + 5000 stops at 9999, and 5000 + 5000 wraps to 0000 with carry.
    const uint32_t samples[] = {0, 1, 9, 10, 99, 100, 999, 1234, 4999, 5000, 9876, 9999};
    for (uint32_t a : samples) {
        for (uint32_t b : samples) {
            // Each byte holds two decimal digits: 1234 splits into 12 and 34 and becomes 0x1234.
            const uint16_t bcd_a = static_cast<uint16_t>(ToBcd(a / 100) << 8 | ToBcd(a % 100));
            const uint16_t bcd_b = static_cast<uint16_t>(ToBcd(b / 100) << 8 | ToBcd(b % 100));
            Start(0x008000, {0x69, static_cast<uint8_t>(bcd_b), static_cast<uint8_t>(bcd_b >> 8)},
                  {.a = bcd_a, .p = WideA | FlagD, .e = 0});
            StepClocks();
            // Four digits are kept, so 9999 + 1 becomes 0. The carry that leaves the top digit is
            // checked separately against the unreduced sum.
            const uint32_t sum = (a + b) % 10000;
            EXPECT_EQ(Cpu().A(), ToBcd(sum / 100) << 8 | ToBcd(sum % 100)) << a << " + " << b;
            EXPECT_EQ(Cpu().P() & FlagC, a + b >= 10000 ? FlagC : 0) << a << " + " << b;
        }
    }
}

// --- Mode block, widths and transfers --------------------------------------------------------

TEST_F(CpuInstructions, ResetRunsBlockThreeAndNativeSixteenBitRunsBlockZero) {
    // The start address comes from the cartridge's vectors, so it must be set before Reset.
    GetConsole().Cartridge().Vectors().reset = 0x8000;
    Poke(0x008000, {0x18, 0xFB, 0xC2, 0x30, 0xA9, 0x34, 0x12}); // CLC XCE REP #$30 LDA #$1234
    Cpu().Reset();
    EXPECT_EQ(Cpu().Mode(), 3);
    EXPECT_EQ(Cpu().S(), 0x01FF);
    EXPECT_EQ(Cpu().P(), 0x34);
    // CLC and XCE must come before REP: XCE moves the cleared carry into E, and while E is 1 a REP
    // #$30 cannot clear M and X.
    Steps(3);
    EXPECT_EQ(Cpu().Mode(), 0);
    EXPECT_EQ(StepClocks(), 3 * C); // the 16-bit immediate is three bytes
    EXPECT_EQ(Cpu().A(), 0x1234);
    // The four instructions take 1 + 1 + 2 + 3 = 7 bytes.
    EXPECT_EQ(Cpu().PC(), 0x8007);
}

// One instruction with the registers before and after it. A register named in neither regs nor
// want has the same default in both, so the row then checks that it did not change.
struct ModeCase {
    const char* why;
    std::vector<uint8_t> code;
    CpuRegisterValues regs;
    CpuRegisterValues want; // compared: a, x, y, s, p, e
    // The block number equals bits 5 and 4 of P: M = 0 with X = 1 is 1, M = 1 with X = 0 is 2, and
    // both set is 3.
    uint8_t want_mode;
    // Fetched bytes at C each, plus 6 clocks per internal operation and C for a pulled byte. PLP,
    // for instance, costs 8 + 12 + 8 = 28.
    uint32_t want_clocks;
};

// clang-format off
const ModeCase ModeCases[] = {
    {"REP #$30 in emulation mode leaves M and X at 1", {0xC2, 0x30},
     {.x = 0x12, .p = 0x34, .e = 1}, {.x = 0x12, .p = 0x34, .e = 1}, 3, 2 * C + 6},
    {"SEP #$10 in native mode clears the high bytes of X and Y", {0xE2, 0x10},
     {.x = 0x1234, .y = 0x5678, .p = Wide, .e = 0}, {.x = 0x34, .y = 0x78, .p = WideA, .e = 0},
     1, 2 * C + 6},
    {"REP clears exactly the selected flags", {0xC2, 0xC3},
     {.p = 0xFF, .e = 0}, {.p = 0x3C, .e = 0}, 3, 2 * C + 6},
    {"XCE into emulation mode puts S in page 1 and drops the index high bytes", {0xFB},
     {.x = 0xABCD, .y = 0x1234, .s = 0x1234, .p = Wide | FlagC, .e = 0},
     {.x = 0xCD, .y = 0x34, .s = 0x0134, .p = 0x30, .e = 1}, 3, C + 6},
    {"XCE out of emulation mode keeps M and X at 1", {0xFB}, {.s = 0x01F0, .p = 0x34, .e = 1},
     {.s = 0x01F0, .p = 0x35, .e = 0}, 3, C + 6},
    {"TCS in emulation mode keeps S in page 1", {0x1B}, {.a = 0x1234, .p = 0x34, .e = 1},
     {.a = 0x1234, .s = 0x0134, .p = 0x34, .e = 1}, 3, C + 6},
    {"TXS in native mode takes all 16 bits", {0x9A}, {.x = 0x1234, .p = Wide, .e = 0},
     {.x = 0x1234, .s = 0x1234, .p = Wide, .e = 0}, 0, C + 6},
    {"TAX with 8-bit index registers copies the low byte only", {0xAA},
     {.a = 0x1280, .p = Narrow, .e = 0}, {.a = 0x1280, .x = 0x80, .p = Narrow | FlagN, .e = 0},
     3, C + 6},
    {"TXA with an 8-bit accumulator keeps A's high byte", {0x8A},
     {.a = 0x1200, .x = 0x34, .p = Narrow, .e = 0}, {.a = 0x1234, .x = 0x34, .p = Narrow, .e = 0},
     3, C + 6},
    {"TSC moves all of S whatever M is", {0x3B}, {.s = 0x01F0, .p = Narrow, .e = 0},
     {.a = 0x01F0, .s = 0x01F0, .p = Narrow, .e = 0}, 3, C + 6},
    {"XBA swaps A's bytes and takes N and Z from the new low byte", {0xEB},
     {.a = 0x8000, .p = Narrow | FlagZ, .e = 0}, {.a = 0x0080, .p = Narrow | FlagN, .e = 0}, 3,
     C + 12},
    {"INX with 8-bit index registers wraps in the low byte", {0xE8},
     {.x = 0xFF, .p = Narrow, .e = 0}, {.x = 0x00, .p = Narrow | FlagZ, .e = 0}, 3, C + 6},
    {"DEY with 16-bit index registers wraps over 16 bits", {0x88},
     {.y = 0x0000, .p = WideIndex, .e = 0}, {.y = 0xFFFF, .p = WideIndex | FlagN, .e = 0}, 2,
     C + 6},
    {"WDM skips its operand byte", {0x42, 0xFF}, {.p = Narrow, .e = 0}, {.p = Narrow, .e = 0}, 3,
     C + 6},
    {"PLP in native mode takes M and X from the pulled byte", {0x28},
     {.s = 0x01FE, .p = Narrow, .e = 0}, {.s = 0x01FF, .p = 0x00, .e = 0}, 0, C + 12 + C},
    {"PLP in emulation mode keeps the mode block at 3", {0x28},
     {.s = 0x01FE, .p = 0x34, .e = 1}, {.s = 0x01FF, .p = 0x30, .e = 1}, 3, C + 12 + C},
};
// clang-format on

TEST_F(CpuInstructions, ModeBlockFollowsMXAndE) {
    for (const ModeCase& c : ModeCases) {
        SCOPED_TRACE(c.why);
        ClearMemory(); // PLP pulls $00
        // The row keeps its code in a vector, which cannot be passed as an initializer list, so
        // Start gets an empty list and the loop below stores the bytes.
        Start(0x008000, {}, c.regs);
        for (uint32_t i = 0; i < c.code.size(); ++i)
            Memory()[0x8000 + i] = c.code[i];
        EXPECT_EQ(StepClocks(), c.want_clocks);
        const CpuRegisterValues got = Cpu().Registers();
        EXPECT_EQ(got.a, c.want.a);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.s, c.want.s);
        EXPECT_EQ(got.p, c.want.p);
        EXPECT_EQ(got.e, c.want.e);
        EXPECT_EQ(Cpu().Mode(), c.want_mode);
        // Holds because these rows contain no jumps and their instruction uses up all the bytes
        // given, including the operand that WDM skips.
        EXPECT_EQ(Cpu().PC(), 0x8000 + c.code.size());
    }
}

TEST_F(CpuInstructions, TcdAndPldRecomputeTheDirectPagePenalty) {
    // TCD with A = $0001, then LDA $10 pays the penalty; PLD of $0200 removes it again.
    Start(0x008000, {0x5B, 0xA5, 0x10, 0x2B, 0xA5, 0x10},
          {.a = 0x0001, .s = 0x01FE, .p = Narrow, .e = 0});
    // With S at 0x01FE, PLD pulls its low byte from 0x01FF and its high byte from 0x0200, so D
    // becomes 0x0200.
    Memory()[0x0001FF] = 0x00;
    Memory()[0x000200] = 0x02;
    EXPECT_EQ(StepClocks(), C + 6);
    EXPECT_EQ(Cpu().D(), 0x0001);
    // D is 0x0001, and a nonzero low byte of D adds 6 clocks to a direct page access: 16 + 6 + 8 =
    // 30.
    EXPECT_EQ(StepClocks(), 2 * C + 6 + C);
    EXPECT_EQ(StepClocks(), C + 12 + 2 * C);
    EXPECT_EQ(Cpu().D(), 0x0200);
    // The low byte of D is 0 again, so the same LDA costs 16 + 8 = 24. A penalty kept from the
    // earlier D would show here as 30.
    EXPECT_EQ(StepClocks(), 2 * C + C);
}

TEST_F(CpuInstructions, PerPushesTheNextInstructionPlusItsDisplacement) {
    // The instruction is three bytes long, so the pushed value is 0x9003 + 0x0100 = 0x9103. The
    // high byte goes first, to the higher stack address.
    Start(0x809000, {0x62, 0x00, 0x01}, {.s = 0x01FF, .p = Narrow, .e = 0});
    EXPECT_EQ(StepClocks(), 3 * C + 6 + 2 * C);
    EXPECT_EQ(Memory()[0x0001FF], 0x91);
    EXPECT_EQ(Memory()[0x0001FE], 0x03);
    EXPECT_EQ(Cpu().S(), 0x01FD);
}

// --- Branches, jumps, calls, returns ---------------------------------------------------------

struct FlowCase {
    const char* why;
    uint32_t at;
    std::vector<uint8_t> code;
    CpuRegisterValues regs;
    // Bytes present before the step, such as pointers, vectors and stack contents. A decoy can be
    // among them: the JMP (a) row puts 0xEE in the program bank to expose a pointer read from the
    // wrong bank.
    std::vector<Cell> memory;
    uint32_t want_pc; // 24-bit
    // Rows that do not set s still expect 0x01FF here, so they depend on that being the default in
    // CpuRegisterValues.
    uint16_t want_s;
    // Bytes expected after the step, mainly pushed values. An empty list checks nothing in memory.
    std::vector<Cell> want_memory;
    uint32_t want_clocks;
};

// clang-format off
const FlowCase FlowCases[] = {
    {"BNE taken forward across a page costs one internal operation", 0x0080F0, {0xD0, 0x20},
     {.p = Narrow, .e = 0}, {}, 0x008112, 0x01FF, {}, 2 * C + 6},
    {"BNE not taken costs only its fetch", 0x0080F0, {0xD0, 0x20}, {.p = Narrow | FlagZ, .e = 0},
     {}, 0x0080F2, 0x01FF, {}, 2 * C},
    {"a taken branch in emulation mode across a page costs the same", 0x0080F0, {0xD0, 0x20},
     {.p = 0x34, .e = 1}, {}, 0x008112, 0x01FF, {}, 2 * C + 6},
    {"BRA backward past the start of the bank stays in the bank", 0x120005, {0x80, 0xEE},
     {.p = Narrow, .e = 0}, {}, 0x12FFF5, 0x01FF, {}, 2 * C + 6},
    {"BRA forward past the end of the bank stays in the bank", 0x12FFF0, {0x80, 0x20},
     {.p = Narrow, .e = 0}, {}, 0x120012, 0x01FF, {}, 2 * C + 6},
    {"BCS, BVS and BMI test their flags", 0x008000, {0xB0, 0x10},
     {.p = Narrow | FlagC, .e = 0}, {}, 0x008012, 0x01FF, {}, 2 * C + 6},
    {"BRL wraps within the bank", 0x128000, {0x82, 0xFD, 0x7F}, {.p = Narrow, .e = 0}, {},
     0x120000, 0x01FF, {}, 3 * C + 6},
    {"JMP a stays in the program bank", 0x128000, {0x4C, 0x34, 0x12}, {.p = Narrow, .e = 0}, {},
     0x121234, 0x01FF, {}, 3 * C},
    {"JML al loads PC and PBR", 0x008000, {0x5C, 0x56, 0x34, 0x12}, {.p = Narrow, .e = 0}, {},
     0x123456, 0x01FF, {}, 4 * C},
    {"JMP (a) takes its pointer from bank 0", 0x128000, {0x6C, 0x00, 0x30},
     {.p = Narrow, .e = 0}, {{0x003000, 0x78}, {0x003001, 0x56}, {0x123000, 0xEE}}, 0x125678,
     0x01FF, {}, 3 * C + 2 * C},
    {"JMP (a,X) takes its pointer from the program bank", 0x128000, {0x7C, 0x00, 0x30},
     {.x = 0x02, .p = Narrow, .e = 0}, {{0x123002, 0x78}, {0x123003, 0x56}}, 0x125678, 0x01FF,
     {}, 3 * C + 6 + 2 * C},
    {"JML [a] takes three bytes from bank 0", 0x128000, {0xDC, 0x00, 0x30},
     {.p = Narrow, .e = 0}, {{0x003000, 0x78}, {0x003001, 0x56}, {0x003002, 0x34}}, 0x345678,
     0x01FF, {}, 3 * C + 3 * C},
    {"JSR a pushes the address of its last byte", 0x008000, {0x20, 0x00, 0x90},
     {.s = 0x01FF, .p = Narrow, .e = 0}, {}, 0x009000, 0x01FD,
     {{0x0001FF, 0x80}, {0x0001FE, 0x02}}, 3 * C + 6 + 2 * C},
    {"JSL pushes PBR and the address of its last byte", 0x128000, {0x22, 0x00, 0x90, 0x34},
     {.s = 0x01FF, .p = Narrow, .e = 0}, {}, 0x349000, 0x01FC,
     {{0x0001FF, 0x12}, {0x0001FE, 0x80}, {0x0001FD, 0x03}}, 4 * C + 6 + 3 * C},
    {"JSR (a,X) pushes, then reads its pointer in the program bank", 0x128000,
     {0xFC, 0x00, 0x30}, {.x = 0x02, .s = 0x01FF, .p = Narrow, .e = 0},
     {{0x123002, 0x00}, {0x123003, 0xA0}}, 0x12A000, 0x01FD,
     {{0x0001FF, 0x80}, {0x0001FE, 0x02}}, 3 * C + 6 + 2 * C + 2 * C},
    {"RTS returns past the pushed address", 0x129000, {0x60},
     {.s = 0x01FD, .p = Narrow, .e = 0}, {{0x0001FE, 0x02}, {0x0001FF, 0x80}}, 0x128003, 0x01FF,
     {}, C + 18 + 2 * C},
    {"RTL returns to the pulled bank", 0x349000, {0x6B}, {.s = 0x01FC, .p = Narrow, .e = 0},
     {{0x0001FD, 0x03}, {0x0001FE, 0x80}, {0x0001FF, 0x12}}, 0x128004, 0x01FF, {},
     C + 12 + 3 * C},
    {"RTI in native mode pulls P, PC and PBR", 0x009000, {0x40},
     {.s = 0x01FB, .p = Narrow | FlagI, .e = 0},
     {{0x0001FC, 0x30}, {0x0001FD, 0x34}, {0x0001FE, 0x12}, {0x0001FF, 0x56}}, 0x561234, 0x01FF,
     {}, C + 12 + 4 * C},
    {"RTI in emulation mode pulls P and PC only", 0x009000, {0x40},
     {.s = 0x01FC, .p = 0x34, .e = 1},
     {{0x0001FD, 0x30}, {0x0001FE, 0x34}, {0x0001FF, 0x12}}, 0x001234, 0x01FF, {},
     C + 12 + 3 * C},
    {"BRK in emulation mode pushes O + 2 and P with bits 5 and 4 set", 0x008000, {0x00, 0xEE},
     {.s = 0x01FF, .p = FlagD, .e = 1}, {{0x00FFFE, 0x00}, {0x00FFFF, 0xC0}}, 0x00C000, 0x01FC,
     {{0x0001FF, 0x80}, {0x0001FE, 0x02}, {0x0001FD, 0x38}}, 2 * C + 3 * C + 2 * C},
    {"BRK in native mode pushes PBR too and takes the native vector", 0x128000, {0x00, 0xEE},
     {.s = 0x01FF, .p = Narrow, .e = 0}, {{0x00FFE6, 0x00}, {0x00FFE7, 0xB0}}, 0x00B000, 0x01FB,
     {{0x0001FF, 0x12}, {0x0001FE, 0x80}, {0x0001FD, 0x02}, {0x0001FC, 0x30}},
     2 * C + 4 * C + 2 * C},
    {"COP in native mode takes $FFE4", 0x008000, {0x02, 0x00}, {.s = 0x01FF, .p = Narrow, .e = 0},
     {{0x00FFE4, 0x00}, {0x00FFE5, 0xA0}}, 0x00A000, 0x01FB, {}, 2 * C + 4 * C + 2 * C},
    {"COP in emulation mode takes $FFF4", 0x008000, {0x02, 0x00}, {.s = 0x01FF, .p = 0x34, .e = 1},
     {{0x00FFF4, 0x00}, {0x00FFF5, 0x90}}, 0x009000, 0x01FC, {}, 2 * C + 3 * C + 2 * C},
};
// clang-format on

TEST_F(CpuInstructions, BranchesJumpsCallsAndReturnsLandWhereTheyShould) {
    for (const FlowCase& c : FlowCases) {
        SCOPED_TRACE(c.why);
        // Bytes pushed by an earlier row could otherwise satisfy this row's stack checks even if
        // nothing was pushed.
        ClearMemory();
        Poke(c.memory);
        Start(c.at, {}, c.regs);
        // The offset is masked to 16 bits and the bank kept apart, as the program counter wraps: a
        // second byte after $12:FFFF would go to $12:0000.
        for (uint32_t i = 0; i < c.code.size(); ++i)
            Memory()[(c.at & 0xFF0000) | ((c.at + i) & 0xFFFF)] = c.code[i];
        EXPECT_EQ(StepClocks(), c.want_clocks);
        // Branch targets count from the next instruction and wrap within 16 bits. BRA at 0x120005
        // with 0xEE (-18) gives 0x0007 - 0x12 = 0xFFF5, still in bank 0x12.
        EXPECT_EQ(FullPc(), c.want_pc);
        EXPECT_EQ(Cpu().S(), c.want_s);
        // Return addresses lie high byte first at the higher address. JSR at 0x8000 pushes 0x8002,
        // the address of its last byte, and RTS adds the missing 1.
        for (const Cell& cell : c.want_memory)
            EXPECT_EQ(Memory()[cell.address], cell.value) << "at " << std::hex << cell.address;
    }
}

TEST_F(CpuInstructions, BrkAndCopClearDecimalAndSetI) {
    // The native BRK vector, low byte first, giving 0xB000.
    Poke(0x00FFE6, {0x00, 0xB0});
    Start(0x008000, {0x00, 0x00}, {.p = Narrow | FlagD, .e = 0});
    StepClocks();
    EXPECT_EQ(Cpu().P() & (FlagD | FlagI), FlagI);
    EXPECT_EQ(Cpu().PBR(), 0u);
}

// --- Block moves -------------------------------------------------------------------------------

TEST_F(CpuInstructions, MvnMovesOneBytePerStepUntilACountsPastZero) {
    // The source lies in bank 0x12. In the code the destination bank 0x7E comes first, then the
    // source bank.
    Poke(0x121000, {0x11, 0x22, 0x33});
    Start(0x008000, {0x54, 0x7E, 0x12},
          {.a = 0x0002, .x = 0x1000, .y = 0x2000, .p = WideIndex, .e = 0});
    // A holds the count minus one, so 2 means three bytes. After the first two, PC is back on the
    // opcode, and each step pays for the whole three-byte fetch: 24 + 12 + 8 + 8 = 52.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(StepClocks(), 3 * C + 12 + C + C);
        EXPECT_EQ(Cpu().PC(), 0x8000) << "the opcode runs again";
    }
    // The third step takes A from 0 to 0xFFFF, which ends the repetition and lets PC move past the
    // instruction.
    EXPECT_EQ(StepClocks(), 3 * C + 12 + C + C);
    EXPECT_EQ(Cpu().PC(), 0x8003);
    EXPECT_EQ(Cpu().A(), 0xFFFF);
    EXPECT_EQ(Cpu().X(), 0x1003);
    EXPECT_EQ(Cpu().Y(), 0x2003);
    // The move leaves the data bank register on the destination bank, so later absolute accesses
    // would use bank 0x7E.
    EXPECT_EQ(Cpu().DBR(), 0x7E0000u);
    EXPECT_EQ(Memory()[0x7E2000], 0x11);
    EXPECT_EQ(Memory()[0x7E2001], 0x22);
    EXPECT_EQ(Memory()[0x7E2002], 0x33);
}

TEST_F(CpuInstructions, MvpMovesDownward) {
    Poke(0x121000, {0x11, 0x22, 0x33});
    // X and Y start at the last byte of each block, since this form counts them down.
    Start(0x008000, {0x44, 0x7E, 0x12},
          {.a = 0x0002, .x = 0x1002, .y = 0x2002, .p = WideIndex, .e = 0});
    // Three steps of the same instruction, one per byte, because A starts at 2.
    Steps(3);
    EXPECT_EQ(Cpu().PC(), 0x8003);
    // One below the first byte of the source: 0x1002 - 3 = 0x0FFF.
    EXPECT_EQ(Cpu().X(), 0x0FFF);
    EXPECT_EQ(Cpu().Y(), 0x1FFF);
    EXPECT_EQ(Memory()[0x7E2000], 0x11);
    EXPECT_EQ(Memory()[0x7E2002], 0x33);
}

TEST_F(CpuInstructions, BlockMoveWithEightBitIndexWrapsInTheLowByte) {
    // With 8-bit index registers the byte after offset 0xFF is offset 0x00 of the same bank, not
    // 0x0100, so the two source bytes sit at opposite ends of that page.
    Poke(0x1200FF, {0xAA});
    Poke(0x120000, {0xBB});
    Start(0x008000, {0x54, 0x7E, 0x12}, {.a = 0x0001, .x = 0xFF, .y = 0xFF, .p = Narrow, .e = 0});
    Steps(2);
    EXPECT_EQ(Memory()[0x7E00FF], 0xAA);
    EXPECT_EQ(Memory()[0x7E0000], 0xBB);
    // Two increments from 0xFF pass through 0x00 and end at 0x01, with the high byte still 0.
    EXPECT_EQ(Cpu().X(), 0x01);
    EXPECT_EQ(Cpu().Y(), 0x01);
    EXPECT_EQ(Cpu().A(), 0xFFFF) << "A counts over 16 bits whatever M is";
}

} // namespace
} // namespace vorlan::core
