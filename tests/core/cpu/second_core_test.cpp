// The shared 65C816 instruction code on a bus of its own, as a coprocessor's second 65C816 uses
// it: its own register file, page tables and costs, and no effect on the main CPU.
#include "core/cpu/w65c816/opcode_table.h"
#include "tests/core/cpu/flat_cpu_fixture.h"

namespace vorlan::core {
namespace {

// A second processor's bus: 64 KiB of RAM seen in every bank, 5 master clocks a byte, no I/O.
struct SecondBus {
    static inline w65c816::CpuRegisters regs;
    static inline std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000 + 4, 0);
    static inline uint32_t io_reads = 0;
    static constexpr uint32_t InternalClocks = 6;
    static constexpr bool FetchHighWordFirst = false;

    static w65c816::CpuRegisters& Regs() { return regs; }
    static const uint8_t* ReadBase(uint32_t) { return ram.data(); }
    static uint8_t* WriteBase(uint32_t) { return ram.data(); }
    static uint32_t Cost1(uint32_t) { return 5; }
    static uint32_t Cost2(uint32_t) { return 10; }
    static uint32_t Cost3(uint32_t) { return 15; }
    static uint8_t ReadIo(uint32_t) {
        ++io_reads;
        return 0;
    }
    static void WriteIo(uint32_t, uint8_t) {}
    static bool IsIrqAsserted() { return false; }
    static void RecheckIrq() {}
    static bool KnownHostSpan(uintptr_t, uintptr_t&, uintptr_t&) { return false; }
};

// One step of the second processor, as its scheduler would run it.
uint32_t StepSecond() {
    w65c816::CpuRegisters& r = SecondBus::regs;
    if (static_cast<uint16_t>(r.pc - r.fetch_low) > r.fetch_span)
        w65c816::LeaveFetchRange<SecondBus>();
    const uint32_t word = w65c816::LoadLe32(r.fetch_base + r.pc);
    r.pc = static_cast<uint16_t>(r.pc + 1);
    r.table[word & 0xFF](word >> 8);
    const uint32_t clocks = r.running_clocks;
    r.running_clocks = 0;
    return clocks;
}

class SecondCore : public FlatCpuFixture {};

TEST_F(SecondCore, RunsOnItsOwnBusAndLeavesTheMainCpuAlone) {
    Cpu().SetRegisters({.a = 0x4321, .s = 0x01F0, .pc = 0x8000, .p = Wide, .e = 0});
    // CLC / XCE / REP #$20 / LDA #$1234 / STA $10 / INC $10 / JSR $9000 ... RTS
    const uint8_t code[] = {0x18, 0xFB, 0xC2, 0x20, 0xA9, 0x34, 0x12,
                            0x85, 0x10, 0xE6, 0x10, 0x20, 0x00, 0x90};
    std::copy(std::begin(code), std::end(code), SecondBus::ram.begin() + 0x8000);
    SecondBus::ram[0x9000] = 0x60;
    w65c816::CpuRegisters& r = SecondBus::regs;
    r = w65c816::CpuRegisters{};
    r.pc = 0x8000;
    r.fetch_page = w65c816::NoFetchPage;
    w65c816::UpdateFetchPage<SecondBus>();

    EXPECT_EQ(StepSecond(), 5 + 6u); // CLC at this bus's cost of 5 a byte
    StepSecond();                    // XCE
    StepSecond();                    // REP #$20
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(StepSecond(), 15u);      // LDA #$1234
    EXPECT_EQ(StepSecond(), 10 + 10u); // STA $10: two bytes in one two-byte access
    EXPECT_EQ(StepSecond(), 10 + 6 + 10 + 10u);
    StepSecond(); // JSR $9000
    EXPECT_EQ(r.pc, 0x9000);
    StepSecond(); // RTS
    EXPECT_EQ(r.pc, 0x800E);
    EXPECT_EQ(SecondBus::ram[0x10], 0x35);
    EXPECT_EQ(SecondBus::ram[0x11], 0x12);
    EXPECT_EQ(SecondBus::io_reads, 0u);

    EXPECT_EQ(Cpu().A(), 0x4321) << "the main CPU's registers are its own";
    EXPECT_EQ(Cpu().S(), 0x01F0);
    EXPECT_EQ(Cpu().Mode(), 0);
    EXPECT_EQ(Memory()[0x000010], 0) << "nor did the second core touch the main map";
}

} // namespace
} // namespace vorlan::core
