// Composition of a drawn line: the colour window's clip to black, colour math with the sub
// screen or the fixed colour, the pseudo-hires row and the master brightness.
#include "core/console/console.h"
#include "ppu/ppu_renderer.h"
#include "ppu/private/colour_rows.h"
#include "ppu/private/ppu_window.h"

namespace vorlan::ppu {
namespace {
namespace reg = core::reg;
namespace latch = core::latch;
} // namespace

void PpuRenderer::ApplyBrightness(int32_t width) {
    ScaleBrightness(m_main_line, width, m_brightness);
}

bool PpuRenderer::ComposeLine(int32_t mode) {
    const core::RegisterBlock& regs = m_console->Registers();
    const SpanList& clip = m_window->MainSpans(WindowColour);
    const SpanList& math = m_window->SubSpans(WindowColour);
    ClearSpans(m_main_line, clip);
    bool blended = false;
    if ((regs[reg::Cgadsub] & 0x3F) != 0 || m_pseudo_hires) {
        const uint16_t fixed =
            static_cast<uint16_t>(m_console->Latches().Get32(latch::FixedColour) & 0x7FFF);
        const MathOp op = MathOpFor(m_math_subtract, m_math_half);
        if (mode == 5 || mode == 6 || !m_pseudo_hires) {
            if (m_math_fixed)
                MathWithFixedColour(m_main_line, m_main_depth.data(), fixed, math, op);
            else
                MathWithSubScreen(m_main_line, m_main_depth.data(), m_sub_line.data(),
                                  m_sub_depth.data(), math, op);
        } else {
            // Pseudo-hires: the sub screen is shown between the main screen's pixels, so it
            // is clipped like the main screen and takes no math with itself.
            ClearSpans(m_sub_line.data(), clip);
            if (m_math_fixed) {
                MathWithFixedColour(m_main_line, m_main_depth.data(), fixed, math, op);
                MathWithFixedColour(m_sub_line.data(), m_sub_depth.data(), fixed, math, op);
            }
            BlendPseudoHires(m_sub_line.data(), m_main_line);
            blended = true;
        }
    }
    // A blended row is 512 pixels even on the line that widens the frame.
    ApplyBrightness(blended ? 512 : LineWidth());
    return blended;
}

} // namespace vorlan::ppu
