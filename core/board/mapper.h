// The cartridge board interface: maps ROM and save RAM into the memory map, answers the pages
// and register addresses it claims, steps once per scanline, can feed general DMA, saves and
// restores its own state, and shows its memory to the memory viewer. One object per loaded
// cartridge.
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
    // The memory viewer's access to the addresses the board answers through the dispatch: Peek
    // gives what the main CPU would read where the board holds memory there (a chip's RAM, a
    // view of save RAM) and 0 elsewhere; Poke stores into that memory and drops the rest.
    // Neither touches a register, a latch or the time. By default the board answers with
    // registers only; a plug-in's board keeps that default.
    virtual uint8_t Peek(uint32_t /*address*/) { return 0; }
    virtual void Poke(uint32_t /*address*/, uint8_t /*value*/) {}

protected:
    explicit Mapper(Console* console) : m_console(console) {}
    Console* m_console;
};

} // namespace vorlan::core
