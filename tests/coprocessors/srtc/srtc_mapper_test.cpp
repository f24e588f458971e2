// The S-RTC board: the port protocol as one table of cases, the digits in three centuries and
// across daylight saving, the tick into the clock block, the reset aging the clock, the date
// the calendar refuses, its state in the middle of a read and a set, and the block a new
// cartridge load clears.
#include "coprocessors/srtc/srtc_mapper.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/little_endian.h"
#include "core/state/state_block.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"
#include "tests/support/test_calendar.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using Buffer = std::vector<uint8_t>;
constexpr int64_t Y2000 = 946684800; // 2000-01-01 00:00 UTC
// Also the test calendar's winter offset: local time is one hour ahead of UTC, so midnight of
// 2000-01-01 on the board's digits is Y2000 - Hour.
constexpr int64_t Hour = 3600;

// The pattern goes in first because the header is written over it. The header fields at 0xFFC0 are
// what make a plain load pick the S-RTC board, so every test that uses Rig depends on them.
Buffer SrtcImage() {
    Buffer image = tests::PatternImage(1024 * 1024, 11);
    tests::HeaderFields f;
    f.title = "DAIKAIJYUMONOGATARI2";
    f.map_mode = 0x35;
    f.cartridge_type = 0x02;
    f.rom_size_code = 0x0A;
    f.sram_size_code = 0x01;
    tests::WriteHeader(image, 0xFFC0, f);
    return image;
}

