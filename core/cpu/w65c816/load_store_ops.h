// Loads and stores: LDA, LDX, LDY as operations of the read forms, and the sources of STA, STX,
// STY and STZ for the store forms.
#pragma once

#include "core/cpu/w65c816/handler_forms.h"

namespace vorlan::core::w65c816 {

struct Lda {
    template <class W, class Bus> static void Apply(W value) {
        SetA<W, Bus>(value);
        SetNZ<W, Bus>(value);
    }
};

struct Ldx {
    template <class W, class Bus> static void Apply(W value) {
        Bus::Regs().x = value;
        SetNZ<W, Bus>(value);
    }
};

struct Ldy {
    template <class W, class Bus> static void Apply(W value) {
        Bus::Regs().y = value;
        SetNZ<W, Bus>(value);
    }
};

struct FromA {
    template <class W, class Bus> static W Value() { return GetA<W, Bus>(); }
};

struct FromX {
    template <class W, class Bus> static W Value() { return static_cast<W>(Bus::Regs().x); }
};

struct FromY {
    template <class W, class Bus> static W Value() { return static_cast<W>(Bus::Regs().y); }
};

struct Zero {
    template <class W, class Bus> static W Value() { return 0; }
};

} // namespace vorlan::core::w65c816
