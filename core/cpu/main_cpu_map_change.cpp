// The memory map's change hook and the main CPU's side of it. It lives apart from
// main_cpu.cpp, the instruction code's one unit, and calls that unit's fetch-page entry
// instead of compiling it again, so the interpreter's code stays as it was.
#include "core/cpu/main_cpu.h"
#include "core/cpu/w65c816/bus_access.h"

namespace vorlan::core {

extern template void w65c816::EnterFetchPage<MainBus>(uint32_t, bool);

void MainCpu::FollowMapChange() {
    if (MainBus::console != nullptr)
        w65c816::RefreshFetchPage<MainBus>();
}

void MemoryMap::PagesChanged() {
    MainCpu::FollowMapChange();
}

} // namespace vorlan::core
