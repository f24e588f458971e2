// The number of frames shown in the last second, in the top-left corner of the frame.
#pragma once

#include "output/text/text_overlay_stage.h"

namespace vorlan::output {

class FpsCounterStage final : public platform::ComObject<IStage> {
public:
    static HResult Create(FpsCounterStage** out, std::shared_ptr<TextRenderer> renderer,
                          std::shared_ptr<MillisecondClock> clock);

    // Counts the frame, closes the one-second window when it has passed and draws the last
    // count into the input's pixels. Always S_OK.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    TextOverlayStage* Overlay() const { return m_overlay.Get(); }

    HResult FinalConstruct();

private:
    FpsCounterStage(std::shared_ptr<TextRenderer> renderer, std::shared_ptr<MillisecondClock> clock)
        : m_renderer(std::move(renderer)), m_clock(std::move(clock)) {}
    ~FpsCounterStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    std::shared_ptr<TextRenderer> m_renderer;
    std::shared_ptr<MillisecondClock> m_clock;
    platform::ComPtr<TextOverlayStage> m_overlay;
    std::uint32_t m_window_start_ms = 0;
    std::int32_t m_frames = 0;
    std::int32_t m_shown = 0;
};

} // namespace vorlan::output
