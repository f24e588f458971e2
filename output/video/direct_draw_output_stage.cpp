// DirectDrawOutputStage: the target description and the checks before a blit, since the device
// reads rows of the display's pixel size whatever the picture holds.
#include "output/video/direct_draw_output_stage.h"

#include "output/stages/picture_checks.h"

#include <algorithm>
#include <string>

namespace vorlan::output {

// Ends the chain: describes what the display wants, converts a picture of another format and blits
// the result. The blit takes a bare pointer and pitch, so Process checks first that the kind and
// pixel size agree. Two memories keep repeated failures quiet: m_skip_reported lasts until a blit
// succeeds, the logged reasons until a display is set.
DataKind KindOfColorFormat(DisplayColorFormat format) {
    switch (format) {
    case DisplayColorFormat::Rgb888: return DataKind::Rgb888;
    case DisplayColorFormat::Xrgb8888: return DataKind::Xrgb8888;
    case DisplayColorFormat::Rgb555: return DataKind::Rgb555;
    case DisplayColorFormat::Rgb565: return DataKind::Rgb565;
    case DisplayColorFormat::None: break;
    }
    return DataKind::None;
}

std::int32_t BytesPerPixelOf(DataKind kind) {
    switch (kind) {
    case DataKind::Xrgb8888: return 4;
    case DataKind::Rgb888: return 3;
    case DataKind::Rgb565:
    case DataKind::Rgb555:
    case DataKind::Bgr555: return 2;
    case DataKind::ValueList:
    case DataKind::None: break;
    }
    return 0;
}

HResult DirectDrawOutputStage::Create(DirectDrawOutputStage** out) {
    return platform::CreateComObject(out);
}

HResult DirectDrawOutputStage::GetTargetDesc(DataDesc* desc) const {
    if (!desc)
        return platform::result::Pointer;
    if (!m_display)
        return platform::result::Fail;
    const DisplayTargetInfo info = m_display->TargetInfo();
    desc->kind = KindOfColorFormat(info.color_format);
    desc->data = nullptr;
    desc->width = info.width;
    desc->height = info.height;
    desc->bytes_per_pixel = info.bytes_per_pixel;
    return platform::result::Ok;
}

void DirectDrawOutputStage::Skip(const char* why) {
    // One report covers a whole run of skipped frames, even if the reason changes within it.
    if (m_skip_reported)
        return;
    m_skip_reported = true;
    m_display->ReportSkippedFrame(why);
    // Reasons are compared by address, not by text, and the pointers are kept, so callers must
    // pass string literals or other text that stays in place.
    if (!m_log ||
        std::find(m_logged_reasons.begin(), m_logged_reasons.end(), why) != m_logged_reasons.end())
        return;
    m_logged_reasons.push_back(why);
    m_log((std::string("Video output: frame skipped: ") + why + "\n").c_str());
}

HResult DirectDrawOutputStage::Process(IDataBuffer**, IDataBuffer* in, const StageRequest*) {
    DataDesc frame;
    if (!m_display || !in || platform::Failed(in->GetDesc(&frame)) || !frame.data)
        return platform::result::Ok;
    DataDesc target;
    // Cannot fail here, since the display was checked above.
    GetTargetDesc(&target);
    // An Rgb565 picture that claims 4 bytes a pixel is refused, as its kind takes 2.
    const bool fits = IsPicture(frame) && BytesPerPixelOf(frame.kind) == frame.bytes_per_pixel;
    if (!fits) {
        Skip("the picture's sizes do not describe its rows");
        return platform::result::Ok;
    }
    platform::ComPtr<IDataBuffer> shown(in);
    if (frame.kind != target.kind || frame.bytes_per_pixel != target.bytes_per_pixel) {
        // Asked before converting, so that a pair without a converter gets its own reason. A
        // target whose pixel size contradicts its kind is refused too, because converted rows
        // would not match what the device reads.
        if (target.kind == DataKind::None || !m_registry->Choose(target.kind, frame.kind) ||
            BytesPerPixelOf(target.kind) != target.bytes_per_pixel) {
            Skip("no converter turns the picture into the display's format");
            return platform::result::Ok;
        }
        const StageRequest request{0, target};
        platform::ComPtr<IDataBuffer> converted;
        // GetDesc overwrites frame, so the blit below uses the converted picture's pointer, pitch
        // and size.
        if (platform::Failed(m_registry->Process(converted.Put(), in, &request)) || !converted ||
            platform::Failed(converted->GetDesc(&frame)) || !IsPicture(frame)) {
            Skip("the conversion to the display's format failed");
            return platform::result::Ok;
        }
        // Keeps the converted buffer, which frame now points into, alive until the blit.
        shown = converted;
    }
    if (m_display->BlitFrame(frame.data, frame.pitch, frame.width, frame.height))
        m_skip_reported = false;
    return platform::result::Ok;
}

} // namespace vorlan::output
