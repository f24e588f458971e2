// The GSU's pixel and colour instructions: PLOT, RPIX, COLOR, CMODE and GETC.
#pragma once

#include "coprocessors/gsu/private/gsu_operands.h"

namespace vorlan::coprocessors::gsu {

// PLOT at (R1, R2), then one pixel on; R1 moves on even when the pixel is transparent.
inline void Plot(GsuCore& c) {
    GsuRegisters& r = c.Regs();
    c.PlotPixel(r.r[1] & 0xFF, r.r[2] & 0xFF);
    c.SetReg(1, r.r[1] + 1u);
    ResetPrefix(c);
}

inline void ReadPixel(GsuCore& c) {
    const uint32_t color = c.ReadPixel(c.Regs().r[1] & 0xFF, c.Regs().r[2] & 0xFF);
    SetResult(c, color);
    SetDreg(c, color);
    ResetPrefix(c);
}

inline void Color(GsuCore& c) {
    c.Regs().colr = c.MergeColor(Sreg(c));
    ResetPrefix(c);
}

inline void ColorMode(GsuCore& c) {
    c.Regs().por = Sreg(c);
    ResetPrefix(c);
}

inline void ColorFromRom(GsuCore& c) {
    c.Regs().colr = c.MergeColor(c.Regs().rom_buffer);
    ResetPrefix(c);
}

} // namespace vorlan::coprocessors::gsu
