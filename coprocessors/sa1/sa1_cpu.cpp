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
    if (Sa1Bus::interrupts & Sa1NmiLine)
        return;
    // The line is up before the entry, so a request its pushes repeat is no new edge.
    Sa1Bus::interrupts |= Sa1NmiLine;
    Wake();
    TakeInterrupt(Sa1NmiLine);
}

// With S in the register window an entry's own pushes write registers, and a register write can
// raise a line again. An entry is never cut into: an IRQ raised meanwhile stays on its line
// (the entry sets I, so it waits for CLI or RTI), an NMI is entered as soon as the entry that
// raised it is complete. Each deferred entry pushes below the last, so the chain ends once S has
// left the window.
void Sa1Cpu::TakeInterrupt(uint32_t line) {
    static_assert(core::w65c816::PageOf(0x00F000) == VectorPage);
    if (m_entering) {
        m_nmi_deferred |= line == Sa1NmiLine;
        return;
    }
    m_entering = true;
    core::w65c816::EnterInterrupt<Sa1Bus>(line == Sa1NmiLine ? m_vectors->cnv : m_vectors->civ);
    while (m_nmi_deferred) {
        m_nmi_deferred = false;
        core::w65c816::EnterInterrupt<Sa1Bus>(m_vectors->cnv);
    }
    m_entering = false;
}

void Sa1Cpu::RegisterState() {
    core::w65c816::AddRegisterChunkFields(m_block, core::ChunkId("SA1R"), m_chunk);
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
    core::StoreRegisterValues<Sa1Bus>(values);
    RederiveAfterLoad();
}

core::CpuRegisterValues Sa1Cpu::Registers() const {
    return core::LoadRegisterValues(Sa1Bus::regs);
}

} // namespace vorlan::coprocessors

// The fetch page's entry for sa1_cpu_map_change.cpp, which calls it without compiling it again.
template void vorlan::core::w65c816::EnterFetchPage<vorlan::coprocessors::Sa1Bus>(uint32_t, bool);
