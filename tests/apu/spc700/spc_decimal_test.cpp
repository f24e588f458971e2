// Decimal arithmetic as a program does it: ADC then DAA, SBC then DAS, for every pair of
// two-digit decimal bytes, against plain decimal sums and differences. The adjustments can
// only be right when ADC and SBC leave the carries out of both digits (H and C) behind.
#include "tests/apu/spc700/flat_spc.h"

#include <gtest/gtest.h>
#include <memory>

namespace vorlan::apu {
namespace {

constexpr uint8_t AdcImmediate = 0x88;
constexpr uint8_t SbcImmediate = 0xA8;
constexpr uint8_t Daa = 0xDF;
constexpr uint8_t Das = 0xBE;

uint8_t ToBcd(int32_t value) {
    return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

struct DecimalCase {
    bool subtract;
    bool carry_in;
    uint8_t stale_psw; // PSW bits set before the ADC/SBC, which it must replace
    const char* why;
};

const DecimalCase Cases[] = {
    {false, false, 0, "sums: a carry out of the low digit (H) must reach DAA"},
    {false, true, 0, "sums with the carry in, as the second byte of a longer number"},
    {false, false, PswH, "an H left by earlier code must not pass through ADC to DAA"},
    {false, false, PswH | PswV | PswN, "the other stale flags change nothing either"},
    {true, true, 0, "differences: a borrow out of the low digit (H clear) must reach DAS"},
    {true, false, 0, "differences with a borrow in, as the second byte of a longer number"},
    {true, true, PswH, "an H left by earlier code must not hide a low borrow from DAS"},
    {true, false, PswH | PswV | PswN, "the other stale flags change nothing either"},
};

TEST(SpcDecimal, AdjustedSumsAndDifferencesMatchDecimalArithmetic) {
    auto cpu = std::make_unique<test::FlatSpc>();
    for (const DecimalCase& c : Cases) {
        uint32_t wrong = 0;
        for (int32_t x = 0; x < 100; ++x) {
            for (int32_t y = 0; y < 100; ++y) {
                const int32_t carry = c.carry_in ? 1 : 0;
                // The carry is "no borrow" for a subtraction: clear means one more off.
                const int32_t exact = c.subtract ? x - y - (1 - carry) : x + y + carry;
                const uint8_t want = ToBcd((exact + 100) % 100);
                const bool want_carry = c.subtract ? exact >= 0 : exact >= 100;

                cpu->ram[0x400] = c.subtract ? SbcImmediate : AdcImmediate;
                cpu->ram[0x401] = ToBcd(y);
                cpu->ram[0x402] = c.subtract ? Das : Daa;
                cpu->regs = SpcRegisters{};
                cpu->regs.pc = 0x400;
                cpu->regs.a = ToBcd(x);
                SetPsw(cpu->regs, static_cast<uint8_t>(c.stale_psw | (carry ? PswC : 0)));
                cpu->Step();
                cpu->Step();

                const uint8_t psw = PackedPsw(cpu->regs);
                const bool ok = cpu->regs.a == want && ((psw & PswC) != 0) == want_carry &&
                                ((psw & PswZ) != 0) == (want == 0) &&
                                (psw & PswN) == (want & PswN) && cpu->regs.pc == 0x403;
                if (!ok && ++wrong <= 8) {
                    ADD_FAILURE() << c.why << ": " << x << (c.subtract ? " - " : " + ") << y
                                  << " with carry " << carry << " gave A=" << std::hex
                                  << int{cpu->regs.a} << " PSW=" << int{psw}
                                  << ", want A=" << int{want} << " C=" << want_carry;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << c.why;
    }
}

} // namespace
} // namespace vorlan::apu
