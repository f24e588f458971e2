// The system clock, the zone-free civil calendar and the C runtime's local calendar.
#include "core/clock/host_clock.h"

#include <climits>
#include <ctime>

namespace vorlan::core {
namespace {
// Supplies the current time and converts between seconds since 1970 and calendar fields in two
// ways. The zone-free functions are pure integer arithmetic: both directions number days in
// 400-year cycles of years that begin in March, and share FloorDiv so that dates before 1970 work.
// The local calendar copies fields to and from the C runtime's tm and reports failure through its
// return value.
constexpr int64_t SecondsPerDay = 86400;

// Rounds towards minus infinity where C++ division rounds towards zero: -1 by 86400 gives -1, not
// 0, which puts the second before 1970 in the previous day. The divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

class SystemHostClock : public HostClock {
public:
    int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
};

class RuntimeCalendar : public LocalCalendar {
public:
    bool ToFields(int64_t seconds, CalendarFields& fields) override {
        std::tm tm{};
#if defined(_WIN32)
        const __time64_t t = seconds;
        if (_localtime64_s(&tm, &t) != 0)
            return false;
#else
        const std::time_t t = static_cast<std::time_t>(seconds);
        if (localtime_r(&t, &tm) == nullptr)
            return false;
#endif
        fields.second = tm.tm_sec;
        fields.minute = tm.tm_min;
        fields.hour = tm.tm_hour;
        fields.day = tm.tm_mday;
        fields.month = tm.tm_mon;
        fields.year = tm.tm_year;
        fields.weekday = tm.tm_wday;
        return true;
    }

    bool ToSeconds(const CalendarFields& f, int64_t& seconds) override {
        const int64_t parts[] = {f.second, f.minute, f.hour, f.day, f.month, f.year};
        for (int64_t part : parts) {
            // A value outside int would be changed by the casts below and name a different date,
            // so it is refused first.
            if (part < INT_MIN || part > INT_MAX)
                return false;
        }
        std::tm tm{};
        tm.tm_sec = static_cast<int>(f.second);
        tm.tm_min = static_cast<int>(f.minute);
        tm.tm_hour = static_cast<int>(f.hour);
        tm.tm_mday = static_cast<int>(f.day);
        tm.tm_mon = static_cast<int>(f.month);
        tm.tm_year = static_cast<int>(f.year);
        tm.tm_isdst = -1;
#if defined(_WIN32)
        const __time64_t t = _mktime64(&tm);
#else
        const std::time_t t = std::mktime(&tm);
#endif
        // -1 is also one second before 1970 in a zone east of UTC; the cartridge clocks
        // refuse every date before 1970 anyway.
        if (t == -1)
            return false;
        seconds = static_cast<int64_t>(t);
        return true;
    }
};
} // namespace

HostClock& SystemClock() {
    static SystemHostClock clock;
    return clock;
}

LocalCalendar& HostCalendar() {
    static RuntimeCalendar calendar;
    return calendar;
}

// The civil-from-days inverse of the proleptic Gregorian calendar, on 400-year eras.
int64_t DaysFromCivil(int64_t year_since_1900, int64_t month, int64_t day) {
    int64_t y = year_since_1900 + 1900 + FloorDiv(month, 12);
    const int64_t m = month - 12 * FloorDiv(month, 12) + 1; // 1-12
    // January and February count to the previous year, so the leap day falls at the end of a year
    // and the month formula needs no leap test.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080 and 4 * 146097 +
    // 135080 - 719468 = 0. The day is added last, so it may lie outside the month.
    return era * 146097 + doe - 719468 + (day - 1);
}

CalendarFields CivilFromSeconds(int64_t seconds) {
    const int64_t days = FloorDiv(seconds, SecondsPerDay);
    const int64_t in_day = seconds - days * SecondsPerDay;
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of a
    // cycle: doe 146096 gives 145999 / 365 = 399, where without it 146000 / 365 would give a year
    // 400 that the cycle does not have.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    CalendarFields f;
    f.second = in_day % 60;
    f.minute = in_day / 60 % 60;
    f.hour = in_day / 3600;
    f.day = d;
    f.month = m - 1;
    f.year = y - 1900;
    f.weekday = FloorDiv(days + 4, 7) * -7 + days + 4; // 1970-01-01 was a Thursday
    return f;
}

int64_t SecondsFromCivil(const CalendarFields& f) {
    return DaysFromCivil(f.year, f.month, f.day) * SecondsPerDay + f.hour * 3600 + f.minute * 60 +
           f.second;
}

} // namespace vorlan::core
