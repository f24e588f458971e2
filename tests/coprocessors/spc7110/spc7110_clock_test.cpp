// The SPC7110 clock: a fresh start, the serial protocol and its status byte, the control
// registers' effects, the line step held and running, the zone-free digits (a summer set
// survives a reset in a daylight-saving zone), the block stored each second aging correctly
// over a reset, and the line counter in the state block.
#include "coprocessors/spc7110/spc7110_mapper.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/little_endian.h"
#include "core/state/state_block.h"
#include "tests/coprocessors/chip_image.h"
#include "tests/support/quiet_host.h"
#include "tests/support/zone_scope.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using Buffer = std::vector<uint8_t>;
// 2000-01-01 00:00:00 in Unix seconds, the time a fresh clock starts from.
constexpr int64_t Y2000 = 946684800;
// The clock counts scan lines, so stepping this many advances a running clock by one second.
constexpr uint32_t Second = spc7110_clock::LinesPerSecond;

// A machine with a clock cartridge and two separate times: the host clock, which moves only
// through Advance, and the emulated one, which moves through Lines.
struct Rig {
    explicit Rig(int64_t now = 1500000000) : clock(now) {
        // Set before the load, because loading already stores a clock block stamped with the host
        // time.
        machine.SetHostClock(&clock);
        Buffer image = tests::ChipImage(2 * 1024 * 1024, tests::Spc7110Header, 0, 3);
        image[0xFFD6] = 0xF9; // the clock's cartridge type
        rom = image;
        EXPECT_TRUE(
            machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
    }
    core::Console& console() { return *machine.GetConsole(); }
    Spc7110Mapper& board() { return *static_cast<Spc7110Mapper*>(console().Board()); }
    // A reference to the live state: a test that needs an earlier value has to copy it.
    Spc7110ClockState& state() { return board().Clock().State(); }
    // The sixteen registers come first, one per byte, then the host time of the last store as a
    // little-endian word at offset 16.
    const uint8_t* block() { return machine.Cartridge()->RtcBlock(); }
    void Put(uint32_t address, uint8_t v) { console().WriteIo(address, v); }
    uint8_t Get(uint32_t address) { return console().ReadIo(address); }
    // Selects the chip and writes `values` from register `index` on.
    void WriteRegisters(uint8_t index, const std::vector<uint8_t>& values) {
        // The chip may still be taking data from an earlier call, so each call selects it again
        // before it sends the write command 0x03 and the index. The index then advances by itself
        // with each value.
        Put(0x4840, 1);
        Put(0x4841, 0x03);
        Put(0x4841, index);
        for (uint8_t v : values)
            Put(0x4841, v);
    }
    // Clears hold (13), stop and the seconds reset (15), as a game does to start the clock.
    void Run() { WriteRegisters(13, {0x00, 0x0F, 0x00}); }
    // Steps the board only. The host clock stays where it is, so tests can let the two times drift
    // apart.
    void Lines(uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            board().StepScanline();
    }

    // Declared before the machine, whose initialiser takes its address.
    tests::QuietHost host;
    core::Machine machine{&host};
    core::FixedClock clock;
    Buffer rom;
};

TEST(Spc7110Clock, AFreshClockStartsIn2000HeldAndCountsOnceStarted) {
    Rig rig;
    const Spc7110ClockState& s = rig.state();
    EXPECT_EQ(s.time_value, static_cast<uint32_t>(Y2000));
    EXPECT_EQ(s.state, spc7110_clock::StateOff);
    // Digits are stored ones first: seconds, minutes, hours, day, month, year. Registers 6 and 8
    // are 1 for the first of January. Register 13 starts with hold set and register 15 with stop
    // set.
    const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0x01, 0x0F, 0x06};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(s.registers[i], expected[i]) << i;
    // The stamp is the host's time, not the emulated 2000 date, since it later tells how long the
    // machine was off.
    EXPECT_EQ(core::LoadLe32(rig.block() + 16), 1500000000u) << "the block is stored";
    rig.Lines(3 * Second);
    EXPECT_EQ(s.time_value, static_cast<uint32_t>(Y2000)) << "hold and stop are set";
    rig.Run();
    // One line short of a second must not tick; the next line must.
    rig.Lines(Second - 1);
    EXPECT_EQ(s.time_value, static_cast<uint32_t>(Y2000));
    rig.Lines(1);
    EXPECT_EQ(s.time_value, static_cast<uint32_t>(Y2000 + 1));
    rig.Put(0x4840, 0); // off: the registers are refreshed
    // Ticks move time_value alone. The digit registers follow only at a refresh, here the one
    // caused by switching the chip off.
    EXPECT_EQ(s.registers[0], 1);
    EXPECT_EQ(s.state, spc7110_clock::StateOff);
}

