// Addressing modes of the memory operand. Each mode steps PC past its operand, sets the running
// instruction's base cost (fetches at the fetch page's cost plus the bus's clocks per internal
// operation), leaves its byte in the open-bus word and returns the 24-bit effective address. Stores
// and read-modify-write instructions vary the base, so a mode is instantiated per kind of access.
#pragma once

#include "core/cpu/w65c816/bus_access.h"

namespace vorlan::core::w65c816 {

enum class Access { Read, Store, Modify };

// Names of the modes for the opcode rows (disassembly and tracing).
enum class AddressMode : uint8_t {
    Implied,
    Accumulator,
    Immediate,            // #, 8 or 16 bits by the register width
    ImmediateByte,        // #, always 8 bits (REP, SEP, WDM, BRK and COP signature)
    Relative,             // r
    RelativeLong,         // rl
    Direct,               // d
    DirectX,              // d,X
    DirectY,              // d,Y
    StackRelative,        // d,S
    StackIndirectY,       // (d,S),Y
    DirectIndirect,       // (d)
    DirectIndirectLong,   // [d]
    DirectXIndirect,      // (d,X)
    DirectIndirectY,      // (d),Y
    DirectIndirectLongY,  // [d],Y
    Absolute,             // a
    AbsoluteX,            // a,X
    AbsoluteY,            // a,Y
    AbsoluteIndirect,     // (a)
    AbsoluteXIndirect,    // (a,X)
    AbsoluteIndirectLong, // [a]
    Long,                 // al
    LongX,                // al,X
    BlockMove,            // dst,src
};

// Extra clocks of an indexed access: one internal operation when the index carries out of the
// base's low byte, and always with 16-bit index registers.
template <class Bus, bool X8> inline uint32_t IndexPenalty(uint32_t base, uint32_t index) {
    if constexpr (!X8)
        return Bus::InternalClocks;
    else
        return ((base & 0xFF) + (index & 0xFF)) > 0xFF ? Bus::InternalClocks : 0;
}

template <class Bus> constexpr uint32_t ModifyClocks(Access k) {
    return k == Access::Modify ? Bus::InternalClocks : 0;
}

template <class Bus> inline uint32_t DirectOperand(uint32_t op, uint32_t base_clocks) {
    CpuRegisters& r = Bus::Regs();
    r.pc = static_cast<uint16_t>(r.pc + 1);
    r.running_clocks = r.fetch_clocks[2] + base_clocks;
    r.open_bus = op & 0xFF;
    return op & 0xFF;
}

template <class Bus> inline uint32_t AbsoluteOperand(uint32_t op, uint32_t base_clocks) {
    CpuRegisters& r = Bus::Regs();
    r.pc = static_cast<uint16_t>(r.pc + 2);
    r.running_clocks = r.fetch_clocks[3] + base_clocks;
    r.open_bus = (op >> 8) & 0xFF;
    return op & 0xFFFF;
}

template <class Bus> inline uint32_t LongOperand(uint32_t op) {
    CpuRegisters& r = Bus::Regs();
    r.pc = static_cast<uint16_t>(r.pc + 3);
    r.running_clocks = r.fetch_clocks[4];
    r.open_bus = (op >> 16) & 0xFF;
    return op & 0xFFFFFF;
}

template <class Bus, Access K, bool X8> struct Direct {
    static constexpr AddressMode Mode = AddressMode::Direct;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks + ModifyClocks<Bus>(K));
        return (r.d + n) & 0xFFFF;
    }
};

template <class Bus, Access K, bool X8> struct DirectX {
    static constexpr AddressMode Mode = AddressMode::DirectX;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks + Bus::InternalClocks +
                                                      ModifyClocks<Bus>(K));
        return (r.d + ((n + r.x) & 0xFFFF)) & 0xFFFF;
    }
};

template <class Bus, Access K, bool X8> struct DirectY {
    static constexpr AddressMode Mode = AddressMode::DirectY;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks + Bus::InternalClocks);
        return (r.d + ((n + r.y) & 0xFFFF)) & 0xFFFF;
    }
};

template <class Bus, Access K, bool X8> struct StackRelative {
    static constexpr AddressMode Mode = AddressMode::StackRelative;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, Bus::InternalClocks);
        return (r.s + n) & 0xFFFF;
    }
};

// Whether count bytes at host base + offset are host memory: within the pages of bank 0 that
// share that base, or inside a buffer the bus knows.
template <class Bus>
inline bool IsHostBankZeroSpan(const uint8_t* base, uint32_t offset, uint32_t count) {
    if (offset + count - 1 <= 0xFFFF && Bus::ReadBase(PageOf(offset)) == base &&
        Bus::ReadBase(PageOf(offset + count - 1)) == base)
        return true;
    const uintptr_t byte = reinterpret_cast<uintptr_t>(base) + offset;
    uintptr_t begin = 0;
    uintptr_t end = 0;
    return Bus::KnownHostSpan(byte, begin, end) && byte >= begin && end - byte >= count;
}

