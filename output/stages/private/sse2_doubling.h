// 16 bytes of pixels widened to 32, each pixel twice, for the stages that double a row with
// SSE2 (the scanlines and the nearest scaler's exact doubling).
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>

namespace vorlan::output {

// The first and the second half of the doubled pixels, for 32- or 16-bit pixels.
template <class Pixel> void DoublePixels(__m128i pixels, __m128i& low, __m128i& high) {
    static_assert(sizeof(Pixel) == 4 || sizeof(Pixel) == 2);
    if constexpr (sizeof(Pixel) == 4) {
        low = _mm_unpacklo_epi32(pixels, pixels);
        high = _mm_unpackhi_epi32(pixels, pixels);
    } else {
        low = _mm_unpacklo_epi16(pixels, pixels);
        high = _mm_unpackhi_epi16(pixels, pixels);
    }
}

} // namespace vorlan::output
#endif
