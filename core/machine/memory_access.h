// Byte access to the main CPU's address space for the memory viewer and the engine's memory
// commands: every memory a page holds (WRAM, ROM, save RAM, a board's RAM) as the CPU sees it,
// with no register side effect and no time. I/O registers and open bus read 0 and drop writes.
#pragma once

#include <cstdint>

namespace vorlan::core {

class MemoryAccess {
public:
    virtual ~MemoryAccess() = default;
    virtual uint8_t ReadByte(uint32_t address) = 0;
    virtual void WriteByte(uint32_t address, uint8_t value) = 0;
    virtual void Reserved() {}
    virtual uint32_t ReservedQuery() { return 0; }
};

} // namespace vorlan::core
