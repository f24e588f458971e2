// CompositeVideoStage: the order of the chain, the balance rule after a plug-in and the table
// of built-in filters.
#include "output/video/composite_video_stage.h"

#include "engine/settings/settings_block.h"
#include "output/stage_output.h"
#include "output/stages/picture_checks.h"

#include <algorithm>

namespace vorlan::output {
namespace {

// Carries one frame through the chain in a single held reference, which a step may replace with
// its own output, and puts whatever is held at the end into the caller's slot. Outside stages sit
// in a map ordered by priority and run in three bands; one that ran in the middle band displaces
// the built-in filter. The settings are a borrowed pointer read again for each frame, so the block
// must outlive its use here; these defaults stand in while it is null.
const engine::RendererSettings DefaultSettings{};

// Pictures at most this wide or tall are the console's low resolution.
constexpr std::int32_t LowResolutionLimit = 256;

constexpr std::int32_t MessageBandRows = 30;
constexpr std::int32_t CounterWidth = 33;
constexpr std::int32_t CounterHeight = 25;

enum FilterType : std::int32_t { Doubling = 1, Nearest = 2, Scanlines = 3 };
constexpr std::int32_t WholeMultipleMode = 1;

bool ReadDesc(IDataBuffer* buffer, DataDesc& desc) {
    return buffer && platform::Succeeded(buffer->GetDesc(&desc));
}

StageRequest SizeRequest(std::int32_t width, std::int32_t height) {
    return {0, {DataKind::None, nullptr, width, height, 0, 0}};
}

} // namespace

HResult CompositeVideoStage::Create(CompositeVideoStage** out,
                                    std::shared_ptr<TextRenderer> renderer,
                                    std::shared_ptr<MillisecondClock> clock) {
    if (!clock)
        return platform::result::Pointer;
    return platform::CreateComObject(out, std::move(renderer), std::move(clock));
}

HResult CompositeVideoStage::FinalConstruct() {
    const HResult results[] = {
        OsdStage::Create(m_osd.Put(), m_renderer),
        FpsCounterStage::Create(m_fps.Put(), m_renderer, m_clock),
        ScanlineStage::Create(m_scanlines.Put()),
        PixelDoubleStage::Create(m_pixel_double.Put()),
        LineDoubleStage::Create(m_line_double.Put()),
        NearestScaler::Create(m_scaler.Put()),
        GammaStage::Create(m_gamma.Put()),
        ConverterRegistry::Create(m_registry.Put()),
        SurfaceView::Create(m_text_view.Put()),
    };
    // Every creation above has been tried by now, and the first failure in list order becomes the
    // result.
    for (const HResult hr : results) {
        if (platform::Failed(hr))
            return hr;
    }
    return platform::result::Ok;
}

void CompositeVideoStage::SetStage(IStage* stage, std::int32_t priority) {
    if (!stage) {
        m_stages.erase(priority);
        return;
    }
    m_stages[priority] = platform::ComPtr<IStage>(stage);
}

void CompositeVideoStage::ShowMessage(std::u16string_view text, std::int32_t frames) {
    m_osd->SetText(text);
    m_osd->SetLifetime(frames);
}

void CompositeVideoStage::ApplySettings(const engine::RendererSettings* settings) {
    // Only the gamma is taken over here. The other settings are read from the block as frames
    // pass, so a change to them needs no new call, while a changed screen_gamma does. Null keeps
    // the last gamma.
    m_settings = settings;
    if (settings)
        m_gamma->SetGamma(settings->screen_gamma);
}

bool CompositeVideoStage::RunStages(platform::ComPtr<IDataBuffer>& held, std::int32_t first,
                                    std::int32_t last) {
    bool ran = false;
    // The map is ordered, so the stages run by ascending priority from the first one in the band:
    // with stages at 3, 16 and 20, the band from 16 up to 32 runs 16 and then 20.
    for (auto it = m_stages.lower_bound(first); it != m_stages.end() && it->first < last; ++it) {
        platform::ComPtr<IDataBuffer> out;
        const HResult hr = it->second->Process(out.Put(), held.Get(), nullptr);
        ran = true; // a failed stage still ran
        // Only a picture replaces the frame: a failed or empty result would leave the rest of
        // the chain without one.
        DataDesc desc;
        // A stage that handed back the held picture, or worked in it and left its slot empty,
        // needs no swap.
        if (hr == platform::result::Ok && out && out.Get() != held.Get() &&
            ReadDesc(out.Get(), desc) && IsPicture(desc))
            held = out;
    }
    return ran;
}

// Evens out a picture that is tall but narrow: 256 x 480 becomes 512 x 480. An unreadable one is
// left as it is.
void CompositeVideoStage::DoubleHorizontally(platform::ComPtr<IDataBuffer>& held) {
    DataDesc desc;
    if (!ReadDesc(held.Get(), desc))
        return;
    const StageRequest request = SizeRequest(2 * desc.width, desc.height);
    ApplyStage(held, m_scaler.Get(), &request);
}

void CompositeVideoStage::ApplyBuiltInFilter(platform::ComPtr<IDataBuffer>& held,
                                             const DataDesc& target) {
    const engine::RendererSettings& settings = m_settings ? *m_settings : DefaultSettings;
    DataDesc desc;
    if (!ReadDesc(held.Get(), desc) || !IsPicture(desc))
        return;
    // The two directions are judged apart, since a picture can be high resolution in just one: 512
    // x 240 is wide but not tall.
    const bool wide = desc.width > LowResolutionLimit;
    const bool tall = desc.height > LowResolutionLimit;
    const bool whole_multiple = settings.screen_mode == WholeMultipleMode;

    switch (settings.filter_type) {
    // 512 x 240 goes to the line doubler, 256 x 480 is widened and 256 x 240 goes to the pixel
    // doubler; 512 x 480 passes unchanged.
    case Doubling:
        if (wide && !tall)
            ApplyStage(held, m_line_double.Get(), nullptr);
        else if (tall && !wide)
            DoubleHorizontally(held);
        else if (!wide && !tall)
            ApplyStage(held, m_pixel_double.Get(), nullptr);
        return;
    case Nearest: {
        // Halving a high-resolution direction gives the low-resolution size, so 256 x 240 and 512
        // x 480 end up equally large on the display.
        const std::int32_t base_width = wide ? desc.width / 2 : desc.width;
        const std::int32_t base_height = tall ? desc.height / 2 : desc.height;
        std::int32_t width = target.width;
        std::int32_t height = target.height;
        if (whole_multiple && base_width <= target.width && base_height <= target.height) {
            // The smaller multiple fits both directions: a base of 256 x 240 on 1024 x 768 gives
            // min(4, 3) = 3, so 768 x 720. The condition above keeps k at 1 or more; a target
            // smaller than the base gets the plain target size instead.
            const std::int32_t k = std::min(target.width / base_width, target.height / base_height);
            width = k * base_width;
            height = k * base_height;
        }
        const StageRequest request = SizeRequest(width, height);
        ApplyStage(held, m_scaler.Get(), &request);
        return;
    }
    case Scanlines:
        m_scanlines->SetKeepWidth(wide); // judged before the doubling below
        if (tall && !wide)
            DoubleHorizontally(held);
        ApplyStage(held, m_scanlines.Get(), nullptr);
        return;
    // With no filter the picture keeps its size, except that whole-multiple mode still evens out
    // one that is high resolution in a single direction.
    default:
        if (!whole_multiple)
            return;
        if (wide && !tall)
            ApplyStage(held, m_line_double.Get(), nullptr);
        else if (tall && !wide)
            DoubleHorizontally(held);
        return;
    }
}

void CompositeVideoStage::DrawTexts(IDataBuffer* held) {
    const engine::RendererSettings& settings = m_settings ? *m_settings : DefaultSettings;
    DataDesc desc;
    if (!ReadDesc(held, desc))
        return;
    // The texts draw through this view into the frame's own pixels, so nothing has to be handed
    // back.
    m_text_view->SetSource(held);
    // The band is the bottom 30 rows: rows 450 to 479 of a 480-row picture.
    if (settings.show_text && m_osd->Remaining() > 0) {
        // A picture shorter than the band gets the band over all of it.
        m_text_view->SetRect(0, std::max(desc.height - MessageBandRows, 0), desc.width,
                             desc.height);
        m_osd->Process(nullptr, m_text_view.Get(), nullptr);
    }
    if (settings.show_fps) {
        m_text_view->SetRect(0, 0, CounterWidth, CounterHeight);
        m_fps->Process(nullptr, m_text_view.Get(), nullptr);
    }
    m_text_view->SetSource(nullptr);
}

HResult CompositeVideoStage::Process(IDataBuffer** out, IDataBuffer* frame,
                                     const StageRequest* request) {
    if (!out || !frame)
        return platform::result::Pointer;
    const StageRequest target_request = request ? *request : StageRequest{};
    const DataDesc& target = target_request.target;
    platform::ComPtr<IDataBuffer> held(frame);

    RunStages(held, FirstBandStart, FilterBandStart);

    // On a 16-bit display the frame is converted where it lies; a 24-bit display gets 32-bit
    // pictures until the last conversion, since the filters do not read 3-byte pixels.
    StageRequest conversion = target_request;
    if (conversion.target.kind == DataKind::Rgb888) {
        conversion.target.kind = DataKind::Xrgb8888;
        conversion.target.bytes_per_pixel = 4;
    } else {
        conversion.flags |= request_flags::MayWorkInPlace;
    }
    ApplyStage(held, m_registry.Get(), &conversion);

    StageRequest in_place = target_request;
    in_place.flags |= request_flags::MayWorkInPlace;
    ApplyStage(held, m_gamma.Get(), &in_place);

    DataDesc before_filters;
    // Read before the outside stages run, because the balance rule below judges the shape they
    // were given, not the one they return.
    const bool had_desc = ReadDesc(held.Get(), before_filters);
    const bool plugin_ran = RunStages(held, FilterBandStart, LastBandStart);
    const engine::RendererSettings& settings = m_settings ? *m_settings : DefaultSettings;
    // A 256 x 480 picture that a plug-in turned into 512 x 960 still counts as narrow and tall, so
    // it is widened to 1024 x 960.
    if (plugin_ran && had_desc && settings.screen_mode == WholeMultipleMode) {
        const bool was_wide = before_filters.width > LowResolutionLimit;
        const bool was_tall = before_filters.height > LowResolutionLimit;
        if (!was_wide && was_tall)
            DoubleHorizontally(held);
        else if (was_wide && !was_tall)
            ApplyStage(held, m_line_double.Get(), nullptr);
    }
    // A failed outside stage also counts as having run, so it too keeps the built-in filter off.
    if (!plugin_ran)
        ApplyBuiltInFilter(held, target);

    // Drawn after the filters, so the texts are not scaled with the picture, and before the last
    // band, whose stages receive them as part of it.
    DrawTexts(held.Get());

    if (target.kind == DataKind::Rgb888)
        ApplyStage(held, m_registry.Get(), &target_request);

    RunStages(held, LastBandStart, BandsEnd);

    PutInSlot(out, held.Get());
    return platform::result::Ok;
}

} // namespace vorlan::output
