// The main CPU's reset, interrupt lines and entry, state chunk and bus hooks. This file holds the
// one instantiation of the shared instruction code for the main CPU's bus.
#include "core/cpu/main_cpu.h"

#include "core/console/console.h"
#include "core/cpu/w65c816/opcode_table.h"
#include "core/cpu/w65c816/register_chunk.h"
#include "core/scheduler/scheduler.h"

namespace vorlan::core {
namespace {
using w65c816::CpuRegisters;

constexpr uint8_t NmiBit = 1;
constexpr uint8_t IrqBit = 2;
// A wake-up from WAI or STP takes two internal operations before the next instruction.
constexpr uint32_t WakeClocks = 12;

} // namespace

uint8_t MainBus::ReadIo(uint32_t address) {
    return console->ReadIo(address);
}

void MainBus::WriteIo(uint32_t address, uint8_t value) {
    console->WriteIo(address, value);
}

bool MainBus::IsIrqAsserted() {
    return (console->Latches()[latch::InterruptLines] & IrqBit) != 0;
}

void MainBus::RecheckIrq() {
    if (Scheduler* scheduler = console->GetScheduler())
        scheduler->RecheckIrq(IrqLine);
}

void MainBus::RepeatWhileHalted() {
    if (Scheduler* scheduler = console->GetScheduler())
        scheduler->RepeatHaltedInstruction();
}

bool MainBus::KnownHostSpan(uintptr_t byte, uintptr_t& begin, uintptr_t& end) {
    const uintptr_t wram = reinterpret_cast<uintptr_t>(console->Wram());
    if (byte < wram || byte - wram >= WramBytes)
        return false;
    begin = wram;
    end = wram + WramBytes + FetchSlackBytes;
    return true;
}

MainCpu::MainCpu(Console* console) : m_console(console) {
    console->SetCpu(this);
    MainBus::console = console;
    RegisterState();
    Reset();
}

MainCpu::~MainCpu() {
    if (MainBus::console == m_console)
        MainBus::console = nullptr;
}

void MainCpu::LeaveFetchRange() {
    w65c816::LeaveFetchRange<MainBus>();
}

void MainCpu::Reset() {
    CpuRegisters& r = MainBus::regs;
    const uint32_t running = r.running_clocks;
    r = CpuRegisters{};
    r.running_clocks = running;
    MainBus::console = m_console;
    r.pc = m_console->Cartridge().Vectors().reset;
    r.fetch_page = w65c816::NoFetchPage;
    w65c816::UpdateFetchPage<MainBus>();
}

uint8_t MainCpu::P() const {
    return w65c816::PackStatus(MainBus::regs);
}

uint32_t MainCpu::PeekCode() const {
    const CpuRegisters& r = MainBus::regs;
    if (static_cast<uint16_t>(r.pc - r.fetch_low) <= r.fetch_span)
        return w65c816::LoadLe32(r.fetch_base + r.pc);
    // The next step leaves the fetch span and refetches from the page that holds PC.
    if (const uint8_t* base = MainBus::ReadBase(w65c816::PageOf(r.pbr | r.pc)))
        return w65c816::LoadLe32(base + r.pc);
    return 0;
}

bool MainCpu::IsLineAsserted(int line) const {
    const uint8_t lines = m_console->Latches()[latch::InterruptLines];
    if (line == NmiLine)
        return (lines & NmiBit) != 0;
    if (line == IrqLine)
        return (lines & IrqBit) != 0;
    return false;
}

void MainCpu::SetInterruptLine(int line, bool asserted) {
    uint8_t& lines = m_console->Latches()[latch::InterruptLines];
    if (line == NmiLine) {
        if (!asserted) {
            lines &= static_cast<uint8_t>(~NmiBit);
            return;
        }
        if (lines & NmiBit)
            return; // taken on the rising edge only
        Wake();
        TakeInterrupt(NmiLine);
        lines |= NmiBit;
        return;
    }
    if (line != IrqLine)
        return;
    if (!asserted) {
        lines &= static_cast<uint8_t>(~IrqBit);
        return;
    }
    // A halted CPU wakes whatever I is; with I = 1 only the line is remembered, and the
    // instructions that clear I ask the scheduler to deliver it again.
    Wake();
    lines |= IrqBit;
    if (MainBus::regs.i == 0)
        TakeInterrupt(IrqLine);
}

// Clocks spent between instructions go to the scheduler at once; without one (a bare processor
// under test) they stay in the running-instruction counter.
void MainCpu::ChargeBetweenInstructions(uint32_t clocks) {
    MainBus::regs.running_clocks += clocks;
    if (Scheduler* scheduler = m_console->GetScheduler())
        scheduler->AddClocks(static_cast<int32_t>(TakeRunningClocks()), false);
}

void MainCpu::Wake() {
    CpuRegisters& r = MainBus::regs;
    if (!r.halted)
        return;
    r.pc = static_cast<uint16_t>(r.pc + 1); // past the WAI or STP opcode
    r.halted = 0;
    ChargeBetweenInstructions(WakeClocks);
}

void MainCpu::TakeInterrupt(int line) {
    const CpuVectors& vectors = m_console->Cartridge().Vectors();
    const bool nmi = line == NmiLine;
    uint16_t vector;
    if (MainBus::regs.e)
        vector = nmi ? vectors.emulation_nmi : vectors.emulation_irq;
    else
        vector = nmi ? vectors.native_nmi : vectors.native_irq;
    w65c816::EnterInterrupt<MainBus>(vector);
    ChargeBetweenInstructions(0);
}

void MainCpu::RegisterState() {
    w65c816::AddRegisterChunkFields(m_block, ChunkId("CPUR"), m_chunk);
}

void MainCpu::SaveState(StateImage& image) {
    w65c816::PackRegisterChunk(MainBus::regs, m_chunk);
    m_block.Write();
    image.AppendBlock(m_block);
}

void MainCpu::AfterLoad(StateImage& image) {
    if (!image.FindBlock(m_block) || !m_block.Restore())
        return;
    w65c816::UnpackRegisterChunk<MainBus>(m_chunk);
    RederiveAfterLoad();
}

void MainCpu::RederiveAfterLoad() {
    CpuRegisters& r = MainBus::regs;
    if (r.i == 0 && IsLineAsserted(IrqLine))
        MainBus::RecheckIrq();
    r.fetch_page = w65c816::NoFetchPage;
    w65c816::UpdateFetchPage<MainBus>();
}

void MainCpu::SetRegisters(const CpuRegisterValues& values) {
    StoreRegisterValues<MainBus>(values);
    RederiveAfterLoad();
}

CpuRegisterValues MainCpu::Registers() const {
    return LoadRegisterValues(MainBus::regs);
}

// The fetch page's entry for main_cpu_map_change.cpp, which calls it without compiling it again.
template void w65c816::EnterFetchPage<MainBus>(uint32_t, bool);

} // namespace vorlan::core
