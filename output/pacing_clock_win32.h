// The pacer's clock on Windows: the multimedia timer (1 ms steps while the renderer holds
// timeBeginPeriod(1)) and Sleep.
#pragma once

#include "output/frame_pacer.h"

namespace vorlan::output {

class MultimediaPacingClock final : public PacingClock {
public:
    std::uint32_t NowMs() override;
    void Sleep(std::uint32_t ms) override;
};

} // namespace vorlan::output
