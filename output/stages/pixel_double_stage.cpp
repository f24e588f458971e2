// PixelDoubleStage: the plain loop and the MMX-extension and SSE2 loops. The wide paths work
// on whole groups inside a row and finish the row one pixel at a time, so nothing is read or
// written past a row's width (an output may be a caller's view without padding).
#include "output/stages/pixel_double_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"
#include "output/stages/private/sse2_doubling.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
// Defined for x86 targets only; it brings in the wide loops and their branches in ChoosePath and
// Process. Other targets build with the plain loop alone.
#define VORLAN_PIXEL_DOUBLE_SIMD 1
#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>
#endif

namespace vorlan::output {
namespace {

// Doubles the source pixels from first up to width into two output rows. The plain path starts at
// 0; the wide loops pass the first pixel their groups did not cover.
template <class Pixel>
void DoublePlain(const Pixel* from, Pixel* top, Pixel* bottom, std::int32_t first,
                 std::int32_t width) {
    for (std::int32_t x = first; x < width; ++x) {
        const Pixel v = from[x];
        // Source pixel 5 fills columns 10 and 11 of both rows.
        top[2 * x] = top[2 * x + 1] = v;
        bottom[2 * x] = bottom[2 * x + 1] = v;
    }
}

template <class Pixel>
void DoubleRowsPlain(const DataDesc& source, const DataDesc& output, Overlap size) {
    for (std::int32_t y = 0; y < size.height; ++y) {
        DoublePlain(reinterpret_cast<const Pixel*>(RowOf(source, y)),
                    reinterpret_cast<Pixel*>(RowOf(output, 2 * y)),
                    reinterpret_cast<Pixel*>(RowOf(output, 2 * y + 1)), 0, size.width);
    }
}

#ifdef VORLAN_PIXEL_DOUBLE_SIMD
__m64 Load64(const void* p) {
    // Loading through memcpy asks no alignment of the source.
    __m64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// A non-temporal store: the doubled frame is not read again before the next stage.
void Stream64(void* p, __m64 v) {
    _mm_stream_pi(static_cast<__m64*>(p), v);
}

// 64 bits of source a step: two 32-bit or four 16-bit pixels.
template <class Pixel>
void DoubleMmxExtensions(const DataDesc& source, const DataDesc& output, Overlap size) {
    constexpr std::int32_t step = 8 / sizeof(Pixel);
    // Only whole groups count: a row of seven 16-bit pixels has one group of four, and DoublePlain
    // does pixels 4 to 6.
    const std::int32_t groups = size.width / step;
    for (std::int32_t y = 0; y < size.height; ++y) {
        const auto* from = reinterpret_cast<const Pixel*>(RowOf(source, y));
        auto* top = reinterpret_cast<Pixel*>(RowOf(output, 2 * y));
        auto* bottom = reinterpret_cast<Pixel*>(RowOf(output, 2 * y + 1));
        for (std::int32_t g = 0; g < groups; ++g) {
            const __m64 p = Load64(from + step * g);
            __m64 low, high;
            if constexpr (sizeof(Pixel) == 4) {
                // Interleaving a register with itself repeats its pixels: A B becomes A A in low
                // and B B in high.
                low = _mm_unpacklo_pi32(p, p);
                high = _mm_unpackhi_pi32(p, p);
            } else {
                // Four 16-bit pixels A B C D become A A B B and C C D D.
                low = _mm_unpacklo_pi16(p, p);
                high = _mm_unpackhi_pi16(p, p);
            }
            Stream64(top + 2 * step * g, low);
            Stream64(top + 2 * step * g + step, high);
            Stream64(bottom + 2 * step * g, low);
            Stream64(bottom + 2 * step * g + step, high);
        }
        DoublePlain(from, top, bottom, groups * step, size.width);
    }
    // Non-temporal stores are weakly ordered; the fence puts them ahead of any store that follows.
    _mm_sfence();
    // MMX registers share the x87 register file, so its state must be cleared before later x87
    // floating-point code runs. It comes after the last MMX use, once for the picture.
    _mm_empty();
}

// Four 32-bit pixels a step, aligned loads and stores (the caller checked the alignment).
void Double32Sse2(const DataDesc& source, const DataDesc& output, Overlap size) {
    // A width of 10 gives two groups, and DoublePlain finishes pixels 8 and 9.
    const std::int32_t groups = size.width / 4;
    for (std::int32_t y = 0; y < size.height; ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(RowOf(source, y));
        auto* top = reinterpret_cast<std::uint32_t*>(RowOf(output, 2 * y));
        auto* bottom = reinterpret_cast<std::uint32_t*>(RowOf(output, 2 * y + 1));
        for (std::int32_t g = 0; g < groups; ++g) {
            // This load and the stores below fault on an address that is not a multiple of 16.
            // Each step moves 16 bytes in the source and 32 in the output, so an aligned row start
            // keeps every group aligned.
            const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(from + 4 * g));
            __m128i low, high;
            DoublePixels<std::uint32_t>(p, low, high);
            _mm_store_si128(reinterpret_cast<__m128i*>(top + 8 * g), low);
            _mm_store_si128(reinterpret_cast<__m128i*>(top + 8 * g + 4), high);
            _mm_store_si128(reinterpret_cast<__m128i*>(bottom + 8 * g), low);
            _mm_store_si128(reinterpret_cast<__m128i*>(bottom + 8 * g + 4), high);
        }
        DoublePlain(from, top, bottom, groups * 4, size.width);
    }
}
#endif

// The pitch counts as well as the data pointer, since row y starts at y × pitch: with a pitch of
// 1288, row 1 would be 8 bytes off.
bool IsAligned16(const DataDesc& desc) {
    return (reinterpret_cast<std::uintptr_t>(desc.data) & 15) == 0 && (desc.pitch & 15) == 0;
}

} // namespace

HResult PixelDoubleStage::Create(PixelDoubleStage** out) {
    return platform::CreateComObject(out, shell::CpuFeatures::Detected());
}

HResult PixelDoubleStage::Create(PixelDoubleStage** out, const shell::CpuFeatureSet& features) {
    return platform::CreateComObject(out, features);
}

// Tried from the strictest path to the loosest. 16-bit pixels and unaligned 32-bit pictures go to
// the MMX-extension loop when the processor has it, even where SSE2 is present.
PixelDoubleStage::Path PixelDoubleStage::ChoosePath(const DataDesc& source,
                                                    const DataDesc& output) const {
#ifdef VORLAN_PIXEL_DOUBLE_SIMD
    if (source.bytes_per_pixel == 4 && m_features.sse2 && IsAligned16(source) &&
        IsAligned16(output))
        return Path::Sse2;
    if (m_features.mmx_extensions)
        return Path::MmxExtensions;
#else
    (void)source;
    (void)output;
#endif
    return Path::Plain;
}

// Obtains the output at twice the size, checks both descriptors, then runs the loop ChoosePath
// names for them.
HResult PixelDoubleStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    DataDesc source, output;
    const HResult hr = PrepareStageOutput(out, in, request, source, output, 2, 2);
    if (platform::Failed(hr))
        return hr;
    const std::int32_t bytes = source.bytes_per_pixel;
    // The loops exist for 2- and 4-byte pixels and use one pixel type for both pictures, so this
    // must come before the switch.
    if ((bytes != 2 && bytes != 4) || output.bytes_per_pixel != bytes || !IsPicture(source) ||
        !IsPicture(output))
        return platform::result::InvalidArg;
    // Counted in source pixels: an output 641 wide allows 320, whose last write is column 639, and
    // column 640 is left alone.
    const Overlap size = OverlapOf(source, output, 2, 2);

    switch (ChoosePath(source, output)) {
    case Path::Plain:
        if (bytes == 4)
            DoubleRowsPlain<std::uint32_t>(source, output, size);
        else
            DoubleRowsPlain<std::uint16_t>(source, output, size);
        break;
#ifdef VORLAN_PIXEL_DOUBLE_SIMD
    case Path::MmxExtensions:
        if (bytes == 4)
            DoubleMmxExtensions<std::uint32_t>(source, output, size);
        else
            DoubleMmxExtensions<std::uint16_t>(source, output, size);
        break;
    case Path::Sse2: Double32Sse2(source, output, size); break;
#else
    // ChoosePath returns only Plain in this build; the labels keep the switch complete over the
    // enum.
    case Path::MmxExtensions:
    case Path::Sse2: break;
#endif
    }
    return platform::result::Ok;
}

} // namespace vorlan::output
