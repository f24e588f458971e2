// The 24-byte register chunk of a 65C816 core ("CPUR" for the main CPU, "SA1R" for the SA-1):
// A, X, Y, D, S, E, a reserved byte, PC, DBR and PBR (each as bank << 16), packed P and the
// halt flag, little-endian.
#pragma once

#include "core/cpu/w65c816/bus_access.h"
#include "core/memory/little_endian.h"
#include "core/state/state_block.h"

#include <array>
#include <cstdint>

namespace vorlan::core::w65c816 {

namespace chunk {
constexpr uint32_t A = 0;
constexpr uint32_t X = 2;
constexpr uint32_t Y = 4;
constexpr uint32_t D = 6;
constexpr uint32_t S = 8;
constexpr uint32_t E = 10;
constexpr uint32_t Pc = 12;
constexpr uint32_t Dbr = 14;
constexpr uint32_t Pbr = 18;
constexpr uint32_t P = 22;
constexpr uint32_t Halt = 23;
constexpr uint32_t Bytes = 24;
} // namespace chunk

using RegisterChunk = std::array<uint8_t, chunk::Bytes>;

inline void PackRegisterChunk(const CpuRegisters& r, RegisterChunk& out) {
    uint8_t* c = out.data();
    out.fill(0);
    StoreLe16(c + chunk::A, r.a);
    StoreLe16(c + chunk::X, r.x);
    StoreLe16(c + chunk::Y, r.y);
    StoreLe16(c + chunk::D, r.d);
    StoreLe16(c + chunk::S, r.s);
    c[chunk::E] = r.e;
    StoreLe16(c + chunk::Pc, r.pc);
    StoreLe32(c + chunk::Dbr, r.dbr);
    StoreLe32(c + chunk::Pbr, r.pbr);
    c[chunk::P] = PackStatus(r);
    c[chunk::Halt] = r.halted ? 1 : 0;
}

// Takes a chunk into the bus's registers. Only the bank bytes of DBR and PBR count and E is 0 or
// 1: stray bits would put the fetch page outside the page map. The caller recomputes the fetch
// page.
template <class Bus> void UnpackRegisterChunk(const RegisterChunk& in) {
    const uint8_t* c = in.data();
    CpuRegisters& r = Bus::Regs();
    r.a = LoadLe16(c + chunk::A);
    r.x = LoadLe16(c + chunk::X);
    r.y = LoadLe16(c + chunk::Y);
    r.s = LoadLe16(c + chunk::S);
    r.e = c[chunk::E] != 0;
    r.pc = LoadLe16(c + chunk::Pc);
    r.dbr = static_cast<uint32_t>(c[chunk::Dbr + 2]) << 16;
    r.pbr = static_cast<uint32_t>(c[chunk::Pbr + 2]) << 16;
    r.halted = c[chunk::Halt] != 0;
    SetDirect<Bus>(LoadLe16(c + chunk::D));
    UnpackStatus<Bus>(c[chunk::P]);
}

// Registers the chunk's fields, in chunk order, on a block with the given id.
inline void AddRegisterChunkFields(StateBlock& block, uint32_t id, RegisterChunk& c) {
    block.SetId(id);
    block.SetDeclaredSize(chunk::Bytes);
    block.AddField(c.data() + chunk::A, chunk::A, 2);
    block.AddField(c.data() + chunk::X, chunk::X, 2);
    block.AddField(c.data() + chunk::Y, chunk::Y, 2);
    block.AddField(c.data() + chunk::D, chunk::D, 2);
    block.AddField(c.data() + chunk::S, chunk::S, 2);
    block.AddField(c.data() + chunk::E, chunk::E, 1);
    block.AddField(c.data() + chunk::Pc, chunk::Pc, 2);
    block.AddField(c.data() + chunk::Dbr, chunk::Dbr, 4);
    block.AddField(c.data() + chunk::Pbr, chunk::Pbr, 4);
    block.AddField(c.data() + chunk::P, chunk::P, 1);
    block.AddField(c.data() + chunk::Halt, chunk::Halt, 1);
}

} // namespace vorlan::core::w65c816

namespace vorlan::core {

// Register values as a program sees them; banks as bytes, P packed.
struct CpuRegisterValues {
    uint16_t a = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t s = 0x01FF;
    uint16_t d = 0;
    uint16_t pc = 0;
    uint8_t dbr = 0;
    uint8_t pbr = 0;
    uint8_t p = 0x34;
    uint8_t e = 1;
};

// Sets every register of a bus's core as a state load does (the mode block and the direct-page
// penalty follow, the halt flag is cleared); the caller recomputes the fetch page.
template <class Bus> void StoreRegisterValues(const CpuRegisterValues& values) {
    w65c816::CpuRegisters& r = Bus::Regs();
    r.a = values.a;
    r.x = values.x;
    r.y = values.y;
    r.s = values.s;
    r.e = values.e != 0;
    r.pc = values.pc;
    r.dbr = static_cast<uint32_t>(values.dbr) << 16;
    r.pbr = static_cast<uint32_t>(values.pbr) << 16;
    r.halted = 0;
    w65c816::SetDirect<Bus>(values.d);
    w65c816::UnpackStatus<Bus>(values.p);
}

inline CpuRegisterValues LoadRegisterValues(const w65c816::CpuRegisters& r) {
    CpuRegisterValues v;
    v.a = r.a;
    v.x = r.x;
    v.y = r.y;
    v.s = r.s;
    v.d = r.d;
    v.pc = r.pc;
    v.dbr = static_cast<uint8_t>(r.dbr >> 16);
    v.pbr = static_cast<uint8_t>(r.pbr >> 16);
    v.p = w65c816::PackStatus(r);
    v.e = r.e;
    return v;
}

} // namespace vorlan::core
