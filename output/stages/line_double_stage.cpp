// LineDoubleStage: two row copies per source row.
#include "output/stages/line_double_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"

#include <cstring>

namespace vorlan::output {

// Doubles a picture's height by copying each source row to output rows 2y and 2y + 1. Process asks
// PrepareStageOutput for twice the height, checks both descriptors, then copies.
HResult LineDoubleStage::Create(LineDoubleStage** out) {
    return platform::CreateComObject(out);
}

HResult LineDoubleStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    DataDesc source, output;
    const HResult hr = PrepareStageOutput(out, in, request, source, output, 1, 2);
    if (platform::Failed(hr))
        return hr;
    if (output.bytes_per_pixel != source.bytes_per_pixel || !IsPicture(source) ||
        !IsPicture(output))
        return platform::result::InvalidArg;
    // The output height is halved, rounding down: 401 output rows take at most 200 source rows, so
    // row 2y + 1 stays inside.
    const Overlap size = OverlapOf(source, output, 1, 2);
    const std::size_t row_bytes = static_cast<std::size_t>(size.width) * source.bytes_per_pixel;
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::memcpy(RowOf(output, 2 * y), RowOf(source, y), row_bytes);
        std::memcpy(RowOf(output, 2 * y + 1), RowOf(source, y), row_bytes);
    }
    return platform::result::Ok;
}

} // namespace vorlan::output
