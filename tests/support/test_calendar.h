// A local calendar of our own for the clock tests, the same in every build: a zone one hour
// east of UTC that keeps daylight saving (two hours east) from April to September, switching
// at local midnight.
#pragma once

#include "core/clock/host_clock.h"

namespace vorlan::tests {

class TestCalendar : public core::LocalCalendar {
public:
    static constexpr int64_t Standard = 3600;
    static constexpr int64_t Summer = 7200;

    static bool InSummer(int64_t local_seconds) {
        const int64_t month = core::CivilFromSeconds(local_seconds).month;
        return month >= 3 && month <= 8;
    }

    bool ToFields(int64_t seconds, core::CalendarFields& fields) override {
        const int64_t offset = InSummer(seconds + Summer) ? Summer : Standard;
        fields = core::CivilFromSeconds(seconds + offset);
        return true;
    }

    bool ToSeconds(const core::CalendarFields& fields, int64_t& seconds) override {
        const int64_t local = core::SecondsFromCivil(fields);
        seconds = local - (InSummer(local) ? Summer : Standard);
        return true;
    }
};

} // namespace vorlan::tests
