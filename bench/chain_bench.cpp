// chain-bench: the video chain's cost per frame (source stage, composite, output stage into a
// display that copies the picture into memory) for each built-in filter and display format, each
// built-in picture stage alone at the sizes the chain gives it, the message's extra cost, pixel
// doubling on each code path, each pixel-format converter alone, and the plug-in wrappers' cost
// over an in-process doubling "DLL" against the built-in doubling.
// Prints microseconds per frame; the console's own frame time is vorlan-bench's 1/fps.
#include "engine/settings/settings_block.h"
#include "output/converters/converter_registry.h"
#include "output/plugins/filter_plugin_wrapper.h"
#include "output/plugins/module_loader.h"
#include "output/plugins/render_plugin_wrapper.h"
#include "output/stage_output.h"
#include "output/stages/blend_stage.h"
#include "output/stages/gamma_stage.h"
#include "output/stages/line_double_stage.h"
#include "output/stages/nearest_scaler.h"
#include "output/stages/pixel_double_stage.h"
#include "output/stages/scanline_stage.h"
#include "output/video/composite_video_stage.h"
#include "output/video/direct_draw_output_stage.h"
#include "output/video/video_source_stage.h"
#include "ppu/video_frame.h"

#ifdef _WIN32
#include "output/text/gdi_text_renderer_win32.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vorlan::output;
using vorlan::platform::ComPtr;
using Clock = std::chrono::steady_clock;

// The display: the blit copies the picture's rows, as into a system-memory surface.
class MemoryDisplay final : public FrameDisplay {
public:
    DisplayTargetInfo TargetInfo() const override { return info; }
    bool BlitFrame(const void* pixels, std::int32_t pitch, std::int32_t width,
                   std::int32_t height) override {
        // Rows are stored without padding: a 640-pixel XRGB8888 row takes 2560 bytes, whatever the
        // pitch of the incoming picture.
        const std::size_t row = static_cast<std::size_t>(width) * info.bytes_per_pixel;
        // The memory grows and is not shrunk, so once the warm-up frames have sized it no
        // allocation falls into the timed frames.
        if (memory.size() < row * height)
            memory.resize(row * height);
        // The source offset is computed as ptrdiff_t, so large or negative pitches step correctly
        // from row to row.
        for (std::int32_t y = 0; y < height; ++y)
            std::memcpy(memory.data() + row * y,
                        static_cast<const std::uint8_t*>(pixels) + std::ptrdiff_t{pitch} * y, row);
        return true;
    }
    // Printed into the results, so a frame that was not drawn shows up there instead of passing
    // for a fast one.
    void ReportSkippedFrame(const char* why) override { std::printf("skipped: %s\n", why); }

    // To be filled in before the first frame. bytes_per_pixel must agree with the format, because
    // BlitFrame sizes its copy from it alone.
    DisplayTargetInfo info;
    std::vector<std::uint8_t> memory;
};

#ifndef _WIN32
// Stands in for GDI in the native build: a box of opaque white.
class BoxTextRenderer final : public TextRenderer {
public:
    // The text itself is ignored. Pixels are written as 4 bytes each, so the image must be a
    // 32-bit one; a margin of 4 stays untouched and the box ends at column 119 or at the image's
    // edge.
    bool Render(std::u16string_view, const DataDesc& image) override {
        for (std::int32_t y = 4; y < image.height - 4; ++y)
            for (std::int32_t x = 4; x < std::min(image.width, 120); ++x)
                std::memcpy(static_cast<std::uint8_t*>(image.data) + y * image.pitch + x * 4,
                            "\xFF\xFF\xFF\xFF", 4);
        return true;
    }
};
#endif

// A clock that moves 17 ms, about one frame at 60 per second, each time it is read. Anything the
// composite times by it therefore depends on the number of readings and not on how fast the host
// runs.
class StepClock final : public MillisecondClock {
public:
    // Steps before returning, so the first reading is 100017.
    std::uint32_t NowMilliseconds() override { return now += 17; }
    std::uint32_t now = 100000;
};

