// The fast converters 8 to 11: 64-bit MMX (8 pixels a step), MMX with its extensions (4 pixels
// a step, non-temporal stores) and 128-bit SSE2 (8 pixels a step). Each works on whole groups
// inside the row and finishes the rest of the row with the plain formula, so nothing is read
// or written past the row's width; the SSE2 path uses aligned loads and stores only where both
// rows start on a 16-byte boundary.
#include "output/converters/private/converters.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cstring>
#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

namespace vorlan::output {
namespace {

__m64 Load64(const void* p) {
    __m64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void Store64(void* p, __m64 v) {
    std::memcpy(p, &v, sizeof v);
}

template <DataKind Target, std::uint32_t Prio, bool InPlace, std::int32_t Bytes>
class FastConverter : public PixelFormatConverter {
public:
    std::uint32_t Priority() const override { return Prio; }
    bool CanConvert(DataKind target, DataKind source) const override {
        return target == Target && source == DataKind::Bgr555;
    }
    bool CanConvertInPlace() const override { return InPlace; }
    std::int32_t TargetBytesPerPixel() const override { return Bytes; }
};

// BGR555 to a 16-bit RGB form, 8 pixels a step: red moves up by RedShift, green by
// GreenShift, blue comes down to the low bits; Plain finishes the row.
template <DataKind Target, int RedShift, int GreenShift, std::uint16_t (*Plain)(std::uint16_t)>
class MmxBgr555To16 : public FastConverter<Target, 2, true, 2> {
public:
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        const __m64 low5 = _mm_set1_pi16(0x001F);
        const __m64 green = _mm_set1_pi16(0x03E0);
        auto* out_row = static_cast<std::uint8_t*>(output.data);
        const auto* in_row = static_cast<const std::uint8_t*>(source.data);
        const std::int32_t groups = output.width / 8;
        for (std::int32_t y = 0; y < output.height; ++y) {
            auto* out = reinterpret_cast<std::uint16_t*>(out_row);
            const auto* in = reinterpret_cast<const std::uint16_t*>(in_row);
            for (std::int32_t g = 0; g < groups; ++g) {
                for (int half = 0; half < 2; ++half) {
                    const int i = g * 8 + half * 4;
                    const __m64 p = Load64(in + i);
                    const __m64 r = _mm_slli_pi16(_mm_and_si64(p, low5), RedShift);
                    __m64 gr = _mm_and_si64(p, green);
                    if constexpr (GreenShift != 0)
                        gr = _mm_slli_pi16(gr, GreenShift);
                    const __m64 b = _mm_and_si64(_mm_srli_pi16(p, 10), low5);
                    Store64(out + i, _mm_or_si64(_mm_or_si64(r, gr), b));
                }
            }
            for (std::int32_t x = groups * 8; x < output.width; ++x)
                out[x] = Plain(in[x]);
            out_row += output.pitch;
            in_row += source.pitch;
        }
        _mm_empty();
    }
};

// 8: BGR555 to RGB565.
class MmxBgr555ToRgb565 final : public MmxBgr555To16<DataKind::Rgb565, 11, 1, &Bgr555ToRgb565> {
public:
    const char* Name() const override { return "MMX BGR555>RGB565"; }
};

// 9: BGR555 to RGB555.
class MmxBgr555ToRgb555 final : public MmxBgr555To16<DataKind::Rgb555, 10, 0, &Bgr555ToRgb555> {
public:
    const char* Name() const override { return "MMX BGR555>RGB555"; }
};

// Two 32-bit pixels of BGR555 spread to XRGB8888 with channels times 8.
__m64 SpreadPair(__m64 p) {
    const __m64 r = _mm_slli_pi32(_mm_and_si64(p, _mm_set1_pi32(0x001F)), 19);
    const __m64 g = _mm_slli_pi32(_mm_and_si64(p, _mm_set1_pi32(0x03E0)), 6);
    const __m64 b = _mm_srli_pi32(_mm_and_si64(p, _mm_set1_pi32(0x7C00)), 7);
    return _mm_or_si64(_mm_or_si64(r, g), b);
}

// 10: BGR555 to XRGB8888, 4 pixels a step, written around the caches (an MMX extension).
class MmxExtBgr555ToXrgb8888 final : public FastConverter<DataKind::Xrgb8888, 3, false, 4> {
public:
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        const __m64 zero = _mm_setzero_si64();
        auto* out_row = static_cast<std::uint8_t*>(output.data);
        const auto* in_row = static_cast<const std::uint8_t*>(source.data);
        const std::int32_t groups = output.width / 4;
        for (std::int32_t y = 0; y < output.height; ++y) {
            auto* out = reinterpret_cast<std::uint32_t*>(out_row);
            const auto* in = reinterpret_cast<const std::uint16_t*>(in_row);
            // Non-temporal stores need the 8-byte alignment that a surface row has.
            const bool streamable = (reinterpret_cast<std::uintptr_t>(out) & 7) == 0;
            for (std::int32_t g = 0; g < groups; ++g) {
                const __m64 p = Load64(in + g * 4);
                const __m64 lo = SpreadPair(_mm_unpacklo_pi16(p, zero));
                const __m64 hi = SpreadPair(_mm_unpackhi_pi16(p, zero));
                if (streamable) {
                    _mm_stream_pi(reinterpret_cast<__m64*>(out + g * 4), lo);
                    _mm_stream_pi(reinterpret_cast<__m64*>(out + g * 4 + 2), hi);
                } else {
                    Store64(out + g * 4, lo);
                    Store64(out + g * 4 + 2, hi);
                }
            }
            for (std::int32_t x = groups * 4; x < output.width; ++x)
                out[x] = Bgr555ToXrgbTimes8(in[x]);
            out_row += output.pitch;
            in_row += source.pitch;
        }
        _mm_sfence();
        _mm_empty();
    }
    const char* Name() const override { return "MMX-ext BGR555>XRGB8888"; }
};

__m128i SpreadQuad(__m128i p) {
    const __m128i r = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x001F)), 19);
    const __m128i g = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x03E0)), 6);
    const __m128i b = _mm_srli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x7C00)), 7);
    return _mm_or_si128(_mm_or_si128(r, g), b);
}

