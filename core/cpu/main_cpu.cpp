// Stand-in main CPU (see the header).
#include "core/cpu/main_cpu.h"

#include "core/console/console.h"

namespace vorlan::core {

MainCpu::MainCpu(Console* console) : m_console(console) {
    console->SetCpu(this);
}

void MainCpu::Reset() {
    s_running_clocks = 0;
    m_lines = 0;
}

void MainCpu::SetInterruptLine(int line, bool asserted) {
    const uint8_t bit = line == NmiLine ? 1 : line == IrqLine ? 2 : 0;
    if (asserted)
        m_lines |= bit;
    else
        m_lines &= static_cast<uint8_t>(~bit);
    m_console->Latches()[latch::InterruptLines] = m_lines;
}

bool MainCpu::IsLineAsserted(int line) const {
    return line == NmiLine ? (m_lines & 1) != 0 : line == IrqLine ? (m_lines & 2) != 0 : false;
}

void MainCpu::SaveState(StateImage&) {}
void MainCpu::AfterLoad(StateImage&) {}

} // namespace vorlan::core
