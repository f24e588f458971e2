// Colour arithmetic on rows of 15-bit colours, all three channels at once; the pixel loops
// are specialised by operation so that they test only the pixel.
#include "ppu/private/colour_rows.h"

#include "ppu/private/pixel_lanes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace vorlan::ppu {
namespace {
// The console scales each channel x at brightness b to x * (b + 1) / 16, and b = 0 is black.
constexpr std::array<std::array<uint8_t, 32>, 16> BrightnessTable = [] {
    std::array<std::array<uint8_t, 32>, 16> table{};
    for (uint32_t b = 1; b < 16; ++b) {
        for (uint32_t x = 0; x < 32; ++x)
            table[b][x] = static_cast<uint8_t>(x * (b + 1) / 16);
    }
    return table;
}();

template <uint32_t Level> void ScaleRow(uint16_t* row, int32_t width) {
    constexpr const std::array<uint8_t, 32>& t = BrightnessTable[Level];
    for (int32_t i = 0; i < width; ++i) {
        const uint32_t x = row[i];
        row[i] = static_cast<uint16_t>(t[x & 31] | t[(x >> 5) & 31] << 5 | t[(x >> 10) & 31] << 10);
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
// The channels are worked in two groups, red with blue and green alone, so that each channel
// has a clear bit above it for a carry or a borrow and a whole group is worked at once. The
// same code serves one colour (in a uint32_t) and eight (in PixelWords lanes).
constexpr uint16_t RedBlue = 0x7C1F;
constexpr uint16_t RedBlueGuards = 0x8020; // just above red and blue
constexpr uint16_t Green = 0x03E0;
constexpr uint16_t GreenGuard = 0x0400;

// Each channel that reached its guard bit set to 31 (the guards are cleared).
template <class T> inline T Saturate(T sum, uint16_t guards, uint16_t channels) {
    const T over = sum & guards;
    return (sum | (over - (over >> 5))) & channels;
}

// max(0, a - b) per channel: the guard bit above each channel of a absorbs the borrow and
// stays set only where a >= b.
template <class T> inline T SubtractClamped(T a, T b, uint16_t guards, uint16_t channels) {
    const T d = (a | guards) - b;
    const T kept = d & guards;
    return d & (kept - (kept >> 5)) & channels;
}

// One group's channels (a and b hold no other bits).
template <MathOp Op, class T> inline T CombineGroup(T a, T b, uint16_t guards, uint16_t channels) {
    if constexpr (Op == MathOp::Add)
        return Saturate(a + b, guards, channels);
    if constexpr (Op == MathOp::AddHalf)
        return ((a + b) >> 1) & channels;
    if constexpr (Op == MathOp::Subtract)
        return SubtractClamped(a, b, guards, channels);
    // The halves are taken before the subtraction.
    return SubtractClamped((a >> 1) & channels, (b >> 1) & channels, guards, channels);
}

template <MathOp Op, class T> inline T Combine(T c, T o) {
    return CombineGroup<Op>(c & RedBlue, o & RedBlue, RedBlueGuards, RedBlue) |
           CombineGroup<Op>(c & Green, o & Green, GreenGuard, Green);
}

template <MathOp Op> inline uint16_t Combine(uint16_t c, uint16_t o) {
    return static_cast<uint16_t>(Combine<Op, uint32_t>(c, o));
}

// Eight colours' words as signed lanes, which have a minimum and a maximum in SSE2.
using SignedWords = int16_t __attribute__((vector_size(16)));

// Whole (unhalved) addition and subtraction of eight colours. Each channel of a colour c is
// first clamped so that the whole other colour o can then be added or subtracted at once
// without a carry or a borrow crossing into the next channel: min(c, 31 - o) + o per channel
// for addition, max(c, o) - o for subtraction. Every channel stays in place and below the sign
// bit, where SSE2 has a minimum and a maximum. The other colour's side is worked out apart:
// once for a row where it is the fixed colour, which then takes fewer steps than the guard
// bits. With a colour of its own for every pixel (the sub screen) the guard bits stay.
struct ChannelOperand {
    SignedWords limits[3]; // per channel: 31 - o (addition) or o (subtraction), in place
    SignedWords whole;     // o's three channels
};

constexpr int16_t ChannelMasks[3] = {0x001F, 0x03E0, 0x7C00};

template <MathOp Op> inline ChannelOperand OperandOf(PixelWords o) {
    const SignedWords so = std::bit_cast<SignedWords>(o);
    ChannelOperand operand;
    for (int i = 0; i < 3; ++i) {
        const SignedWords other = so & ChannelMasks[i];
        operand.limits[i] = Op == MathOp::Add ? (SignedWords{} + ChannelMasks[i]) - other : other;
    }
    operand.whole = so & 0x7FFF;
    return operand;
}

template <MathOp Op> inline PixelWords CombineChannels(PixelWords c, const ChannelOperand& o) {
    const SignedWords sc = std::bit_cast<SignedWords>(c);
    // Written as a plain minimum and maximum of two vectors, which the compiler makes single
    // instructions.
    const auto clamp = [&](int i) -> SignedWords {
        const SignedWords mine = sc & ChannelMasks[i];
        if constexpr (Op == MathOp::Add)
            return mine < o.limits[i] ? mine : o.limits[i];
        else
            return mine > o.limits[i] ? mine : o.limits[i];
    };
    const SignedWords clamped = clamp(0) | clamp(1) | clamp(2);
    return std::bit_cast<PixelWords>(Op == MathOp::Add ? clamped + o.whole : clamped - o.whole);
}

// Eight colours combined with one other colour, the same for every call: its side of the
// operation is worked out once.
template <MathOp Op> class CombineWithOne {
public:
    explicit CombineWithOne(uint16_t other) : m_lanes(PixelWords{} + other) {
        if constexpr (IsWhole)
            m_operand = OperandOf<Op>(m_lanes);
    }
    PixelWords operator()(PixelWords c) const {
        if constexpr (IsWhole)
            return CombineChannels<Op>(c, m_operand);
        else
            return Combine<Op, PixelWords>(c, m_lanes);
    }

private:
    static constexpr bool IsWhole = Op == MathOp::Add || Op == MathOp::Subtract;
    PixelWords m_lanes;
    ChannelOperand m_operand{};
};

// Without a sub-screen layer under the pixel, halving does not apply.
constexpr MathOp Unhalved(MathOp op) {
    return op == MathOp::AddHalf ? MathOp::Add : op == MathOp::SubtractHalf ? MathOp::Subtract : op;
}

// The pixels [x, end] of the spans' run starting at x, eight at a time while eight are left;
// returns the first pixel not yet done.
template <class Eight> inline int32_t ForEachEight(int32_t x, int32_t end, Eight eight) {
    for (; end - x + 1 >= LaneCount; x += LaneCount)
        eight(x);
    return x;
}

// Sixteen pixels' colour-math bits, read as two words of eight priority values: whether all or
// none of them have the bit then takes a few scalar steps, and the lanes' masks are made only
// for a mix.
struct MathBitsOf16 {
    static constexpr uint64_t Bits = 0x0101010101010101u * PriorityMathBit;
    uint64_t low;
    uint64_t high;

    explicit MathBitsOf16(const uint8_t* depth) {
        std::memcpy(&low, depth, sizeof low);
        std::memcpy(&high, depth + sizeof low, sizeof high);
    }
    bool IsNone() const { return ((low | high) & Bits) == 0; }
    bool IsAll() const { return (low & high & Bits) == Bits; }
    PixelByteMask Low() const { return (std::bit_cast<PixelBytes>(low) & PriorityMathBit) != 0; }
    PixelByteMask High() const { return (std::bit_cast<PixelBytes>(high) & PriorityMathBit) != 0; }
};

template <MathOp Op>
void FixedMath(uint16_t* row, const uint8_t* depth, uint16_t fixed, const SpanList& spans) {
    const CombineWithOne<Op> mix(fixed);
    for (int32_t s = 0; s < spans.count; ++s) {
        // Sixteen pixels at a time while sixteen are left, which on a line of math for the most
        // part tests their bits once; then eight, then one by one.
        const int32_t end = spans.end[s];
        int32_t x = spans.start[s];
        for (; end - x + 1 >= 2 * LaneCount; x += 2 * LaneCount) {
            const MathBitsOf16 math(depth + x);
            const PixelWords left = LoadLanes<PixelWords>(row + x);
            const PixelWords right = LoadLanes<PixelWords>(row + x + LaneCount);
            if (math.IsAll()) {
                StoreLanes(row + x, mix(left));
                StoreLanes(row + x + LaneCount, mix(right));
                continue;
            }
            if (math.IsNone())
                continue;
            StoreLanes(row + x, Select(WordsOf(math.Low()), mix(left), left));
            StoreLanes(row + x + LaneCount, Select(WordsOf(math.High()), mix(right), right));
        }
        x = ForEachEight(x, end, [&](int32_t at) {
            const PixelByteMask math = (LoadLanes<PixelBytes>(depth + at) & PriorityMathBit) != 0;
            if (IsNone(math))
                return;
            const PixelWords main = LoadLanes<PixelWords>(row + at);
            const PixelWords mixed = mix(main);
            StoreLanes(row + at, IsAll(math) ? mixed : Select(WordsOf(math), mixed, main));
        });
        for (; x <= end; ++x) {
            if ((depth[x] & PriorityMathBit) != 0)
                row[x] = Combine<Op>(row[x], fixed);
        }
    }
}

template <MathOp Op>
void SubScreenMath(uint16_t* row, const uint8_t* depth, const uint16_t* sub,
                   const uint8_t* sub_depth, const SpanList& spans) {
    constexpr MathOp Whole = Unhalved(Op);
    for (int32_t s = 0; s < spans.count; ++s) {
        int32_t x = ForEachEight(spans.start[s], spans.end[s], [&](int32_t at) {
            const PixelByteMask math = (LoadLanes<PixelBytes>(depth + at) & PriorityMathBit) != 0;
            if (IsNone(math))
                return;
            const PixelWords main = LoadLanes<PixelWords>(row + at);
            const PixelWords other = LoadLanes<PixelWords>(sub + at);
            PixelWords out = Combine<Op>(main, other);
            if constexpr (Op != Whole) {
                const PixelByteMask drawn = LoadLanes<PixelBytes>(sub_depth + at) != 0;
                out = Select(WordsOf(drawn), out, Combine<Whole>(main, other));
            }
            StoreLanes(row + at, Select(WordsOf(math), out, main));
        });
        for (; x <= spans.end[s]; ++x) {
            if ((depth[x] & PriorityMathBit) == 0)
                continue;
            if constexpr (Op == Whole) {
                row[x] = Combine<Op>(row[x], sub[x]);
            } else {
                row[x] = sub_depth[x] != 0 ? Combine<Op>(row[x], sub[x])
                                           : Combine<Whole>(row[x], sub[x]);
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