// A whole video chain with its own display, settings and test picture. The stages are handed the
// addresses of display and settings, so a Chain must stay where it was built; as those two are
// declared before the stages, they are also destroyed after them.
struct Chain {
    MemoryDisplay display;
    vorlan::engine::RendererSettings settings;
    ComPtr<VideoSourceStage> source;
    ComPtr<CompositeVideoStage> composite;
    ComPtr<DirectDrawOutputStage> output;
    std::vector<std::uint16_t> console_frame;

    Chain() {
#ifdef _WIN32
        auto renderer = std::make_shared<GdiTextRenderer>();
#else
        auto renderer = std::make_shared<BoxTextRenderer>();
#endif
        VideoSourceStage::Create(source.Put());
        CompositeVideoStage::Create(composite.Put(), renderer, std::make_shared<StepClock>());
        DirectDrawOutputStage::Create(output.Put());
        output->SetDisplay(&display);
        // Gamma 1.0 leaves colours as they are and the frame counter is off, so neither adds work
        // to the filters' figures.
        settings.screen_gamma = 1.0;
        settings.show_fps = false;
        composite->ApplySettings(&settings);
        // Rows are always 520 pixels apart here, whichever smaller frame is measured later;
        // RunFrame steps through it by the same 520.
        console_frame.resize(520 * 488);
        std::uint32_t seed = 12345;
        // The fixed seed gives the same picture in every Chain, which keeps figures comparable.
        // The shift by 17 keeps the upper 15 bits of the generator, which vary better than its low
        // ones, and yields colours from 0 to 0x7FFF.
        for (auto& p : console_frame) {
            seed = seed * 1103515245 + 12345;
            p = static_cast<std::uint16_t>(seed >> 17) & 0x7FFF;
        }
    }

    // One frame as the renderer drives it; the console's drawing is not timed.
    double RunFrame(std::int32_t width, std::int32_t height) {
        vorlan::ppu::VideoFrame frame;
        // The surface is requested at the full 520x488 and the frame is cut down to the measured
        // size only after the pixels are in place.
        frame.width = 520;
        frame.height = 488;
        source->GetFrameSurface(frame);
        // The pitch is in bytes and the pixels are 16-bit, hence the division by 2. Only the top
        // left width x height part of the test picture is copied.
        for (std::int32_t y = 0; y < height; ++y)
            std::memcpy(frame.pixels + y * (frame.pitch / 2), console_frame.data() + y * 520,
                        width * 2);
        frame.width = width;
        frame.height = height;
        // The clock starts after the copy, so that filling the surface stays out of the figure.
        const auto start = Clock::now();
        source->SetFrameInfo(frame);
        // This one reference carries the picture along the chain: the source stage fills it, the
        // composite is applied to it, and the output stage takes it as input.
        ComPtr<IDataBuffer> held;
        source->Process(held.Put(), nullptr, nullptr);
        // The output stage states its target first, since the composite needs that size and format
        // to know what to produce.
        StageRequest request;
        output->GetTargetDesc(&request.target);
        ApplyStage(held, composite.Get(), &request);
        output->Process(nullptr, held.Get(), nullptr);
        // Dropped before the clock is read, so the cost of giving the buffer back counts as part
        // of the frame.
        held = nullptr;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }

    // Median of five runs of the mean over 200 frames.
    double Measure(std::int32_t width, std::int32_t height) {
        // Untimed frames let buffers and caches settle after a new Chain or a changed filter.
        for (int i = 0; i < 20; ++i)
            RunFrame(width, height);
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            double total = 0;
            for (int i = 0; i < 200; ++i)
                total += RunFrame(width, height);
            runs.push_back(total / 200);
        }
        // After sorting, index 2 is the middle of the five. Means of 10, 11, 10, 50 and 12 give
        // 11, so one disturbed run does not move the figure.
        std::sort(runs.begin(), runs.end());
        return runs[2];
    }
};

// One display format to measure. bytes has to match format, as it becomes the display's
// bytes_per_pixel.
struct Format {
    const char* name;
    DisplayColorFormat format;
    std::int32_t bytes;
};
// MessageFigures takes the first two entries by index, so reordering the table changes what it
// measures.
constexpr Format Formats[] = {{"XRGB8888", DisplayColorFormat::Xrgb8888, 4},
                              {"RGB565", DisplayColorFormat::Rgb565, 2},
                              {"RGB555", DisplayColorFormat::Rgb555, 2},
                              {"RGB888", DisplayColorFormat::Rgb888, 3}};

