// Memory access of a 65C816 core: data reads and writes through the page tables of its bus with
// their costs and the open-bus byte, the stack, the fetch page and the mode block.
//
// A bus type supplies, all static:
//   CpuRegisters& Regs();
//   const uint8_t* ReadBase(uint32_t page); uint8_t* WriteBase(uint32_t page);
//   uint32_t Cost1(uint32_t page), Cost2(uint32_t page), Cost3(uint32_t page);
//   uint8_t ReadIo(uint32_t address); void WriteIo(uint32_t address, uint8_t value);
//   bool IsIrqAsserted(); void RecheckIrq();
//   bool KnownHostSpan(uintptr_t byte, uintptr_t& begin, uintptr_t& end): when the host byte lies
//     in a buffer the bus knows, its bounds (end = one past the last byte that may be read).
// and two properties fixed at compile time, so that one core's settings cost the other nothing:
//   static constexpr uint32_t InternalClocks: master clocks of an internal operation, which is
//     also the direct-page penalty;
//   static constexpr bool FetchHighWordFirst: a fetch over the bus reads the instruction's bytes
//     as two 16-bit accesses, the one at +2 first (+2, +3, +0, +1), instead of in address order.
#pragma once

#include "core/cpu/w65c816/registers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vorlan::core::w65c816 {

// The 1024-entry table and the bus-fetch table of a bus (opcode_table.h).
template <class Bus> const Handler* BlockTable(uint8_t mode);
template <class Bus> const Handler* SlowFetchTable();

// What the fetch reads while instructions come over the bus: never used, always readable.
inline constexpr uint8_t HarmlessFetchBytes[0x10000 + 4] = {};

constexpr uint32_t PageOf(uint32_t address) {
    return (address >> 12) & 0xFFF;
}

template <class Bus> inline uint8_t Read8(uint32_t address) {
    CpuRegisters& r = Bus::Regs();
    const uint32_t page = PageOf(address);
    const uint8_t* base = Bus::ReadBase(page);
    // An I/O read sees the clocks before its own access.
    const uint8_t value =
        base != nullptr ? base[address & 0xFFFF] : Bus::ReadIo(address & 0xFFFFFF);
    r.running_clocks += Bus::Cost1(page);
    r.open_bus = value;
    return value;
}

template <class Bus> inline uint16_t Read16(uint32_t address) {
    CpuRegisters& r = Bus::Regs();
    if ((address & 0xFFF) == 0xFFF) [[unlikely]] {
        const uint8_t low = Read8<Bus>(address);
        return static_cast<uint16_t>(low | Read8<Bus>(address + 1) << 8);
    }
    const uint32_t page = PageOf(address);
    const uint8_t* base = Bus::ReadBase(page);
    uint8_t low;
    uint8_t high;
    if (base != nullptr) {
        low = base[address & 0xFFFF];
        high = base[(address & 0xFFFF) + 1];
    } else {
        low = Bus::ReadIo(address & 0xFFFFFF);
        high = Bus::ReadIo((address + 1) & 0xFFFFFF);
    }
    r.running_clocks += Bus::Cost2(page);
    r.open_bus = high;
    return static_cast<uint16_t>(low | high << 8);
}

template <class Bus> inline uint32_t Read24(uint32_t address) {
    CpuRegisters& r = Bus::Regs();
    if ((address & 0xFFF) >= 0xFFE) [[unlikely]] {
        const uint32_t b0 = Read8<Bus>(address);
        const uint32_t b1 = Read8<Bus>(address + 1);
        return b0 | b1 << 8 | static_cast<uint32_t>(Read8<Bus>(address + 2)) << 16;
    }
    const uint32_t page = PageOf(address);
    const uint8_t* base = Bus::ReadBase(page);
    uint8_t b[3];
    if (base != nullptr) {
        const uint32_t at = address & 0xFFFF;
        b[0] = base[at];
        b[1] = base[at + 1];
        b[2] = base[at + 2];
    } else {
        for (uint32_t k = 0; k < 3; ++k)
            b[k] = Bus::ReadIo((address + k) & 0xFFFFFF);
    }
    r.running_clocks += Bus::Cost3(page);
    r.open_bus = b[2];
    return b[0] | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16;
}

template <class Bus> inline void Write8(uint32_t address, uint8_t value) {
    CpuRegisters& r = Bus::Regs();
    const uint32_t page = PageOf(address);
    // An I/O write sees the clocks after its own access.
    r.open_bus = value;
    r.running_clocks += Bus::Cost1(page);
    if (uint8_t* base = Bus::WriteBase(page)) {
        base[address & 0xFFFF] = value;
        return;
    }
    Bus::WriteIo(address & 0xFFFFFF, value);
}

