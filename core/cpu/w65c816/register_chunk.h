// The 24-byte register chunk of a 65C816 core ("CPUR" for the main CPU, "SA1R" for the SA-1):
// A, X, Y, D, S, E, a reserved byte, PC, DBR and PBR (each as bank << 16), packed P and the
// halt flag, little-endian.
#pragma once

#include "core/cpu/w65c816/bus_access.h"
#include "core/memory/little_endian.h"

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

} // namespace vorlan::core::w65c816
