// Read-modify-write operations, on memory or on the accumulator: ASL, LSR, ROL, ROR, INC, DEC,
// TSB and TRB. Each is Apply<W, Bus>(value) -> the value written back.
#pragma once

#include "core/cpu/w65c816/handler_forms.h"

namespace vorlan::core::w65c816 {

struct Asl {
    template <class W, class Bus> static W Apply(W value) {
        Bus::Regs().c = (value & TopBit<W>) != 0;
        const W result = static_cast<W>(value << 1);
        SetNZ<W, Bus>(result);
        return result;
    }
};

struct Lsr {
    template <class W, class Bus> static W Apply(W value) {
        Bus::Regs().c = value & 1;
        const W result = static_cast<W>(value >> 1);
        SetNZ<W, Bus>(result);
        return result;
    }
};

struct Rol {
    template <class W, class Bus> static W Apply(W value) {
        CpuRegisters& r = Bus::Regs();
        const W result = static_cast<W>(value << 1 | r.c);
        r.c = (value & TopBit<W>) != 0;
        SetNZ<W, Bus>(result);
        return result;
    }
};

struct Ror {
    template <class W, class Bus> static W Apply(W value) {
        CpuRegisters& r = Bus::Regs();
        const W result = static_cast<W>(value >> 1 | (r.c ? TopBit<W> : 0));
        r.c = value & 1;
        SetNZ<W, Bus>(result);
        return result;
    }
};

struct Inc {
    template <class W, class Bus> static W Apply(W value) {
        const W result = static_cast<W>(value + 1);
        SetNZ<W, Bus>(result);
        return result;
    }
};

struct Dec {
    template <class W, class Bus> static W Apply(W value) {
        const W result = static_cast<W>(value - 1);
        SetNZ<W, Bus>(result);
        return result;
    }
};

// TSB and TRB: Z tells whether the accumulator shares a bit with the operand.
struct Tsb {
    template <class W, class Bus> static W Apply(W value) {
        const W a = GetA<W, Bus>();
        Bus::Regs().z = (a & value) == 0;
        return static_cast<W>(value | a);
    }
};

struct Trb {
    template <class W, class Bus> static W Apply(W value) {
        const W a = GetA<W, Bus>();
        Bus::Regs().z = (a & value) == 0;
        return static_cast<W>(value & ~a);
    }
};

} // namespace vorlan::core::w65c816
