// The renderer host's picture road over the video chain's three stages: the source stage lends
// the frame surface, the composite does the picture work, the output stage blits into the
// display part the host gives, through a FrameDisplay bound to it.
#pragma once

#include "output/renderer_parts.h"
#include "output/video/composite_video_stage.h"
#include "output/video/direct_draw_output_stage.h"
#include "output/video/video_source_stage.h"

#include <functional>
#include <memory>

namespace vorlan::output {

class StageVideoRoad final : public VideoRoad {
public:
    // The FrameDisplay that blits into a display part; null where it cannot (the picture is
    // then not shown).
    using DisplayBinder = std::function<std::unique_ptr<FrameDisplay>(DisplayDevice*)>;

    // Makes the stages in the order output, source, composite; null when one cannot be made.
    static std::unique_ptr<StageVideoRoad> Create(std::shared_ptr<TextRenderer> renderer,
                                                  std::shared_ptr<MillisecondClock> clock,
                                                  DisplayBinder bind_display);

    void LendFrameSurface(ppu::VideoFrame& frame) override;
    void PresentFrame(const ppu::VideoFrame& frame) override;
    void ShowText(const char16_t* text, std::uint32_t frames) override;
    void SetStage(IStage* stage, std::int32_t priority) override;
    void ApplySettings(const engine::RendererSettings* settings) override;
    void SetDisplay(DisplayDevice* display) override;
    void ClearFrameSurface() override;
    void SetLog(std::function<void(const char*)> log) override;

    CompositeVideoStage* Composite() const { return m_composite.Get(); }

private:
    explicit StageVideoRoad(DisplayBinder bind_display) : m_bind_display(std::move(bind_display)) {}

    DisplayBinder m_bind_display;
    std::unique_ptr<FrameDisplay> m_frame_display;
    platform::ComPtr<DirectDrawOutputStage> m_output;
    platform::ComPtr<VideoSourceStage> m_source;
    platform::ComPtr<CompositeVideoStage> m_composite;
};

} // namespace vorlan::output