TEST(Spc7110Clock, DataWritesSetTheTimeAfterEachDigitAndShowBusy) {
    Rig rig;
    rig.Put(0x4841, 0x03);
    EXPECT_EQ(rig.state().state, spc7110_clock::StateOff) << "ignored while off";
    rig.Put(0x4840, 1);
    EXPECT_EQ(rig.Get(0x4842), 0x80);
    EXPECT_EQ(rig.Get(0x4842), 0x00) << "a read clears bit 7";
    // A byte that is not a command is dropped: the chip goes on waiting for one and does not raise
    // bit 7.
    rig.Put(0x4841, 0x07);
    EXPECT_EQ(rig.state().state, spc7110_clock::StateCommand) << "only 0x03 and 0x0C";
    EXPECT_EQ(rig.Get(0x4842), 0x00);
    rig.Put(0x4841, 0x03);
    rig.Put(0x4841, 0x00);
    rig.Put(0x4841, 4);
    EXPECT_EQ(rig.state().registers[0], 4);
    EXPECT_EQ(rig.state().time_value, static_cast<uint32_t>(Y2000 + 4));
    EXPECT_EQ(rig.Get(0x4842), 0x80);
    // The second digit is the tens of seconds: 5 * 10 + 4 = 54. The time is set after each digit,
    // without waiting for a complete date.
    rig.Put(0x4841, 5);
    EXPECT_EQ(rig.state().registers[1], 5);
    EXPECT_EQ(rig.state().time_value, static_cast<uint32_t>(Y2000 + 54));
    EXPECT_EQ(rig.state().index, 2);
    EXPECT_EQ(core::LoadLe32(rig.block() + 16), 1500000000u);
    EXPECT_EQ(rig.block()[1], 5) << "each set stores the block";
}

TEST(Spc7110Clock, ReadModeReturnsSixteenRegistersAndWraps) {
    Rig rig;
    rig.Put(0x4840, 1);
    rig.Put(0x4841, 0x0C);
    rig.Put(0x4841, 0x00);
    EXPECT_EQ(rig.state().state, spc7110_clock::StateIndex);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(rig.Get(0x4841), rig.state().registers[(i + 0) & 15]) << i;
        EXPECT_EQ(rig.Get(0x4842), 0x80);
    }
    EXPECT_EQ(rig.state().index, 0);
    EXPECT_EQ(rig.Get(0x4841), 0) << "register 0 again: seconds ones of 2000-01-01";
    // The previous read left the index at 1; this write moves it to 6, the ones digit of the day,
    // which is 1.
    rig.Put(0x4841, 0x06); // another index write in read mode
    EXPECT_EQ(rig.Get(0x4841), 1);
    rig.Put(0x4840, 0);
    // A read while off returns 0 and leaves the index alone: it stays at 7, where the last read of
    // register 6 put it.
    EXPECT_EQ(rig.Get(0x4841), 0) << "off reads 0";
    EXPECT_EQ(rig.state().index, 7);
}

