// The Super FX cartridge board: maps the ROM and the GSU's RAM (the cartridge's save RAM) for
// the main CPU, serves the GSU register window, runs one GSU burst at the end of every
// scanline, raises the STOP interrupt as the scheduler's source 4 and saves the GSU's state.
#pragma once

#include "coprocessors/gsu/gsu_host.h"
#include "core/board/mapper.h"

namespace vorlan::coprocessors {

class SuperFxMapper : public core::Mapper, public IrqLine {
public:
    // Enters itself as the console's board.
    explicit SuperFxMapper(core::Console* console);

    // A console reset resets the cartridge too: the GSU stops and its IRQ flag clears (the
    // scheduler's sources were cleared with it); registers and RAM stay.
    void Reset() override;
    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
    void StepScanline() override;
    void SaveState(core::StateStream& stream) override;
    // Takes exactly 1024 bytes, else changes nothing; then sets source 4 to the loaded IRQ
    // flag: a state of a build before the scheduler's chunk holds no pending sources.
    void LoadState(core::StateStream& stream) override;

    void SetLevel(bool asserted) override { SetIrqLevel(asserted); }
    void SetIrqLevel(bool asserted);

    GsuHost& Host() { return m_host; }

private:
    GsuHost m_host;
    bool m_has_tables = false; // the GSU runs only once its pointer tables exist
};

} // namespace vorlan::coprocessors
