// The video chain as the renderer drives it, against a fake display: the source stage lends the
// frame surface, the console's picture is written into it, and the composite and the output
// stage carry it to the display, which keeps a copy of what it was given.
#pragma once

#include "engine/settings/settings_block.h"
#include "output/stage_output.h"
#include "output/video/composite_video_stage.h"
#include "output/video/direct_draw_output_stage.h"
#include "output/video/video_source_stage.h"
#include "ppu/video_frame.h"
#include "tests/output/text_fakes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vorlan::output::testing {

class FakeDisplay final : public FrameDisplay {
public:
    DisplayTargetInfo TargetInfo() const override { return info; }
    bool BlitFrame(const void* pixels, std::int32_t pitch, std::int32_t width,
                   std::int32_t height) override {
        ++blits;
        if (pitch < width * info.bytes_per_pixel || width <= 0 || height <= 0)
            ++bad_frames;
        last_pixels = pixels;
        this->width = width;
        this->height = height;
        const std::int32_t row_bytes = width * info.bytes_per_pixel;
        bytes.resize(static_cast<std::size_t>(row_bytes) * height);
        // Reads every row the device would read, so a short buffer shows under the sanitizer.
        for (std::int32_t y = 0; y < height; ++y)
            std::memcpy(bytes.data() + static_cast<std::size_t>(y) * row_bytes,
                        static_cast<const std::uint8_t*>(pixels) +
                            static_cast<std::ptrdiff_t>(y) * pitch,
                        row_bytes);
        return true;
    }
    void ReportSkippedFrame(const char*) override { ++reports; }

    std::uint32_t At(std::int32_t x, std::int32_t y) const {
        std::uint32_t v = 0;
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * info.bytes_per_pixel;
        for (std::int32_t i = 0; i < info.bytes_per_pixel; ++i)
            v |= std::uint32_t{bytes[at + i]} << (8 * i);
        return v;
    }

    DisplayTargetInfo info{640, 480, 4, DisplayColorFormat::Xrgb8888};
    int blits = 0;
    int reports = 0;
    int bad_frames = 0; // blits whose rows did not fit their pitch
    const void* last_pixels = nullptr;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

struct ChainRig {
    std::shared_ptr<FakeTextRenderer> renderer = std::make_shared<FakeTextRenderer>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    engine::RendererSettings settings;
    FakeDisplay display;
    platform::ComPtr<VideoSourceStage> source;
    platform::ComPtr<CompositeVideoStage> composite;
    platform::ComPtr<DirectDrawOutputStage> output;

    ChainRig() {
        settings.screen_gamma = 1.0;
        EXPECT_EQ(VideoSourceStage::Create(source.Put()), platform::result::Ok);
        EXPECT_EQ(CompositeVideoStage::Create(composite.Put(), renderer, clock),
                  platform::result::Ok);
        EXPECT_EQ(DirectDrawOutputStage::Create(output.Put()), platform::result::Ok);
        output->SetDisplay(&display);
        composite->ApplySettings(&settings);
    }

    // Lends the frame as the console asks for it (520 x 488), draws width x height BGR555
    // pixels by paint(x, y), and runs the chain.
    template <class Paint>
    void RunFrame(std::int32_t width, std::int32_t height, Paint paint, std::uint8_t interlace = 0,
                  std::uint8_t field = 0) {
        ppu::VideoFrame frame;
        frame.width = 520;
        frame.height = 488;
        frame.pixel_size = 16;
        source->GetFrameSurface(frame);
        ASSERT_NE(frame.pixels, nullptr);
        ASSERT_EQ(frame.pixel_size, 2);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                frame.pixels[y * (frame.pitch / 2) + x] = paint(x, y);
        frame.width = width;
        frame.height = height;
        frame.interlace = interlace;
        frame.field = field;
        source->SetFrameInfo(frame);
        RunChain();
    }

    void RunChain() {
        platform::ComPtr<IDataBuffer> held;
        ASSERT_EQ(source->Process(held.Put(), nullptr, nullptr), platform::result::Ok);
        StageRequest request;
        ASSERT_EQ(output->GetTargetDesc(&request.target), platform::result::Ok);
        ApplyStage(held, composite.Get(), &request);
        output->Process(nullptr, held.Get(), nullptr);
    }
};

} // namespace vorlan::output::testing
