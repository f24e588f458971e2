// The cartridge board interface: maps ROM and save RAM into the memory map, answers the pages
// and register addresses it claims, steps once per scanline, can feed general DMA, and saves
// and restores its own state. One object per loaded cartridge.
#pragma once

#include <cstdint>

namespace vorlan::core {

class Console;
class StateStream;

// What a board's DMA source receives and may change: the channel and its transfer.
struct DmaSourceRequest {
    uint8_t* host_base = nullptr; // out: the transfer reads (or writes) host_base + A-bus address
    int32_t step = 0;             // in and out: the A-bus step
    const uint8_t* channel = nullptr; // the channel's 14 register bytes
    uint32_t address = 0;         // 24-bit A-bus address
    uint32_t count = 0;           // bytes to transfer
};

class Mapper {
public:
    virtual ~Mapper() = default;
    virtual void Reset() {}
    virtual void Write(uint32_t address, uint8_t value);
    virtual uint8_t Read(uint32_t address);
    virtual void BuildMemoryMap() {}
    virtual void StepScanline() {}
    virtual bool DmaSource(DmaSourceRequest& /*request*/) { return false; }
    virtual void SaveState(StateStream& /*stream*/) {}
    virtual void LoadState(StateStream& /*stream*/) {}

protected:
    explicit Mapper(Console* console) : m_console(console) {}
    Console* m_console;
};

} // namespace vorlan::core
