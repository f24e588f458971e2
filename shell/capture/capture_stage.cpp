/*
 * Forwards each frame unchanged and, when a capture is pending, keeps a converted copy of it.
 * Process fills the out slot first, then takes the frame lock, clears the request and lets
 * CaptureFrame convert, perhaps double, and store the picture. The converters, scaler and surface
 * come from FinalConstruct, which must have succeeded before a capture runs.
 */
#include "shell/capture/capture_stage.h"

#include "output/stages/picture_checks.h"
#include "shell/capture/capture_rules.h"

namespace vorlan::shell {

using platform::HResult;
namespace result = platform::result;

using output::DataDesc;
using output::DataKind;
using output::IDataBuffer;
using output::StageRequest;

HResult CaptureStage::FinalConstruct() {
    HResult hr = output::ConverterRegistry::Create(m_converters.Put());
    if (platform::Succeeded(hr))
        hr = output::NearestScaler::Create(m_scaler.Put());
    if (platform::Succeeded(hr))
        hr = output::ImageSurface::Create(m_surface.Put());
    return hr;
}

HResult CaptureStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!in)
        return result::Pointer;
    if (out)
        output::PutInSlot(out, in);
    std::lock_guard lock(m_frame_lock);
    // The flag starts out true, so the first frame is captured without RequestCapture.
    if (!m_requested)
        return result::Ok;
    // Cleared before the attempt, so a frame that fails is not followed by a retry on every later
    // one.
    m_requested = false;
    return CaptureFrame(in);
}

HResult CaptureStage::CaptureFrame(IDataBuffer* in) {
    DataDesc source;
    if (platform::Failed(in->GetDesc(&source)) || !output::IsPicture(source))
        return result::Fail;

    StageRequest to_xrgb;
    to_xrgb.flags = output::request_flags::NewObject;
    to_xrgb.target = {DataKind::Xrgb8888, nullptr, source.width, source.height, 0, 4};
    platform::ComPtr<IDataBuffer> converted;
    if (m_converters->Process(converted.Put(), in, &to_xrgb) != result::Ok || !converted)
        return result::Fail;

    platform::ComPtr<IDataBuffer> picture = std::move(converted);
    // 640 by 240 is doubled to 480 lines, as 640 exceeds 3 * 240 / 2 = 360; 320 by 240 is not.
    if (NeedsDoubling(static_cast<std::uint32_t>(source.width),
                      static_cast<std::uint32_t>(source.height))) {
        StageRequest doubled;
        doubled.flags = output::request_flags::NewObject;
        doubled.target = {DataKind::Xrgb8888, nullptr, source.width, source.height * 2, 0, 4};
        platform::ComPtr<IDataBuffer> scaled;
        if (m_scaler->Process(scaled.Put(), picture.Get(), &doubled) != result::Ok || !scaled)
            return result::Fail;
        picture = std::move(scaled);
    }

    m_surface->CopyFrom(picture.Get());
    DataDesc kept;
    if (platform::Failed(m_surface->GetDesc(&kept)) || kept.kind != DataKind::Xrgb8888)
        return result::Fail;
    // Stays set from here on; later captures overwrite the same surface.
    m_captured = true;
    OnFrameCaptured();
    return result::Ok;
}

// Several requests before the next frame give one capture.
void CaptureStage::RequestCapture() {
    std::lock_guard lock(m_frame_lock);
    m_requested = true;
}

bool CaptureStage::IsCaptureRequested() {
    std::lock_guard lock(m_frame_lock);
    return m_requested;
}

} // namespace vorlan::shell
