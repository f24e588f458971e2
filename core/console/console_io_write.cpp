// CPU-side register writes at the exact time of the access.
// Stand-in: only the notification of picture-unit registers until the register writes are built.
#include "core/console/console.h"

#include "core/board/mapper.h"
#include "ppu/ppu_observer.h"

namespace vorlan::core {

void Console::WriteRegister(uint32_t address, uint8_t value) {
    const uint32_t low = address & 0xFFFF;
    if (low >= 0x2100 && low <= 0x21FF && m_observer != nullptr)
        m_observer->OnRegisterWrite(static_cast<uint16_t>(low), value);
    if (m_board != nullptr)
        m_board->Write(address, value);
}

} // namespace vorlan::core
