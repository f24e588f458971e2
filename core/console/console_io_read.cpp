// CPU-side register reads ($2100-$21FF, $4000-$43FF) at the exact time of the access.
// Stand-in: registers answer open bus until the register reads are built.
#include "core/console/console.h"

#include "core/board/mapper.h"

namespace vorlan::core {

uint8_t Console::ReadRegister(uint32_t address) {
    return m_board != nullptr ? m_board->Read(address) : OpenBus();
}

} // namespace vorlan::core
