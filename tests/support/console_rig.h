// A whole machine with a synthetic cartridge, driven clock by clock between instructions, for
// tests of register timing, DMA and HDMA.
#pragma once

#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/scheduler/scheduler.h"
#include "engine/settings/settings_block.h"

#include <memory>

namespace vorlan::tests {

class NullHost final : public core::MachineHost {
public:
    void GetVideoBuffer(ppu::VideoFrame*) override {}
    void GetAudioBuffer(apu::AudioBlock*) override {}
    void GetInput(core::InputQuery* query) override { query->records = nullptr; }
    void PresentVideo(ppu::VideoFrame*) override {}
    void SubmitAudio(apu::AudioBlock*) override {}
    void Log(const char*, ...) override {}
};

class ConsoleRig {
public:
    ConsoleRig();

    core::Console& console() { return *m_machine->GetConsole(); }
    core::Scheduler& scheduler() { return *m_machine->GetScheduler(); }
    core::Machine& machine() { return *m_machine; }
    engine::SettingsBlock& settings() { return m_settings; }

    void Write(uint32_t address, uint8_t value) { console().WriteIo(address, value); }
    uint8_t Read(uint32_t address) { return console().ReadIo(address); }
    void Tick(int32_t clocks);
    // Advances to the first clock of line v.
    void RunToLine(uint16_t v);
    // Advances to the given clock of the current line.
    void RunToClock(int32_t clock);

private:
    NullHost m_host;
    engine::SettingsBlock m_settings;
    std::unique_ptr<core::Machine> m_machine;
};

} // namespace vorlan::tests
