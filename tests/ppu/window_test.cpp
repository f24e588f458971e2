// The window unit: the combining logic as a table of cases, and every span list compared
// with a pixel-by-pixel model of the window registers over random settings.
#include "ppu/private/ppu_window.h"
#include "tests/ppu/ppu_fixture.h"

#include <array>
#include <gtest/gtest.h>
#include <random>

namespace vorlan::tests {
namespace {

using ppu::PpuWindow;
using ppu::SpanList;
using ppu::WindowLogic;

using Mask = std::array<bool, 512>;

// Turns a span list into one flag per pixel and checks the list's form on the way: both ends are
// inclusive, inside the line and in rising order. Pixels from 256 up stay false for an ordinary
// line, which matters because masks are compared over all 512 entries.
Mask MaskOf(const SpanList& list, int32_t width = 256) {
    Mask m{};
    for (int32_t s = 0; s < list.count; ++s) {
        EXPECT_LE(list.start[s], list.end[s]);
        EXPECT_GE(list.start[s], 0);
        EXPECT_LT(list.end[s], width);
        if (s > 0) {
            // Spans that only touch must already be one: {10, 20} followed by {21, 30} fails here,
            // since 21 is not above 20 + 1.
            EXPECT_GT(list.start[s], list.end[s - 1] + 1) << "spans are disjoint and apart";
        }
        for (int32_t x = list.start[s]; x <= list.end[s]; ++x)
            m[x] = true;
    }
    return m;
}

// Keeps the spans as they are split and ordered, where MaskOf would hide a difference such as one
// span against two touching ones.
std::vector<std::pair<int32_t, int32_t>> SpansOf(const SpanList& list) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t s = 0; s < list.count; ++s)
        out.emplace_back(list.start[s], list.end[s]);
    return out;
}

struct CombineCase {
    int32_t l1, r1;
    bool i1;
    int32_t l2, r2;
    bool i2;
    WindowLogic logic;
    std::vector<std::pair<int32_t, int32_t>> region;
    const char* why;
};

// Bounds as the window unit derives them before combining.
void Bounds(int32_t l, int32_t r, bool invert, int32_t& a, int32_t& b) {
    // An empty window gives -1 for both bounds whether or not it is inverted; the invert flag
    // passed beside them then decides between nothing and the whole line.
    if (l > r) {
        a = b = -1;
        return;
    }
    // Inverted bounds are the nearest pixels outside the window: 10 to 20 becomes 9 and 21. They
    // may leave the line, as 0 to 255 becomes -1 and 256, which still differs from the empty pair.
    a = invert ? l - 1 : l;
    b = invert ? r + 1 : r;
}

TEST(WindowLogic, CombinesTwoWindows) {
    // Edges are inclusive. For 10 to 20 and 15 to 40, both windows hold at 15 to 20 and neither at
    // 0 to 9 and 41 to 255, which gives the three Xnor spans.
    const CombineCase cases[] = {
        {10, 20, false, 15, 40, false, WindowLogic::Or, {{10, 40}}, "overlap joins"},
        {10, 20, false, 15, 40, false, WindowLogic::And, {{15, 20}}, "overlap only"},
        {10, 20, false, 15, 40, false, WindowLogic::Xor, {{10, 14}, {21, 40}}, "either, not both"},
        {10,
         20,
         false,
         15,
         40,
         false,
         WindowLogic::Xnor,
         {{0, 9}, {15, 20}, {41, 255}},
         "both or neither"},
        {10, 20, false, 21, 30, false, WindowLogic::Or, {{10, 30}}, "touching pieces merge"},
        {10, 20, true, 15, 40, false, WindowLogic::And, {{21, 40}}, "outside 1 and inside 2"},
        {10, 20, true, 100, 120, true, WindowLogic::Or, {{0, 255}}, "two outsides cover the line"},
        {10,
         20,
         true,
         100,
         120,
         true,
         WindowLogic::And,
         {{0, 9}, {21, 99}, {121, 255}},
         "three spans"},
        {30, 20, false, 15, 40, false, WindowLogic::Or, {{15, 40}}, "an empty window adds nothing"},
        {30,
         20,
         true,
         15,
         40,
         false,
         WindowLogic::And,
         {{15, 40}},
         "an empty inverted window is everything"},
        {0, 255, false, 0, 255, false, WindowLogic::Xor, {}, "equal windows cancel"},
    };
    for (const CombineCase& c : cases) {
        int32_t a1, b1, a2, b2;
        Bounds(c.l1, c.r1, c.i1, a1, b1);
        Bounds(c.l2, c.r2, c.i2, a2, b2);
        SpanList out;
        PpuWindow::CombineWindows(a1, b1, c.i1, a2, b2, c.i2, c.logic, out);
        // The comparison is made on the cleaned list, so the test does not care how CombineWindows
        // cuts its raw pieces.
        PpuWindow::CleanSpans(out);
        EXPECT_EQ(SpansOf(out), c.region) << c.why;
    }
}

