/*
 * Moves the BS-X clock and ROM choice between the settings block and plain records without
 * touching a window, so a clock half the user left alone keeps its stored value.
 */
#include "shell/settings/bsx_page_model.h"

#include "engine/settings/settings_block.h"

namespace vorlan::shell {

int DayOfWeek(int year, int month, int day) {
    // Counting March as the year's first month puts the leap day at the year's end.
    static constexpr int MonthOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // Keeps the table index within 0 to 11.
    if (month < 1 || month > 12)
        return 0;
    if (month < 3)
        --year;
    // 29 February 2024 counts as year 2023: 2023 + 505 - 20 + 5 + 3 + 29 = 2545, which leaves 4
    // modulo 7, a Thursday.
    const int days = year + year / 4 - year / 100 + year / 400 + MonthOffsets[month - 1] + day;
    return ((days % 7) + 7) % 7;
}

BsxClock BsxClockOf(const engine::SettingsBlock& block) {
    return {block.year, block.month, block.day, block.hour, block.min, block.sec};
}

void StoreBsxClock(engine::SettingsBlock& block, const BsxClock& clock, BsxClockChange changed) {
    if (changed.date) {
        block.year = clock.year;
        block.month = clock.month;
        block.day = clock.day;
        block.week = DayOfWeek(clock.year, clock.month, clock.day);
    }
    if (changed.time) {
        block.hour = clock.hour;
        block.min = clock.minute;
        block.sec = clock.second;
    }
}

void StoreBsxRomChoice(engine::SettingsBlock& block, const BsxRomChoice& choice) {
    block.use_bsrom = choice.use_bsrom;
    block.boot_from_bsrom = choice.boot_from_bsrom;
    block.save_bs_data_separately = choice.save_bs_data_separately;
    // With the ROM off, the stored name survives for the next time it is switched on.
    if (choice.use_bsrom)
        engine::CopySettingsText(block.rom_name, choice.rom_name);
}

} // namespace vorlan::shell
