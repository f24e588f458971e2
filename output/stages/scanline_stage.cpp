// ScanlineStage: the darkening and the row loops at both widths.
#include "output/stages/scanline_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"

namespace vorlan::output {
namespace {

template <class Pixel>
void DrawScanlines(const DataDesc& source, const DataDesc& output, Overlap size, Pixel mask,
                   bool keep_width) {
    for (std::int32_t y = 0; y < size.height; ++y) {
        const auto* from = reinterpret_cast<const Pixel*>(RowOf(source, y));
        auto* bright = reinterpret_cast<Pixel*>(RowOf(output, 2 * y));
        auto* dark = reinterpret_cast<Pixel*>(RowOf(output, 2 * y + 1));
        for (std::int32_t x = 0; x < size.width; ++x) {
            const Pixel v = from[x];
            const Pixel d = static_cast<Pixel>(v - ((v >> 2) & mask));
            if (keep_width) {
                bright[x] = v;
                dark[x] = d;
            } else {
                bright[2 * x] = bright[2 * x + 1] = v;
                dark[2 * x] = dark[2 * x + 1] = d;
            }
        }
    }
}

} // namespace

HResult ScanlineStage::Create(ScanlineStage** out) {
    return shell::CreateComObject(out);
}

HResult ScanlineStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    const std::int32_t width_factor = m_keep_width ? 1 : 2;
    DataDesc source, output;
    const HResult hr = PrepareStageOutput(out, in, request, source, output, width_factor, 2);
    if (shell::Failed(hr))
        return hr;
    const std::int32_t bytes = source.bytes_per_pixel;
    if (bytes != 2 && bytes != 4)
        return shell::result::InvalidArg;
    if (source.kind != DataKind::Xrgb8888 && source.kind != DataKind::Rgb565 &&
        source.kind != DataKind::Rgb555)
        return shell::result::Ok;
    const std::int32_t kind_bytes = source.kind == DataKind::Xrgb8888 ? 4 : 2;
    if (bytes != kind_bytes || output.bytes_per_pixel != bytes || !IsPicture(source) ||
        !IsPicture(output))
        return shell::result::InvalidArg;

    const Overlap size = OverlapOf(source, output, width_factor, 2);
    if (bytes == 4) {
        DrawScanlines<std::uint32_t>(source, output, size, DarkMaskXrgb8888, m_keep_width);
        return shell::result::Ok;
    }
    const auto mask = static_cast<std::uint16_t>(source.kind == DataKind::Rgb565 ? DarkMaskRgb565
                                                                                 : DarkMaskRgb555);
    DrawScanlines<std::uint16_t>(source, output, size, mask, m_keep_width);
    return shell::result::Ok;
}

} // namespace vorlan::output
