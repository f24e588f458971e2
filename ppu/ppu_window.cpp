// Window masks and the colour window, computed as span lists at rebuild time.
#include "ppu/private/ppu_window.h"

#include "core/console/console.h"

#include <algorithm>

namespace vorlan::ppu {
namespace {
namespace reg = core::reg;

// Turns the window registers into lists of inclusive pixel spans, one list for each layer and one
// for colour on both the main and the sub screen. Rebuild drives it: Decode copies the registers
// into the settings and window edges, LayerRegion finds the pixels inside a layer's windows,
// Invert turns them into the open pixels and CleanSpans trims the result to the line. Spans may
// run off the line or be reversed between those steps, so CleanSpans has to come last. All of this
// works in 256-pixel coordinates; doubling for wide hires lines follows once the lists are done.
constexpr int32_t LastPixel = 255;

void SetFull(SpanList& list) {
    list.count = 1;
    list.start[0] = 0;
    list.end[0] = LastPixel;
}

// There is no capacity check, so callers must keep a list to three spans. Reversed or off-line
// spans are accepted here, since CleanSpans removes them later.
void Append(SpanList& list, int32_t start, int32_t end) {
    list.start[list.count] = start;
    list.end[list.count] = end;
    ++list.count;
}

// Bounds of a window: -1, -1 when empty; one pixel outside the window when inverted, so that
// the bounds are the last pixel before and the first pixel after the inverted region's gap.
void WindowBounds(int32_t left, int32_t right, bool invert, int32_t& a, int32_t& b) {
    // An empty window gives -1, -1 whether or not it is inverted. Uninverted, no pixel then passes
    // InsideWindow; inverted, every pixel does, as the whole line lies at or after b = -1.
    if (left > right) {
        a = b = -1;
        return;
    }
    // For 10 to 20 this gives 10, 20, or 9, 21 when inverted. An inverted window touching the
    // line's edge gives -1 or 256, which later steps must accept.
    a = invert ? left - 1 : left;
    b = invert ? right + 1 : right;
}

struct WindowEdge {
    int32_t position;
    uint8_t kind; // 1: a region starts here, 0: a region ends here
};
// The sort in CombineWindows compares these values, so a start must stay greater than an end.
constexpr uint8_t EdgeStart = 1;
constexpr uint8_t EdgeEnd = 0;

// Tests a whole piece at once, which works because CombineWindows cuts the line at the windows'
// edges: a piece never straddles one. For an inverted window, a and b themselves count as inside.
bool InsideWindow(int32_t first, int32_t last, int32_t a, int32_t b, bool invert) {
    if (!invert)
        return a <= first && last <= b;
    return (first >= 0 && last <= a) || (b <= first && last <= LastPixel);
}
} // namespace

// Keeps the pointer without reading any register; Decode and Rebuild go through it later, so the
// console must still exist then.
PpuWindow::PpuWindow(core::Console* console) : m_console(console) {}

void PpuWindow::Decode() {
    const core::RegisterBlock& regs = m_console->Registers();
    // Four bits per list, in the order that m_settings, the span lists and the bits of TMW and TSW
    // share. The logic table below must keep the same order.
    const uint8_t selects[WindowListCount] = {static_cast<uint8_t>(regs[reg::W12sel] & 0x0F),
                                              static_cast<uint8_t>(regs[reg::W12sel] >> 4),
                                              static_cast<uint8_t>(regs[reg::W34sel] & 0x0F),
                                              static_cast<uint8_t>(regs[reg::W34sel] >> 4),
                                              static_cast<uint8_t>(regs[reg::Wobjsel] & 0x0F),
                                              static_cast<uint8_t>(regs[reg::Wobjsel] >> 4)};
    const uint8_t logics[WindowListCount] = {static_cast<uint8_t>(regs[reg::Wbglog] & 3),
                                             static_cast<uint8_t>((regs[reg::Wbglog] >> 2) & 3),
                                             static_cast<uint8_t>((regs[reg::Wbglog] >> 4) & 3),
                                             static_cast<uint8_t>((regs[reg::Wbglog] >> 6) & 3),
                                             static_cast<uint8_t>(regs[reg::Wobjlog] & 3),
                                             static_cast<uint8_t>((regs[reg::Wobjlog] >> 2) & 3)};
    for (uint32_t i = 0; i < WindowListCount; ++i) {
        WindowLayerSettings& s = m_settings[i];
        s.w1_invert = (selects[i] & 1) != 0;
        s.w1_enable = (selects[i] & 2) != 0;
        s.w2_invert = (selects[i] & 4) != 0;
        s.w2_enable = (selects[i] & 8) != 0;
        s.logic = static_cast<WindowLogic>(logics[i]);
    }
    m_w1_left = regs[reg::Wh0];
    m_w1_right = regs[reg::Wh1];
    m_w2_left = regs[reg::Wh2];
    m_w2_right = regs[reg::Wh3];
    const uint32_t mode = regs[reg::Bgmode] & 7;
    // Modes 5 and 6 are the ones whose spans DoubleSpans may widen.
    m_hires = mode == 5 || mode == 6;
}

// The pixels inside a layer's windows, before CleanSpans.
void PpuWindow::LayerRegion(const WindowLayerSettings& s, SpanList& out) const {
    out.count = 0;
    int32_t a1 = 0;
    int32_t b1 = 0;
    int32_t a2 = 0;
    int32_t b2 = 0;
    WindowBounds(m_w1_left, m_w1_right, s.w1_invert, a1, b1);
    WindowBounds(m_w2_left, m_w2_right, s.w2_invert, a2, b2);
    if (s.w1_enable && s.w2_enable) {
        CombineWindows(a1, b1, s.w1_invert, a2, b2, s.w2_invert, s.logic, out);
        return;
    }
    // With no window enabled the region is empty, which makes "inside the window" mean nowhere.
    if (!s.w1_enable && !s.w2_enable)
        return;
    const int32_t a = s.w1_enable ? a1 : a2;
    const int32_t b = s.w1_enable ? b1 : b2;
    const bool invert = s.w1_enable ? s.w1_invert : s.w2_invert;
    if (!invert) {
        Append(out, a, b);
        return;
    }
    // An inverted window is the two sides around its gap: 10 to 20 gives 0-9 and 21-255. For an
    // empty window these are 0 to -1 and -1 to 255, which CleanSpans reduces to the full line.
    Append(out, 0, a);
    Append(out, b, LastPixel);
}

// Cuts the line at both windows' edges, tests each piece against both windows and joins
// neighbouring pieces that pass. Windows 10-20 and 15-30 cut it into 0-9, 10-14, 15-20, 21-30 and
// 31-255; Or gives 10-30, And 15-20, Xor 10-14 and 21-30, Xnor the other three.
void PpuWindow::CombineWindows(int32_t a1, int32_t b1, bool invert1, int32_t a2, int32_t b2,
                               bool invert2, WindowLogic logic, SpanList& out) {
    out.count = 0;
    std::array<WindowEdge, 6> edges{};
    uint32_t n = 0;
    edges[n++] = {0, EdgeStart};
    edges[n++] = {LastPixel, EdgeEnd};
    const int32_t as[2] = {a1, a2};
    const int32_t bs[2] = {b1, b2};
    const bool inverts[2] = {invert1, invert2};
    for (uint32_t k = 0; k < 2; ++k) {
        // A bound of -1 cuts nothing and adds no edge. The line's two ends and four bounds fill
        // the six entries at most.
        if (as[k] >= 0)
            edges[n++] = {as[k], inverts[k] ? EdgeEnd : EdgeStart};
        if (bs[k] >= 0)
            edges[n++] = {bs[k], inverts[k] ? EdgeStart : EdgeEnd};
    }
    // By position; at equal positions a start comes before an end.
    auto before = [](const WindowEdge& l, const WindowEdge& r) {
        // A one-pixel window at 50 has both edges there: start first yields the piece 50-50, while
        // end first would yield 51 to 49 and lose it.
        return l.position != r.position ? l.position < r.position : l.kind > r.kind;
    };
    for (uint32_t i = 1; i < n; ++i) {
        const WindowEdge edge = edges[i];
        uint32_t j = i;
        for (; j > 0 && before(edge, edges[j - 1]); --j)
            edges[j] = edges[j - 1];
        edges[j] = edge;
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        // An end edge belongs to the piece before it, so the next one begins a pixel later;
        // likewise a piece stops one pixel short of a start edge.
        const int32_t first = edges[i].position + (edges[i].kind == EdgeEnd ? 1 : 0);
        const int32_t last = edges[i + 1].position - (edges[i + 1].kind == EdgeStart ? 1 : 0);
        if (last < first || (first < 0 && last < 0))
            continue;
        const bool in1 = InsideWindow(first, last, a1, b1, invert1);
        const bool in2 = InsideWindow(first, last, a2, b2, invert2);
        bool inside = false;
        switch (logic) {
        case WindowLogic::Or: inside = in1 || in2; break;
        case WindowLogic::And: inside = in1 && in2; break;
        case WindowLogic::Xor: inside = in1 != in2; break;
        case WindowLogic::Xnor: inside = in1 == in2; break;
        }
        if (!inside)
            continue;
        // Joining touching pieces keeps the spans apart by at least one pixel, so Invert finds a
        // real gap between them.
        if (out.count > 0 && first == out.end[out.count - 1] + 1) {
            out.end[out.count - 1] = last;
            continue;
        }
        // Two windows cut the line into at most five pieces, so at most three are kept apart.
        if (out.count < 3)
            Append(out, first, last);
    }
}

// Relies on spans in ascending order. A span touching the line's edge leaves a reversed remainder,
// such as 0 to -1 or 256 to 255, so CleanSpans must follow.
void PpuWindow::Invert(SpanList& list) {
    SpanList out;
    switch (list.count) {
    case 0: SetFull(out); break;
    case 1:
        Append(out, 0, list.start[0] - 1);
        Append(out, list.end[0] + 1, LastPixel);
        break;
    case 2:
        Append(out, 0, list.start[0] - 1);
        Append(out, list.end[0] + 1, list.start[1] - 1);
        Append(out, list.end[1] + 1, LastPixel);
        break;
    default:
        // A three-span region begins at 0 and ends at 255.
        Append(out, list.end[0] + 1, list.start[1] - 1);
        Append(out, list.end[1] + 1, list.start[2] - 1);
        break;
    }
    list = out;
}

void PpuWindow::CleanSpans(SpanList& list) {
    SpanList out;
    for (int32_t i = 0; i < list.count; ++i) {
        const int32_t start = std::clamp(list.start[i], 0, LastPixel);
        const int32_t end = std::clamp(list.end[i], 0, LastPixel);
        // Clamping turns a remainder beyond the line, such as 256 to 255, into 255-255, and 0 to
        // -1 into 0-0, so these are dropped along with reversed spans.
        if (start > end || (start == 0 && end == 0) || (start == LastPixel && end == LastPixel))
            continue;
        Append(out, start, end);
    }
    list = out;
}

void PpuWindow::Rebuild() {
    Decode();
    const core::RegisterBlock& regs = m_console->Registers();
    const uint8_t cgwsel = regs[reg::Cgwsel];
    const uint8_t masks[2] = {regs[reg::Tmw], regs[reg::Tsw]};
    std::array<SpanList, WindowListCount>* screens[2] = {&m_main_spans, &m_sub_spans};
    for (uint32_t screen = 0; screen < 2; ++screen) {
        std::array<SpanList, WindowListCount>& lists = *screens[screen];
        for (uint32_t layer = 0; layer < WindowColour; ++layer) {
            SpanList& list = lists[layer];
            const WindowLayerSettings& s = m_settings[layer];
            // Without masking on this screen, or without an enabled window, the layer is open
            // across the whole line.
            if ((masks[screen] & (1u << layer)) == 0 || (!s.w1_enable && !s.w2_enable)) {
                SetFull(list);
                continue;
            }
            // The layer is hidden inside its window region.
            LayerRegion(s, list);
            Invert(list);
            CleanSpans(list);
        }
        const WindowLayerSettings& colour = m_settings[WindowColour];
        const bool any_window = colour.w1_enable || colour.w2_enable;
        SpanList& list = lists[WindowColour];
        list.count = 0;
        // Main screen: where the line is clipped to black (CGWSEL bits 7-6); sub screen: where
        // colour math is allowed (bits 5-4).
        const uint32_t select = screen == 0 ? (cgwsel >> 6) & 3 : (cgwsel >> 4) & 3;
        // The two fields number their choices in opposite order: 0 to 3 mean nowhere, outside,
        // inside and everywhere for the main screen, but everywhere, inside, outside and nowhere
        // for the sub screen.
        const uint32_t always = screen == 0 ? 3 : 0;
        const uint32_t never = screen == 0 ? 0 : 3;
        const uint32_t complement = screen == 0 ? 1 : 2;
        if (select == always) {
            SetFull(list);
        } else if (select == never) {
            list.count = 0;
        } else if (select == complement) {
            if (!any_window) {
                // Clip outside no window: nowhere; forbid math inside no window: allowed
                // everywhere.
                if (screen == 1)
                    SetFull(list);
                continue;
            }
            LayerRegion(colour, list);
            Invert(list);
            CleanSpans(list);
        } else {
            // With no window enabled, LayerRegion leaves the list empty: nothing is clipped on the
            // main screen and no math is allowed on the sub screen.
            LayerRegion(colour, list);
            CleanSpans(list);
        }
    }
    // Runs after both screens are finished, because Invert and CleanSpans assume a last pixel of
    // 255.
    DoubleSpans();
}

// Each pixel p becomes the pair 2p and 2p + 1, so 10-20 turns into 20-41 and a full line into
// 0-511. It must run once per rebuild, since a second pass would double the spans again.
void PpuWindow::DoubleSpans() {
    if (!m_wide || !m_hires)
        return;
    for (std::array<SpanList, WindowListCount>* lists : {&m_main_spans, &m_sub_spans}) {
        for (SpanList& list : *lists) {
            for (int32_t i = 0; i < list.count; ++i) {
                list.start[i] = 2 * list.start[i];
                list.end[i] = 2 * list.end[i] + 1;
            }
        }
    }
}

} // namespace vorlan::ppu
