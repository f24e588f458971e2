// VideoSourceStage: lending the frame surface and handing on the finished frame.
#include "output/video/video_source_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"
#include "ppu/video_frame.h"

#include <cstring>

namespace vorlan::output {

// Keeps one surface for the life of the stage and reuses it for each frame. GetFrameSurface sizes
// it and lends its pixels, SetFrameInfo stores the view and field once drawing is done, and
// Process hands the surface on, through the weave if the frame is interlaced.
HResult VideoSourceStage::Create(VideoSourceStage** out) {
    return platform::CreateComObject(out);
}

HResult VideoSourceStage::FinalConstruct() {
    const HResult hr = ClippedSurface::Create(m_frame.Put());
    if (platform::Failed(hr))
        return hr;
    return InterlaceStage::Create(m_interlace.Put());
}

void VideoSourceStage::GetFrameSurface(ppu::VideoFrame& frame) {
    m_frame->SetKind(DataKind::Bgr555);
    // Sized before Pixels and Pitch are read, so the record describes the surface as it is after
    // the change.
    m_frame->SetSize(frame.width, frame.height, 2);
    frame.pixels = static_cast<std::uint16_t*>(m_frame->Pixels());
    frame.pitch = m_frame->Pitch();
    frame.pixel_size = 2;
}

void VideoSourceStage::SetFrameInfo(const ppu::VideoFrame& frame) {
    m_frame->SetViewSize(frame.width, frame.height);
    m_interlaced = frame.interlace;
    m_field = frame.field;
}

void VideoSourceStage::ClearFrame() {
    if (m_frame->Pixels())
        std::memset(m_frame->Pixels(), 0, m_frame->Size());
}

HResult VideoSourceStage::Process(IDataBuffer** out, IDataBuffer*, const StageRequest* request) {
    if (!out)
        return platform::result::Pointer;
    // Takes a second reference, so m_frame keeps its own whatever becomes of held.
    platform::ComPtr<IDataBuffer> held(m_frame.Get());
    if (m_interlaced) {
        m_interlace->SetField(m_field);
        ApplyStage(held, m_interlace.Get(), request);
    }
    PutInSlot(out, held.Get());
    return platform::result::Ok;
}

} // namespace vorlan::output