TEST(WindowLists, SpanRulesAsTable) {
    // The first nine values go to the window registers. bg1_main is where the layer is drawn,
    // colour_main where the main colour is clipped and colour_sub where colour math applies, so an
    // empty list means nowhere.
    struct Case {
        uint8_t w12sel, wobjsel, wbglog, tmw, cgwsel;
        uint8_t wh0, wh1, wh2, wh3;
        std::vector<std::pair<int32_t, int32_t>> bg1_main;
        std::vector<std::pair<int32_t, int32_t>> colour_main;
        std::vector<std::pair<int32_t, int32_t>> colour_sub;
        const char* why;
    };
    const std::vector<std::pair<int32_t, int32_t>> full = {{0, 255}};
    // In the XOR row the windows 10 to 20 and 15 to 40 differ at 10 to 14 and 21 to 40. The layer
    // is hidden there, which leaves 0 to 9, 15 to 20 and 41 to 255.
    const Case cases[] = {
        {0x02, 0, 0, 0x00, 0, 100, 150, 0, 0, full, {}, full, "TMW bit clear: the whole line"},
        {0x02,
         0,
         0,
         0x01,
         0,
         100,
         150,
         0,
         0,
         {{0, 99}, {151, 255}},
         {},
         full,
         "hidden inside window 1"},
        {0x03,
         0,
         0,
         0x01,
         0,
         100,
         150,
         0,
         0,
         {{100, 150}},
         {},
         full,
         "inverted: drawn only inside"},
        {0x03,
         0,
         0,
         0x01,
         0,
         150,
         100,
         0,
         0,
         {},
         {},
         full,
         "an empty window inverted hides it all"},
        {0x0A, 0, 0x02, 0x01, 0, 10, 20, 15, 40, {{0, 9}, {15, 20}, {41, 255}}, {}, full, "XOR"},
        {0x02, 0, 0, 0x01, 0, 1, 255, 0, 0, {}, {}, full, "only pixel 0 left: drawn nowhere"},
        {0, 0x00, 0, 0, 0x10, 0, 0, 0, 0, full, {}, {}, "math inside no window: nowhere"},
        {0, 0x00, 0, 0, 0x20, 0, 0, 0, 0, full, {}, full, "math outside no window: everywhere"},
        {0, 0x00, 0, 0, 0xC0, 0, 0, 0, 0, full, full, full, "clip always; sub lists still built"},
        {0,
         0x20,
         0,
         0,
         0x50,
         100,
         150,
         0,
         0,
         full,
         {{0, 99}, {151, 255}},
         {{100, 150}},
         "clip outside, math inside window 1"},
        {0,
         0x20,
         0,
         0,
         0xA0,
         100,
         150,
         0,
         0,
         full,
         {{100, 150}},
         {{0, 99}, {151, 255}},
         "clip inside, math outside"},
        {0, 0x00, 0, 0, 0x30, 0, 0, 0, 0, full, {}, {}, "math never"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new fixture, so no register value carries over. The lists are
        // read only after the line is rendered with all nine registers written.
        PpuFixture f;
        f.Write(0x2123, c.w12sel);
        f.Write(0x2125, c.wobjsel);
        f.Write(0x212A, c.wbglog);
        f.Write(0x212E, c.tmw);
        f.Write(0x2130, c.cgwsel);
        f.Write(0x2126, c.wh0);
        f.Write(0x2127, c.wh1);
        f.Write(0x2128, c.wh2);
        f.Write(0x2129, c.wh3);
        f.RenderLine(1);
        const PpuWindow& w = f.ppu->Window();
        EXPECT_EQ(SpansOf(w.MainSpans(0)), c.bg1_main) << c.why;
        EXPECT_EQ(SpansOf(w.MainSpans(ppu::WindowColour)), c.colour_main) << c.why;
        EXPECT_EQ(SpansOf(w.SubSpans(ppu::WindowColour)), c.colour_sub) << c.why;
    }
}

// Pixel model of a layer's window region.
Mask Region(const ppu::WindowLayerSettings& s, int32_t l1, int32_t r1, int32_t l2, int32_t r2) {
    Mask m{};
    for (int32_t x = 0; x < 256; ++x) {
        // With the left edge beyond the right no pixel passes the range test, so the comparison
        // with the invert flag makes an empty inverted window cover the whole line.
        const bool in1 = (x >= l1 && x <= r1) != s.w1_invert;
        const bool in2 = (x >= l2 && x <= r2) != s.w2_invert;
        bool in = false;
        // The logic setting counts only when both windows are enabled. With none enabled the
        // region is empty, whatever the invert bits say.
        if (s.w1_enable && s.w2_enable) {
            switch (s.logic) {
            case WindowLogic::Or: in = in1 || in2; break;
            case WindowLogic::And: in = in1 && in2; break;
            case WindowLogic::Xor: in = in1 != in2; break;
            case WindowLogic::Xnor: in = in1 == in2; break;
            }
        } else if (s.w1_enable) {
            in = in1;
        } else if (s.w2_enable) {
            in = in2;
        }
        m[x] = in;
    }
    return m;
}

// Flips only the 256 pixels of the line. The upper half must stay false to equal what MaskOf
// returns.
Mask Not(const Mask& m) {
    Mask out{};
    for (int32_t x = 0; x < 256; ++x)
        out[x] = !m[x];
    return out;
}

// A run made of pixel 0 alone or pixel 255 alone is never drawn.
Mask DropEdgePixels(Mask m) {
    // Pixel 0 goes only when pixel 1 is not set, so a run of 0 and 1 stays whole. The right end
    // works the same way with 255 and 254.
    if (m[0] && !m[1])
        m[0] = false;
    if (m[255] && !m[254])
        m[255] = false;
    return m;
}

Mask Full() {
    Mask m{};
    for (int32_t x = 0; x < 256; ++x)
        m[x] = true;
    return m;
}

TEST(WindowLists, MatchAPixelModelOverRandomRegisters) {
    std::mt19937 rng(0x3D0E);
    for (int trial = 0; trial < 3000; ++trial) {
        PpuFixture f;
        // Entry i is written to 0x2123 + i: 0 to 2 select windows, 3 to 6 are the edges, 7 and 8
        // the logic, 11 and 12 the main and sub screen masks.
        uint8_t regs[15];
        for (uint8_t& r : regs)
            r = static_cast<uint8_t>(rng());
        // Edges near each other and the line's ends make the interesting cases common.
        for (int i = 3; i < 7; ++i) {
            // A quarter of the edges land in 0 to 2 and a quarter in 253 to 255. A plain random
            // byte would hit either range about once in 85 draws.
            const uint32_t pick = rng() % 4;
            if (pick == 0)
                regs[i] = static_cast<uint8_t>(rng() % 3);
            else if (pick == 1)
                regs[i] = static_cast<uint8_t>(253 + rng() % 3);
        }
        for (uint16_t a = 0; a < 15; ++a)
            f.Write(static_cast<uint16_t>(0x2123 + a), regs[a]);
        // This replaces the value the loop has just written from regs[13], so the model below
        // reads the register back instead of using the array.
        f.Write(0x2130, static_cast<uint8_t>(rng()));
        f.RenderLine(1);
        const PpuWindow& w = f.ppu->Window();
        const int32_t l1 = regs[3], r1 = regs[4], l2 = regs[5], r2 = regs[6];
        const uint8_t masks[2] = {regs[11], regs[12]};
        const uint8_t cgwsel = f.console->Registers()[reg::Cgwsel];
        for (uint32_t layer = 0; layer < 6; ++layer) {
            // Each select register serves two layers, four bits apiece: layer 3 uses the high half
            // of regs[1], and layer 5, the colour window, the high half of regs[2].
            const uint8_t sel = layer < 2   ? regs[0] >> (4 * layer)
                                : layer < 4 ? regs[1] >> (4 * (layer - 2))
                                            : regs[2] >> (4 * (layer - 4));
            // Logic takes two bits per layer, four layers in the first register and the last two
            // in the second, so layer 5 reads bits 2 and 3 of regs[8].
            const uint8_t log = layer < 4 ? regs[7] >> (2 * layer) : regs[8] >> (2 * (layer - 4));
            ppu::WindowLayerSettings s;
            s.w1_invert = sel & 1;
            s.w1_enable = sel & 2;
            s.w2_invert = sel & 4;
            s.w2_enable = sel & 8;
            s.logic = static_cast<WindowLogic>(log & 3);
            const bool any = s.w1_enable || s.w2_enable;
            const Mask region = Region(s, l1, r1, l2, r2);
            for (uint32_t screen = 0; screen < 2; ++screen) {
                Mask want;
                if (layer < 5) {
                    want =
                        (masks[screen] >> layer & 1) && any ? DropEdgePixels(Not(region)) : Full();
                } else {
                    // The main screen's choice is in bits 6 and 7 and the sub screen's in bits 4
                    // and 5.
                    const uint32_t select = screen == 0 ? cgwsel >> 6 & 3 : cgwsel >> 4 & 3;
                    if (screen == 0) {
                        // The choices run nowhere, outside, inside, everywhere. With no window
                        // enabled, outside is nowhere as well, unlike the sub screen's outside
                        // below.
                        const Mask choices[4] = {Mask{}, any ? DropEdgePixels(Not(region)) : Mask{},
                                                 any ? DropEdgePixels(region) : Mask{}, Full()};
                        want = choices[select];
                    } else {
                        // The order here is everywhere, inside, outside, nowhere. Inside needs no
                        // test for an enabled window, because the region is then empty already.
                        const Mask choices[4] = {Full(), DropEdgePixels(region),
                                                 any ? DropEdgePixels(Not(region)) : Full(),
                                                 Mask{}};
                        want = choices[select];
                    }
                }
                const SpanList& got = screen == 0 ? w.MainSpans(layer) : w.SubSpans(layer);
                ASSERT_EQ(MaskOf(got), want)
                    << "trial " << trial << " list " << layer << " screen " << screen;
            }
        }
    }
}

TEST(WindowLists, DoubleOnAWideHiresLine) {
    PpuFixture f;
    f.Write(0x2105, 0x05);
    f.Write(0x2123, 0x02);
    f.Write(0x212E, 0x01);
    f.Write(0x2126, 100);
    f.Write(0x2127, 150);
    f.RenderFrame(224);
    f.RenderLine(0);
    f.RenderLine(1);
    const PpuWindow& w = f.ppu->Window();
    // Each span l to r becomes 2l to 2r + 1. Hiding 100 to 150 leaves 0 to 99 and 151 to 255,
    // which double to 0 to 199 and 302 to 511.
    EXPECT_EQ(SpansOf(w.MainSpans(0)),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 199}, {302, 511}}));
    // The second layer has no window enabled, so its one span is the full line in doubled
    // coordinates.
    EXPECT_EQ(SpansOf(w.MainSpans(1)), (std::vector<std::pair<int32_t, int32_t>>{{0, 511}}));
}

} // namespace
} // namespace vorlan::tests
