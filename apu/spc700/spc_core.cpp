// Construction and reset of the sound CPU, and the hand-over of each frame's samples.
#include "apu/spc700/spc_core.h"

#include "apu/spc700/private/silent_synth.h"
#include "core/console/console.h"
#include "engine/settings/settings_block.h"

#include <cstring>

namespace vorlan::apu {

SpcCore::SpcCore(core::Console* console) : m_ram(console->SpcRam()), m_console(console) {
    console->SetSpc(this);
    m_synth = std::make_unique<SpcSynth>(console);
    m_queue = std::make_unique<DspQueue<SpcSynth>>(m_synth.get());
    std::memset(m_ram, 0, core::SpcRamBytes);
    // No boot ROM is kept: the area is all STOP opcodes, each of which runs the next step of
    // the boot program, and the reset vector points at its start.
    m_boot_image.fill(0xFF);
    m_boot_image[BootAreaBytes - 2] = static_cast<uint8_t>(BootAreaStart);
    m_boot_image[BootAreaBytes - 1] = static_cast<uint8_t>(BootAreaStart >> 8);
    Reset();
}

SpcCore::~SpcCore() = default;

void SpcCore::Reset() {
    m_clock = 0;
    for (SpcTimer& timer : m_timers)
        timer = SpcTimer{};
    std::memset(m_ram, 0, core::SpcRamBytes);
    std::memcpy(m_ram + BootAreaStart, m_boot_image.data(), BootAreaBytes);
    // Switching the boot area off later shows the image bytes rather than zeros.
    m_ram_under_boot = m_boot_image;
    m_regs = SpcRegisters{};
    m_regs.pc = static_cast<uint16_t>(m_ram[0xFFFE] | (m_ram[0xFFFF] << 8));
    m_ipl_on = 1;
    std::memset(m_console->ApuPortsOut(), 0, 4);
    m_speed_ratio = 1.0;
    m_synth->Reset();
    m_queue->Reset();
}

void SpcCore::RenderQueuedWritesTo(uint32_t clock) {
    m_queue->RenderTo(clock);
}

void SpcCore::FillAudioBlock(AudioBlock* block) {
    if (block->buffer != nullptr && block->bits == 16 && block->rate > 0) {
        m_synth->SetOutputRate(block->rate);
        m_queue->SetRate(block->rate);
        block->frames = m_queue->Pull(block->buffer, block->frames);
        m_queue->MarkHandOver(m_clock);
    }
    FollowHostSpeed(block->speed);
}

// With the variable timer setting on, the timers and the sound clock stretch with the
// host's speed, so music keeps its real-time tempo and pitch at any emulation speed.
void SpcCore::FollowHostSpeed(int32_t speed) {
    const engine::SettingsBlock* settings = m_console->Settings();
    const bool follow = settings != nullptr && settings->timer_variabled != 0 && speed > 0;
    m_speed_ratio = follow ? speed / 65536.0 : 1.0;
    const double sample_clock = m_speed_ratio * MasterClockHz;
    m_queue->SetSampleClock(sample_clock < 4294967295.0 ? static_cast<uint32_t>(sample_clock)
                                                        : 4294967295u);
    for (uint32_t i = 0; i < 3; ++i)
        UpdateTimerPeriod(i);
}

void SpcCore::SaveState(core::StateImage&) {}

bool SpcCore::LoadState(core::StateImage&) {
    return false;
}

} // namespace vorlan::apu
