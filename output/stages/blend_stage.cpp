// BlendStage: the row copy and the blend by constant, per-pixel or combined alpha.
#include "output/stages/blend_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"

#include <cstring>

namespace vorlan::output {
namespace {

// A rounded divide by 255 of s × a + d × (255 − a).
constexpr std::uint8_t Mix(int s, int d, int a) {
    return static_cast<std::uint8_t>((((s - d) * a + d * 255 + 128) * 257) >> 16);
}

template <int Mode> // 0: constant alpha, 1: per-pixel alpha, 2: both
void BlendRows(const DataDesc& source, const DataDesc& output, Overlap size, int k) {
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* from = RowOf(source, y);
        std::uint8_t* to = RowOf(output, y);
        for (std::int32_t x = 0; x < size.width; ++x, from += 4, to += 4) {
            int a = k;
            if constexpr (Mode == 1)
                a = from[3];
            if constexpr (Mode == 2)
                a = ((from[3] * k + 128) * 257) >> 16;
            to[0] = Mix(from[0], to[0], a);
            to[1] = Mix(from[1], to[1], a);
            to[2] = Mix(from[2], to[2], a);
            to[3] = 255;
        }
    }
}

} // namespace

HResult BlendStage::Create(BlendStage** out) {
    return shell::CreateComObject(out);
}

HResult BlendStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    DataDesc source, output;
    const HResult hr = PrepareStageOutput(out, in, request, source, output);
    if (shell::Failed(hr))
        return hr;
    if (!IsPicture(source) || !IsPicture(output))
        return shell::result::InvalidArg;
    const Overlap size = OverlapOf(source, output);
    const bool pixel_alpha = m_pixel_alpha && source.bytes_per_pixel == 4;
    if (!m_constant_alpha && !pixel_alpha) {
        if (output.bytes_per_pixel != source.bytes_per_pixel)
            return shell::result::InvalidArg;
        if (source.data == output.data && source.pitch == output.pitch)
            return shell::result::Ok; // a copy onto itself
        const std::size_t row_bytes = static_cast<std::size_t>(size.width) * source.bytes_per_pixel;
        for (std::int32_t y = 0; y < size.height; ++y)
            std::memcpy(RowOf(output, y), RowOf(source, y), row_bytes);
        return shell::result::Ok;
    }
    if (source.bytes_per_pixel != 4 || output.bytes_per_pixel != 4)
        return shell::result::InvalidArg;
    if (m_constant_alpha && pixel_alpha)
        BlendRows<2>(source, output, size, m_alpha);
    else if (pixel_alpha)
        BlendRows<1>(source, output, size, m_alpha);
    else
        BlendRows<0>(source, output, size, m_alpha);
    return shell::result::Ok;
}

} // namespace vorlan::output
