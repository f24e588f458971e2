// The window unit: turns the window registers into span lists, for every layer and screen the
// runs where the layer may be drawn, and for the colour window the runs where the main screen
// is clipped to black and where colour math is allowed. Rebuilt only when a window register,
// the BG mode or the frame width changes, so no window test happens per pixel.
#pragma once

#include "ppu/private/ppu_types.h"

#include <array>
#include <cstdint>

namespace vorlan::core {
class Console;
} // namespace vorlan::core

namespace vorlan::ppu {

// Window lists: BG1-BG4, OBJ (ObjContext), then the colour window.
constexpr uint32_t WindowColour = 5;
constexpr uint32_t WindowListCount = 6;

enum class WindowLogic : int32_t { Or = 0, And = 1, Xor = 2, Xnor = 3 };

struct WindowLayerSettings {
    bool w1_enable = false;
    bool w2_enable = false;
    bool w1_invert = false;
    bool w2_invert = false;
    WindowLogic logic = WindowLogic::Or;
};

class PpuWindow {
public:
    explicit PpuWindow(core::Console* console);

    // Decodes the registers and computes all twelve lists.
    void Rebuild();
    void SetWide(bool wide) { m_wide = wide; }
    bool IsWide() const { return m_wide; }

    // Main screen: where each layer is drawn, and (colour) where the line is clipped to black.
    const SpanList& MainSpans(uint32_t list) const { return m_main_spans[list]; }
    // Sub screen: where each layer is drawn, and (colour) where colour math is allowed.
    const SpanList& SubSpans(uint32_t list) const { return m_sub_spans[list]; }

    // The region of two windows (bounds after inversion, -1 for an empty window) under a
    // logic; public so that its table of cases can be tested on its own.
    static void CombineWindows(int32_t a1, int32_t b1, bool invert1, int32_t a2, int32_t b2,
                               bool invert2, WindowLogic logic, SpanList& out);
    static void Invert(SpanList& list);
    static void CleanSpans(SpanList& list);

private:
    void Decode();
    void LayerRegion(const WindowLayerSettings& s, SpanList& out) const;
    void DoubleSpans();

    core::Console* m_console;
    std::array<WindowLayerSettings, WindowListCount> m_settings{};
    int32_t m_w1_right = 0;
    int32_t m_w2_right = 0;
    int32_t m_w1_left = 0;
    int32_t m_w2_left = 0;
    std::array<SpanList, WindowListCount> m_main_spans{};
    std::array<SpanList, WindowListCount> m_sub_spans{};
    bool m_wide = false;
    bool m_hires = false;
};

} // namespace vorlan::ppu
