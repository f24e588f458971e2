// The renderer host over the real Windows devices under Wine (a fake picture road): start-up
// lines, paced frames of the demo ROM, sound blocks lent once DirectSound is open, destruction.
#include "core/machine/machine.h"
#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/renderer_platform_win32.h"
#include "platform/win32/frame_window_win32.h"
#include "tests/output/renderer_fakes.h"
#include "tests/support/display.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace vorlan::output {
namespace {

class RoadFrame : public platform::FrameWindow<RoadFrame> {
public:
    static const wchar_t* ClassName() { return L"VorlanRendererRoadTest"; }
    static std::span<const platform::MessageEntry<RoadFrame>> MessageMap() { return {}; }
};

class LineSink : public engine::SessionSink {
public:
    void Log(const char16_t* line) override { text += line; }
    void RunShortcut(std::int32_t) override {}
    void GetText(std::int32_t, char16_t*, std::int32_t) override {}
    void ShowText(const char16_t*) override {}
    void ShowMessage(const char16_t*) override {}
    std::u16string text;
};

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

TEST(WindowsRenderer, StartsPacesPlaysAndEnds) {
    if (!tests::HasDisplay())
        GTEST_SKIP() << "no DISPLAY: DirectDraw needs a display";
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    std::ifstream file(std::string(VORLAN_TEST_ROMS_DIR) + "/demo.sfc", std::ios::binary);
    const std::vector<std::uint8_t> rom{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
    ASSERT_FALSE(rom.empty());
    RoadFrame frame;
    RECT rect = {50, 50, 562, 498};
    ASSERT_NE(frame.CreateFrame(GetModuleHandleW(nullptr), L"renderer test", nullptr,
                                WS_OVERLAPPEDWINDOW, 0, rect),
              nullptr);
    ShowWindow(frame.Handle(), SW_SHOWNORMAL);

    FakeVideoLog video;
    LineSink sink;
    engine::SettingsBlock settings;
    auto renderer =
        CreateWindowsRenderer({frame.Handle(), GetModuleHandleW(nullptr), &sink},
                              [&video] { return std::make_unique<FakeVideoRoad>(video); });
    ASSERT_TRUE(renderer->Initialize());
    EXPECT_EQ(sink.text, u"Initializing DirectDraw Renderer ... OK\n"
                         u"Initializing DirectSound Renderer ... OK\n"
                         u"Initializing DirectInput Renderer ... OK\n");
    renderer->ApplySettings(&settings.renderer);
    core::Machine machine(renderer.get());
    machine.SetSettings(&settings);
    ASSERT_TRUE(
        machine.LoadCartridge(rom.data(), static_cast<std::int32_t>(rom.size()), nullptr, 0));

    int lent = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 120; ++i) {
        PumpMessages();
        renderer->BeginFrame();
        machine.RunFrame();
        renderer->EndFrame();
        lent += renderer->Sound()->Stream().HasFilledBlock() ? 1 : 0;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit holds however busy the machine is: 120 frames at 60 a second take two seconds.
    EXPECT_GE(seconds, 1.9) << "120 frames at 60 a second take two seconds";
    EXPECT_LT(seconds, 20.0);
    // A frame that ends late makes the next a skipped one, so how many are shown depends on the
    // load of the machine (the skip rule itself is tested on a fake clock); some must be.
    EXPECT_GT(video.presented.load(), 0);
    EXPECT_LE(video.presented.load(), 120);
    const bool no_device =
        sink.text.find(u"DirectSound initialization failed\n") != std::u16string::npos;
    if (!no_device) {
        EXPECT_GT(lent, 0) << "the console filled blocks for the stream";
    }
    renderer.reset();
    EXPECT_NE(sink.text.find(u"DirectX Renderer Disposed.\n\n"), std::u16string::npos);
#endif
}

} // namespace
} // namespace vorlan::output