// Groups of 8 pixels of one row; Aligned where both rows start on a 16-byte boundary.
template <bool Aligned>
void SpreadRow(std::uint32_t* out, const std::uint16_t* in, std::int32_t groups) {
    const __m128i zero = _mm_setzero_si128();
    for (std::int32_t g = 0; g < groups; ++g) {
        const auto* from = reinterpret_cast<const __m128i*>(in + g * 8);
        const __m128i p = Aligned ? _mm_load_si128(from) : _mm_loadu_si128(from);
        auto* to = reinterpret_cast<__m128i*>(out + g * 8);
        const __m128i lo = SpreadQuad(_mm_unpacklo_epi16(p, zero));
        const __m128i hi = SpreadQuad(_mm_unpackhi_epi16(p, zero));
        if constexpr (Aligned) {
            _mm_store_si128(to, lo);
            _mm_store_si128(to + 1, hi);
        } else {
            _mm_storeu_si128(to, lo);
            _mm_storeu_si128(to + 1, hi);
        }
    }
}

// 11: BGR555 to XRGB8888, 8 pixels a step.
class Sse2Bgr555ToXrgb8888 final : public FastConverter<DataKind::Xrgb8888, 4, false, 4> {
public:
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        auto* out_row = static_cast<std::uint8_t*>(output.data);
        const auto* in_row = static_cast<const std::uint8_t*>(source.data);
        const std::int32_t groups = output.width / 8;
        for (std::int32_t y = 0; y < output.height; ++y) {
            auto* out = reinterpret_cast<std::uint32_t*>(out_row);
            const auto* in = reinterpret_cast<const std::uint16_t*>(in_row);
            const bool aligned =
                ((reinterpret_cast<std::uintptr_t>(out) | reinterpret_cast<std::uintptr_t>(in)) &
                 15) == 0;
            if (aligned)
                SpreadRow<true>(out, in, groups);
            else
                SpreadRow<false>(out, in, groups);
            for (std::int32_t x = groups * 8; x < output.width; ++x)
                out[x] = Bgr555ToXrgbTimes8(in[x]);
            out_row += output.pitch;
            in_row += source.pitch;
        }
    }
    const char* Name() const override { return "SSE2 BGR555>XRGB8888"; }
};

template <class T> platform::ComPtr<PixelFormatConverter> Make() {
    auto* converter = new T();
    converter->AddRef();
    return platform::ComPtr<PixelFormatConverter>::Adopt(converter);
}

} // namespace

platform::ComPtr<PixelFormatConverter> CreateMmxBgr555ToRgb565() {
    return Make<MmxBgr555ToRgb565>();
}
platform::ComPtr<PixelFormatConverter> CreateMmxBgr555ToRgb555() {
    return Make<MmxBgr555ToRgb555>();
}
platform::ComPtr<PixelFormatConverter> CreateMmxExtBgr555ToXrgb8888() {
    return Make<MmxExtBgr555ToXrgb8888>();
}
platform::ComPtr<PixelFormatConverter> CreateSse2Bgr555ToXrgb8888() {
    return Make<Sse2Bgr555ToXrgb8888>();
}

} // namespace vorlan::output
#endif