void ChainFigures() {
    std::printf("chain, microseconds per frame (target 640x480, screen mode 0)\n");
    std::printf("%-9s %-8s %8s %8s %8s %8s\n", "format", "frame", "filter0", "filter1", "filter2",
                "filter3");
    for (const Format& f : Formats) {
        for (const auto& [w, h] : {std::pair{256, 224}, std::pair{512, 448}}) {
            // Each format and frame size starts with a fresh Chain, while the four filters share
            // it one after another; the warm-up in Measure absorbs the change of filter.
            Chain chain;
            chain.display.info = {640, 480, f.bytes, f.format};
            std::printf("%-9s %3dx%-4d", f.name, w, h);
            for (const int filter : {0, 1, 2, 3}) {
                // Set directly in the Chain's settings, whose address the composite received in
                // the constructor; ApplySettings is not called again.
                chain.settings.filter_type = filter;
                std::printf(" %8.1f", chain.Measure(w, h));
            }
            std::printf("\n");
        }
    }
    std::printf("filter 2 to 1280x960:");
    for (const Format& f : Formats) {
        // A larger target for filter 2 alone, to show how its cost grows with the output: 1280x960
        // has four times the pixels of 640x480.
        Chain chain;
        chain.display.info = {1280, 960, f.bytes, f.format};
        chain.settings.filter_type = 2;
        std::printf(" %s %.1f", f.name, chain.Measure(256, 224));
    }
    std::printf("\n");
}

void MessageFigures() {
    std::printf("message band, extra microseconds per frame (filter 1, 256x224):");
    for (const Format& f : {Formats[0], Formats[1]}) {
        Chain chain;
        chain.display.info = {640, 480, f.bytes, f.format};
        chain.settings.filter_type = 1;
        // Turned on before the baseline too, so that the difference is the message's cost and not
        // that of the setting.
        chain.settings.show_text = true;
        const double without = chain.Measure(256, 224);
        // The baseline has to be measured before this call, because the message stays in the chain
        // for the frames that follow.
        chain.composite->ShowMessage(u"State saved to slot 1");
        const double first = chain.RunFrame(256, 224); // renders the text
        double with = 0;
        // Frames between the rendering one and the timed ones, so that the one-off cost reported
        // as first does not leak into the average.
        for (int i = 0; i < 20; ++i)
            chain.RunFrame(256, 224);
        for (int i = 0; i < 150; ++i) {
            // Repeated before every frame because the step clock keeps advancing and the message
            // would otherwise age. The call lies outside the span RunFrame times.
            chain.composite->ShowMessage(u"State saved to slot 1"); // kept opaque
            with += chain.RunFrame(256, 224);
        }
        // Both figures are extra cost over the baseline: with a baseline of 100 and 150 frames
        // adding up to 18000, the first prints 20.
        std::printf(" %s %.1f (the frame that renders it %.1f)", f.name, with / 150 - without,
                    first - without);
    }
    std::printf("\n");
}

// The median of five runs of the given number of calls, per call.
template <class Run> double MedianMicroseconds(Run run, int calls = 300) {
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        // The clock is read once around the whole batch, so its own cost is spread over all calls.
        // There is no warm-up: a slow first batch is one of five and drops out in the median.
        // calls must be above zero, as it divides.
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            run();
        runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                       calls);
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

// A picture of random pixels in a kind, its rows 16-byte aligned as the chain's surfaces are.
ComPtr<ImageSurface> RandomPicture(DataKind kind, std::int32_t width, std::int32_t height) {
    // Kinds other than Xrgb8888 are taken as two bytes per pixel, so a three-byte kind must not be
    // passed.
    const std::int32_t bytes = kind == DataKind::Xrgb8888 ? 4 : 2;
    ComPtr<ImageSurface> picture;
    ImageSurface::Create(picture.Put());
    picture->SetKind(kind);
    picture->SetSize(width, height, bytes);
    auto* pixels = static_cast<std::uint8_t*>(picture->Pixels());
    std::uint32_t seed = 777;
    // The generator restarts from the same seed for every picture, so pictures of equal kind and
    // size are identical. Each byte is bits 23 to 30 of the state.
    for (std::uint32_t i = 0; i < picture->Size(); ++i) {
        seed = seed * 1103515245 + 12345;
        pixels[i] = static_cast<std::uint8_t>(seed >> 23);
    }
    return picture;
}

