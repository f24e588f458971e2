// The SA-1's bus for the shared 65C816 instruction code: its static register file, its own page
// map (`Sa1PageMap`), and the board behind the pages without host pointers. Everything is static
// so that the instruction code reaches it without an indirect call; one SA-1 exists at a time.
#pragma once

#include "core/cpu/w65c816/registers.h"

#include <array>
#include <cstdint>

namespace vorlan::coprocessors {

// Page kinds of the SA-1's map: pages of kind 3 without a host pointer go to the board, host
// memory is kind 5; any other kind reads 0 and drops writes.
constexpr uint8_t Sa1BoardPage = 3;
constexpr uint8_t Sa1MemoryPage = 5;
constexpr uint32_t Sa1PageCount = 4096;

// The SA-1's memory map: 4096 pages of 4 KB over its 24-bit address space. A host pointer is
// indexed by address & 0xFFFF (the page's bank base); null goes to the board.
struct Sa1PageMap {
    static inline std::array<uint32_t, Sa1PageCount> cost1{};
    static inline std::array<uint32_t, Sa1PageCount> cost2{};
    static inline std::array<uint32_t, Sa1PageCount> cost3{};
    static inline std::array<uint8_t, Sa1PageCount> read_kind{};
    static inline std::array<uint8_t, Sa1PageCount> write_kind{};
    static inline std::array<const uint8_t*, Sa1PageCount> read_base{};
    static inline std::array<uint8_t*, Sa1PageCount> write_base{};

    // Sets one page; the costs of 2 and 3 accesses follow from the cost of one.
    static void SetPage(uint32_t page, const uint8_t* read, uint8_t read_kind_value, uint8_t* write,
                        uint8_t write_kind_value, uint32_t cost) {
        read_base[page] = read;
        read_kind[page] = read_kind_value;
        write_base[page] = write;
        write_kind[page] = write_kind_value;
        cost1[page] = cost;
        cost2[page] = 2 * cost;
        cost3[page] = 3 * cost;
    }
    // Changes where a page leads and never what it costs: a re-mapping after the map build
    // keeps the costs the build gave.
    static void RemapPage(uint32_t page, const uint8_t* read, uint8_t read_kind_value,
                          uint8_t* write, uint8_t write_kind_value) {
        read_base[page] = read;
        read_kind[page] = read_kind_value;
        write_base[page] = write;
        write_kind[page] = write_kind_value;
    }
};

// What the SA-1's pages without host pointers reach, and the buffers its fetch may run on in:
// plain function pointers and the object they serve, so that a test can stand in for the board.
struct Sa1BusHooks {
    void* board = nullptr;
    uint8_t (*read)(void* board, uint32_t address) = nullptr;
    void (*write)(void* board, uint32_t address, uint8_t value) = nullptr;
    // Asked when I is cleared while the IRQ line is up (the SA-1's line id 0x10000).
    void (*recheck_irq)(void* board) = nullptr;
    // Host buffers that the fetch may read on in: `bytes` of data and `readable` bytes in all
    // (the data and the spare bytes after it).
    struct Span {
        const uint8_t* begin = nullptr;
        uintptr_t bytes = 0;
        uintptr_t readable = 0;
    };
    std::array<Span, 2> spans{};
};

// Bits of the SA-1's interrupt word.
constexpr uint32_t Sa1IrqLine = 0x10000;
constexpr uint32_t Sa1NmiLine = 0x20000;

struct Sa1Bus {
    static inline core::w65c816::CpuRegisters regs;
    static inline Sa1BusHooks hooks;
    static inline uint32_t interrupts = 0; // Sa1IrqLine | Sa1NmiLine while asserted

    static constexpr uint32_t InternalClocks = 2;
    static constexpr bool FetchHighWordFirst = true;

    static core::w65c816::CpuRegisters& Regs() { return regs; }
    static const uint8_t* ReadBase(uint32_t page) { return Sa1PageMap::read_base[page]; }
    static uint8_t* WriteBase(uint32_t page) { return Sa1PageMap::write_base[page]; }
    static uint32_t Cost1(uint32_t page) { return Sa1PageMap::cost1[page]; }
    static uint32_t Cost2(uint32_t page) { return Sa1PageMap::cost2[page]; }
    static uint32_t Cost3(uint32_t page) { return Sa1PageMap::cost3[page]; }
    static uint8_t ReadIo(uint32_t address) {
        if (Sa1PageMap::read_kind[address >> 12] != Sa1BoardPage || hooks.read == nullptr)
            return 0;
        return hooks.read(hooks.board, address);
    }
    static void WriteIo(uint32_t address, uint8_t value) {
        if (Sa1PageMap::write_kind[address >> 12] == Sa1BoardPage && hooks.write != nullptr)
            hooks.write(hooks.board, address, value);
    }
    static bool IsIrqAsserted() { return (interrupts & Sa1IrqLine) != 0; }
    static void RecheckIrq() {
        if (hooks.recheck_irq != nullptr)
            hooks.recheck_irq(hooks.board);
    }
    static bool KnownHostSpan(uintptr_t byte, uintptr_t& begin, uintptr_t& end) {
        for (const Sa1BusHooks::Span& span : hooks.spans) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(span.begin);
            if (span.begin == nullptr || byte < first || byte - first >= span.bytes)
                continue;
            begin = first;
            end = first + span.readable;
            return true;
        }
        return false;
    }
};

} // namespace vorlan::coprocessors
