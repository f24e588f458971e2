// Stand-in renderer (see the header).
#include "ppu/ppu_renderer.h"

#include "core/console/console.h"

namespace vorlan::ppu {

PpuRenderer::PpuRenderer(core::Console* console) : m_console(console) {
    console->SetPpu(this);
}

void PpuRenderer::Reset() {
    m_lines_rendered = 0;
}

// Write notifications are dropped, so register, VRAM and OAM writes leave the line count
// unchanged.
void PpuRenderer::OnRegisterWrite(uint16_t, uint8_t) {}
void PpuRenderer::OnVramWrite(uint16_t, uint8_t) {}
void PpuRenderer::OnOamWrite(uint16_t, uint8_t) {}

// Only counts the call; no pixel of the lent frame is written.
void PpuRenderer::RenderLine() {
    ++m_lines_rendered;
}

// Appends no block, and loading reads none, so the count runs on across a load.
void PpuRenderer::SaveState(core::StateImage&) {}
void PpuRenderer::LoadState(core::StateImage&) {}

} // namespace vorlan::ppu
