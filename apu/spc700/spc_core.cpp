// Stand-in sound CPU (see the header).
#include "apu/spc700/spc_core.h"

#include "core/console/console.h"

#include <cstring>

namespace vorlan::apu {

SpcCore::SpcCore(core::Console* console) : m_console(console) {
    console->SetSpc(this);
}

void SpcCore::Reset() {
    m_clock = 0;
    m_rendered_to = 0;
}

void SpcCore::RenderQueuedWritesTo(uint32_t clock) {
    m_rendered_to = clock;
}

void SpcCore::FillAudioBlock(AudioBlock* block) {
    if (block->buffer == nullptr || block->frames <= 0)
        return;
    std::memset(block->buffer, 0, static_cast<size_t>(block->frames) * 4);
}

void SpcCore::SaveState(core::StateImage&) {}
bool SpcCore::LoadState(core::StateImage&) {
    return false;
}

} // namespace vorlan::apu
