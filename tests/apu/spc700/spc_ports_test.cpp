// The four ports between the main CPU and the SPC700 at exact clocks, and the boot program's
// upload protocol. The main CPU is played by the test: it spends clocks one at a time on the
// scheduler, and the SPC700 is caught up after each clock as the frame loop does.
#include "apu/spc700/spc_core.h"
#include "core/console/console.h"
#include "core/scheduler/scheduler.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::apu {
namespace {

class SpcPortsTest : public testing::Test {
protected:
    SpcPortsTest()
        : console(std::make_unique<core::Console>()), spc(std::make_unique<SpcCore>(console.get())),
          scheduler(std::make_unique<core::Scheduler>(nullptr, spc.get(), nullptr, nullptr,
                                                      console.get())) {}

    // The main CPU spends `clocks`; the SPC700 then runs while it owes time.
    void Advance(int32_t clocks) {
        for (int32_t i = 0; i < clocks; ++i) {
            scheduler->AddClocks(1, false);
            ++main_time;
            ++debt;
            while (debt > 0)
                debt -= static_cast<int32_t>(spc->Step());
        }
    }
    uint8_t CpuRead(uint32_t port) {
        scheduler->ApplyPortWrites();
        return console->ApuPortsIn()[port];
    }
    void CpuWrite(uint32_t port, uint8_t value) { scheduler->WritePort(0, port, value); }
    // Polls a port as a waiting loop of the main CPU would, every 16 clocks.
    bool WaitFor(uint32_t port, uint8_t value, int32_t limit_clocks = 200000) {
        for (int32_t spent = 0; spent < limit_clocks; spent += 16) {
            if (CpuRead(port) == value)
                return true;
            Advance(16);
        }
        return false;
    }
    // Runs the main CPU one clock at a time until the port shows the value; returns the time.
    int32_t FirstTimeSeen(uint32_t port, uint8_t value) {
        while (CpuRead(port) != value && main_time < 1000000)
            Advance(1);
        return main_time;
    }

    // The main CPU's side of the boot program's upload: one block, then the start address.
    void Upload(uint16_t destination, const std::vector<uint8_t>& bytes, uint16_t start) {
        ASSERT_TRUE(WaitFor(0, 0xAA));
        ASSERT_TRUE(WaitFor(1, 0xBB));
        CpuWrite(1, 1); // a block follows
        CpuWrite(2, static_cast<uint8_t>(destination));
        CpuWrite(3, static_cast<uint8_t>(destination >> 8));
        CpuWrite(0, 0xCC);
        ASSERT_TRUE(WaitFor(0, 0xCC)) << "the go is echoed";
        uint8_t index = 0;
        for (uint8_t byte : bytes) {
            CpuWrite(1, byte);
            CpuWrite(0, index);
            ASSERT_TRUE(WaitFor(0, index)) << "byte " << int{index} << " is echoed";
            ++index;
        }
        CpuWrite(1, 0); // no more blocks: jump
        CpuWrite(2, static_cast<uint8_t>(start));
        CpuWrite(3, static_cast<uint8_t>(start >> 8));
        const uint8_t last = static_cast<uint8_t>(index + 1);
        CpuWrite(0, last);
        ASSERT_TRUE(WaitFor(0, last)) << "the start command is echoed";
    }