// Each built-in picture stage alone, at the sizes the chain hands it for the filters: a frame of
// 512x448 output (or input, where the stage keeps the size or grows it).
void StageFigures() {
    std::printf("stages alone, microseconds per frame:\n");
    struct Kind {
        const char* name;
        DataKind kind;
    } const kinds[] = {{"XRGB8888", DataKind::Xrgb8888},
                       {"RGB565", DataKind::Rgb565},
                       {"RGB555", DataKind::Rgb555}};
    // The output reference is dropped at the end of each call, so a figure includes obtaining and
    // releasing the output buffer as well as the pixel work.
    const auto time = [](IStage* stage, IDataBuffer* in, const StageRequest* request) {
        return MedianMicroseconds(
            [&] {
                ComPtr<IDataBuffer> out;
                stage->Process(out.Put(), in, request);
            },
            200);
    };
    // A request that states only a width and height: no flags, no kind and no pixels.
    const auto size = [](std::int32_t width, std::int32_t height) {
        return StageRequest{0, {DataKind::None, nullptr, width, height, 0, 0}};
    };
    ComPtr<ScanlineStage> scanlines;
    ScanlineStage::Create(scanlines.Put());
    ComPtr<PixelDoubleStage> pixel_double;
    PixelDoubleStage::Create(pixel_double.Put());
    ComPtr<LineDoubleStage> line_double;
    LineDoubleStage::Create(line_double.Put());
    ComPtr<NearestScaler> nearest;
    NearestScaler::Create(nearest.Put());
    ComPtr<GammaStage> gamma;
    GammaStage::Create(gamma.Put());
    // A value away from 1.0, so the stage has colours to change.
    gamma->SetGamma(1.4);
    ComPtr<BlendStage> blend;
    BlendStage::Create(blend.Put());
    blend->SetAlphaModes(false, 255, true);
    for (const Kind& k : kinds) {
        // The four sizes are those between the stages: untouched, doubled across, doubled down,
        // and doubled both ways. The line doubler, for instance, takes the 512x224 one and the
        // sideways stretch the 256x448 one.
        const ComPtr<ImageSurface> low = RandomPicture(k.kind, 256, 224);
        const ComPtr<ImageSurface> wide = RandomPicture(k.kind, 512, 224);
        const ComPtr<ImageSurface> tall = RandomPicture(k.kind, 256, 448);
        const ComPtr<ImageSurface> high = RandomPicture(k.kind, 512, 448);
        std::printf("  %-8s", k.name);
        // One stage object serves both modes and all kinds, so the mode is set again before each
        // measurement.
        scanlines->SetKeepWidth(false);
        std::printf(" scanlines 256x224 %.1f,", time(scanlines.Get(), low.Get(), nullptr));
        scanlines->SetKeepWidth(true);
        std::printf(" 512x448 %.1f;", time(scanlines.Get(), high.Get(), nullptr));
        std::printf(" pixel double %.1f;", time(pixel_double.Get(), low.Get(), nullptr));
        std::printf(" line double %.1f;", time(line_double.Get(), wide.Get(), nullptr));
        const StageRequest doubled = size(512, 448);
        std::printf(" nearest 256x448>512x448 %.1f,", time(nearest.Get(), tall.Get(), &doubled));
        // An uneven enlargement, 1.25 times across and about 1.07 down, against the exact doubling
        // above; the 1280x960 case is 2.5 by about 2.14.
        const StageRequest window = size(640, 480);
        std::printf(" 512x448>640x480 %.1f,", time(nearest.Get(), high.Get(), &window));
        const StageRequest large = size(1280, 960);
        std::printf(" 512x448>1280x960 %.1f", time(nearest.Get(), high.Get(), &large));
        // Gamma and blending are timed on 32-bit pictures only.
        if (k.kind == DataKind::Xrgb8888) {
            // The flag permits the stage to write into its input, so this comes after the scaler
            // figures that read the same picture.
            StageRequest in_place;
            in_place.flags = request_flags::MayWorkInPlace;
            std::printf("; gamma 512x448 %.1f", time(gamma.Get(), high.Get(), &in_place));
            const ComPtr<ImageSurface> under = RandomPicture(k.kind, 512, 448);
            const StageRequest onto; // the picture placed in the out slot is blended onto
            const double blending = MedianMicroseconds(
                [&] {
                    // The slot passed to Process owns a reference of its own. The AddRef supplies
                    // it and the Release gives back whatever the slot holds afterwards, which
                    // leaves the reference in under untouched.
                    IDataBuffer* out = under.Get();
                    out->AddRef();
                    blend->Process(&out, high.Get(), &onto);
                    out->Release();
                },
                200);
            std::printf("; blend 512x448 %.1f", blending);
        }
        std::printf("\n");
    }
}

