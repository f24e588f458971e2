// FpsCounterStage: one-second windows over the millisecond clock.
#include "output/text/fps_counter_stage.h"

namespace vorlan::output {

HResult FpsCounterStage::Create(FpsCounterStage** out, std::shared_ptr<TextRenderer> renderer,
                                std::shared_ptr<MillisecondClock> clock) {
    if (!clock)
        return platform::result::Pointer;
    return platform::CreateComObject(out, std::move(renderer), std::move(clock));
}

HResult FpsCounterStage::FinalConstruct() {
    return TextOverlayStage::Create(m_overlay.Put(), m_renderer);
}

HResult FpsCounterStage::Process(IDataBuffer**, IDataBuffer* in, const StageRequest*) {
    ++m_frames;
    const std::uint32_t now = m_clock->NowMilliseconds();
    // Unsigned differences: the clock wraps after 49 days.
    if (now - m_window_start_ms > 1000) {
        m_window_start_ms += 1000;
        if (now - m_window_start_ms > 1000)
            m_window_start_ms = now; // after a stall, start the window afresh
        m_shown = m_frames;
        m_frames = 0;
        m_overlay->SetMessage("%d", m_shown);
    }
    m_overlay->Process(nullptr, in, nullptr);
    return platform::result::Ok;
}

} // namespace vorlan::output
