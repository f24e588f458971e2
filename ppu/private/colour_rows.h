// Colour arithmetic on rows of 15-bit colours (red bits 0-4, green 5-9, blue 10-14): the
// clip to black, colour math, the pseudo-hires blend and the master brightness.
#pragma once

#include "ppu/private/ppu_types.h"

#include <cstdint>

namespace vorlan::ppu {

enum class MathOp { Add, AddHalf, Subtract, SubtractHalf };

inline MathOp MathOpFor(bool subtract, bool half) {
    if (subtract)
        return half ? MathOp::SubtractHalf : MathOp::Subtract;
    return half ? MathOp::AddHalf : MathOp::Add;
}

// Sets every pixel of the spans to black.
void ClearSpans(uint16_t* row, const SpanList& spans);

// Within the spans, where the pixel's priority value has its colour-math bit: the pixel
// combined with the fixed colour.
void MathWithFixedColour(uint16_t* row, const uint8_t* depth, uint16_t fixed, const SpanList& spans,
                         MathOp op);

// The same with the sub screen's pixel; halving applies only where a sub-screen layer drew
// (sub priority value not 0), since elsewhere the sub screen shows its backdrop.
void MathWithSubScreen(uint16_t* row, const uint8_t* depth, const uint16_t* sub,
                       const uint8_t* sub_depth, const SpanList& spans, MathOp op);

// Turns 256 main pixels and the sub line into the 512-pixel pseudo-hires row, in place:
// pixel 2i is the average of main i and sub i, pixel 2i + 1 that of main i and sub i + 1.
// `sub` must hold 257 pixels.
void BlendPseudoHires(uint16_t* sub, uint16_t* row);

// Master brightness: each channel x becomes x * (level + 1) / 16, level 0 black (15 leaves
// the row alone).
void ScaleBrightness(uint16_t* row, int32_t width, uint32_t level);

} // namespace vorlan::ppu
