// The capture stage on an emulation thread of its own: each request takes exactly one of the
// frames that pass, wide pictures are doubled in height, every frame passes on, and a picture
// no converter takes fails that one capture with the request gone.
#include "output/image_surface.h"
#include "shell/capture/capture_stage.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vorlan::shell {

using platform::ComPtr;
namespace result = platform::result;

namespace {

using output::DataDesc;
using output::DataKind;
using output::IDataBuffer;
using output::ImageSurface;

// Counts the captures through the stage's hook. The counter is atomic because the first test reads
// it while another thread is passing frames.
class TestCapture final : public CaptureStage {
public:
    std::atomic<int> captures{0};

private:
    void OnFrameCaptured() override { ++captures; }
};

ComPtr<TestCapture> MakeCapture() {
    ComPtr<TestCapture> capture;
    EXPECT_EQ(platform::CreateComObject(capture.Put()), result::Ok);
    return capture;
}

// A console picture (red in bits 0-4, green 5-9, blue 10-14) whose pixel (x, y) has red x,
// green y and blue x + y, each modulo 32.
ComPtr<ImageSurface> MakeFrame(std::int32_t width, std::int32_t height,
                               DataKind kind = DataKind::Bgr555) {
    ComPtr<ImageSurface> frame;
    EXPECT_EQ(ImageSurface::Create(frame.Put()), result::Ok);
    frame->SetKind(kind);
    // The size is set before Pixels and Pitch are used, since the rows below are placed by the
    // surface's own pitch.
    frame->SetSize(width, height, 2);
    for (std::int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(frame->Pixels()) +
                                                     std::ptrdiff_t(y) * frame->Pitch());
        // Pixel (33, 2) gets red 1, green 2 and blue 35 & 31 = 3, that is 1 | 2 << 5 | 3 << 10 =
        // 0x0C41. Neighbouring rows and columns differ, so a shifted or repeated row shows up.
        for (std::int32_t x = 0; x < width; ++x)
            row[x] = std::uint16_t((x & 31) | (y & 31) << 5 | ((x + y) & 31) << 10);
    }
    return frame;
}

// Runs one frame through the stage; the out slot must hold the frame itself afterwards.
platform::HResult PassFrame(TestCapture& capture, IDataBuffer* frame) {
    // Process hands out a reference of its own, released below to keep the frame's count balanced.
    // The check on the slot holds for a failed capture too.
    IDataBuffer* out = nullptr;
    const platform::HResult hr = capture.Process(&out, frame, nullptr);
    EXPECT_EQ(out, frame) << "every frame passes on unchanged";
    if (out)
        out->Release();
    return hr;
}