template <class Bus> inline void Write16(uint32_t address, uint16_t value) {
    CpuRegisters& r = Bus::Regs();
    const uint8_t low = static_cast<uint8_t>(value);
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    if ((address & 0xFFF) == 0xFFF) [[unlikely]] {
        Write8<Bus>(address, low);
        Write8<Bus>(address + 1, high);
        return;
    }
    const uint32_t page = PageOf(address);
    r.running_clocks += Bus::Cost2(page);
    r.open_bus = high;
    if (uint8_t* base = Bus::WriteBase(page)) {
        base[address & 0xFFFF] = low;
        base[(address & 0xFFFF) + 1] = high;
        return;
    }
    Bus::WriteIo(address & 0xFFFFFF, low);
    Bus::WriteIo((address + 1) & 0xFFFFFF, high);
}

// A byte read that charges nothing and leaves the open-bus byte alone.
template <class Bus> inline uint8_t PeekBus(uint32_t address) {
    const uint8_t* base = Bus::ReadBase(PageOf(address));
    return base != nullptr ? base[address & 0xFFFF] : Bus::ReadIo(address & 0xFFFFFF);
}

template <class W, class Bus> inline W ReadData(uint32_t address) {
    if constexpr (sizeof(W) == 1)
        return Read8<Bus>(address);
    else
        return Read16<Bus>(address);
}

template <class W, class Bus> inline void WriteData(uint32_t address, W value) {
    if constexpr (sizeof(W) == 1)
        Write8<Bus>(address, value);
    else
        Write16<Bus>(address, value);
}

// The stack lives in bank 0 and S wraps at 16 bits, in emulation mode too.
template <class Bus> inline void Push8(uint8_t value) {
    CpuRegisters& r = Bus::Regs();
    Write8<Bus>(r.s, value);
    r.s = static_cast<uint16_t>(r.s - 1);
}

template <class Bus> inline void Push16(uint16_t value) {
    CpuRegisters& r = Bus::Regs();
    if (r.s == 0) [[unlikely]] {
        Write8<Bus>(0x0000, static_cast<uint8_t>(value >> 8));
        Write8<Bus>(0xFFFF, static_cast<uint8_t>(value));
        r.s = 0xFFFE;
        return;
    }
    Write16<Bus>(static_cast<uint16_t>(r.s - 1), value);
    r.s = static_cast<uint16_t>(r.s - 2);
}

template <class Bus> inline uint8_t Pull8() {
    CpuRegisters& r = Bus::Regs();
    r.s = static_cast<uint16_t>(r.s + 1);
    return Read8<Bus>(r.s);
}

template <class Bus> inline uint16_t Pull16() {
    CpuRegisters& r = Bus::Regs();
    if (r.s == 0xFFFE) [[unlikely]] {
        const uint8_t low = Read8<Bus>(0xFFFF);
        const uint8_t high = Read8<Bus>(0x0000);
        r.s = 0x0000;
        return static_cast<uint16_t>(low | high << 8);
    }
    r.s = static_cast<uint16_t>(r.s + 2);
    return Read16<Bus>(static_cast<uint16_t>(r.s - 1));
}

template <class W, class Bus> inline void PushData(W value) {
    if constexpr (sizeof(W) == 1)
        Push8<Bus>(value);
    else
        Push16<Bus>(value);
}

template <class W, class Bus> inline W PullData() {
    if constexpr (sizeof(W) == 1)
        return Pull8<Bus>();
    else
        return Pull16<Bus>();
}

// PC wraps within its bank, so the last three bytes of a bank cannot take their operand bytes
// from a straight 32-bit load: there the fetch goes over the bus, byte by byte.
inline constexpr uint32_t LastStraightFetchPc = 0xFFFC;

// Makes a page the fetch page: its costs, its base, and the table that runs from it. At the
// bank's end (bank_end) the page is fetched over the bus, as a page without host memory is.
template <class Bus> void EnterFetchPage(uint32_t page, bool bank_end = false) {
    CpuRegisters& r = Bus::Regs();
    const uint32_t c = Bus::Cost1(page);
    r.fetch_clocks[1] = c;
    r.fetch_clocks[2] = 2 * c;
    r.fetch_clocks[3] = 3 * c;
    r.fetch_clocks[4] = 4 * c;
    r.fetch_page = page;
    const uint8_t* base = bank_end ? nullptr : Bus::ReadBase(page);
    if (base != nullptr) {
        r.fetch_base = base;
        r.fetch_low = static_cast<uint16_t>((page & 0xF) << 12);
        r.fetch_span = (page & 0xF) == 0xF ? LastStraightFetchPc & 0x0FFF : 0x0FFF;
        r.bus_fetch = 0;
        r.table = BlockTable<Bus>(r.mode);
        return;
    }
    // Bus-fetch mode: the fetched word is ignored, so any PC may read the harmless bytes.
    r.fetch_base = HarmlessFetchBytes;
    r.fetch_low = 0;
    r.fetch_span = 0xFFFF;
    r.bus_fetch = 1;
    r.table = SlowFetchTable<Bus>();
}

