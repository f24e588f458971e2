// BlendStage: the row copy and the blend by constant, per-pixel or combined alpha.
#include "output/stages/blend_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"

#include <cstring>

namespace vorlan::output {
namespace {

// A rounded divide by 255 of s × a + d × (255 − a).
constexpr std::uint8_t Mix(std::uint32_t s, std::uint32_t d, int a) {
    // Signed, because si - di can be negative; the whole sum is s × a + d × (255 − a) + 128 and
    // never below zero. With s 200, d 100 and a 128 it is 38428, and × 257 >> 16 gives 150.
    const int si = static_cast<int>(s), di = static_cast<int>(d);
    return static_cast<std::uint8_t>((((si - di) * a + di * 255 + 128) * 257) >> 16);
}

// The blended pixel; byte 3 becomes 255. Alpha 0 and 255 are most of a text image.
inline std::uint32_t MixPixel(std::uint32_t s, std::uint32_t d, int a) {
    if (a == 0)
        return d | 0xFF000000u;
    if (a == 255)
        return s | 0xFF000000u;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::uint32_t{Mix((s >> shift) & 255, (d >> shift) & 255, a)} << shift;
    return out;
}

// The mode is a template argument so that the choice of alpha is settled at compile time, not once
// per pixel.
template <int Mode> // 0: constant alpha, 1: per-pixel alpha, 2: both
void BlendRows(const DataDesc& source, const DataDesc& output, Overlap size, int k) {
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* from = RowOf(source, y);
        std::uint8_t* to = RowOf(output, y);
        for (std::int32_t x = 0; x < size.width; ++x, from += 4, to += 4) {
            std::uint32_t s, d;
            // Copying through memcpy lets rows start at any address.
            std::memcpy(&s, from, 4);
            std::memcpy(&d, to, 4);
            int a = k;
            if constexpr (Mode == 1)
                a = static_cast<int>(s >> 24);
            // The product of both alphas, divided by 255 with rounding: 128 and 128 give 64.
            if constexpr (Mode == 2)
                a = ((static_cast<int>(s >> 24) * k + 128) * 257) >> 16;
            const std::uint32_t out = MixPixel(s, d, a);
            std::memcpy(to, &out, 4);
        }
    }
}

} // namespace

HResult BlendStage::Create(BlendStage** out) {
    return platform::CreateComObject(out);
}

// Gets its two descriptors from PrepareStageOutput, then either copies rows or picks one BlendRows
// mode.
HResult BlendStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    DataDesc source, output;
    const HResult hr = PrepareStageOutput(out, in, request, source, output);
    if (platform::Failed(hr))
        return hr;
    if (!IsPicture(source) || !IsPicture(output))
        return platform::result::InvalidArg;
    const Overlap size = OverlapOf(source, output);
    // Per-pixel alpha needs the fourth byte, so for other pixel sizes the setting is ignored.
    const bool pixel_alpha = m_pixel_alpha && source.bytes_per_pixel == 4;
    if (!m_constant_alpha && !pixel_alpha) {
        if (output.bytes_per_pixel != source.bytes_per_pixel)
            return platform::result::InvalidArg;
        // An in-place request makes both descriptors the same memory, and memcpy must not be given
        // overlapping ranges.
        if (source.data == output.data && source.pitch == output.pitch)
            return platform::result::Ok; // a copy onto itself
        // Rows are copied singly because the two pitches may differ; bytes beyond the shared width
        // stay as they were.
        const std::size_t row_bytes = static_cast<std::size_t>(size.width) * source.bytes_per_pixel;
        for (std::int32_t y = 0; y < size.height; ++y)
            std::memcpy(RowOf(output, y), RowOf(source, y), row_bytes);
        return platform::result::Ok;
    }
    // Reached only when some alpha is in use, so constant alpha on a 16-bit picture ends here.
    if (source.bytes_per_pixel != 4 || output.bytes_per_pixel != 4)
        return platform::result::InvalidArg;
    if (m_constant_alpha && pixel_alpha)
        BlendRows<2>(source, output, size, m_alpha);
    else if (pixel_alpha)
        BlendRows<1>(source, output, size, m_alpha);
    else
        BlendRows<0>(source, output, size, m_alpha);
    return platform::result::Ok;
}

} // namespace vorlan::output
