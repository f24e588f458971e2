// StageVideoRoad: one frame on the road, as the renderer host drives it.
#include "output/video/stage_video_road.h"

#include "output/stage_output.h"

#include <algorithm>

namespace vorlan::output {

// Joins three stages into one picture path. LendFrameSurface gives out the source stage's surface
// to draw into, and PresentFrame then passes that picture through source, composite and output, so
// the lending and drawing come first in a frame. Texts, an added stage and settings go to the
// composite, while the display and the log go to the output stage. Create stops at the first stage
// that fails and returns null.
std::unique_ptr<StageVideoRoad> StageVideoRoad::Create(std::shared_ptr<TextRenderer> renderer,
                                                       std::shared_ptr<MillisecondClock> clock,
                                                       DisplayBinder bind_display) {
    std::unique_ptr<StageVideoRoad> road(new StageVideoRoad(std::move(bind_display)));
    if (platform::Failed(DirectDrawOutputStage::Create(road->m_output.Put())) ||
        platform::Failed(VideoSourceStage::Create(road->m_source.Put())) ||
        platform::Failed(CompositeVideoStage::Create(road->m_composite.Put(), std::move(renderer),
                                                     std::move(clock))))
        return nullptr;
    return road;
}

void StageVideoRoad::LendFrameSurface(ppu::VideoFrame& frame) {
    m_source->GetFrameSurface(frame);
}

void StageVideoRoad::PresentFrame(const ppu::VideoFrame& frame) {
    // Has to come before the source's Process, which reads the interlace and field values stored
    // here.
    m_source->SetFrameInfo(frame);
    platform::ComPtr<IDataBuffer> held;
    m_source->Process(held.Put(), nullptr, nullptr);
    StageRequest request;
    if (platform::Failed(m_output->GetTargetDesc(&request.target)))
        return; // no display to show it on
    ApplyStage(held, m_composite.Get(), &request);
    m_output->Process(nullptr, held.Get(), nullptr);
}

void StageVideoRoad::ShowText(const char16_t* text, std::uint32_t frames) {
    if (!text)
        return;
    // Clamped before the cast: 0xFFFFFFFF would turn into -1, but becomes 2147483647 here.
    const auto lifetime = static_cast<std::int32_t>(std::min<std::uint32_t>(frames, 0x7FFFFFFF));
    m_composite->ShowMessage(text, lifetime);
}

void StageVideoRoad::SetStage(IStage* stage, std::int32_t priority) {
    m_composite->SetStage(stage, priority);
}

void StageVideoRoad::ApplySettings(const engine::RendererSettings* settings) {
    m_composite->ApplySettings(settings);
}

void StageVideoRoad::SetDisplay(DisplayDevice* display) {
    // Detached first because the assignment below destroys the old FrameDisplay, whose raw pointer
    // the output stage was given. Without a display or a binder the stage is left with null.
    m_output->SetDisplay(nullptr);
    m_frame_display = display && m_bind_display ? m_bind_display(display) : nullptr;
    m_output->SetDisplay(m_frame_display.get());
}

void StageVideoRoad::ClearFrameSurface() {
    m_source->ClearFrame();
}

void StageVideoRoad::SetLog(std::function<void(const char*)> log) {
    m_output->SetLog(std::move(log));
}

} // namespace vorlan::output
