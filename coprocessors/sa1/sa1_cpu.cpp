// The SA-1's reset, lines, interrupt entry and state chunk. This file holds the one
// instantiation of the shared instruction code for the SA-1's bus.
#include "coprocessors/sa1/sa1_cpu.h"

#include "core/cpu/w65c816/opcode_table.h"
#include "core/state/state_block.h"

namespace vorlan::coprocessors {
namespace {
using core::w65c816::CpuRegisters;

// The vector fetch of an entry is charged as two accesses of this page, as on the main CPU.
constexpr uint32_t VectorPage = 0x00F;
} // namespace

Sa1Cpu::Sa1Cpu(const Sa1Vectors* vectors) : m_vectors(vectors) {
    RegisterState();
    Reset();
}

void Sa1Cpu::LeaveFetchRange() {
    core::w65c816::LeaveFetchRange<Sa1Bus>();
}

void Sa1Cpu::Reset() {
    CpuRegisters& r = Sa1Bus::regs;
    const uint32_t running = r.running_clocks;
    r = CpuRegisters{};
    r.running_clocks = running;
    r.pc = m_vectors->crv;
    Sa1Bus::interrupts = 0;
    // From scratch: a reset into a page without a host pointer (I-RAM) runs over the bus.
    r.fetch_page = core::w65c816::NoFetchPage;
    core::w65c816::UpdateFetchPage<Sa1Bus>();
}

void Sa1Cpu::Wake() {
    CpuRegisters& r = Sa1Bus::regs;
    if (!r.halted)
        return;
    r.halted = 0;
    r.pc = static_cast<uint16_t>(r.pc + 1);
    r.running_clocks += 2 * Sa1Bus::InternalClocks;
}

void Sa1Cpu::RaiseIrqLine() {
    Wake();
    Sa1Bus::interrupts |= Sa1IrqLine;
    if (Sa1Bus::regs.i == 0)
        TakeInterrupt(Sa1IrqLine);
}

void Sa1Cpu::RaiseNmiLine() {
    if ((Sa1Bus::interrupts & Sa1NmiLine) == 0) {
        Wake();
        TakeInterrupt(Sa1NmiLine);
    }
    Sa1Bus::interrupts |= Sa1NmiLine;
}

void Sa1Cpu::TakeInterrupt(uint32_t line) {
    static_assert(core::w65c816::PageOf(0x00F000) == VectorPage);
    core::w65c816::EnterInterrupt<Sa1Bus>(line == Sa1NmiLine ? m_vectors->cnv : m_vectors->civ);
}

void Sa1Cpu::RegisterState() {
    namespace chunk = core::w65c816::chunk;
    m_block.SetId(core::ChunkId("SA1R"));
    m_block.SetDeclaredSize(chunk::Bytes);
    uint8_t* c = m_chunk.data();
    m_block.AddField(c + chunk::A, chunk::A, 2);
    m_block.AddField(c + chunk::X, chunk::X, 2);
    m_block.AddField(c + chunk::Y, chunk::Y, 2);
    m_block.AddField(c + chunk::D, chunk::D, 2);
    m_block.AddField(c + chunk::S, chunk::S, 2);
    m_block.AddField(c + chunk::E, chunk::E, 1);
    m_block.AddField(c + chunk::Pc, chunk::Pc, 2);
    m_block.AddField(c + chunk::Dbr, chunk::Dbr, 4);
    m_block.AddField(c + chunk::Pbr, chunk::Pbr, 4);
    m_block.AddField(c + chunk::P, chunk::P, 1);
    m_block.AddField(c + chunk::Halt, chunk::Halt, 1);
}

void Sa1Cpu::SaveState(core::StateImage& image) {
    core::w65c816::PackRegisterChunk(Sa1Bus::regs, m_chunk);
    m_block.Write();
    image.AppendBlock(m_block);
}

void Sa1Cpu::AfterLoad(core::StateImage& image) {
    if (!image.FindBlock(m_block) || !m_block.Restore())
        return;
    core::w65c816::UnpackRegisterChunk<Sa1Bus>(m_chunk);
    RederiveAfterLoad();
}

void Sa1Cpu::RederiveAfterLoad() {
    CpuRegisters& r = Sa1Bus::regs;
    if (r.i == 0 && Sa1Bus::IsIrqAsserted())
        Sa1Bus::RecheckIrq();
    r.fetch_page = core::w65c816::NoFetchPage;
    core::w65c816::UpdateFetchPage<Sa1Bus>();
}

void Sa1Cpu::SetRegisters(const core::CpuRegisterValues& values) {
    CpuRegisters& r = Sa1Bus::regs;
    r.a = values.a;
    r.x = values.x;
    r.y = values.y;
    r.s = values.s;
    r.e = values.e != 0;
    r.pc = values.pc;
    r.dbr = static_cast<uint32_t>(values.dbr) << 16;
    r.pbr = static_cast<uint32_t>(values.pbr) << 16;
    r.halted = 0;
    core::w65c816::SetDirect<Sa1Bus>(values.d);
    core::w65c816::UnpackStatus<Sa1Bus>(values.p);
    RederiveAfterLoad();
}

core::CpuRegisterValues Sa1Cpu::Registers() const {
    const CpuRegisters& r = Sa1Bus::regs;
    core::CpuRegisterValues v;
    v.a = r.a;
    v.x = r.x;
    v.y = r.y;
    v.s = r.s;
    v.d = r.d;
    v.pc = r.pc;
    v.dbr = static_cast<uint8_t>(r.dbr >> 16);
    v.pbr = static_cast<uint8_t>(r.pbr >> 16);
    v.p = core::w65c816::PackStatus(r);
    v.e = r.e;
    return v;
}

} // namespace vorlan::coprocessors
