// The console's catch-up of the scheduler before it serves an I/O register or a B-bus write:
// inline, since those accesses mostly find no event due.
#pragma once

#include "core/console/console.h"
#include "core/scheduler/scheduler.h"

namespace vorlan::core {

inline void Console::CatchUpScheduler() {
    if (m_scheduler != nullptr && m_scheduler->IsEventDue())
        m_scheduler->CatchUp();
}

} // namespace vorlan::core