TEST(Spc7110Clock, ControlRegistersRoundAddAndReset) {
    struct Case {
        const char* name;
        uint8_t seconds;
        uint8_t reg13;
        int64_t moved; // seconds the time value moves
    };
    const Case cases[] = {
        {"round 45 up to the next minute", 45, 0x08, 15},
        {"round 10 back to the minute", 10, 0x08, -10},
        {"add one second", 10, 0x02, 1},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Run();
        rig.WriteRegisters(
            0, {static_cast<uint8_t>(c.seconds % 10), static_cast<uint8_t>(c.seconds / 10)});
        // Taken after the digits are set, so the difference measures the control write alone.
        const uint32_t before = rig.state().time_value;
        rig.WriteRegisters(13, {c.reg13});
        // Widened to 64 bits before subtracting; unsigned arithmetic would turn the -10 of the
        // second case into a huge positive number.
        EXPECT_EQ(int64_t{rig.state().time_value} - before, c.moved) << c.name;
        // Adding 60 keeps the sum from going negative before the modulo. 45 + 15 and 10 - 10 both
        // show 0, and 10 + 1 shows 11.
        const uint32_t shown = (c.seconds + c.moved + 60) % 60;
        EXPECT_EQ(rig.state().registers[0] + 10 * rig.state().registers[1], shown) << c.name;
    }
    // Register 15 bit 0 zeroes the seconds; bit 1 (stop) refreshes first, then holds the step.
    Rig rig;
    rig.Run();
    rig.Lines(37 * Second);
    // 37 seconds have passed, so zeroing the seconds brings the time back to the start of the
    // minute.
    rig.WriteRegisters(15, {0x01});
    EXPECT_EQ(rig.state().time_value, static_cast<uint32_t>(Y2000));
    EXPECT_EQ(rig.state().registers[0], 0);
    rig.WriteRegisters(15, {0x00});
    rig.Lines(5 * Second);
    rig.WriteRegisters(15, {0x02});
    EXPECT_EQ(rig.state().registers[0], 5) << "the stop write refreshed the digits";
    rig.Lines(5 * Second);
    EXPECT_EQ(rig.state().time_value, static_cast<uint32_t>(Y2000 + 5)) << "stopped";
    // Stop is cleared before hold is set, so the last check depends on hold alone. No line runs in
    // between, so the time stays at five seconds.
    rig.WriteRegisters(15, {0x00});
    rig.WriteRegisters(13, {0x01});
    rig.Lines(5 * Second);
    EXPECT_EQ(rig.state().time_value, static_cast<uint32_t>(Y2000 + 5)) << "held";
}

// Digits set in summer in a daylight-saving zone come back unchanged after a reset: the
// calendar has no zone, so no hour is gained.
TEST(Spc7110Clock, ASummerSetSurvivesAResetInADaylightSavingZone) {
    // One hour ahead of UTC, two in summer. It is set before the rig exists, so loading, setting
    // and resetting all run under it.
    tests::ZoneScope zone("XST-1XDT,M3.5.0/2,M10.5.0/3");
    Rig rig;
    rig.Run();
    const std::vector<uint8_t> july = {0, 3, 0, 3, 2, 1, 1, 0, 7, 0, 2, 1}; // 2012-07-01 12:30:30
    rig.WriteRegisters(0, july);
    const uint32_t set = rig.state().time_value;
    // The digits read as UTC. Taken as local summer time they would give 1341138630, two hours
    // less.
    EXPECT_EQ(set, 1341145830u);
    // Repeated, so that an hour gained or lost at each reset would add up. The host clock stands
    // still and adds no age.
    for (int i = 0; i < 3; ++i)
        rig.machine.Reset(false);
    EXPECT_EQ(rig.state().time_value, set);
    for (uint32_t i = 0; i < july.size(); ++i)
        EXPECT_EQ(rig.state().registers[i], july[i]) << i;
}

