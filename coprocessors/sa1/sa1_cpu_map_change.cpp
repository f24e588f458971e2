// The SA-1 CPU's side of a re-mapping of its pages. It lives apart from sa1_cpu.cpp, the
// instruction code's unit for the SA-1's bus, and calls that unit's fetch-page entry instead of
// compiling it again, so the interpreter's code stays as it was.
#include "coprocessors/sa1/sa1_cpu.h"
#include "core/cpu/w65c816/bus_access.h"

extern template void vorlan::core::w65c816::EnterFetchPage<vorlan::coprocessors::Sa1Bus>(uint32_t,
                                                                                         bool);

namespace vorlan::coprocessors {

void Sa1Cpu::FollowMapChange() {
    core::w65c816::RefreshFetchPage<Sa1Bus>();
}

} // namespace vorlan::coprocessors
