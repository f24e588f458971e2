// Colour arithmetic on rows of 15-bit colours, all three channels at once; the pixel loops
// are specialised by operation so that they test only the pixel.
#include "ppu/private/colour_math.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorlan::ppu {
namespace {
// One brightness level as a sum of the colour shifted right by 1 to 4 (each term shifted on
// its own, as the console's scaling is): coefficients of x, x >> 1, x >> 2, x >> 3, x >> 4.
struct BrightnessTerms {
    int8_t terms[5];
};
constexpr BrightnessTerms BrightnessLevels[16] = {
    {{0, 0, 0, 0, 0}},  {{0, 0, 0, 0, 1}},  {{0, 0, 0, 1, 0}},  {{0, 0, 0, 1, 1}},
    {{0, 0, 1, 0, 0}},  {{0, 0, 1, 0, 1}},  {{0, 0, 1, 1, 0}},  {{0, 1, 0, 0, -1}},
    {{0, 1, 0, 0, 0}},  {{0, 1, 0, 0, 1}},  {{0, 1, 0, 1, 0}},  {{1, 0, -1, 0, -1}},
    {{1, 0, -1, 0, 0}}, {{1, 0, -1, 0, 1}}, {{1, 0, 0, -1, 0}}, {{1, 0, 0, 0, 0}},
};

// Each channel shifted right by n, packed: the masks keep the bits of each channel.
constexpr uint32_t ShiftMasks[5] = {0x7FFF, 0x3DEF, 0x1CE7, 0x0C63, 0x0421};

template <uint32_t Level> void ScaleRow(uint16_t* row, int32_t width) {
    constexpr BrightnessTerms t = BrightnessLevels[Level];
    for (int32_t i = 0; i < width; ++i) {
        const uint32_t x = row[i];
        // Every level's terms keep each channel between 0 and 31, so nothing carries or
        // borrows across channels.
        uint32_t out = 0;
        for (uint32_t n = 0; n < 5; ++n) {
            const uint32_t term = (x >> n) & ShiftMasks[n];
            if (t.terms[n] > 0)
                out += term;
            else if (t.terms[n] < 0)
                out -= term;
        }
        row[i] = static_cast<uint16_t>(out);
    }
}

template <uint32_t... Levels>
constexpr auto MakeScaleTable(std::integer_sequence<uint32_t, Levels...>) {
    return std::array<void (*)(uint16_t*, int32_t), sizeof...(Levels)>{ScaleRow<Levels>...};
}
constexpr auto ScaleRows = MakeScaleTable(std::make_integer_sequence<uint32_t, 16>{});
} // namespace

void ClearSpans(uint16_t* row, const SpanList& spans) {
    for (int32_t s = 0; s < spans.count; ++s)
        std::fill(row + spans.start[s], row + spans.end[s] + 1, 0);
}

void ScaleBrightness(uint16_t* row, int32_t width, uint32_t level) {
    if (level >= 15)
        return;
    ScaleRows[level](row, width);
}