// A machine with the clock cartridge loaded and fixed time sources. Members are built in
// declaration order, so the host exists before the machine that takes its address, and the image
// is complete before the constructor body calls Load.
struct Rig {
    // Clock and calendar are installed before Load, so whatever the load and its reset ask about
    // time comes from the test's own sources.
    explicit Rig(int64_t now = Y2000 + 1000) : clock(now) {
        machine.SetHostClock(&clock);
        machine.SetCalendar(&calendar);
        Load();
    }
    void Load() {
        EXPECT_TRUE(
            machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    }
    core::Console& console() { return *machine.GetConsole(); }
    // The board is fetched anew on each call, so no pointer is kept across a Load. The unchecked
    // cast holds because the image builds an SrtcMapper, which the first test confirms with a
    // dynamic_cast.
    SrtcMapper& board() { return *static_cast<SrtcMapper*>(console().Board()); }
    void Put(uint8_t v) { console().WriteIo(0x2801, v); }
    uint8_t Get() { return console().ReadIo(0x2800); }
    // Sets the clock through the port: the command, then the thirteen digits.
    void Set(const uint8_t* digits) {
        Put(0x0E);
        Put(0x00);
        for (uint32_t i = 0; i < SrtcDigitCount; ++i)
            Put(digits[i]);
        // The final $D returns the port to reading. The time itself has already entered at the
        // twelfth digit, the century; the thirteenth, the weekday, leaves it alone.
        Put(0x0D);
    }
    // Thirteen digits, units before tens: seconds 0-1, minutes 2-3, hours 4-5, day 6-7, month 8,
    // year 9-10, century 11, weekday 12. The buffer has 16 bytes to match the width of the board's
    // digit array.
    Buffer Digits(int64_t time) {
        Buffer d(16);
        board().TimeToDigits(time, d.data());
        return d;
    }
    // Moves the board's own time by stepping scanlines. The host clock stays where it is, so a
    // test can tell the two sources apart.
    void Seconds(uint32_t n) {
        for (uint32_t i = 0; i < n * SrtcLinesPerSecond; ++i)
            board().StepScanline();
    }

    tests::QuietHost host;
    core::Machine machine{&host};
    core::FixedClock clock;
    tests::TestCalendar calendar;
    Buffer image = SrtcImage();
};

TEST(SrtcMapper, IsBuiltForTheClockCartridge) {
    Rig rig;
    EXPECT_NE(dynamic_cast<SrtcMapper*>(rig.console().Board()), nullptr);
    EXPECT_TRUE(rig.machine.Cartridge()->Flags() & core::cartridge_flag::Mode25);
}

// Each case runs its writes from a reset with the time at 2000-01-01 00:00 local time.
struct PortCase {
    const char* name;
    std::vector<uint8_t> writes;
    uint32_t mode;
    uint32_t index;
    // -2 is free as a marker: 0 is the result of the clear command and -1 is what a refused date
    // gives.
    int64_t time; // -2: unchanged
};

TEST(SrtcMapper, PortWritesFollowTheCommandTable) {
    const int64_t start = Y2000 - Hour;
    // For the 2010 case the digits after $E $0 are six zeros for the time of day, day 1 and 0,
    // month 1, year 0 and 1, century 10. That is 1000 + 10 * 100 + 10 = 2010, and the ten years
    // from 2000 hold 3653 days because 2000, 2004 and 2008 are leap years.
    const PortCase cases[] = {
        {"command mode", {0x0E}, 1, 0, -2},
        {"$x E keeps the index", {0x0E, 0x00, 1, 2, 0x1E}, 1, 2, -2},
        {"digit write", {0x0E, 0x00}, 2, 0, -2},
        {"clear", {0x0E, 0x04}, 3, 0, 0},
        {"other commands do nothing", {0x0E, 0x07}, 1, 0, -2},
        {"$x D back to reading", {0x0E, 0x00, 5, 0x2D}, 0, 0, -2},
        {"other high values do nothing", {0x0E, 0x1F, 0xF0}, 1, 0, -2},
        {"digits ignored while reading", {0x05, 0x06}, 0, 0, -2},
        {"digits ignored when idle", {0x0E, 0x04, 0x05}, 3, 0, 0},
        // 2010-01-01 00:00 local: set at the century digit (index 11 written)
        {"time set at the century",
         {0x0E, 0x00, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 10},
         2,
         12,
         Y2000 + 3653 * 86400 - Hour},
        {"weekday does not enter",
         {0x0E, 0x00, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 10, 3},
         2,
         13,
         Y2000 + 3653 * 86400 - Hour},
        {"before the century nothing", {0x0E, 0x00, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1}, 2, 11, -2},
    };
    for (const PortCase& c : cases) {
        Rig rig;
        // A zero host time in the block keeps the reset from adding elapsed time; otherwise the
        // host clock's distance from the stored value would shift the start.
        core::StoreLe32(rig.machine.Cartridge()->RtcBlock() + 16, 0);
        std::memcpy(rig.machine.Cartridge()->RtcBlock(), rig.Digits(start).data(), 13);
        rig.machine.Reset(true);
        // Checked before any write, since the rows marked unchanged are compared with this start
        // value.
        ASSERT_EQ(rig.board().State().time, start) << c.name;
        for (uint8_t v : c.writes)
            rig.Put(v);
        EXPECT_EQ(rig.board().State().mode, c.mode) << c.name;
        EXPECT_EQ(rig.board().State().index, c.index) << c.name;
        EXPECT_EQ(rig.board().State().time, c.time == -2 ? start : c.time) << c.name;
    }
}

TEST(SrtcMapper, ReadsAFullSequenceThenStartsAgainWithFreshDigits) {
    Rig rig;
    rig.Put(0x0D);
    const int64_t time = rig.board().State().time;
    const Buffer digits = rig.Digits(time);
    EXPECT_EQ(rig.Get(), 0x0F);
    for (uint32_t i = 0; i < SrtcDigitCount; ++i)
        EXPECT_EQ(rig.Get(), digits[i]) << i;
    EXPECT_EQ(rig.Get(), 0x0F);
    EXPECT_EQ(rig.board().State().index, 0u);
    // 61 seconds change both the seconds units and the minutes units, so the reads of digits 0 to
    // 2 below would expose digits kept from the first pass.
    rig.Seconds(61);
    const Buffer later = rig.Digits(time + 61);
    EXPECT_EQ(rig.Get(), 0x0F) << "index 0 refreshes the digits";
    EXPECT_EQ(rig.Get(), later[0]);
    EXPECT_EQ(rig.Get(), later[1]);
    EXPECT_EQ(rig.Get(), later[2]);
    rig.Put(0x0E);
    EXPECT_EQ(rig.Get(), 0x00) << "nothing outside read mode";
    EXPECT_EQ(rig.console().ReadIo(0x2802), rig.console().OpenBus());
}

// The century digit is the year's hundreds less ten: 19 gives 9, 20 gives 10, 21 gives 11. The
// weekday counts from Sunday as 0.
TEST(SrtcMapper, DigitsOfThreeCenturiesAndTheWeekday) {
    Rig rig;
    struct Case {
        int64_t utc;
        uint8_t century, year_tens, year_units, weekday;
    };
    const Case cases[] = {
        {Y2000 - Hour, 10, 0, 0, 6},      // 2000-01-01 is a Saturday
        {Y2000 - Hour - 1, 9, 9, 9, 5},   // 1999-12-31 23:59:59
        {5680281600 - Hour, 11, 5, 0, 4}, // 2150-01-01, a Thursday past 32 bits
    };
    for (const Case& c : cases) {
        const Buffer d = rig.Digits(c.utc);
        EXPECT_EQ(d[11], c.century) << c.utc;
        EXPECT_EQ(d[10], c.year_tens) << c.utc;
        EXPECT_EQ(d[9], c.year_units) << c.utc;
        EXPECT_EQ(d[12], c.weekday) << c.utc;
        EXPECT_EQ(rig.board().DigitsToTime(d.data()), c.utc) << "no 32-bit wrap";
    }
    // Set through the port after 2106, and read back.
    const Buffer far = rig.Digits(5680281600 + 12345);
    rig.Set(far.data());
    EXPECT_EQ(rig.board().State().time, 5680281600 + 12345);
}

TEST(SrtcMapper, DigitsSurviveARoundTripInSummer) {
    Rig rig;
    // 182 days after January 1 of a leap year is July 1, here at 12:00 UTC, well inside daylight
    // saving time.
    const int64_t summer = Y2000 + 182 * 86400 + 12 * Hour; // July 2000
    const Buffer d = rig.Digits(summer);
    EXPECT_EQ(d[4] + 10 * d[5], 14) << "two hours east in summer";
    // The way back must pick the summer offset from the date itself; the winter one would land
    // 3600 seconds off.
    EXPECT_EQ(rig.board().DigitsToTime(d.data()), summer);
    rig.Set(d.data());
    EXPECT_EQ(rig.board().State().time, summer);
}

TEST(SrtcMapper, TickWritesTheBlockEverySecond) {
    Rig rig(Y2000 + 5000);
    const int64_t start = rig.board().State().time;
    const Buffer before(rig.machine.Cartridge()->RtcBlock(),
                        rig.machine.Cartridge()->RtcBlock() + 20);
    // One line short of a second: neither the time nor any of the block's 20 bytes may have moved
    // yet.
    for (uint32_t i = 0; i + 1 < SrtcLinesPerSecond; ++i)
        rig.board().StepScanline();
    EXPECT_EQ(rig.board().State().time, start);
    EXPECT_EQ(Buffer(rig.machine.Cartridge()->RtcBlock(), rig.machine.Cartridge()->RtcBlock() + 20),
              before);
    // The host clock jumps three seconds while the board counts one. The digits must then show
    // start + 1 and the stored host time Y2000 + 5003, which proves that each comes from its own
    // source.
    rig.clock.Advance(3);
    rig.board().StepScanline();
    EXPECT_EQ(rig.board().State().time, start + 1);
    const uint8_t* block = rig.machine.Cartridge()->RtcBlock();
    const Buffer digits = rig.Digits(start + 1);
    EXPECT_EQ(std::memcmp(block, digits.data(), 13), 0);
    EXPECT_EQ(block[13] | block[14] | block[15], 0);
    EXPECT_EQ(core::LoadLe32(block + 16), static_cast<uint32_t>(Y2000 + 5003));
}

TEST(SrtcMapper, ResetAgesTheClockByTheHostTimePassed) {
    Rig rig(Y2000);
    const Buffer digits = rig.Digits(Y2000 + 777);
    uint8_t* block = rig.machine.Cartridge()->RtcBlock();
    std::memcpy(block, digits.data(), 13);
    // Bytes 16 to 19 hold the host time of the last update, little-endian. The reset adds the host
    // time passed since then, here 40 days, to the time the digits give.
    core::StoreLe32(block + 16, static_cast<uint32_t>(Y2000 + 100));
    rig.clock.Set(Y2000 + 100 + 86400 * 40);
    rig.machine.Reset(false);
    EXPECT_EQ(rig.board().State().time, Y2000 + 777 + 86400 * 40);
    // A host clock past 2106: the stored low 32 bits still give the elapsed time.
    rig.clock.Set(5000000000LL);
    // Both times are reduced modulo 2^32: 4999999950 is stored as 705032654, the clock's low half
    // is 705032704, and the difference is still 50.
    core::StoreLe32(block + 16, static_cast<uint32_t>(5000000000LL - 50));
    rig.machine.Reset(false);
    // The base is Y2000 + 777 again, without the 40 days: the earlier reset aged the board's time
    // but left the digits in the block as they were.
    EXPECT_EQ(rig.board().State().time, Y2000 + 777 + 50);
}

TEST(SrtcMapper, AnAllZeroBlockGivesTheRefusedTimeWithEitherCalendar) {
    for (bool host : {false, true}) {
        Rig rig;
        if (host)
            rig.machine.SetCalendar(nullptr);
        rig.Load();
        // This is the refusal value -1 cut to 32 bits, not sign-extended, whereas DigitsToTime
        // itself returns -1 below.
        EXPECT_EQ(rig.board().State().time, 0xFFFFFFFF) << host;
        uint8_t zero[16] = {};
        EXPECT_EQ(rig.board().DigitsToTime(zero), -1) << "the year 1000, " << host;
        Buffer d = rig.Digits(0);
        d[11] = 9;
        d[10] = 6;
        d[9] = 9; // 1969
        EXPECT_EQ(rig.board().DigitsToTime(d.data()), -1) << host;
    }
}

TEST(SrtcMapper, StateResumesInTheMiddleOfAReadAndASet) {
    Rig rig;
    rig.Put(0x0D);
    rig.Get();
    rig.Get();
    rig.Get();
    // Taken before the next second passes: the three reads gave the marker and digits 0 and 1, and
    // the rest of the sequence must come from this same set.
    const Buffer digits = rig.Digits(rig.board().State().time);
    rig.Seconds(1);
    for (uint32_t i = 0; i < 100; ++i)
        rig.board().StepScanline();
    core::StateSerializer saved;
    rig.board().SaveState(saved);
    ASSERT_EQ(saved.Size(), SrtcExtendedStateBytes);
    const SrtcState before = rig.board().State();

    // Another session: a set in progress with other digits.
    Rig other;
    other.Put(0x0E);
    other.Put(0x00);
    for (uint8_t v : {9, 5, 9, 5, 3})
        other.Put(v);
    other.board().LoadState(saved);
    EXPECT_EQ(other.board().State().time, before.time);
    EXPECT_EQ(other.board().LineCounter(), 100u);
    EXPECT_EQ(other.Get(), digits[2]) << "the read goes on with the saved digits";
    EXPECT_EQ(other.Get(), digits[3]);

    // A set saved half way ends with the saved digits.
    Rig setting;
    setting.Put(0x0E);
    setting.Put(0x00);
    const Buffer target = setting.Digits(Y2000 + 86400 * 3 + 4321);
    for (uint32_t i = 0; i < 6; ++i)
        setting.Put(target[i]);
    core::StateSerializer half;
    setting.board().SaveState(half);
    Rig resumed;
    resumed.board().LoadState(half);
    for (uint32_t i = 6; i < SrtcDigitCount; ++i)
        resumed.Put(target[i]);
    // The resumed board received digits 6 to 12 through its port. The seconds, minutes and hours
    // in 4321 can come from the saved state alone.
    EXPECT_EQ(resumed.board().State().time, Y2000 + 86400 * 3 + 4321);
}

TEST(SrtcMapper, TheShortChunkLoadsTimeIndexAndModeOnly) {
    Rig rig;
    uint8_t bytes[SrtcStateBytes] = {};
    // The short layout is a 64-bit little-endian time, then one byte of index and one of mode. Low
    // word 0x89ABCDEF and high word 1 make 0x189ABCDEF, so a load that dropped the high word would
    // fail.
    core::StoreLe32(bytes, 0x89ABCDEF);
    core::StoreLe32(bytes + 4, 1);
    bytes[8] = 4;
    bytes[9] = 1;
    const SrtcState before = rig.board().State();
    core::StateSerializer chunk;
    chunk.WriteAll(bytes, sizeof bytes);
    rig.board().LoadState(chunk);
    EXPECT_EQ(rig.board().State().time, 0x189ABCDEFLL);
    EXPECT_EQ(rig.board().State().index, 4u);
    EXPECT_EQ(rig.board().State().mode, 1u);
    EXPECT_EQ(std::memcmp(rig.board().State().digits, before.digits, 16), 0);
    core::StateSerializer odd;
    odd.WriteAll(bytes, 15);
    rig.board().LoadState(odd);
    EXPECT_EQ(rig.board().State().index, 4u) << "another size changes nothing";
}

TEST(SrtcMapper, ANewLoadStartsWithoutThePreviousGamesClock) {
    Rig rig;
    rig.Set(rig.Digits(Y2000 + 99999).data());
    // The tick copies the newly set time into the cartridge's block. The assertion after it makes
    // sure there is something for the next load to clear.
    rig.Seconds(1);
    ASSERT_NE(rig.machine.Cartridge()->RtcBlock()[11], 0);
    rig.Load();
    EXPECT_EQ(rig.board().State().time, 0xFFFFFFFF) << "a fresh block, not the last game's";
}

} // namespace
} // namespace vorlan::coprocessors