void PixelDoubleFigures() {
    std::printf("pixel doubling 256x224, microseconds:");
    // The processor's real features, used below to leave out paths whose instructions it cannot
    // execute.
    const vorlan::shell::CpuFeatureSet& have = vorlan::shell::CpuFeatures::Detected();
    // A code path is chosen by the feature set handed to the stage, not by the processor: the last
    // two entries differ only in their final field.
    struct Path {
        const char* name;
        vorlan::shell::CpuFeatureSet features;
    } const paths[] = {
        {"plain", {}}, {"mmx-ext", {true, true, true, false}}, {"sse2", {true, true, true, true}}};
    for (const std::int32_t bytes : {4, 2}) {
        ComPtr<ImageSurface> picture;
        ImageSurface::Create(picture.Put());
        picture->SetKind(bytes == 4 ? DataKind::Xrgb8888 : DataKind::Rgb565);
        picture->SetSize(256, 224, bytes);
        // A uniform picture will do, as only the time is reported and not the result.
        std::memset(picture->Pixels(), 0x3C, picture->Size());
        for (const Path& p : paths) {
            if ((p.features.sse2 && !have.sse2) ||
                (p.features.mmx_extensions && !have.mmx_extensions))
                continue;
            if (bytes == 2 && p.features.sse2)
                continue; // 2-byte pixels have no SSE2 path
            // A stage is created per path, because the features are given at creation.
            ComPtr<PixelDoubleStage> stage;
            PixelDoubleStage::Create(stage.Put(), p.features);
            const double time = MedianMicroseconds(
                [&] {
                    ComPtr<IDataBuffer> out;
                    stage->Process(out.Put(), picture.Get(), nullptr);
                },
                500);
            std::printf(" %d-byte %s %.1f", bytes, p.name, time);
        }
    }
    std::printf("\n");
}

// Every converter of this processor over a 256x224 BGR555 picture: rows on a 16-byte boundary,
// then output rows one pixel off it (the fast paths' unaligned case).
void ConverterFigures() {
    std::printf("converters from BGR555 256x224, microseconds (rows aligned / offset):");
    constexpr std::int32_t Width = 256;
    constexpr std::int32_t Height = 224;
    // Static because the two arrays take 114,688 and 232,960 bytes, much to ask of a stack. The
    // output is sized for the widest case, 4 bytes per pixel.
    alignas(16) static std::uint16_t source[Width * Height];
    // Output rows a 16-byte step apart beyond their pixels, so every row keeps the alignment.
    alignas(16) static std::uint8_t output[(Width * 4 + 16) * Height];
    // The multiplier is odd, so the low 16 bits differ for all 57,344 pixels. The largest product
    // is about 691 million and still fits in an int.
    for (std::int32_t i = 0; i < Width * Height; ++i)
        source[i] = static_cast<std::uint16_t>(i * 0x2F1B);
    ConverterRegistry* registry = nullptr;
    if (vorlan::platform::Failed(ConverterRegistry::Create(&registry)))
        return;
    for (const ComPtr<PixelFormatConverter>& converter : registry->Converters()) {
        const DataKind targets[] = {DataKind::Xrgb8888, DataKind::Rgb888, DataKind::Rgb565,
                                    DataKind::Rgb555};
        for (const DataKind target : targets) {
            // Each converter is tried against all four targets and skipped where it does not take
            // BGR555 to that one.
            if (!converter->CanConvert(target, DataKind::Bgr555))
                continue;
            const std::int32_t bytes = converter->TargetBytesPerPixel();
            const DataDesc in{DataKind::Bgr555, source, Width, Height, Width * 2, 2};
            double times[2];
            for (const std::int32_t offset : {0, 1}) {
                // The pitch is a multiple of 16 for each pixel size: 528, 784 or 1040 bytes. The
                // spare 16 bytes also hold the one-pixel shift, at most 4 bytes, so the last row
                // stays inside the array.
                const std::int32_t pitch = Width * bytes + 16;
                const DataDesc out{target, output + offset * bytes, Width, Height, pitch, bytes};
                // The offset doubles as the index: 0 is the aligned time and 1 the shifted one.
                times[offset] = MedianMicroseconds([&] { converter->ConvertLines(out, in); });
            }
            std::printf(" %s %.1f / %.1f;", converter->Name(), times[0], times[1]);
        }
    }
    // Released only after the loop, which walks the registry's own list of converters.
    registry->Release();
    std::printf("\n");
}

