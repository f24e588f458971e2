// OsdStage: the lifetime and the fade of the last quarter.
#include "output/text/osd_stage.h"

namespace vorlan::output {

HResult OsdStage::Create(OsdStage** out, std::shared_ptr<TextRenderer> renderer) {
    return platform::CreateComObject(out, std::move(renderer));
}

HResult OsdStage::Process(IDataBuffer**, IDataBuffer* in, const StageRequest*) {
    if (m_remaining <= 0)
        return platform::result::Ok;
    --m_remaining;
    // A lifetime of 120 fades over 30 frames: 90 draws are opaque, the next has 29 left and alpha
    // 246, the last has alpha 0. Lifetimes below 4 don't fade.
    const std::int32_t fade_frames = m_lifetime / 4;
    const std::int32_t alpha =
        fade_frames > 0 && m_remaining < fade_frames ? m_remaining * 255 / fade_frames : 255;
    SetAlpha(static_cast<std::uint8_t>(alpha));
    return Draw(in);
}

} // namespace vorlan::output
