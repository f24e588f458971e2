// InterlaceStage: the weave and the previous field it keeps.
#include "output/video/interlace_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"

#include <cstring>

namespace vorlan::output {

// Builds a full frame from two fields: the source fills every other row of an output twice as
// tall, and the field kept from the call before fills the rows between. SetField has to come
// before Process, as it picks the rows. The source replaces the kept field last, since the weave
// still reads the old one.
HResult InterlaceStage::Create(InterlaceStage** out) {
    return platform::CreateComObject(out);
}

HResult InterlaceStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    DataDesc source, output;
    const HResult hr = PrepareStageOutput(out, in, request, source, output, 1, 2);
    if (platform::Failed(hr))
        return hr;
    if (!IsPicture(source) || !IsPicture(output) ||
        output.bytes_per_pixel != source.bytes_per_pixel)
        return platform::result::InvalidArg;

    // A resized previous field holds whatever its new buffer held: weave black instead.
    if (m_previous->SetSize(source.width, source.height, source.bytes_per_pixel) &&
        m_previous->Pixels())
        std::memset(m_previous->Pixels(), 0, m_previous->Size());
    DataDesc previous;
    if (platform::Failed(m_previous->GetDesc(&previous)))
        return platform::result::OutOfMemory;
    m_previous->SetKind(source.kind);

    const Overlap size = OverlapOf(source, output, 1, 2);
    const std::size_t row_bytes = static_cast<std::size_t>(size.width) * source.bytes_per_pixel;
    // With field 0, source row 3 goes to row 6 and previous row 3 to row 7; with any other field
    // they swap.
    const std::int32_t current_row = m_field == 0 ? 0 : 1;
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::memcpy(RowOf(output, 2 * y + current_row), RowOf(source, y), row_bytes);
        std::memcpy(RowOf(output, 2 * y + 1 - current_row), RowOf(previous, y), row_bytes);
    }
    // The whole source is kept, not just the overlap, so a small output now does not leave old
    // rows for a larger one next time.
    const std::size_t source_row_bytes =
        static_cast<std::size_t>(source.width) * source.bytes_per_pixel;
    for (std::int32_t y = 0; y < source.height; ++y)
        std::memcpy(RowOf(previous, y), RowOf(source, y), source_row_bytes);
    return platform::result::Ok;
}

} // namespace vorlan::output
