// The BS-X page's week of a date and its ROM file rule.
#include "engine/settings/settings_block.h"
#include "shell/settings/bsx_page_model.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::shell {
namespace {

// Checks the calendar arithmetic behind the stored week and the rules for writing the page's
// choices into a SettingsBlock. The first two tests call DayOfWeek directly, once on hand-picked
// dates and once on a long run of months. The clock tests fill a block, pass it to StoreBsxClock
// and read it back with BsxClockOf, taking the week from the block itself. The last test does the
// same for the ROM name and its flags. Weeks count from 0 for Sunday to 6 for Saturday.
struct WeekCase {
    int year, month, day, week;
    const char* why;
};

TEST(BsxPageWeek, ComesFromTheDate) {
    const WeekCase cases[] = {
        {2000, 1, 1, 6, "a Saturday"},
        {2000, 2, 29, 2, "the leap day of a year divisible by 400"},
        {1997, 4, 1, 2, "the default date, a Tuesday"},
        {1900, 3, 1, 4, "1900 had no leap day"},
        {2024, 12, 31, 2, "the last day of a leap year"},
        {2100, 2, 28, 0, "a century year without a leap day"},
    };
    for (const WeekCase& c : cases)
        EXPECT_EQ(DayOfWeek(c.year, c.month, c.day), c.week) << c.why;
}

TEST(BsxPageWeek, AgreesWithTheCalendarOverFourHundredYears) {
    // The first and last day of every month from 1970 to 2369, against a plain count of days
    // from 1970-01-01, a Thursday.
    static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long long days = 0;
    // Four hundred years in a row hold every case of the leap rule, including 2000, which is a
    // leap year, and 2100, 2200 and 2300, which are not.
    for (int year = 1970; year < 2370; ++year) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            const int length = MonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
            // days counts the days before this month, and 4 is Thursday's number, so 1970-01-01
            // gives (0 + 4) % 7 = 4.
            ASSERT_EQ(DayOfWeek(year, month, 1), static_cast<int>((days + 4) % 7))
                << year << "-" << month;
            days += length;
            // days now stands for the first of the next month, so one comes off: January 1970 ends
            // at (31 - 1 + 4) % 7 = 6, a Saturday.
            ASSERT_EQ(DayOfWeek(year, month, length), static_cast<int>((days - 1 + 4) % 7))
                << year << "-" << month << "-" << length;
        }
    }
}

TEST(BsxPageClock, StoresTheWeekOfTheChosenDate) {
    auto block = std::make_unique<engine::SettingsBlock>();
    BsxClock clock = BsxClockOf(*block);
    EXPECT_EQ(clock.year, 1997);
    EXPECT_EQ(clock.minute, 6);
    clock.year = 2000;
    clock.month = 1;
    clock.day = 1;
    clock.hour = 23;
    StoreBsxClock(*block, clock, {.date = true, .time = true});
    EXPECT_EQ(block->week, 6);
    EXPECT_EQ(block->hour, 23);
    EXPECT_EQ(block->sec, 55) << "the unchanged second is kept";
}

// A stored month 13: the date picker cannot show it and shows today (2026-12-24, a Thursday)
// instead; the time picker shows 25:61:70 as 12:34:56.
TEST(BsxPageClock, AFieldTheUserLeftAloneKeepsWhatIsStored) {
    struct ChangeCase {
        BsxClockChange changed;
        BsxClock stored;
        const char* why;
    };
    const BsxClock shown = {2026, 12, 24, 12, 34, 56};
    const ChangeCase cases[] = {
        {{}, {1997, 13, 40, 25, 61, 70}, "nothing changed: nothing replaced"},
        {{.time = true}, {1997, 13, 40, 12, 34, 56}, "only the time changed"},
        {{.date = true}, {2026, 12, 24, 25, 61, 70}, "only the date changed"},
        {{.date = true, .time = true}, shown, "both changed"},
    };
    for (const ChangeCase& c : cases) {
        auto block = std::make_unique<engine::SettingsBlock>();
        block->year = 1997;
        block->month = 13;
        block->day = 40;
        // 5 differs from the 4 that 2026-12-24 gives, so a week written without a date change, or
        // missed after one, would show.
        block->week = 5;
        block->hour = 25;
        block->min = 61;
        block->sec = 70;
        StoreBsxClock(*block, shown, c.changed);
        const BsxClock stored = BsxClockOf(*block);
        // Comparing the six values as one vector prints them together on a failure.
        EXPECT_EQ((std::vector<int>{stored.year, stored.month, stored.day, stored.hour,
                                    stored.minute, stored.second}),
                  (std::vector<int>{c.stored.year, c.stored.month, c.stored.day, c.stored.hour,
                                    c.stored.minute, c.stored.second}))
            << c.why;
        EXPECT_EQ(block->week, c.changed.date ? 4 : 5)
            << "the week follows a stored date: " << c.why;
    }
}

TEST(BsxPageRom, ABrowsedFileIsStoredOnlyWhileTheRomIsUsed) {
    auto block = std::make_unique<engine::SettingsBlock>();
    engine::CopySettingsText(block->rom_name, u"C:\\old.bs");
    StoreBsxRomChoice(*block, {false, false, true, u"C:\\new.bs"});
    EXPECT_EQ(std::u16string(block->rom_name), u"C:\\old.bs");
    EXPECT_FALSE(block->boot_from_bsrom) << "the flags are stored either way";
    EXPECT_TRUE(block->save_bs_data_separately);

    StoreBsxRomChoice(*block, {true, true, false, u"C:\\new.bs"});
    EXPECT_EQ(std::u16string(block->rom_name), u"C:\\new.bs");
    EXPECT_TRUE(block->use_bsrom);

    // Longer than the field: 1023 units are kept, and the null after them lets the string
    // constructor below find the end.
    const std::u16string long_name(2000, u'x');
    StoreBsxRomChoice(*block, {true, true, false, long_name});
    EXPECT_EQ(std::u16string(block->rom_name), long_name.substr(0, 1023));
    EXPECT_EQ(block->cpu_priority, 0) << "the field after the name is untouched";
}

} // namespace
} // namespace vorlan::shell
