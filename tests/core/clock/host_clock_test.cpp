// The calendars: the zone-free civil conversion against known dates and as an exact inverse,
// and the C runtime's local calendar under a time zone pinned to UTC and to a daylight-saving
// rule.
#include "core/clock/host_clock.h"
#include "tests/support/zone_scope.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace vorlan::core {
namespace {

struct CivilCase {
    int64_t seconds;
    int64_t year, month, day, hour, minute, second, weekday;
};

TEST(CivilCalendar, KnownDatesBothWays) {
    const CivilCase cases[] = {
        {0, 70, 0, 1, 0, 0, 0, 4},             // a Thursday
        {946684800, 100, 0, 1, 0, 0, 0, 6},    // 2000-01-01, a Saturday
        {951782400, 100, 1, 29, 0, 0, 0, 2},   // a leap day
        {4294967295, 206, 1, 7, 6, 28, 15, 0}, // the last 32-bit second
        {4354819200, 208, 0, 1, 0, 0, 0, 0},   // 2108-01-01
        {-1, 69, 11, 31, 23, 59, 59, 3},       // before 1970
        {7258118400, 300, 0, 1, 0, 0, 0, 3},   // 2200-01-01
    };
    for (const CivilCase& c : cases) {
        const CalendarFields f = CivilFromSeconds(c.seconds);
        EXPECT_EQ(f.year, c.year) << c.seconds;
        EXPECT_EQ(f.month, c.month) << c.seconds;
        EXPECT_EQ(f.day, c.day) << c.seconds;
        EXPECT_EQ(f.hour, c.hour) << c.seconds;
        EXPECT_EQ(f.minute, c.minute) << c.seconds;
        EXPECT_EQ(f.second, c.second) << c.seconds;
        EXPECT_EQ(f.weekday, c.weekday) << c.seconds;
        EXPECT_EQ(SecondsFromCivil(f), c.seconds);
    }
}

TEST(CivilCalendar, FieldsOutsideTheirRangesCarryOver) {
    CalendarFields f;
    f.year = 100;
    f.month = 12; // January of the next year
    f.day = 32;   // February 1st
    EXPECT_EQ(SecondsFromCivil(f), SecondsFromCivil({0, 0, 0, 1, 1, 101, 0}));
    f.month = -1; // December 1999
    f.day = 1;
    EXPECT_EQ(SecondsFromCivil(f), SecondsFromCivil({0, 0, 0, 1, 11, 99, 0}));
}

TEST(CivilCalendar, IsAnExactInverseOverTwoCenturies) {
    for (int64_t t = -86400LL * 365; t < 86400LL * 365 * 240; t += 86400LL * 37 + 3607)
        ASSERT_EQ(SecondsFromCivil(CivilFromSeconds(t)), t) << t;
}

// Whether the runtime honours TZ: 2000-07-01 12:00 UTC shows as 14:00 two hours east.
bool RuntimeHonoursZones(LocalCalendar& calendar) {
    tests::ZoneScope zone("XST-2");
    CalendarFields f;
    return calendar.ToFields(962452800, f) && f.hour == 14;
}

TEST(HostCalendar, FollowsTheZoneAndItsDaylightSaving) {
    LocalCalendar& calendar = HostCalendar();
    if (!RuntimeHonoursZones(calendar))
        GTEST_SKIP() << "this C runtime ignores TZ, so no zone can be pinned";
    {
        tests::ZoneScope zone("UTC0");
        CalendarFields f;
        ASSERT_TRUE(calendar.ToFields(946684800, f));
        EXPECT_EQ(f.year, 100);
        EXPECT_EQ(f.hour, 0);
        EXPECT_EQ(f.weekday, 6);
        int64_t back = 0;
        ASSERT_TRUE(calendar.ToSeconds(f, back));
        EXPECT_EQ(back, 946684800);
    }
    {
        // One hour east in winter, two in summer (last Sunday of March to last of October).
        tests::ZoneScope zone("XST-1XDT,M3.5.0/2,M10.5.0/3");
        CalendarFields winter, summer;
        ASSERT_TRUE(calendar.ToFields(946684800, winter));
        ASSERT_TRUE(calendar.ToFields(962452800, summer));
        EXPECT_EQ(winter.hour, 1);
        // Some runtimes (Windows') read the offset from TZ but apply their own summer rule.
        if (summer.hour != 14)
            GTEST_SKIP() << "this C runtime ignores the daylight-saving rule given in TZ";
        int64_t back = 0;
        ASSERT_TRUE(calendar.ToSeconds(summer, back));
        EXPECT_EQ(back, 962452800) << "the daylight-saving state is found by the conversion";
        ASSERT_TRUE(calendar.ToSeconds(winter, back));
        EXPECT_EQ(back, 946684800);
    }
}

TEST(FixedClock, ShowsTheTimeItIsGiven) {
    FixedClock clock(5000000000LL);
    EXPECT_EQ(clock.Now(), 5000000000LL) << "beyond 32 bits";
    clock.Advance(7);
    EXPECT_EQ(clock.Now(), 5000000007LL);
    EXPECT_GT(SystemClock().Now(), 1600000000LL);
}

} // namespace
} // namespace vorlan::core