// N emulated seconds without a refresh, then T host seconds switched off: start + N + T.
TEST(Spc7110Clock, TheBlockStoredEachSecondAgesFromTheRightSecond) {
    Rig rig;
    rig.Run();
    const uint32_t start = rig.state().time_value;
    for (int i = 0; i < 7; ++i) {
        // The host moves before the lines run, so the seventh store is stamped 1500000007. In the
        // other order the stamp would be one second behind and the reset would add 1001 seconds
        // instead of 1000.
        rig.clock.Advance(1);
        rig.Lines(Second);
    }
    rig.clock.Advance(1000);
    rig.machine.Reset(false);
    EXPECT_EQ(rig.state().time_value, start + 7 + 1000);
    EXPECT_EQ(rig.state().registers[13], 0x01) << "the reset holds the clock again";
}

TEST(Spc7110Clock, LineCounterAndClockFieldsTravelInTheStateBlock) {
    Rig rig;
    rig.Run();
    // Three whole seconds leave 1234 lines in the counter, a remainder that only the state block
    // can bring back.
    rig.Lines(Second * 3 + 1234);
    core::StateSerializer saved;
    rig.board().SaveState(saved);
    const Spc7110ClockState before = rig.state();
    // Moves the counter, the time and the digits away from the saved values, so each check below
    // needs the load to have worked.
    rig.Lines(Second + 99);
    rig.WriteRegisters(0, {9, 4});
    rig.board().LoadState(saved);
    EXPECT_EQ(rig.board().Clock().LineCounter(), 1234u);
    EXPECT_EQ(rig.state().time_value, before.time_value);
    EXPECT_EQ(rig.state().registers, before.registers);
    EXPECT_EQ(rig.state().index, before.index);
    // Exactly the lines missing from the interrupted second; had the counter restarted at zero, no
    // tick would happen.
    rig.Lines(Second - 1234);
    EXPECT_EQ(rig.state().time_value, before.time_value + 1);
}

// An S-RTC game's clock block does not reach the SPC7110 game loaded after it.
TEST(Spc7110Clock, StartsFreshAfterAnotherClockCartridge) {
    tests::QuietHost host;
    // One machine takes both cartridges, because a block can only be carried over inside the same
    // machine.
    core::Machine machine(&host);
    core::FixedClock clock(1500000000);
    machine.SetHostClock(&clock);
    Buffer srtc = tests::PatternImage(1024 * 1024, 5);
    tests::HeaderFields f;
    f.title = "DAIKAIJYUMONOGATARI2";
    f.map_mode = 0x35;
    f.cartridge_type = 0x02;
    tests::WriteHeader(srtc, 0xFFC0, f);
    ASSERT_TRUE(machine.LoadCartridge(srtc.data(), static_cast<int32_t>(srtc.size()), nullptr, 0));
    ASSERT_TRUE(machine.Cartridge()->Flags() & core::cartridge_flag::Srtc);
    // One emulated second makes the first cartridge store its block, so there is something to
    // carry over.
    for (uint32_t i = 0; i < Second; ++i)
        machine.GetConsole()->Board()->StepScanline();
    ASSERT_NE(core::LoadLe32(machine.Cartridge()->RtcBlock() + 16), 0u) << "the S-RTC ticked";
    // Host time passes as well, so a block that was kept would be aged rather than replaced by the
    // fresh start in 2000.
    clock.Advance(500);
    Buffer image = tests::ChipImage(2 * 1024 * 1024, tests::Spc7110Header, 0, 3);
    image[0xFFD6] = 0xF9;
    ASSERT_TRUE(
        machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    auto& board = *static_cast<Spc7110Mapper*>(machine.GetConsole()->Board());
    EXPECT_EQ(board.Clock().State().time_value, static_cast<uint32_t>(Y2000));
    EXPECT_EQ(board.Clock().State().registers[6], 1);
    EXPECT_EQ(board.Clock().State().registers[8], 1);
}

} // namespace
} // namespace vorlan::coprocessors
