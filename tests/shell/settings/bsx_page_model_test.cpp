// The BS-X page's week of a date and its ROM file rule.
#include "engine/settings/settings_block.h"
#include "shell/settings/bsx_page_model.h"

#include <gtest/gtest.h>
#include <memory>

namespace vorlan::shell {
namespace {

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
    for (int year = 1970; year < 2370; ++year) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            const int length = MonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
            ASSERT_EQ(DayOfWeek(year, month, 1), static_cast<int>((days + 4) % 7))
                << year << "-" << month;
            days += length;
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
    StoreBsxClock(*block, clock);
    EXPECT_EQ(block->week, 6);
    EXPECT_EQ(block->hour, 23);
    EXPECT_EQ(block->sec, 55) << "the unchanged time is kept";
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

    const std::u16string long_name(2000, u'x');
    StoreBsxRomChoice(*block, {true, true, false, long_name});
    EXPECT_EQ(std::u16string(block->rom_name), long_name.substr(0, 1023));
    EXPECT_EQ(block->cpu_priority, 0) << "the field after the name is untouched";
}

} // namespace
} // namespace vorlan::shell
