// The host's clock and calendar as the cartridge clocks see them: seconds since 1970 in 64 bits,
// read only at resets, at emulated-second ticks and when a game sets its clock; a zone-free
// civil calendar; and a local calendar backed by the C runtime, which tests replace.
#pragma once

#include <cstdint>

namespace vorlan::core {

class HostClock {
public:
    virtual ~HostClock() = default;
    // Seconds since 1970-01-01 00:00 UTC.
    virtual int64_t Now() = 0;
};

// The system clock; one object for the whole program.
HostClock& SystemClock();

// A clock that shows one time until told otherwise: the headless host's --host-time and the
// tests.
class FixedClock : public HostClock {
public:
    explicit FixedClock(int64_t now = 0) : m_now(now) {}
    int64_t Now() override { return m_now; }
    void Set(int64_t now) { m_now = now; }
    void Advance(int64_t seconds) { m_now += seconds; }

private:
    int64_t m_now;
};

// Calendar fields in the C runtime's sense: month 0-11, years since 1900, weekday 0 = Sunday.
// Fields handed to a conversion to seconds may lie outside their ranges; they carry over.
struct CalendarFields {
    int64_t second = 0;
    int64_t minute = 0;
    int64_t hour = 0;
    int64_t day = 1;
    int64_t month = 0;
    int64_t year = 70;
    int64_t weekday = 4;
};

// Days from 1970-01-01 to the civil date (any year, months outside 0-11 carried into years,
// days outside the month carried on).
int64_t DaysFromCivil(int64_t year_since_1900, int64_t month, int64_t day);
// The zone-free calendar: no time zone and no daylight saving, exact inverses.
CalendarFields CivilFromSeconds(int64_t seconds);
int64_t SecondsFromCivil(const CalendarFields& fields);

// Local time, daylight saving included.
class LocalCalendar {
public:
    virtual ~LocalCalendar() = default;
    // False when the time cannot be converted.
    virtual bool ToFields(int64_t seconds, CalendarFields& fields) = 0;
    // The daylight-saving state is found by the conversion. False when the fields cannot be
    // converted.
    virtual bool ToSeconds(const CalendarFields& fields, int64_t& seconds) = 0;
};

// The C runtime's local calendar; one object for the whole program.
LocalCalendar& HostCalendar();

} // namespace vorlan::core
