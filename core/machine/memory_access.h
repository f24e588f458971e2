// Byte access to the main CPU's address space through the memory map only: no register side
// effects, no time, no board. Pages served by the I/O dispatch read 0 and drop writes.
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
