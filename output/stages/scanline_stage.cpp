// ScanlineStage: the darkening and the row loops at both widths, 16 bytes a step where SSE2
// is there and one pixel at a time for the rest of a row.
#include "output/stages/scanline_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"
#include "output/stages/private/sse2_doubling.h"

namespace vorlan::output {
namespace {

// Shifting the whole pixel right by two divides all channels by four at once, and the mask drops
// the bits that slid down from the channel above. For XRGB8888, 0xFF8040 shifts to 0x3FE010, masks
// to 0x3F2010 and leaves 0xC06030. The mask is zero in the top byte, so that byte passes through
// unchanged.
template <class Pixel> Pixel Darken(Pixel v, Pixel mask) {
    return static_cast<Pixel>(v - ((v >> 2) & mask));
}

template <class Pixel>
void DrawPixels(const Pixel* from, Pixel* bright, Pixel* dark, std::int32_t first,
                std::int32_t width, Pixel mask, bool keep_width) {
    // Here first and width count source pixels. When DrawGroups has already covered the row, first
    // equals width and nothing is drawn.
    for (std::int32_t x = first; x < width; ++x) {
        const Pixel v = from[x];
        const Pixel d = Darken(v, mask);
        if (keep_width) {
            bright[x] = v;
            dark[x] = d;
        } else {
            bright[2 * x] = bright[2 * x + 1] = v;
            dark[2 * x] = dark[2 * x + 1] = d;
        }
    }
}

#ifdef __SSE2__
// 16 bytes of source a step: four 32-bit or eight 16-bit pixels. No channel borrows from its
// neighbour (a quarter of it is taken away), so one subtraction per lane darkens them all.
template <class Pixel>
std::int32_t DrawGroups(const Pixel* from, Pixel* bright, Pixel* dark, std::int32_t width,
                        Pixel mask, bool keep_width) {
    // A step counts source pixels: four for 32-bit pixels, eight for 16-bit ones.
    constexpr std::int32_t step = 16 / sizeof(Pixel);
    // The division rounds down so that no load reads past the row. Ten 32-bit pixels make two
    // groups, and DrawPixels gets the last two.
    const std::int32_t groups = width / step;
    const __m128i masks = sizeof(Pixel) == 4 ? _mm_set1_epi32(static_cast<int>(mask))
                                             : _mm_set1_epi16(static_cast<short>(mask));
    const auto store = [](Pixel* to, __m128i v) {
        // The unaligned load and store accept any address, so neither the row starts nor the pitch
        // has to be a multiple of 16.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
    };
    for (std::int32_t g = 0; g < groups; ++g) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + step * g));
        __m128i d;
        if constexpr (sizeof(Pixel) == 4)
            d = _mm_sub_epi32(v, _mm_and_si128(_mm_srli_epi32(v, 2), masks));
        else
            d = _mm_sub_epi16(v, _mm_and_si128(_mm_srli_epi16(v, 2), masks));
        if (keep_width) {
            store(bright + step * g, v);
            store(dark + step * g, d);
            continue;
        }
        // One loaded register becomes two stored ones per output row, hence the offsets in units
        // of 2 * step. With 32-bit pixels, group 1 reads source pixels 4 to 7 and fills output
        // pixels 8 to 15.
        __m128i v_low, v_high, d_low, d_high;
        DoublePixels<Pixel>(v, v_low, v_high);
        DoublePixels<Pixel>(d, d_low, d_high);
        store(bright + 2 * step * g, v_low);
        store(bright + 2 * step * g + step, v_high);
        store(dark + 2 * step * g, d_low);
        store(dark + 2 * step * g + step, d_high);
    }
    // Counted in source pixels even when the output is doubled, because DrawPixels uses it as its
    // first source index.
    return groups * step;
}
#endif

template <class Pixel>
void DrawScanlines(const DataDesc& source, const DataDesc& output, Overlap size, Pixel mask,
                   bool keep_width) {
    for (std::int32_t y = 0; y < size.height; ++y) {
        const auto* from = reinterpret_cast<const Pixel*>(RowOf(source, y));
        auto* bright = reinterpret_cast<Pixel*>(RowOf(output, 2 * y));
        auto* dark = reinterpret_cast<Pixel*>(RowOf(output, 2 * y + 1));
        // Without SSE2 this stays 0 and DrawPixels draws the whole row.
        std::int32_t first = 0;
#ifdef __SSE2__
        first = DrawGroups(from, bright, dark, size.width, mask, keep_width);
#endif
        DrawPixels(from, bright, dark, first, size.width, mask, keep_width);
    }
}

} // namespace

HResult ScanlineStage::Create(ScanlineStage** out) {
    return platform::CreateComObject(out);
}

HResult ScanlineStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    // The factor has to agree with the keep_width flag passed to the loops, because it sizes both
    // the output and the overlap they run over.
    const std::int32_t width_factor = m_keep_width ? 1 : 2;
    DataDesc source, output;
    const HResult hr = PrepareStageOutput(out, in, request, source, output, width_factor, 2);
    if (platform::Failed(hr))
        return hr;
    const std::int32_t bytes = source.bytes_per_pixel;
    if (bytes != 2 && bytes != 4)
        return platform::result::InvalidArg;
    if (source.kind != DataKind::Xrgb8888 && source.kind != DataKind::Rgb565 &&
        source.kind != DataKind::Rgb555)
        return platform::result::Ok;
    // The loops pick their pixel type by size and their mask by kind, so both must tell the same
    // story: an RGB565 descriptor with 4 bytes a pixel is refused. The output must match too, as
    // one pixel type walks both buffers.
    const std::int32_t kind_bytes = source.kind == DataKind::Xrgb8888 ? 4 : 2;
    if (bytes != kind_bytes || output.bytes_per_pixel != bytes || !IsPicture(source) ||
        !IsPicture(output))
        return platform::result::InvalidArg;

    // Both sizes count source pixels and rows; the loops multiply by two themselves when they
    // index the output.
    const Overlap size = OverlapOf(source, output, width_factor, 2);
    if (bytes == 4) {
        DrawScanlines<std::uint32_t>(source, output, size, DarkMaskXrgb8888, m_keep_width);
        return platform::result::Ok;
    }
    // Only the two 16-bit kinds get here, since XRGB8888 has been held to 4 bytes above.
    const auto mask = static_cast<std::uint16_t>(source.kind == DataKind::Rgb565 ? DarkMaskRgb565
                                                                                 : DarkMaskRgb555);
    DrawScanlines<std::uint16_t>(source, output, size, mask, m_keep_width);
    return platform::result::Ok;
}

} // namespace vorlan::output