// A doubling filter and render plug-in served from this process, so the figures are the
// wrappers' own work (format conversions, the call, the conversion back) beside the doubling.
void DoubleRows(std::int32_t width, std::int32_t height, const void* source, std::int32_t pitch,
                void* output, std::int32_t output_pitch, std::int32_t bytes) {
    // Output rows 2n and 2n+1 both come from source row n, so 224 rows fill 448. The output must
    // hold twice the width and height; both pitches are in bytes.
    for (std::int32_t y = 0; y < 2 * height; ++y) {
        const auto* from = static_cast<const std::uint8_t*>(source) + (y / 2) * pitch;
        auto* to = static_cast<std::uint8_t*>(output) + y * output_pitch;
        if (bytes == 4) {
            for (std::int32_t x = 0; x < width; ++x) {
                // Pixels go through memcpy, which needs no alignment of either buffer. Pixel 3, at
                // byte 12, lands at bytes 24 and 28.
                std::uint32_t v;
                std::memcpy(&v, from + 4 * x, 4);
                std::memcpy(to + 8 * x, &v, 4);
                std::memcpy(to + 8 * x + 4, &v, 4);
            }
        } else {
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint16_t v;
                std::memcpy(&v, from + 2 * x, 2);
                std::memcpy(to + 4 * x, &v, 2);
                std::memcpy(to + 4 * x + 2, &v, 2);
            }
        }
    }
}
void VORLAN_CDECL BenchFilter(std::int32_t width, std::int32_t height, const void* source,
                              std::int32_t pitch, void* output, std::int32_t output_pitch,
                              std::int32_t bits) {
    DoubleRows(width, height, source, pitch, output, output_pitch, bits == 32 ? 4 : 2);
}
// The source size must already be in the record, since the output size is computed from it. Only
// XRGB8888 is offered, so a 16-bit picture costs the wrapper conversions too.
void VORLAN_CDECL BenchFilterInfo(plugin_abi::FilterInfo* info) {
    info->name = "bench";
    info->flags = plugin_abi::filter_flags::Xrgb8888;
    info->output_width = 2 * info->source_width;
    info->output_height = 2 * info->source_height;
    info->filter = BenchFilter;
}
// Global because BenchRenderInfo hands out its address, which must stay valid after the call.
plugin_abi::RenderPluginInfo g_bench_render{{'b'}, 0x20800, {}};
plugin_abi::RenderPluginInfo* VORLAN_CDECL BenchRenderInfo() {
    return &g_bench_render;
}
// The rows written are twice the source size whatever the record's output size says, so the two
// must agree; that output size is then reported as produced.
void VORLAN_CDECL BenchRenderOutput(plugin_abi::RenderPluginOutputRecord* r) {
    DoubleRows(r->source_width, r->source_height, r->source, r->source_pitch, r->output,
               r->output_pitch, r->format == plugin_abi::render_flags::Xrgb8888 ? 4 : 2);
    r->produced_width = r->output_width;
    r->produced_height = r->output_height;
}

