// How the console tells its renderer of a register, VRAM or OAM write, each before the byte is
// stored.
#pragma once

#include <cstdint>

namespace vorlan::ppu {

class PpuObserver {
public:
    virtual ~PpuObserver() = default;
    virtual void OnRegisterWrite(uint16_t address, uint8_t value) = 0; // $2100-$21FF
    virtual void OnVramWrite(uint16_t byte_address, uint8_t value) = 0;
    virtual void OnOamWrite(uint16_t byte_address, uint8_t value) = 0; // 0-543
};

} // namespace vorlan::ppu
