// The BS-X page's rules: the satellite clock's date and time with the day of the week computed
// from the date, and the ROM file name kept only while a BS-X ROM is used.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorlan::engine {
struct SettingsBlock;
}

namespace vorlan::shell {

// 0 Sunday .. 6 Saturday, in the proleptic Gregorian calendar.
int DayOfWeek(int year, int month, int day);

// What the two pickers show and return: one record for both.
struct BsxClock {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

BsxClock BsxClockOf(const engine::SettingsBlock& block);

// Which of the two pickers the user changed.
struct BsxClockChange {
    bool date = false;
    bool time = false;
};

// Stores the date with its week when the user changed the date, and the time when the user
// changed the time. A field left alone keeps what is stored, also a value its picker cannot
// show (a month 13 read from the file, which the picker replaces by today's date).
void StoreBsxClock(engine::SettingsBlock& block, const BsxClock& clock, BsxClockChange changed);

struct BsxRomChoice {
    bool use_bsrom = false;
    bool boot_from_bsrom = false;
    bool save_bs_data_separately = false;
    std::u16string_view rom_name; // the file edit's text
};

// The three flags always; the ROM name (cut to 1023 characters) only when use_bsrom is set.
void StoreBsxRomChoice(engine::SettingsBlock& block, const BsxRomChoice& choice);

} // namespace vorlan::shell