    std::unique_ptr<core::Console> console;
    std::unique_ptr<SpcCore> spc;
    std::unique_ptr<core::Scheduler> scheduler;
    int32_t main_time = 0;
    int32_t debt = 25; // the scheduler's debt after reset
};

TEST_F(SpcPortsTest, ApuWritesReachTheCpuOnlyMoreThan42ClocksLater) {
    for (uint16_t port = 0; port < 4; ++port) {
        scheduler->AddClocks(1000, false);
        spc->WriteMemory(static_cast<uint16_t>(0xF4 + port), static_cast<uint8_t>(0x50 + port));
        scheduler->AddClocks(42, false);
        EXPECT_EQ(CpuRead(port), 0) << "42 clocks after the write, port " << port;
        scheduler->AddClocks(1, false);
        EXPECT_EQ(CpuRead(port), 0x50 + port) << "43 clocks after the write, port " << port;
    }
}

TEST_F(SpcPortsTest, CpuWritesReachTheSpcOnceTheirTimeHasPassed) {
    for (uint16_t port = 0; port < 4; ++port) {
        scheduler->AddClocks(1000, false);
        CpuWrite(port, static_cast<uint8_t>(0x70 + port));
        EXPECT_EQ(spc->ReadMemory(static_cast<uint16_t>(0xF4 + port)), 0)
            << "at the write's own clock, port " << port;
        scheduler->AddClocks(1, false);
        EXPECT_EQ(spc->ReadMemory(static_cast<uint16_t>(0xF4 + port)), 0x70 + port)
            << "one clock later, port " << port;
    }
}

TEST_F(SpcPortsTest, ClearingPortsAlsoCancelsACpuWriteInFlight) {
    scheduler->AddClocks(1000, false);
    CpuWrite(0, 0x11);
    spc->WriteMemory(0xF1, 0x90);
    scheduler->AddClocks(5, false);
    EXPECT_EQ(spc->ReadMemory(0xF4), 0);
}

TEST_F(SpcPortsTest, BootProgramShowsReadyAfterItsClearingLoop) {
    uint8_t* ram = console->SpcRam();
    ram[0x0010] = 0x99;
    ram[0x00EF] = 0x98;
    ram[0x00F8] = 0x97;
    EXPECT_EQ(spc->Step(), 50274u) << "the whole clearing loop is one step";
    EXPECT_EQ(spc->Regs().sp, 0xEF);
    EXPECT_EQ(ram[0x0010], 0);
    EXPECT_EQ(ram[0x00EF], 0);
    EXPECT_EQ(ram[0x00F8], 0x97) << "only $00-$EF are cleared";

    // That first step ran at main time 1 (the debt of 25 plus one clock); the next runs when
    // the debt is positive again, at main time 50250, and the CPU sees it 43 clocks later.
    spc->Reset();
    debt = 25;
    EXPECT_EQ(FirstTimeSeen(0, 0xAA), 50250 + 43);
    EXPECT_EQ(FirstTimeSeen(1, 0xBB), 50250 + 105 + 43) << "mov $F5,#$BB follows 5 cycles on";
}

TEST_F(SpcPortsTest, ASTOPOffAStepBoundaryIsFreeAndTheNextOneRuns) {
    spc->Regs().pc = 0xFFCB; // inside "mov $F5,#$BB" of the real program
    EXPECT_EQ(spc->Step(), 0u);
    EXPECT_EQ(spc->Regs().pc, 0xFFCC);
    EXPECT_EQ(spc->Step(), 105u);
    EXPECT_EQ(spc->Regs().pc, 0xFFCF);
}

TEST_F(SpcPortsTest, UploadedProgramRunsAndTalksThroughThePorts) {
    // $0400: mov $F1,#$00 (boot area off); loop: mov a,$F4; inc a; mov $F5,a; bra loop
    const std::vector<uint8_t> echo = {0x8F, 0x00, 0xF1, 0xE4, 0xF4, 0xBC, 0xC4, 0xF5, 0x2F, 0xF9};
    Upload(0x0400, echo, 0x0400);
    const uint8_t* ram = console->SpcRam();
    for (size_t i = 0; i < echo.size(); ++i)
        EXPECT_EQ(ram[0x0400 + i], echo[i]) << "byte " << i << " stored";
    EXPECT_EQ(ram[0x0000], 0x00) << "the final jump read its target from $0000";
    EXPECT_EQ(ram[0x0001], 0x04);

    CpuWrite(0, 0x41);
    ASSERT_TRUE(WaitFor(1, 0x42));
    EXPECT_FALSE(spc->IsBootAreaOn()) << "the program switched the boot area off";
    CpuWrite(0, 0x7F);
    EXPECT_TRUE(WaitFor(1, 0x80));
    EXPECT_GE(spc->Regs().pc, 0x0403);
    EXPECT_LT(spc->Regs().pc, 0x040A);
}

TEST_F(SpcPortsTest, UploadCrossesAPageBoundary) {
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    bytes[298] = 0x2F; // the block ends in "bra $", where the start address points
    bytes[299] = 0xFE;
    Upload(0x0200, bytes, 0x0200 + 298);
    const uint8_t* ram = console->SpcRam();
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(ram[0x0200 + i], bytes[i]) << "byte " << i;
}

} // namespace
} // namespace vorlan::apu