// After every load of PC other than by stepping or by a relative branch.
template <class Bus> inline void UpdateFetchPage() {
    CpuRegisters& r = Bus::Regs();
    const uint32_t page = PageOf(r.pbr | r.pc);
    if (page != r.fetch_page)
        EnterFetchPage<Bus>(page);
}

// The map changed the costs or the bytes of pages under the running CPU (the ROM speed, a
// board's bank register): the page that holds PC becomes the fetch page again, so the next
// fetch reads the new bytes at the new cost, in the page that made the change too. Every
// instruction charges its fetches before its accesses, so the one that wrote keeps the old
// cost. Before the first reset there is no fetch page to follow.
template <class Bus> void RefreshFetchPage() {
    CpuRegisters& r = Bus::Regs();
    if (r.fetch_page == NoFetchPage)
        return;
    EnterFetchPage<Bus>(PageOf(r.pbr | r.pc), r.pc > LastStraightFetchPc);
}

// PC has left the span known to be safe for the fetch page's base: code ran on or branched past
// the page. It keeps the old base and costs while the bytes it reads there are still host memory
// (pages of the bank that share the base, or a buffer the bus knows); otherwise the page that
// now holds PC becomes the fetch page, so the fetch never reads outside a host buffer.
template <class Bus> void LeaveFetchRange() {
    CpuRegisters& r = Bus::Regs();
    const uint32_t bank_pages = r.fetch_page & 0xFF0;
    const uint32_t here = r.fetch_page & 0xF;
    const uint8_t* base = r.fetch_base;
    uint32_t low = here;
    uint32_t high = here;
    while (low > 0 && Bus::ReadBase(bank_pages | (low - 1)) == base)
        --low;
    while (high < 15 && Bus::ReadBase(bank_pages | (high + 1)) == base)
        ++high;
    uint32_t first = low << 12;
    uint32_t last = high << 12 | 0xFFF;
    const uintptr_t origin = reinterpret_cast<uintptr_t>(base);
    uintptr_t begin = 0;
    uintptr_t end = 0;
    if (Bus::KnownHostSpan(origin + (here << 12), begin, end) && end - begin >= 4 &&
        end - 4 >= origin) {
        // PC p is safe while begin <= origin + p and origin + p + 4 <= end.
        const uintptr_t lowest = begin > origin ? begin - origin : 0;
        const uintptr_t highest = end - 4 - origin;
        if (lowest <= first)
            first = static_cast<uint32_t>(lowest);
        if (highest >= last)
            last = static_cast<uint32_t>(std::min<uintptr_t>(highest, 0xFFFF));
    }
    last = std::min(last, LastStraightFetchPc);
    if (r.pc >= first && r.pc <= last) {
        r.fetch_low = static_cast<uint16_t>(first);
        r.fetch_span = static_cast<uint16_t>(last - first);
        return;
    }
    EnterFetchPage<Bus>(PageOf(r.pbr | r.pc), r.pc > LastStraightFetchPc);
}

// Takes a new mode block (REP, SEP, PLP, RTI, XCE, loads). Emulation mode stays in block 3.
template <class Bus> inline void SetModeBlock(uint8_t mode) {
    CpuRegisters& r = Bus::Regs();
    r.mode = r.e ? (ModeM | ModeX) : mode;
    if (r.mode & ModeX) {
        r.x &= 0xFF;
        r.y &= 0xFF;
    }
    if (!r.bus_fetch)
        r.table = BlockTable<Bus>(r.mode);
}

template <class Bus> inline void SetDirect(uint16_t d) {
    CpuRegisters& r = Bus::Regs();
    r.d = d;
    r.direct_penalty_clocks = (d & 0xFF) != 0 ? Bus::InternalClocks : 0;
}

// Called after an instruction that may have cleared I: a pending IRQ is then taken after it.
template <class Bus> inline void AfterIrqEnable(uint8_t old_i) {
    if (old_i != 0 && Bus::Regs().i == 0 && Bus::IsIrqAsserted())
        Bus::RecheckIrq();
}

// Unpacks a whole status byte (PLP, RTI, state load).
template <class Bus> inline void UnpackStatus(uint8_t p) {
    CpuRegisters& r = Bus::Regs();
    r.n = p >> 7;
    r.v = (p >> 6) & 1;
    r.dec = (p >> 3) & 1;
    r.i = (p >> 2) & 1;
    r.z = (p >> 1) & 1;
    r.c = p & 1;
    SetModeBlock<Bus>(static_cast<uint8_t>((p >> 4) & 3));
}

} // namespace vorlan::core::w65c816