TEST(CaptureStage, TakesExactlyOneFramePerRequestFromAnotherThread) {
    ComPtr<TestCapture> capture = MakeCapture();
    ComPtr<ImageSurface> frame = MakeFrame(256, 224);
    EXPECT_TRUE(capture->IsCaptureRequested()) << "a new object asks for the first frame";

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> failures{0};
    std::thread emulation([&] {
        while (!stop) {
            if (PassFrame(*capture.Get(), frame.Get()) != result::Ok)
                ++failures;
            ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The wait gives up after 5000 sleeps of a millisecond, so a stage that never captures ends in
    // a failed expectation and not in a hang.
    auto wait_for = [&](int count) {
        for (int i = 0; i < 5000 && capture->captures < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    wait_for(1);
    for (int request = 2; request <= 4; ++request) {
        // Many frames pass between requests; none of them is captured.
        const int seen = frames;
        // This wait needs no limit, because the frame count grows whether or not anything is
        // captured.
        while (frames < seen + 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // These checks must not return early: leaving the test with the thread still joinable
        // would end the whole program.
        EXPECT_EQ(capture->captures, request - 1);
        EXPECT_FALSE(capture->IsCaptureRequested());
        capture->RequestCapture();
        wait_for(request);
    }
    // Twenty more frames after the last request would reveal a request that was served twice.
    const int seen = frames;
    while (frames < seen + 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    emulation.join();
    EXPECT_EQ(capture->captures, 4);
    EXPECT_EQ(failures, 0);
}

TEST(CaptureStage, KeepsTheConvertedPictureAndDoublesWideOnes) {
    struct Case {
        std::int32_t width, height, captured_height;
        const char* why;
    };
    const Case cases[] = {
        {256, 224, 224, "the usual picture"},
        {512, 224, 448, "high resolution: half-height pixels"},
        {512, 448, 448, "interlaced high resolution is square already"},
        {512, 239, 478, "overscan, wide"},
    };
    for (const Case& c : cases) {
        // A new stage already has a request pending, so the single frame passed below is captured
        // without asking.
        ComPtr<TestCapture> capture = MakeCapture();
        ComPtr<ImageSurface> frame = MakeFrame(c.width, c.height);
        EXPECT_EQ(PassFrame(*capture.Get(), frame.Get()), result::Ok) << c.why;
        // The lock is held for as long as the picture is read, since Captured returns a plain
        // pointer to the stage's own surface.
        std::lock_guard lock(capture->FrameLock());
        ImageSurface* picture = capture->Captured();
        ASSERT_NE(picture, nullptr) << c.why;
        EXPECT_EQ(picture->Kind(), DataKind::Xrgb8888) << c.why;
        EXPECT_EQ(picture->Width(), c.width) << c.why;
        EXPECT_EQ(picture->Height(), c.captured_height) << c.why;
        // The step is 2 for a doubled picture and 1 otherwise. At 512 x 224, rows 0 and 1 both
        // come from source row 0, and row 447 from row 223.
        const int step = c.captured_height / c.height;
        int wrong = 0;
        for (std::int32_t y = 0; y < picture->Height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(picture->Pixels()) +
                std::ptrdiff_t(y) * picture->Pitch());
            const std::int32_t source_y = y / step;
            for (std::int32_t x = 0; x < picture->Width(); ++x) {
                // Five bits a channel: the top bits of each eight-bit channel.
                const std::uint32_t pixel = row[x];
                // Red, green and blue start at bits 16, 8 and 0, and 3 more skips the low bits of
                // each. How those low three bits are filled is left open.
                const std::uint32_t red = (pixel >> 19) & 31;
                const std::uint32_t green = (pixel >> 11) & 31;
                const std::uint32_t blue = (pixel >> 3) & 31;
                if (red != std::uint32_t(x & 31) || green != std::uint32_t(source_y & 31) ||
                    blue != std::uint32_t((x + source_y) & 31))
                    ++wrong;
            }
        }
        // Wrong pixels are counted and reported once, for a bad picture could otherwise print over
        // 200,000 messages.
        EXPECT_EQ(wrong, 0) << c.why;
    }
}

TEST(CaptureStage, APictureNoConverterTakesFailsThatCaptureOnly) {
    ComPtr<TestCapture> capture = MakeCapture();
    // The request that is pending from the start meets this frame. The failed capture uses it up,
    // so the same frame passes with Ok the second time.
    ComPtr<ImageSurface> list = MakeFrame(16, 16, DataKind::ValueList);
    EXPECT_EQ(PassFrame(*capture.Get(), list.Get()), result::Fail);
    EXPECT_FALSE(capture->IsCaptureRequested()) << "the user presses capture again";
    EXPECT_EQ(capture->captures, 0);
    {
        // The block drops the lock before the next frame goes through the stage.
        std::lock_guard lock(capture->FrameLock());
        EXPECT_EQ(capture->Captured(), nullptr);
    }
    EXPECT_EQ(PassFrame(*capture.Get(), list.Get()), result::Ok) << "no request, nothing to fail";

    capture->RequestCapture();
    ComPtr<ImageSurface> frame = MakeFrame(256, 224);
    EXPECT_EQ(PassFrame(*capture.Get(), frame.Get()), result::Ok);
    EXPECT_EQ(capture->captures, 1);

    IDataBuffer* out = nullptr;
    // Without an input frame the call reports the bad pointer and leaves the out slot null, so
    // there is nothing to release.
    EXPECT_EQ(capture->Process(&out, nullptr, nullptr), result::Pointer);
    EXPECT_EQ(out, nullptr);
}

} // namespace
} // namespace vorlan::shell
