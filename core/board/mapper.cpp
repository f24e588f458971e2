// Default board behaviour: writes are dropped and reads see the open bus.
#include "core/board/mapper.h"

#include "core/console/console.h"

namespace vorlan::core {

void Mapper::Write(uint32_t, uint8_t) {}

uint8_t Mapper::Read(uint32_t) {
    return m_console->OpenBus();
}

} // namespace vorlan::core
