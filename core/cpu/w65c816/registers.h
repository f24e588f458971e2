// The register file of a 65C816 core and the handler type of its opcode tables. The main CPU
// and a coprocessor's second 65C816 each keep one of these in static storage of their bus type.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vorlan::core::w65c816 {

static_assert(std::endian::native == std::endian::little,
              "the fetch reads instruction words and the state chunk reads fields little-endian");

// A handler receives the three bytes after the opcode (first operand byte in bits 0 to 7).
using Handler = void (*)(uint32_t operand);

constexpr uint32_t NoFetchPage = 0xFFFFFFFFu;

// Mode block: M << 1 | X. Emulation mode always runs block 3.
constexpr uint8_t ModeM = 2;
constexpr uint8_t ModeX = 1;

struct CpuRegisters {
    uint16_t a = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t s = 0x01FF;
    uint16_t d = 0;
    uint16_t pc = 0;
    uint32_t dbr = 0; // bank << 16
    uint32_t pbr = 0; // bank << 16
    // Flags, each 0 or 1.
    uint8_t e = 1;
    uint8_t i = 1;
    uint8_t dec = 0;
    uint8_t c = 0;
    uint8_t z = 0;
    uint8_t v = 0;
    uint8_t n = 0;
    uint8_t mode = ModeM | ModeX;
    uint8_t halted = 0;          // WAI or STP holds the processor
    uint8_t bus_fetch = 0;       // the fetch page has no read base: instructions come over the bus
    uint32_t open_bus = 0;       // low byte: the last byte on the data bus
    uint32_t running_clocks = 0; // master clocks of the running instruction so far
    const Handler* table = nullptr;
    // The cached fetch page: its number, host base (base + PC addresses the byte at PC) and the
    // cost of fetching 0 to 4 bytes from it.
    uint32_t fetch_page = NoFetchPage;
    const uint8_t* fetch_base = nullptr;
    uint32_t fetch_clocks[5] = {0, 0, 0, 0, 0};
    // PC values for which the four bytes at fetch base + PC are known to lie in host memory:
    // PC is inside when (uint16_t)(PC - fetch_low) <= fetch_span.
    uint16_t fetch_low = 0;
    uint16_t fetch_span = 0;
    uint32_t direct_penalty_clocks = 0; // one internal operation while D's low byte is not 0
};

// The instruction word: the opcode and the three bytes after it.
inline uint32_t LoadLe32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

constexpr uint8_t PackStatus(const CpuRegisters& r) {
    return static_cast<uint8_t>(r.n << 7 | r.v << 6 | (r.mode & ModeM) << 4 |
                                (r.mode & ModeX) << 4 | r.dec << 3 | r.i << 2 | r.z << 1 | r.c);
}

} // namespace vorlan::core::w65c816
