// The middle of the video chain, in a fixed order: outside stages on the console picture, the
// conversion to the display's format, gamma, outside stages or else the built-in filter, the
// message and the frame counter, the final 24-bit conversion and the last outside stages.
#pragma once

#include "output/converters/converter_registry.h"
#include "output/stages/gamma_stage.h"
#include "output/stages/line_double_stage.h"
#include "output/stages/nearest_scaler.h"
#include "output/stages/pixel_double_stage.h"
#include "output/stages/scanline_stage.h"
#include "output/surface_views.h"
#include "output/text/fps_counter_stage.h"
#include "output/text/osd_stage.h"

#include <map>

namespace vorlan::engine {
struct RendererSettings;
}

namespace vorlan::output {

class CompositeVideoStage final : public platform::ComObject<IStage> {
public:
    // Outside stages run in three bands at fixed places of the chain.
    static constexpr std::int32_t FirstBandStart = 0;   // the console picture
    static constexpr std::int32_t FilterBandStart = 16; // in place of the built-in filter
    static constexpr std::int32_t LastBandStart = 32;   // the picture in the display's format
    static constexpr std::int32_t BandsEnd = 48;
    static constexpr std::int32_t MessageLifetimeFrames = 250;

    static HResult Create(CompositeVideoStage** out, std::shared_ptr<TextRenderer> renderer,
                          std::shared_ptr<MillisecondClock> clock);

    // The request's target is the display's kind and size (flags 0). Always S_OK: the out slot
    // receives the finished frame, or the input when nothing could be made of it.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* frame,
                                   const StageRequest* request) override;

    // A non-null stage takes the place (with a reference; the one it replaces is released);
    // null empties it. Any priority is kept, but only 0-47 run.
    void SetStage(IStage* stage, std::int32_t priority);
    // The message shows for its lifetime (250 frames), fading over the last quarter.
    void ShowMessage(std::u16string_view text, std::int32_t frames = MessageLifetimeFrames);
    // Not owned; kept until the next call. Sets the gamma from screen_gamma.
    void ApplySettings(const engine::RendererSettings* settings);

    std::size_t StageCount() const { return m_stages.size(); }

    HResult FinalConstruct();

private:
    CompositeVideoStage(std::shared_ptr<TextRenderer> renderer,
                        std::shared_ptr<MillisecondClock> clock)
        : m_renderer(std::move(renderer)), m_clock(std::move(clock)) {}
    ~CompositeVideoStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    // Runs the stages of [first, last); true when any ran.
    bool RunStages(platform::ComPtr<IDataBuffer>& held, std::int32_t first, std::int32_t last);
    void DoubleHorizontally(platform::ComPtr<IDataBuffer>& held);
    void ApplyBuiltInFilter(platform::ComPtr<IDataBuffer>& held, const DataDesc& target);
    void DrawTexts(IDataBuffer* held);

    std::shared_ptr<TextRenderer> m_renderer;
    std::shared_ptr<MillisecondClock> m_clock;
    std::map<std::int32_t, platform::ComPtr<IStage>> m_stages;
    const engine::RendererSettings* m_settings = nullptr;

    platform::ComPtr<OsdStage> m_osd;
    platform::ComPtr<FpsCounterStage> m_fps;
    platform::ComPtr<ScanlineStage> m_scanlines;
    platform::ComPtr<PixelDoubleStage> m_pixel_double;
    platform::ComPtr<LineDoubleStage> m_line_double;
    platform::ComPtr<NearestScaler> m_scaler;
    platform::ComPtr<GammaStage> m_gamma;
    platform::ComPtr<ConverterRegistry> m_registry;
    platform::ComPtr<SurfaceView> m_text_view; // reused every frame, released after use
};

} // namespace vorlan::output
