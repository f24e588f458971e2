// The 256 opcodes of the 65C816 in opcode order (mnemonic, addressing mode, handler), the
// 1024-entry handler table built from them (four blocks of 256 by the mode block M << 1 | X),
// and the bus-fetch table. One instantiation per bus type; the disassembler reads the rows.
#pragma once

#include "core/cpu/w65c816/alu_ops.h"
#include "core/cpu/w65c816/block_move_ops.h"
#include "core/cpu/w65c816/branch_ops.h"
#include "core/cpu/w65c816/interrupt_ops.h"
#include "core/cpu/w65c816/load_store_ops.h"
#include "core/cpu/w65c816/modify_ops.h"
#include "core/cpu/w65c816/register_ops.h"
#include "core/cpu/w65c816/stack_ops.h"

#include <array>

namespace vorlan::core::w65c816 {

// The handler of each mode block: 0 (16-bit A and index), 1 (16-bit A, 8-bit index),
// 2 (8-bit A, 16-bit index), 3 (both 8-bit; emulation mode).
struct HandlerSet {
    // Indexed by M << 1 | X, so the order of the four entries is fixed. With M set and X clear the
    // index is 1 << 1 | 0 = 2, the entry for an 8-bit accumulator and 16-bit index registers.
    Handler block[4];
};

// One line of the opcode map. The handler table takes just the handlers from it and the order
// check just the opcode; mnemonic and mode describe the instruction to readers of the rows and do
// not affect how it executes.
struct OpcodeRow {
    // Repeats the row's own index, so that a misplaced row can be detected at compile time.
    uint8_t opcode;
    // Points at a string literal, which lives as long as the program, so the pointer may be kept
    // and is not freed.
    const char* mnemonic;
    // Nothing here checks this against the addressing mode the handler was built with. When a row
    // changes, both have to be changed together.
    AddressMode mode;
    HandlerSet handlers;
};

// Tests whether the type has a Follows member, not what its value is. A type that passes must
// offer Run<M8, X8>; one that does not must offer a static Execute, or Handlers fails to compile
// for it.
template <class H>
concept FollowsWidth = requires {
    H::Follows;
};

// Turns a handler type into its four block entries at compile time. Blocks that do not differ in a
// width the handler follows share one function pointer, which keeps down the number of
// instantiations. The template arguments of Run are (M8, X8), where true means 8-bit.
template <class H> constexpr HandlerSet Handlers() {
    // Types such as SoftwareInterrupt and Rti land here: they have a plain Execute, which looks at
    // the registers itself when the mode matters.
    if constexpr (!FollowsWidth<H>) {
        return {{&H::Execute, &H::Execute, &H::Execute, &H::Execute}};
    } else if constexpr (H::Follows == Width::None) {
        // Run is a template even when neither width matters, so some arguments must be chosen.
        // Using the same pair for the four entries gives a single instantiation.
        constexpr Handler h = &H::template Run<true, true>;
        return {{h, h, h, h}};
    } else if constexpr (H::Follows == Width::M) {
        // M is the high bit of the block index, so blocks 0 and 1 are wide and 2 and 3 narrow. X8
        // is pinned to true, so a handler that declares Width::M must behave alike for both index
        // widths. StoreM depends on this: it passes X8 on to its addressing mode, indexed or not.
        constexpr Handler wide = &H::template Run<false, true>;
        constexpr Handler narrow = &H::template Run<true, true>;
        return {{wide, wide, narrow, narrow}};
    } else if constexpr (H::Follows == Width::X) {
        // X is the low bit of the block index, so wide and narrow alternate: blocks 0 and 2 are
        // wide, 1 and 3 narrow. Here M8 is the pinned argument, and ReadX, ImmediateX and StoreX
        // leave it unused.
        constexpr Handler wide = &H::template Run<true, false>;
        constexpr Handler narrow = &H::template Run<true, true>;
        return {{wide, narrow, wide, narrow}};
    } else {
        // Width::MX needs four separate instantiations, listed in block order: (M8, X8) counts 00,
        // 01, 10, 11. Swapping two of them would still compile but would run an instruction at the
        // wrong width.
        return {{&H::template Run<false, false>, &H::template Run<false, true>,
                 &H::template Run<true, false>, &H::template Run<true, true>}};
    }
}

// Binds the bus type once, so that the aliases below can keep each row to one short line. Inside
// this struct M names AddressMode, not the accumulator flag. Using the rows for a bus type
// instantiates the handlers they name against that bus.
template <class B> struct OpcodeRows {
    using M = AddressMode;
    // Operand reads at the accumulator width. The row's handler also splits by index width when
    // the addressing mode reports UsesIndexWidth, giving four functions instead of two.
    template <template <class, Access, bool> class Mode, class Op> using R = ReadM<B, Mode, Op>;
    // Operand reads at the index width, for LDX, LDY, CPX and CPY. Using R for one of these would
    // make the size of the operand follow M instead of X.
    template <template <class, Access, bool> class Mode, class Op> using RX = ReadX<B, Mode, Op>;
    // STA and STZ share one store form and differ just in the source of the value: the accumulator
    // here, a constant zero in the alias below.
    template <template <class, Access, bool> class Mode> using Sta = StoreM<B, Mode, FromA>;
    template <template <class, Access, bool> class Mode> using Stz = StoreM<B, Mode, Zero>;
    // STX and STY take the source as a parameter, because the register stored and the addressing
    // mode vary separately: 0x96 stores X through DirectY, 0x94 stores Y through DirectX.
    template <template <class, Access, bool> class Mode, class Source>
    using SX = StoreX<B, Mode, Source>;
    // The operation returns the value to write back, so it must be one of the Apply functions that
    // give a W. The load operations return nothing and do not fit here.
    template <template <class, Access, bool> class Mode, class Op> using Rmw = ModifyM<B, Mode, Op>;
    // The operand is the value itself, so no address is formed. Its size follows M, which also
    // decides how many bytes the instruction occupies: LDA immediate is two bytes with an 8-bit
    // accumulator and three with a 16-bit one.
    template <class Op> using Imm = ImmediateM<B, Op>;
    template <class Op> using ImmX = ImmediateX<B, Op>;
    // Takes the same operation types as Rmw, so one Asl or Inc serves both memory and the
    // accumulator and the flag rules are written once.
    template <class Op> using OnA = ModifyA<B, Op>;
    // F is the flag tested and Taken the value at which the branch is made: BNE is z with 0, BEQ
    // is z with 1.
    template <FlagField F, uint8_t Taken> using Br = Branch<B, F, Taken>;
    // F is the flag written and Value what it becomes: CLC is c with 0, SEC is c with 1. SEI uses
    // this form, but CLI has a handler of its own.
    template <FlagField F, uint8_t Value> using SetF = SetFlag<B, F, Value>;
    using CR = CpuRegisters;

    // The position of a row is its opcode. As an example of the widths, 0xA9 (LDA immediate)
    // follows M, so its blocks 0 and 1 hold the 16-bit handler and 2 and 3 the 8-bit one; 0xA2
    // (LDX immediate) follows X, so blocks 0 and 2 are 16-bit and 1 and 3 are 8-bit.
    static constexpr OpcodeRow Rows[256] = {
        {0x00, "BRK", M::ImmediateByte, Handlers<Brk<B>>()},
        {0x01, "ORA", M::DirectXIndirect, Handlers<R<DirectXIndirect, Ora>>()},
        {0x02, "COP", M::ImmediateByte, Handlers<Cop<B>>()},
        {0x03, "ORA", M::StackRelative, Handlers<R<StackRelative, Ora>>()},
        {0x04, "TSB", M::Direct, Handlers<Rmw<Direct, Tsb>>()},
        {0x05, "ORA", M::Direct, Handlers<R<Direct, Ora>>()},
        {0x06, "ASL", M::Direct, Handlers<Rmw<Direct, Asl>>()},
        {0x07, "ORA", M::DirectIndirectLong, Handlers<R<DirectIndirectLong, Ora>>()},
        {0x08, "PHP", M::Implied, Handlers<Php<B>>()},
        {0x09, "ORA", M::Immediate, Handlers<Imm<Ora>>()},
        {0x0A, "ASL", M::Accumulator, Handlers<OnA<Asl>>()},
        {0x0B, "PHD", M::Implied, Handlers<Phd<B>>()},
        {0x0C, "TSB", M::Absolute, Handlers<Rmw<Absolute, Tsb>>()},
        {0x0D, "ORA", M::Absolute, Handlers<R<Absolute, Ora>>()},
        {0x0E, "ASL", M::Absolute, Handlers<Rmw<Absolute, Asl>>()},
        {0x0F, "ORA", M::Long, Handlers<R<Long, Ora>>()},

        {0x10, "BPL", M::Relative, Handlers<Br<&CR::n, 0>>()},
        {0x11, "ORA", M::DirectIndirectY, Handlers<R<DirectIndirectY, Ora>>()},
        {0x12, "ORA", M::DirectIndirect, Handlers<R<DirectIndirect, Ora>>()},
        {0x13, "ORA", M::StackIndirectY, Handlers<R<StackIndirectY, Ora>>()},
        {0x14, "TRB", M::Direct, Handlers<Rmw<Direct, Trb>>()},
        {0x15, "ORA", M::DirectX, Handlers<R<DirectX, Ora>>()},
        {0x16, "ASL", M::DirectX, Handlers<Rmw<DirectX, Asl>>()},
        {0x17, "ORA", M::DirectIndirectLongY, Handlers<R<DirectIndirectLongY, Ora>>()},
        {0x18, "CLC", M::Implied, Handlers<SetF<&CR::c, 0>>()},
        {0x19, "ORA", M::AbsoluteY, Handlers<R<AbsoluteY, Ora>>()},
        {0x1A, "INC", M::Accumulator, Handlers<OnA<Inc>>()},
        {0x1B, "TCS", M::Implied, Handlers<TransferToS<B, &CR::a>>()},
        {0x1C, "TRB", M::Absolute, Handlers<Rmw<Absolute, Trb>>()},
        {0x1D, "ORA", M::AbsoluteX, Handlers<R<AbsoluteX, Ora>>()},
        {0x1E, "ASL", M::AbsoluteX, Handlers<Rmw<AbsoluteX, Asl>>()},
        {0x1F, "ORA", M::LongX, Handlers<R<LongX, Ora>>()},

        {0x20, "JSR", M::Absolute, Handlers<JsrAbsolute<B>>()},
        {0x21, "AND", M::DirectXIndirect, Handlers<R<DirectXIndirect, And>>()},
        {0x22, "JSL", M::Long, Handlers<Jsl<B>>()},
        {0x23, "AND", M::StackRelative, Handlers<R<StackRelative, And>>()},
        {0x24, "BIT", M::Direct, Handlers<R<Direct, Bit>>()},
        {0x25, "AND", M::Direct, Handlers<R<Direct, And>>()},
        {0x26, "ROL", M::Direct, Handlers<Rmw<Direct, Rol>>()},
        {0x27, "AND", M::DirectIndirectLong, Handlers<R<DirectIndirectLong, And>>()},
        {0x28, "PLP", M::Implied, Handlers<Plp<B>>()},
        {0x29, "AND", M::Immediate, Handlers<Imm<And>>()},
        {0x2A, "ROL", M::Accumulator, Handlers<OnA<Rol>>()},
        {0x2B, "PLD", M::Implied, Handlers<Pld<B>>()},
        {0x2C, "BIT", M::Absolute, Handlers<R<Absolute, Bit>>()},
        {0x2D, "AND", M::Absolute, Handlers<R<Absolute, And>>()},
        {0x2E, "ROL", M::Absolute, Handlers<Rmw<Absolute, Rol>>()},
        {0x2F, "AND", M::Long, Handlers<R<Long, And>>()},

        {0x30, "BMI", M::Relative, Handlers<Br<&CR::n, 1>>()},
        {0x31, "AND", M::DirectIndirectY, Handlers<R<DirectIndirectY, And>>()},
        {0x32, "AND", M::DirectIndirect, Handlers<R<DirectIndirect, And>>()},
        {0x33, "AND", M::StackIndirectY, Handlers<R<StackIndirectY, And>>()},
        {0x34, "BIT", M::DirectX, Handlers<R<DirectX, Bit>>()},
        {0x35, "AND", M::DirectX, Handlers<R<DirectX, And>>()},
        {0x36, "ROL", M::DirectX, Handlers<Rmw<DirectX, Rol>>()},
        {0x37, "AND", M::DirectIndirectLongY, Handlers<R<DirectIndirectLongY, And>>()},
        {0x38, "SEC", M::Implied, Handlers<SetF<&CR::c, 1>>()},
        {0x39, "AND", M::AbsoluteY, Handlers<R<AbsoluteY, And>>()},
        {0x3A, "DEC", M::Accumulator, Handlers<OnA<Dec>>()},
        {0x3B, "TSC", M::Implied, Handlers<TransferWordToA<B, &CR::s>>()},
        {0x3C, "BIT", M::AbsoluteX, Handlers<R<AbsoluteX, Bit>>()},
        {0x3D, "AND", M::AbsoluteX, Handlers<R<AbsoluteX, And>>()},
        {0x3E, "ROL", M::AbsoluteX, Handlers<Rmw<AbsoluteX, Rol>>()},
        {0x3F, "AND", M::LongX, Handlers<R<LongX, And>>()},

        {0x40, "RTI", M::Implied, Handlers<Rti<B>>()},
        {0x41, "EOR", M::DirectXIndirect, Handlers<R<DirectXIndirect, Eor>>()},
        {0x42, "WDM", M::ImmediateByte, Handlers<Wdm<B>>()},
        {0x43, "EOR", M::StackRelative, Handlers<R<StackRelative, Eor>>()},
        {0x44, "MVP", M::BlockMove, Handlers<BlockMove<B, -1>>()},
        {0x45, "EOR", M::Direct, Handlers<R<Direct, Eor>>()},
        {0x46, "LSR", M::Direct, Handlers<Rmw<Direct, Lsr>>()},
        {0x47, "EOR", M::DirectIndirectLong, Handlers<R<DirectIndirectLong, Eor>>()},
        {0x48, "PHA", M::Implied, Handlers<PushA<B>>()},
        {0x49, "EOR", M::Immediate, Handlers<Imm<Eor>>()},
        {0x4A, "LSR", M::Accumulator, Handlers<OnA<Lsr>>()},
        {0x4B, "PHK", M::Implied, Handlers<Phk<B>>()},
        {0x4C, "JMP", M::Absolute, Handlers<JmpAbsolute<B>>()},
        {0x4D, "EOR", M::Absolute, Handlers<R<Absolute, Eor>>()},
        {0x4E, "LSR", M::Absolute, Handlers<Rmw<Absolute, Lsr>>()},
        {0x4F, "EOR", M::Long, Handlers<R<Long, Eor>>()},

        {0x50, "BVC", M::Relative, Handlers<Br<&CR::v, 0>>()},
        {0x51, "EOR", M::DirectIndirectY, Handlers<R<DirectIndirectY, Eor>>()},
        {0x52, "EOR", M::DirectIndirect, Handlers<R<DirectIndirect, Eor>>()},
        {0x53, "EOR", M::StackIndirectY, Handlers<R<StackIndirectY, Eor>>()},
        {0x54, "MVN", M::BlockMove, Handlers<BlockMove<B, 1>>()},
        {0x55, "EOR", M::DirectX, Handlers<R<DirectX, Eor>>()},
        {0x56, "LSR", M::DirectX, Handlers<Rmw<DirectX, Lsr>>()},
        {0x57, "EOR", M::DirectIndirectLongY, Handlers<R<DirectIndirectLongY, Eor>>()},
        {0x58, "CLI", M::Implied, Handlers<Cli<B>>()},
        {0x59, "EOR", M::AbsoluteY, Handlers<R<AbsoluteY, Eor>>()},
        {0x5A, "PHY", M::Implied, Handlers<PushIndex<B, &CR::y>>()},
        {0x5B, "TCD", M::Implied, Handlers<Tcd<B>>()},
        {0x5C, "JML", M::Long, Handlers<JmlLong<B>>()},
        {0x5D, "EOR", M::AbsoluteX, Handlers<R<AbsoluteX, Eor>>()},
        {0x5E, "LSR", M::AbsoluteX, Handlers<Rmw<AbsoluteX, Lsr>>()},
        {0x5F, "EOR", M::LongX, Handlers<R<LongX, Eor>>()},

        {0x60, "RTS", M::Implied, Handlers<Rts<B>>()},
        {0x61, "ADC", M::DirectXIndirect, Handlers<R<DirectXIndirect, Adc>>()},
        {0x62, "PER", M::RelativeLong, Handlers<Per<B>>()},
        {0x63, "ADC", M::StackRelative, Handlers<R<StackRelative, Adc>>()},
        {0x64, "STZ", M::Direct, Handlers<Stz<Direct>>()},
        {0x65, "ADC", M::Direct, Handlers<R<Direct, Adc>>()},
        {0x66, "ROR", M::Direct, Handlers<Rmw<Direct, Ror>>()},
        {0x67, "ADC", M::DirectIndirectLong, Handlers<R<DirectIndirectLong, Adc>>()},
        {0x68, "PLA", M::Implied, Handlers<PullA<B>>()},
        {0x69, "ADC", M::Immediate, Handlers<Imm<Adc>>()},
        {0x6A, "ROR", M::Accumulator, Handlers<OnA<Ror>>()},
        {0x6B, "RTL", M::Implied, Handlers<Rtl<B>>()},
        {0x6C, "JMP", M::AbsoluteIndirect, Handlers<JmpIndirect<B>>()},
        {0x6D, "ADC", M::Absolute, Handlers<R<Absolute, Adc>>()},
        {0x6E, "ROR", M::Absolute, Handlers<Rmw<Absolute, Ror>>()},
        {0x6F, "ADC", M::Long, Handlers<R<Long, Adc>>()},

        {0x70, "BVS", M::Relative, Handlers<Br<&CR::v, 1>>()},
        {0x71, "ADC", M::DirectIndirectY, Handlers<R<DirectIndirectY, Adc>>()},
        {0x72, "ADC", M::DirectIndirect, Handlers<R<DirectIndirect, Adc>>()},
        {0x73, "ADC", M::StackIndirectY, Handlers<R<StackIndirectY, Adc>>()},
        {0x74, "STZ", M::DirectX, Handlers<Stz<DirectX>>()},
        {0x75, "ADC", M::DirectX, Handlers<R<DirectX, Adc>>()},
        {0x76, "ROR", M::DirectX, Handlers<Rmw<DirectX, Ror>>()},
        {0x77, "ADC", M::DirectIndirectLongY, Handlers<R<DirectIndirectLongY, Adc>>()},
        {0x78, "SEI", M::Implied, Handlers<SetF<&CR::i, 1>>()},
        {0x79, "ADC", M::AbsoluteY, Handlers<R<AbsoluteY, Adc>>()},
        {0x7A, "PLY", M::Implied, Handlers<PullIndex<B, &CR::y>>()},
        {0x7B, "TDC", M::Implied, Handlers<TransferWordToA<B, &CR::d>>()},
        {0x7C, "JMP", M::AbsoluteXIndirect, Handlers<JmpIndexedIndirect<B>>()},
        {0x7D, "ADC", M::AbsoluteX, Handlers<R<AbsoluteX, Adc>>()},
        {0x7E, "ROR", M::AbsoluteX, Handlers<Rmw<AbsoluteX, Ror>>()},
        {0x7F, "ADC", M::LongX, Handlers<R<LongX, Adc>>()},

        {0x80, "BRA", M::Relative, Handlers<Bra<B>>()},
        {0x81, "STA", M::DirectXIndirect, Handlers<Sta<DirectXIndirect>>()},
        {0x82, "BRL", M::RelativeLong, Handlers<Brl<B>>()},
        {0x83, "STA", M::StackRelative, Handlers<Sta<StackRelative>>()},
        {0x84, "STY", M::Direct, Handlers<SX<Direct, FromY>>()},
        {0x85, "STA", M::Direct, Handlers<Sta<Direct>>()},
        {0x86, "STX", M::Direct, Handlers<SX<Direct, FromX>>()},
        {0x87, "STA", M::DirectIndirectLong, Handlers<Sta<DirectIndirectLong>>()},
        {0x88, "DEY", M::Implied, Handlers<StepIndex<B, &CR::y, -1>>()},
        {0x89, "BIT", M::Immediate, Handlers<Imm<BitImmediate>>()},
        {0x8A, "TXA", M::Implied, Handlers<TransferToA<B, &CR::x>>()},
        {0x8B, "PHB", M::Implied, Handlers<Phb<B>>()},
        {0x8C, "STY", M::Absolute, Handlers<SX<Absolute, FromY>>()},
        {0x8D, "STA", M::Absolute, Handlers<Sta<Absolute>>()},
        {0x8E, "STX", M::Absolute, Handlers<SX<Absolute, FromX>>()},
        {0x8F, "STA", M::Long, Handlers<Sta<Long>>()},

        {0x90, "BCC", M::Relative, Handlers<Br<&CR::c, 0>>()},
        {0x91, "STA", M::DirectIndirectY, Handlers<Sta<DirectIndirectY>>()},
        {0x92, "STA", M::DirectIndirect, Handlers<Sta<DirectIndirect>>()},
        {0x93, "STA", M::StackIndirectY, Handlers<Sta<StackIndirectY>>()},
        {0x94, "STY", M::DirectX, Handlers<SX<DirectX, FromY>>()},
        {0x95, "STA", M::DirectX, Handlers<Sta<DirectX>>()},
        {0x96, "STX", M::DirectY, Handlers<SX<DirectY, FromX>>()},
        {0x97, "STA", M::DirectIndirectLongY, Handlers<Sta<DirectIndirectLongY>>()},
        {0x98, "TYA", M::Implied, Handlers<TransferToA<B, &CR::y>>()},
        {0x99, "STA", M::AbsoluteY, Handlers<Sta<AbsoluteY>>()},
        {0x9A, "TXS", M::Implied, Handlers<TransferToS<B, &CR::x>>()},
        {0x9B, "TXY", M::Implied, Handlers<TransferToIndex<B, &CR::y, &CR::x>>()},
        {0x9C, "STZ", M::Absolute, Handlers<Stz<Absolute>>()},
        {0x9D, "STA", M::AbsoluteX, Handlers<Sta<AbsoluteX>>()},
        {0x9E, "STZ", M::AbsoluteX, Handlers<Stz<AbsoluteX>>()},
        {0x9F, "STA", M::LongX, Handlers<Sta<LongX>>()},

        {0xA0, "LDY", M::Immediate, Handlers<ImmX<Ldy>>()},
        {0xA1, "LDA", M::DirectXIndirect, Handlers<R<DirectXIndirect, Lda>>()},
        {0xA2, "LDX", M::Immediate, Handlers<ImmX<Ldx>>()},
        {0xA3, "LDA", M::StackRelative, Handlers<R<StackRelative, Lda>>()},
        {0xA4, "LDY", M::Direct, Handlers<RX<Direct, Ldy>>()},
        {0xA5, "LDA", M::Direct, Handlers<R<Direct, Lda>>()},
        {0xA6, "LDX", M::Direct, Handlers<RX<Direct, Ldx>>()},
        {0xA7, "LDA", M::DirectIndirectLong, Handlers<R<DirectIndirectLong, Lda>>()},
        {0xA8, "TAY", M::Implied, Handlers<TransferToIndex<B, &CR::y, &CR::a>>()},
        {0xA9, "LDA", M::Immediate, Handlers<Imm<Lda>>()},
        {0xAA, "TAX", M::Implied, Handlers<TransferToIndex<B, &CR::x, &CR::a>>()},
        {0xAB, "PLB", M::Implied, Handlers<Plb<B>>()},
        {0xAC, "LDY", M::Absolute, Handlers<RX<Absolute, Ldy>>()},
        {0xAD, "LDA", M::Absolute, Handlers<R<Absolute, Lda>>()},
        {0xAE, "LDX", M::Absolute, Handlers<RX<Absolute, Ldx>>()},
        {0xAF, "LDA", M::Long, Handlers<R<Long, Lda>>()},

        {0xB0, "BCS", M::Relative, Handlers<Br<&CR::c, 1>>()},
        {0xB1, "LDA", M::DirectIndirectY, Handlers<R<DirectIndirectY, Lda>>()},
        {0xB2, "LDA", M::DirectIndirect, Handlers<R<DirectIndirect, Lda>>()},
        {0xB3, "LDA", M::StackIndirectY, Handlers<R<StackIndirectY, Lda>>()},
        {0xB4, "LDY", M::DirectX, Handlers<RX<DirectX, Ldy>>()},
        {0xB5, "LDA", M::DirectX, Handlers<R<DirectX, Lda>>()},
        {0xB6, "LDX", M::DirectY, Handlers<RX<DirectY, Ldx>>()},
        {0xB7, "LDA", M::DirectIndirectLongY, Handlers<R<DirectIndirectLongY, Lda>>()},
        {0xB8, "CLV", M::Implied, Handlers<SetF<&CR::v, 0>>()},
        {0xB9, "LDA", M::AbsoluteY, Handlers<R<AbsoluteY, Lda>>()},
        {0xBA, "TSX", M::Implied, Handlers<TransferToIndex<B, &CR::x, &CR::s>>()},
        {0xBB, "TYX", M::Implied, Handlers<TransferToIndex<B, &CR::x, &CR::y>>()},
        {0xBC, "LDY", M::AbsoluteX, Handlers<RX<AbsoluteX, Ldy>>()},
        {0xBD, "LDA", M::AbsoluteX, Handlers<R<AbsoluteX, Lda>>()},
        {0xBE, "LDX", M::AbsoluteY, Handlers<RX<AbsoluteY, Ldx>>()},
        {0xBF, "LDA", M::LongX, Handlers<R<LongX, Lda>>()},

        {0xC0, "CPY", M::Immediate, Handlers<ImmX<Cpy>>()},
        {0xC1, "CMP", M::DirectXIndirect, Handlers<R<DirectXIndirect, Cmp>>()},
        {0xC2, "REP", M::ImmediateByte, Handlers<ChangeStatus<B, false>>()},
        {0xC3, "CMP", M::StackRelative, Handlers<R<StackRelative, Cmp>>()},
        {0xC4, "CPY", M::Direct, Handlers<RX<Direct, Cpy>>()},
        {0xC5, "CMP", M::Direct, Handlers<R<Direct, Cmp>>()},
        {0xC6, "DEC", M::Direct, Handlers<Rmw<Direct, Dec>>()},
        {0xC7, "CMP", M::DirectIndirectLong, Handlers<R<DirectIndirectLong, Cmp>>()},
        {0xC8, "INY", M::Implied, Handlers<StepIndex<B, &CR::y, 1>>()},
        {0xC9, "CMP", M::Immediate, Handlers<Imm<Cmp>>()},
        {0xCA, "DEX", M::Implied, Handlers<StepIndex<B, &CR::x, -1>>()},
        {0xCB, "WAI", M::Implied, Handlers<Wai<B>>()},
        {0xCC, "CPY", M::Absolute, Handlers<RX<Absolute, Cpy>>()},
        {0xCD, "CMP", M::Absolute, Handlers<R<Absolute, Cmp>>()},
        {0xCE, "DEC", M::Absolute, Handlers<Rmw<Absolute, Dec>>()},
        {0xCF, "CMP", M::Long, Handlers<R<Long, Cmp>>()},

        {0xD0, "BNE", M::Relative, Handlers<Br<&CR::z, 0>>()},
        {0xD1, "CMP", M::DirectIndirectY, Handlers<R<DirectIndirectY, Cmp>>()},
        {0xD2, "CMP", M::DirectIndirect, Handlers<R<DirectIndirect, Cmp>>()},
        {0xD3, "CMP", M::StackIndirectY, Handlers<R<StackIndirectY, Cmp>>()},
        {0xD4, "PEI", M::Direct, Handlers<Pei<B>>()},
        {0xD5, "CMP", M::DirectX, Handlers<R<DirectX, Cmp>>()},
        {0xD6, "DEC", M::DirectX, Handlers<Rmw<DirectX, Dec>>()},
        {0xD7, "CMP", M::DirectIndirectLongY, Handlers<R<DirectIndirectLongY, Cmp>>()},
        {0xD8, "CLD", M::Implied, Handlers<SetF<&CR::dec, 0>>()},
        {0xD9, "CMP", M::AbsoluteY, Handlers<R<AbsoluteY, Cmp>>()},
        {0xDA, "PHX", M::Implied, Handlers<PushIndex<B, &CR::x>>()},
        {0xDB, "STP", M::Implied, Handlers<Stp<B>>()},
        {0xDC, "JML", M::AbsoluteIndirectLong, Handlers<JmlIndirect<B>>()},
        {0xDD, "CMP", M::AbsoluteX, Handlers<R<AbsoluteX, Cmp>>()},
        {0xDE, "DEC", M::AbsoluteX, Handlers<Rmw<AbsoluteX, Dec>>()},
        {0xDF, "CMP", M::LongX, Handlers<R<LongX, Cmp>>()},

        {0xE0, "CPX", M::Immediate, Handlers<ImmX<Cpx>>()},
        {0xE1, "SBC", M::DirectXIndirect, Handlers<R<DirectXIndirect, Sbc>>()},
        {0xE2, "SEP", M::ImmediateByte, Handlers<ChangeStatus<B, true>>()},
        {0xE3, "SBC", M::StackRelative, Handlers<R<StackRelative, Sbc>>()},
        {0xE4, "CPX", M::Direct, Handlers<RX<Direct, Cpx>>()},
        {0xE5, "SBC", M::Direct, Handlers<R<Direct, Sbc>>()},
        {0xE6, "INC", M::Direct, Handlers<Rmw<Direct, Inc>>()},
        {0xE7, "SBC", M::DirectIndirectLong, Handlers<R<DirectIndirectLong, Sbc>>()},
        {0xE8, "INX", M::Implied, Handlers<StepIndex<B, &CR::x, 1>>()},
        {0xE9, "SBC", M::Immediate, Handlers<Imm<Sbc>>()},
        {0xEA, "NOP", M::Implied, Handlers<Nop<B>>()},
        {0xEB, "XBA", M::Implied, Handlers<Xba<B>>()},
        {0xEC, "CPX", M::Absolute, Handlers<RX<Absolute, Cpx>>()},
        {0xED, "SBC", M::Absolute, Handlers<R<Absolute, Sbc>>()},
        {0xEE, "INC", M::Absolute, Handlers<Rmw<Absolute, Inc>>()},
        {0xEF, "SBC", M::Long, Handlers<R<Long, Sbc>>()},

        {0xF0, "BEQ", M::Relative, Handlers<Br<&CR::z, 1>>()},
        {0xF1, "SBC", M::DirectIndirectY, Handlers<R<DirectIndirectY, Sbc>>()},
        {0xF2, "SBC", M::DirectIndirect, Handlers<R<DirectIndirect, Sbc>>()},
        {0xF3, "SBC", M::StackIndirectY, Handlers<R<StackIndirectY, Sbc>>()},
        {0xF4, "PEA", M::Absolute, Handlers<Pea<B>>()},
        {0xF5, "SBC", M::DirectX, Handlers<R<DirectX, Sbc>>()},
        {0xF6, "INC", M::DirectX, Handlers<Rmw<DirectX, Inc>>()},
        {0xF7, "SBC", M::DirectIndirectLongY, Handlers<R<DirectIndirectLongY, Sbc>>()},
        {0xF8, "SED", M::Implied, Handlers<SetF<&CR::dec, 1>>()},
        {0xF9, "SBC", M::AbsoluteY, Handlers<R<AbsoluteY, Sbc>>()},
        {0xFA, "PLX", M::Implied, Handlers<PullIndex<B, &CR::x>>()},
        {0xFB, "XCE", M::Implied, Handlers<Xce<B>>()},
        {0xFC, "JSR", M::AbsoluteXIndirect, Handlers<JsrIndexedIndirect<B>>()},
        {0xFD, "SBC", M::AbsoluteX, Handlers<R<AbsoluteX, Sbc>>()},
        {0xFE, "INC", M::AbsoluteX, Handlers<Rmw<AbsoluteX, Inc>>()},
        {0xFF, "SBC", M::LongX, Handlers<R<LongX, Sbc>>()},
    };
};

// Compares each row's opcode with its index, stopping at the first mismatch. It does not check the
// mnemonic, mode or handler of a row.
template <class Bus> constexpr bool RowsAreInOpcodeOrder() {
    for (uint32_t i = 0; i < 256; ++i) {
        // If rows 0x10 and 0x11 were swapped, Rows[0x10].opcode would be 0x11 and the check would
        // fail. A dropped row is caught too: the later rows move up, and the last element is
        // zero-filled, so its opcode reads 0 instead of 255.
        if (OpcodeRows<Bus>::Rows[i].opcode != i)
            return false;
    }
    return true;
}

// Rearranges the rows from four handlers per opcode into 256 handlers per mode block, so that a
// handler is found with a single index.
template <class Bus> constexpr std::array<Handler, 1024> BuildOpcodeTable() {
    // The loops below place handlers by row index and do not read the opcode field, so a row out
    // of order would silently give its opcode another instruction's handler. This stops the build
    // instead.
    static_assert(RowsAreInOpcodeOrder<Bus>(), "opcode rows must stand in opcode order");
    std::array<Handler, 1024> table{};
    // Keeping a block's 256 entries contiguous is what lets BlockTable return a plain pointer that
    // is indexed by the opcode alone. LDA immediate (0xA9 = 169) in block 2 goes to 2 * 256 + 169
    // = 681.
    for (uint32_t block = 0; block < 4; ++block) {
        for (uint32_t op = 0; op < 256; ++op)
            table[block * 256 + op] = OpcodeRows<Bus>::Rows[op].handlers.block[block];
    }
    return table;
}

// Built by the compiler, so there is no start-up order to respect. Being an inline variable, it is
// one object per bus type across the whole program, and pointers into it stay valid throughout.
template <class Bus>
inline constexpr std::array<Handler, 1024> OpcodeTable = BuildOpcodeTable<Bus>();

// Bus fetch: the fetch page has no read base, so the instruction is read at PBR:(PC - 1) over
// the bus (host memory if that page has gained a base since) without cost or open bus, and run
// through the current mode block's handler, which charges the fetch as usual.
// The bytes wrap within the program bank. Once PC has stepped onto another page (past the end
// of the bank), that page becomes the fetch page.
template <class Bus> void ExecuteViaBus(uint32_t) {
    CpuRegisters& r = Bus::Regs();
    // PC has already moved past the opcode when a handler is entered, so the instruction starts
    // one byte back. The cast makes PC 0x0000 step back to 0xFFFF.
    const uint16_t at = static_cast<uint16_t>(r.pc - 1);
    // Four bytes is the longest 65C816 instruction. The length is not known before the opcode has
    // been read, and with the high word first the opcode is not even the first byte read, so four
    // are fetched each time.
    uint8_t bytes[4];
    // Gives the sequence of reads: 2, 3, 0, 1 for a bus that fetches the high word first,
    // otherwise 0, 1, 2, 3. The sequence can matter to ReadIo, but not to the decoded instruction,
    // since each byte is stored at its own index.
    constexpr uint32_t Order[4] = {
        Bus::FetchHighWordFirst ? 2u : 0u, Bus::FetchHighWordFirst ? 3u : 1u,
        Bus::FetchHighWordFirst ? 0u : 2u, Bus::FetchHighWordFirst ? 1u : 3u};
    for (const uint32_t k : Order) {
        // PBR is held already shifted into bits 16 to 23. The cast drops the carry before the OR:
        // with PBR 0x7E0000, at 0xFFFE and k = 3 the sum 0x10001 becomes 0x0001 and the address
        // 0x7E0001. Without it the carry would reach the bank bits and give 0x7F0001.
        const uint32_t address = r.pbr | static_cast<uint16_t>(at + k);
        // Looked up for each byte, because the four bytes may straddle two pages and one of them
        // may have a read base while the other has none.
        const uint8_t* base = Bus::ReadBase(PageOf(address));
        // The base is indexed by the full 16-bit offset within the bank, not by the offset within
        // the page. A null base marks a page that has to be read through the bus.
        bytes[k] = base != nullptr ? base[address & 0xFFFF] : Bus::ReadIo(address);
    }
    // Little-endian, with the first operand byte lowest: AF 34 12 7E gives the operand 0x7E1234.
    // For a shorter instruction the upper bytes belong to whatever follows it, so a handler must
    // use just the bytes its addressing mode has.
    const uint32_t operand =
        bytes[1] | static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]) << 16;
    // Goes to the normal table, not to the slow-fetch one, so this does not call itself again.
    // r.mode must be 0 to 3; the highest index is then 3 * 256 + 255 = 1023. The mode is read
    // before the handler runs, so an instruction that changes M or X still executes under the old
    // widths.
    OpcodeTable<Bus>[r.mode * 256u + bytes[0]](operand);
    // Has to follow the handler, which sets the final PC and PBR. Jumping handlers such as Rti
    // have refreshed the page already, but the forms in handler_forms.h do not do so themselves.
    UpdateFetchPage<Bus>();
}

template <class Bus>
inline constexpr std::array<Handler, 256> SlowFetchHandlers = [] {
    // Filled in a lambda that runs at compile time, since an array initializer has no way to
    // repeat one non-zero value 256 times.
    std::array<Handler, 256> table{};
    for (Handler& h : table)
        h = &ExecuteViaBus<Bus>;
    return table;
}();

// Returns the first of the 256 handlers of one mode block, to be indexed by opcode. The mode must
// be 0 to 3 and is not checked; 4 would already give the end of the table. A caller that keeps the
// pointer needs a new one whenever M or X changes.
template <class Bus> const Handler* BlockTable(uint8_t mode) {
    return OpcodeTable<Bus>.data() + mode * 256u;
}

// Has the same shape as the result of BlockTable, so either can serve as the dispatch table. It
// takes no mode, because ExecuteViaBus reads r.mode when it runs, and so stays right across a
// change of width.
template <class Bus> const Handler* SlowFetchTable() {
    return SlowFetchHandlers<Bus>.data();
}

} // namespace vorlan::core::w65c816