namespace {
// The three channels spread apart in 32 bits (red 0-4, blue 10-14, green 21-25), so that each
// has room above it for a carry or a borrow and all three are worked on at once.
constexpr uint32_t SpreadChannels = 0x03E07C1F;
constexpr uint32_t SpreadGuards = (1u << 5) | (1u << 15) | (1u << 26); // just above each channel

inline uint32_t Spread(uint32_t c) {
    return (c & 0x7C1F) | ((c & 0x03E0) << 16);
}

inline uint16_t Unspread(uint32_t s) {
    return static_cast<uint16_t>((s & 0x7C1F) | ((s >> 16) & 0x03E0));
}

// Each channel that reached its guard bit set to 31 (the guards are cleared).
inline uint32_t Saturate(uint32_t sum) {
    const uint32_t over = sum & SpreadGuards;
    return (sum | (over - (over >> 5))) & SpreadChannels;
}

// max(0, a - b) per channel: a guard bit above each channel of a absorbs the borrow and stays
// set only where a >= b.
inline uint32_t SubtractClamped(uint32_t a, uint32_t b) {
    const uint32_t d = (a | SpreadGuards) - b;
    const uint32_t kept = d & SpreadGuards;
    return d & (kept - (kept >> 5));
}

template <MathOp Op> inline uint16_t Combine(uint32_t c, uint32_t o) {
    const uint32_t a = Spread(c);
    const uint32_t b = Spread(o);
    if constexpr (Op == MathOp::Add)
        return Unspread(Saturate(a + b));
    if constexpr (Op == MathOp::AddHalf)
        return Unspread(((a + b) >> 1) & SpreadChannels);
    if constexpr (Op == MathOp::Subtract)
        return Unspread(SubtractClamped(a, b));
    // The halves are taken before the subtraction.
    return Unspread(SubtractClamped((a >> 1) & SpreadChannels, (b >> 1) & SpreadChannels));
}

// Without a sub-screen layer under the pixel, halving does not apply.
constexpr MathOp Unhalved(MathOp op) {
    return op == MathOp::AddHalf ? MathOp::Add : op == MathOp::SubtractHalf ? MathOp::Subtract : op;
}

template <MathOp Op>
void FixedMath(uint16_t* row, const uint8_t* depth, uint16_t fixed, const SpanList& spans) {
    for (int32_t s = 0; s < spans.count; ++s) {
        for (int32_t x = spans.start[s]; x <= spans.end[s]; ++x) {
            if ((depth[x] & PriorityMathBit) != 0)
                row[x] = Combine<Op>(row[x], fixed);
        }
    }
}

template <MathOp Op>
void SubScreenMath(uint16_t* row, const uint8_t* depth, const uint16_t* sub,
                   const uint8_t* sub_depth, const SpanList& spans) {
    for (int32_t s = 0; s < spans.count; ++s) {
        for (int32_t x = spans.start[s]; x <= spans.end[s]; ++x) {
            if ((depth[x] & PriorityMathBit) == 0)
                continue;
            if constexpr (Op == Unhalved(Op)) {
                row[x] = Combine<Op>(row[x], sub[x]);
            } else {
                row[x] = sub_depth[x] != 0 ? Combine<Op>(row[x], sub[x])
                                           : Combine<Unhalved(Op)>(row[x], sub[x]);
            }
        }
    }
}

// The average of two colours per channel, dropping remainders.
inline uint16_t Average(uint32_t a, uint32_t b) {
    return static_cast<uint16_t>(((a & 0x7BDE) >> 1) + ((b & 0x7BDE) >> 1) + (a & b & 0x0421));
}
} // namespace

void MathWithFixedColour(uint16_t* row, const uint8_t* depth, uint16_t fixed, const SpanList& spans,
                         MathOp op) {
    switch (op) {
    case MathOp::Add: FixedMath<MathOp::Add>(row, depth, fixed, spans); return;
    case MathOp::AddHalf: FixedMath<MathOp::AddHalf>(row, depth, fixed, spans); return;
    case MathOp::Subtract: FixedMath<MathOp::Subtract>(row, depth, fixed, spans); return;
    case MathOp::SubtractHalf: FixedMath<MathOp::SubtractHalf>(row, depth, fixed, spans); return;
    }
}

void MathWithSubScreen(uint16_t* row, const uint8_t* depth, const uint16_t* sub,
                       const uint8_t* sub_depth, const SpanList& spans, MathOp op) {
    switch (op) {
    case MathOp::Add: SubScreenMath<MathOp::Add>(row, depth, sub, sub_depth, spans); return;
    case MathOp::AddHalf: SubScreenMath<MathOp::AddHalf>(row, depth, sub, sub_depth, spans); return;
    case MathOp::Subtract:
        SubScreenMath<MathOp::Subtract>(row, depth, sub, sub_depth, spans);
        return;
    case MathOp::SubtractHalf:
        SubScreenMath<MathOp::SubtractHalf>(row, depth, sub, sub_depth, spans);
        return;
    }
}

void BlendPseudoHires(uint16_t* sub, uint16_t* row) {
    // The last pixel would pair with a sub pixel past the line: the line's last one stands in.
    sub[256] = sub[255];
    for (int32_t i = 255; i >= 0; --i) {
        const uint16_t main = row[i];
        row[2 * i + 1] = Average(main, sub[i + 1]);
        row[2 * i] = Average(main, sub[i]);
    }
}

} // namespace vorlan::ppu