// Plays the part of the system's module loading for both wrappers: any file name "loads", and the
// functions above are found by their export names.
class InProcessLoader final : public ModuleLoader {
public:
    vorlan::platform::PeExport FindExport(std::u16string_view, const char* name) override {
        // Answered through Find, so what is reported as present can also be looked up.
        return Find(this, name) ? vorlan::platform::PeExport::Present
                                : vorlan::platform::PeExport::Absent;
    }
    // The loader's own address serves as a non-null handle; Find and Free pay no attention to it.
    Module Load(std::u16string_view) override { return this; }
    void* Find(Module, const char* name) override {
        const std::string_view n(name);
        if (n == "GetFilterInfo")
            return reinterpret_cast<void*>(&BenchFilterInfo);
        if (n == "RenderPluginGetInfo")
            return reinterpret_cast<void*>(&BenchRenderInfo);
        if (n == "RenderPluginOutput")
            return reinterpret_cast<void*>(&BenchRenderOutput);
        return nullptr;
    }
    void Free(Module) override {}
    std::vector<std::u16string> ListFiles(std::u16string_view, std::u16string_view) override {
        return {};
    }
    vorlan::shell::CpuFeatureSet Features() override {
        return vorlan::shell::CpuFeatures::Detected();
    }
    // Widens byte by byte, which is right for plain ASCII such as the name "bench".
    std::u16string Widen(std::string_view text) override { return {text.begin(), text.end()}; }
};

void PluginFigures() {
    // Declared ahead of the wrappers that are given it, so it is destroyed after them.
    InProcessLoader loader;
    ComPtr<FilterPluginWrapper> filter;
    FilterPluginWrapper::Create(filter.Put(), loader);
    filter->Load(u"bench.dll");
    ComPtr<RenderPluginWrapper> render;
    RenderPluginWrapper::Create(render.Put(), loader);
    render->Load(u"bench.rpi");
    ComPtr<PixelDoubleStage> builtin;
    PixelDoubleStage::Create(builtin.Put(), vorlan::shell::CpuFeatures::Detected());
    std::printf("plug-ins 256x224, microseconds per frame:");
    for (const std::int32_t bytes : {4, 2}) {
        ComPtr<ImageSurface> picture;
        ImageSurface::Create(picture.Put());
        picture->SetKind(bytes == 4 ? DataKind::Xrgb8888 : DataKind::Rgb565);
        picture->SetSize(256, 224, bytes);
        std::memset(picture->Pixels(), 0x3C, picture->Size());
        // The target for the bare doubling, allocated once outside the timing, whereas the stages
        // obtain an output buffer in each call.
        ComPtr<ImageSurface> doubled;
        ImageSurface::Create(doubled.Put());
        doubled->SetSize(512, 448, bytes);
        const auto stage = [&](IStage* s) {
            return MedianMicroseconds([&] {
                ComPtr<IDataBuffer> out;
                s->Process(out.Put(), picture.Get(), nullptr);
            });
        };
        // The reference for the wrappers: if this takes 30 and the filter 45, the remaining 15 are
        // the wrapper's own work.
        const double bare = MedianMicroseconds([&] {
            DoubleRows(256, 224, picture->Pixels(), picture->Pitch(), doubled->Pixels(),
                       doubled->Pitch(), bytes);
        });
        // The stages are timed while the arguments are evaluated, in an order the language leaves
        // open; each measurement stands alone, so the order does not matter.
        std::printf(" %d-byte: built-in %.1f, the DLL's doubling alone %.1f, filter (XRGB8888 "
                    "only) %.1f, render (RGB565) %.1f;",
                    bytes, stage(builtin.Get()), bare, stage(filter.Get()), stage(render.Get()));
    }
    std::printf("\n");
}

} // namespace

int main() {
    // Each function builds the objects it needs, so any of these calls can be left out or moved
    // without affecting what the others set up.
    ChainFigures();
    StageFigures();
    MessageFigures();
    PixelDoubleFigures();
    ConverterFigures();
    PluginFigures();
    return 0;
}