// (d,S),Y: the pointer comes straight from the host memory of the stack's page, at the cost of
// a two-byte access there, and is no data read (open bus stays at n). Where that page has no
// host memory at S + n the pointer bytes are read over the bus, still without cost or open bus.
// As with (d),Y, pointer + Y carries into the next bank.
template <class Bus, Access K, bool X8> struct StackIndirectY {
    static constexpr AddressMode Mode = AddressMode::StackIndirectY;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t stack_page = PageOf(r.s);
        const uint32_t n = DirectOperand<Bus>(op, 2 * Bus::InternalClocks + Bus::Cost2(stack_page));
        const uint32_t at = (r.s + n) & 0xFFFF;
        const uint8_t* base = Bus::ReadBase(stack_page);
        uint32_t pointer;
        if (base != nullptr && at != 0xFFFF && IsHostBankZeroSpan<Bus>(base, at, 2))
            pointer = base[at] | static_cast<uint32_t>(base[at + 1]) << 8;
        else
            pointer = PeekBus<Bus>(at) | static_cast<uint32_t>(PeekBus<Bus>((at + 1) & 0xFFFF))
                                             << 8;
        return ((r.dbr | pointer) + r.y) & 0xFFFFFF;
    }
};

template <class Bus, Access K, bool X8> struct DirectIndirect {
    static constexpr AddressMode Mode = AddressMode::DirectIndirect;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks);
        return r.dbr | Read16<Bus>((r.d + n) & 0xFFFF);
    }
};

template <class Bus, Access K, bool X8> struct DirectIndirectLong {
    static constexpr AddressMode Mode = AddressMode::DirectIndirectLong;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks);
        return Read24<Bus>((r.d + n) & 0xFFFF);
    }
};

template <class Bus, Access K, bool X8> struct DirectXIndirect {
    static constexpr AddressMode Mode = AddressMode::DirectXIndirect;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks + Bus::InternalClocks);
        return r.dbr | Read16<Bus>((r.d + n + r.x) & 0xFFFF);
    }
};

template <class Bus, Access K, bool X8> struct DirectIndirectY {
    static constexpr AddressMode Mode = AddressMode::DirectIndirectY;
    static constexpr bool UsesIndexWidth = K != Access::Store;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks);
        const uint32_t pointer = Read16<Bus>((r.d + n) & 0xFFFF);
        r.running_clocks +=
            K == Access::Store ? Bus::InternalClocks : IndexPenalty<Bus, X8>(pointer, r.y);
        return ((r.dbr | pointer) + r.y) & 0xFFFFFF;
    }
};

template <class Bus, Access K, bool X8> struct DirectIndirectLongY {
    static constexpr AddressMode Mode = AddressMode::DirectIndirectLongY;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t n = DirectOperand<Bus>(op, r.direct_penalty_clocks);
        return (Read24<Bus>((r.d + n) & 0xFFFF) + r.y) & 0xFFFFFF;
    }
};

template <class Bus, Access K, bool X8> struct Absolute {
    static constexpr AddressMode Mode = AddressMode::Absolute;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        return r.dbr | AbsoluteOperand<Bus>(op, ModifyClocks<Bus>(K));
    }
};

template <class Bus, Access K, bool X8, bool UseY> struct AbsoluteIndexed {
    static constexpr AddressMode Mode = UseY ? AddressMode::AbsoluteY : AddressMode::AbsoluteX;
    static constexpr bool UsesIndexWidth = K != Access::Store;
    static uint32_t Address(uint32_t op) {
        CpuRegisters& r = Bus::Regs();
        const uint32_t index = UseY ? r.y : r.x;
        const uint32_t nn = op & 0xFFFF;
        const uint32_t extra = K == Access::Store
                                   ? Bus::InternalClocks
                                   : IndexPenalty<Bus, X8>(nn, index) + ModifyClocks<Bus>(K);
        AbsoluteOperand<Bus>(op, extra);
        return ((r.dbr | nn) + index) & 0xFFFFFF;
    }
};

template <class Bus, Access K, bool X8> using AbsoluteX = AbsoluteIndexed<Bus, K, X8, false>;
template <class Bus, Access K, bool X8> using AbsoluteY = AbsoluteIndexed<Bus, K, X8, true>;

template <class Bus, Access K, bool X8> struct Long {
    static constexpr AddressMode Mode = AddressMode::Long;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) { return LongOperand<Bus>(op); }
};

template <class Bus, Access K, bool X8> struct LongX {
    static constexpr AddressMode Mode = AddressMode::LongX;
    static constexpr bool UsesIndexWidth = false;
    static uint32_t Address(uint32_t op) {
        return (LongOperand<Bus>(op) + Bus::Regs().x) & 0xFFFFFF;
    }
};

// The immediate operand at the width of W: steps PC and sets the base cost; no open bus.
template <class W, class Bus> inline W ImmediateOperand(uint32_t op) {
    CpuRegisters& r = Bus::Regs();
    r.pc = static_cast<uint16_t>(r.pc + sizeof(W));
    r.running_clocks = r.fetch_clocks[1 + sizeof(W)];
    return static_cast<W>(op);
}

} // namespace vorlan::core::w65c816
