// The picture unit as a scanline renderer fed by write notifications.
// Stand-in until the renderer lands: it draws nothing and counts the lines it is asked for.
#pragma once

#include "ppu/ppu_observer.h"
#include "ppu/video_frame.h"

#include <cstdint>

namespace vorlan::core {
class Console;
class StateImage;
} // namespace vorlan::core

namespace vorlan::ppu {

class PpuRenderer final : public PpuObserver {
public:
    explicit PpuRenderer(core::Console* console);

    void Reset();
    void OnRegisterWrite(uint16_t address, uint8_t value) override;
    void OnVramWrite(uint16_t byte_address, uint8_t value) override;
    void OnOamWrite(uint16_t byte_address, uint8_t value) override;

    // Draws the console's current line into the lent frame.
    void RenderLine();

    // The frame lent for the current frame by Machine::RunFrame (not owned; may be null).
    void SetFrame(VideoFrame* frame) { m_frame = frame; }
    int32_t FrameWidth() const { return 256; }
    bool IsInterlaced() const { return false; }

    void SaveState(core::StateImage& image);
    void LoadState(core::StateImage& image);

    uint32_t LinesRendered() const { return m_lines_rendered; }

private:
    core::Console* m_console;
    VideoFrame* m_frame = nullptr;
    uint32_t m_lines_rendered = 0;
};

} // namespace vorlan::ppu
