// timeGetTime and Sleep behind the pacer's clock.
#include "output/pacing_clock_win32.h"

#include "platform/win32/windows_win32.h"

#include <mmsystem.h>

namespace vorlan::output {

std::uint32_t MultimediaPacingClock::NowMs() {
    return timeGetTime();
}

void MultimediaPacingClock::Sleep(std::uint32_t ms) {
    ::Sleep(ms);
}

} // namespace vorlan::output
