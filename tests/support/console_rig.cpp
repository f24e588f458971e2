// The clock-by-clock console rig.
#include "tests/support/console_rig.h"

#include "tests/support/synthetic_rom.h"

#include <vector>

namespace vorlan::tests {

// Builds a machine with settings and a 0x20000-byte cartridge, then advances it one clock per step
// so that the loops stop exactly on target.
ConsoleRig::ConsoleRig() : m_machine(core::Machine::Create(&m_host)) {
    m_machine->SetSettings(&m_settings);
    const std::vector<uint8_t> rom = MakeRom({.size = 0x20000});
    m_machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
}

void ConsoleRig::Tick(int32_t clocks) {
    for (int32_t i = 0; i < clocks; ++i)
        scheduler().AddClocks(1, true);
}

void ConsoleRig::RunToLine(uint16_t v) {
    // Adds no clock when v is already the current line.
    while (console().VCounter() != v)
        scheduler().AddClocks(1, true);
}

void ConsoleRig::RunToClock(int32_t clock) {
    while (scheduler().ClocksIntoLine() < clock)
        scheduler().AddClocks(1, true);
}

} // namespace vorlan::tests
