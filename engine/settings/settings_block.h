// The one plain record of every setting.
// Stand-in until the settings record lands: only the fields the console core reads.
#pragma once

#include <cstdint>

namespace vorlan::engine {

struct SettingsBlock {
    int32_t controller_type = 0; // 0 joypads, 1 mouse, 2 multitap
    int32_t restore_sram = 1;
    uint8_t timer_variabled = 0; // spc: the sound clock and timers follow the host's speed
};

} // namespace vorlan::engine
