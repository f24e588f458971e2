// The renderer host over fake devices: the frame road, skipped frames, the audio speed, the
// log before a sink, the input records, the screen switch, and every operation without a
// display, without settings or without any device.
#include "engine/engine_interfaces.h"
#include "output/direct_x_renderer.h"
#include "tests/output/renderer_fakes.h"

#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vorlan::output {
namespace {

// The tests run the real renderer host over fakes that share one FakeRendererWorld: a test sets
// its fields to steer the devices and reads them to see what arrived. Start builds, initialises
// and configures the host, and Frame then makes one console pass. The sound stream works on its
// own thread, so its fake state is read under a lock and waited for with real-time deadlines,
// while frame pacing is measured on the world's fake clock. LogSink records what the host reports.
class LogSink : public engine::SessionSink {
public:
    void Log(const char16_t* line) override { lines.emplace_back(line); }
    void RunShortcut(std::int32_t row) override { rows.push_back(row); }
    void GetText(std::int32_t, char16_t*, std::int32_t) override {}
    void ShowText(const char16_t* text) override { texts.emplace_back(text); }
    void ShowMessage(const char16_t*) override {}
    // Joins the lines without a separator because the logged lines bring their own line breaks, so
    // a test can compare a whole log at once.
    std::u16string All() const {
        std::u16string all;
        for (const auto& line : lines)
            all += line;
        return all;
    }
    std::vector<std::u16string> lines;
    std::vector<std::int32_t> rows;
    std::vector<std::u16string> texts;
};

// Tells whether the host lent pixels and a sound block in one pass; a null pointer means it did
// not.
struct FrameResult {
    bool pixels = false;
    bool audio = false;
};

class RendererRoad : public ::testing::Test {
protected:
    std::unique_ptr<DirectXRenderer> Make(engine::SessionSink* with_sink = nullptr) {
        return std::make_unique<DirectXRenderer>(std::make_unique<FakePlatform>(world), with_sink);
    }
    // May be called repeatedly in a test: the new renderer is built before the assignment destroys
    // the old one. Settings are applied only after Initialize has succeeded.
    void Start() {
        renderer = Make(&sink);
        ASSERT_TRUE(renderer->Initialize());
        renderer->ApplySettings(&settings);
    }
    // Waits until the stream thread has opened the fake device with the settings' format.
    void WaitForSound() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                // Held in an inner scope so that it is released before the sleep and the stream
                // thread can make progress.
                std::lock_guard lock(world.sound.lock);
                // The rate alone could match an open made before the settings were applied, so a
                // second open is required as well.
                if (world.sound.opens >= 2 &&
                    world.sound.open_rate ==
                        static_cast<std::uint32_t>(settings.sound_sampling_rate))
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // FAIL returns from this helper only; the calling test is marked as failed but runs on.
        FAIL() << "the sound stream did not open";
    }
    // One idle pass with the console's calls in their order.
    FrameResult Frame() {
        renderer->BeginFrame();
        // Pixels start out null, so a skipped frame is recognised by the host leaving them so.
        ppu::VideoFrame frame{nullptr, 0, 520, 488, 16, 0, 0};
        renderer->GetVideoBuffer(&frame);
        core::InputQuery pads;
        pads.kind = core::InputKindJoypads;
        renderer->GetInput(&pads);
        apu::AudioBlock audio;
        renderer->GetAudioBuffer(&audio);
        // Taken before the submit and present calls, which receive the same structures by pointer.
        FrameResult result{frame.pixels != nullptr, audio.buffer != nullptr};
        if (audio.buffer) {
            audio.frames = 533;
            renderer->SubmitAudio(&audio);
        }
        if (frame.pixels) {
            // The buffer is requested at 520 x 488, and the size actually drawn is filled in
            // before presenting.
            frame.width = 256;
            frame.height = 224;
            renderer->PresentVideo(&frame);
        }
        // Runs for skipped frames too, as this is where the pacer's wait and profile change
        // belong.
        renderer->EndFrame();
        return result;
    }
    void TakeFilledBlock() {
        // The stream takes a filled block at its next wake once the cursor moved on a block.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (renderer->Sound()->Stream().HasFilledBlock() &&
               std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(world.sound.lock);
                // Moves the cursor on by one eighth of the buffer and wraps at its end: with 51200
                // bytes the step is 6400, and 44800 goes to 0. The size is the divisor, so the
                // fake device must be open by now.
                world.sound.cursor =
                    (world.sound.cursor + world.sound.open_bytes / 8) % world.sound.open_bytes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The world, settings and sink are declared before the renderer and so destroyed after it. The
    // renderer keeps pointers to the settings and sink and still logs while it is being destroyed.
    FakeRendererWorld world;
    engine::RendererSettings settings;
    LogSink sink;
    std::unique_ptr<DirectXRenderer> renderer;
};

TEST_F(RendererRoad, ASkippedFrameDrawsAndPresentsNothingYetTheSoundFlows) {
    settings.normal_auto = false;
    settings.normal_skip = 1;
    Start();
    WaitForSound();
    std::vector<bool> drawn, sounded;
    // Start may already have presented, so the presents are counted as differences from frame to
    // frame.
    int presents_before = world.display.presents;
    std::vector<int> presents;
    for (int i = 0; i < 4; ++i) {
        const FrameResult result = Frame();
        drawn.push_back(result.pixels);
        sounded.push_back(result.audio);
        presents.push_back(world.display.presents - presents_before);
        presents_before = world.display.presents;
        // Frees the block just submitted, so the next pass is lent one whatever the timing of the
        // stream thread.
        TakeFilledBlock();
    }
    EXPECT_EQ(drawn, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(sounded, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(presents, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(world.video.presented.load(), 2);
}

// A drawn frame is shown before the pacer's wait: the device then works through the present
// while the thread sleeps, and the next frame's drawing does not wait on it. The wait itself
// keeps its length, so the frames still come 1000/60 ms apart.
TEST_F(RendererRoad, AFrameIsPresentedBeforeThePacersWait) {
    settings.normal_auto = false;
    settings.normal_skip = 0;
    settings.normal_fps = 60;
    Start();
    // Drops presents made during Start, leaving one entry for each frame of the loop.
    world.display.slept_at_present.clear();
    std::vector<std::uint64_t> slept_before;
    const std::uint32_t start = world.clock.now;
    for (int i = 0; i < 6; ++i) {
        slept_before.push_back(world.clock.slept);
        Frame();
        EXPECT_GT(world.clock.slept, slept_before.back()) << "frame " << i << " waited";
    }
    // The fake display notes the total time slept at each present. Equality with the totals taken
    // before the frames shows that no sleep came between a frame's start and its present.
    EXPECT_EQ(world.display.slept_at_present, slept_before);
    // The clock counts whole milliseconds, so the fractions must be carried over: six waits of 16
    // would give 96 and six of 17 would give 102.
    EXPECT_EQ(world.clock.now - start, 100u); // 6 frames of 16.67 ms
}

TEST_F(RendererRoad, WithoutOutputSoundNoBlockIsLent) {
    settings.output_sound = false;
    Start();
    // The stream opens even with sound output off, so the missing blocks below come from the
    // setting and not from a device that is still closed.
    WaitForSound();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Frame().audio);
}

TEST_F(RendererRoad, AudioSpeedFollowsTheRateOutsideTheDeadBand) {
    struct Case {
        std::int32_t fps;
        bool limit;
        std::int32_t speed;
    };
    // Speed is a fixed-point factor with 65536 as normal, relative to 60 fps. Rates of 49 and 71
    // still count as normal; 47 gives 47 * 65536 / 60 = 51336 with the fraction dropped, and 90
    // gives 98304. Without a limit the speed is 0.
    const Case cases[] = {
        {60, true, 65536}, {49, true, 65536}, {71, true, 65536}, {47, true, 51336},
        {73, true, 79735}, {90, true, 98304}, {30, true, 32768}, {0, false, 0},
    };
    for (const Case& c : cases) {
        settings.normal_fps = c.fps;
        settings.normal_limit = c.limit;
        Start();
        Frame(); // the profile reaches the pacer at the frame's end
        apu::AudioBlock block;
        renderer->GetAudioBuffer(&block);
        // Checked even when no block was lent, since this test does not wait for the stream to
        // open; the speed must be filled in either way.
        EXPECT_EQ(block.speed, c.speed) << c.fps << " fps";
        if (block.buffer)
            renderer->SubmitAudio(&block);
    }
}

TEST_F(RendererRoad, LinesLoggedBeforeTheSinkComeOutInOrder) {
    // A failing input device must show up in the log without stopping the start-up.
    world.input.initialize_ok = false;
    renderer = Make();
    renderer->Initialize();
    renderer->Log("frame %d\n", 7);
    // Lines logged so far were held back by the host and are delivered now, before later ones.
    renderer->SetSink(&sink);
    EXPECT_EQ(sink.All(), u"Initializing DirectDraw Renderer ... OK\n"
                          u"Initializing DirectSound Renderer ... OK\n"
                          u"Initializing DirectInput Renderer ... Failed\n"
                          u"frame 7\n");
    EXPECT_EQ(world.timer_holds, 1);
    // The destructor logs its last line through the sink, so the sink has to be alive here.
    renderer.reset();
    EXPECT_EQ(sink.lines.back(), u"DirectX Renderer Disposed.\n\n");
    EXPECT_EQ(world.timer_releases, 1);
    EXPECT_EQ(world.display.releases, 1);
    // The input device is released although its initialisation failed.
    EXPECT_EQ(world.input.releases, 1);
}

TEST_F(RendererRoad, ThePictureRoadLogsThroughTheHost) {
    Start();
    ASSERT_TRUE(world.video.log) << "the host gave the road its log";
    world.video.log("Video output: frame skipped: why\n");
    EXPECT_EQ(sink.lines.back(), u"Video output: frame skipped: why\n");
}

TEST_F(RendererRoad, InputRecordsByKind) {
    world.input.held = {{0, 0, 0xCD}, {1, 0, -2}}; // the right arrow; the mouse 2 to the left
    Start();
    Frame();
    core::InputQuery query;
    query.kind = core::InputKindJoypads;
    renderer->GetInput(&query);
    ASSERT_NE(query.records, nullptr);
    EXPECT_EQ(query.records[core::PadRight], 1);
    EXPECT_EQ(query.records[core::PadLeft], 0);
    query.kind = core::InputKindMouse;
    renderer->GetInput(&query);
    ASSERT_NE(query.records, nullptr);
    // The movement of -2 is stored as an unsigned 16-bit value: 65536 - 2 = 0xFFFE.
    EXPECT_EQ(query.records[0], 0xFFFE);
    // The query still holds the mouse records from the call above, so an unknown kind must
    // actively set the pointer to null.
    query.kind = 3;
    renderer->GetInput(&query);
    EXPECT_EQ(query.records, nullptr);
    // A null query is accepted and ignored.
    renderer->GetInput(nullptr);

    std::vector<KeyCode> keys;
    renderer->GetPressedKeys(&keys);
    // A key code packs the entry: the mouse's kind 1 lands in the top byte and -2 in the low 16
    // bits as FFFE, giving 0x0100FFFE. The keyboard's kind is 0, so its code is just 0xCD.
    EXPECT_EQ(keys, (std::vector<KeyCode>{0xCD, 0x0100FFFE}));
    // With two inputs held, the single-key call returns the first of the list.
    EXPECT_EQ(renderer->GetPressedKey(), 0xCDu);
    EXPECT_TRUE(renderer->IsKeyDown(0xCD));
}

TEST_F(RendererRoad, AnInactiveWindowReleasesThePadsWhileShortcutsMayStillPoll) {
    world.input.held = {{0, 0, 0xCD}};
    Start();
    renderer->SetActive(false);
    const int polls = world.input.polls;
    Frame();
    EXPECT_EQ(world.input.polls, polls) << "inactive: the states are cleared, not polled";
    EXPECT_EQ(renderer->Pads().Button(0, core::PadRight), 0u);
    // Changed without another ApplySettings: the host reads the settings through the pointer it
    // was given, so the next frame sees it.
    settings.accept_shortcut_background = true;
    Frame();
    EXPECT_EQ(world.input.polls, polls + 1);
    // The devices are polled again, but the pads stay released until the window is active.
    EXPECT_EQ(renderer->Pads().Button(0, core::PadRight), 0u);
    renderer->SetActive(true);
    Frame();
    EXPECT_EQ(renderer->Pads().Button(0, core::PadRight), 1u);
}

TEST_F(RendererRoad, SwitchingTwiceReturnsToTheWindow) {
    settings.windowing = true;
    Start();
    // The switch writes the new state back into the settings, which is how the second call knows
    // to return to the window.
    renderer->SwitchScreen(0);
    EXPECT_FALSE(settings.windowing);
    EXPECT_FALSE(world.display.windowed);
    renderer->SwitchScreen(0);
    EXPECT_TRUE(settings.windowing);
    EXPECT_TRUE(world.display.windowed);
}

TEST_F(RendererRoad, ARefusedFullScreenModeKeepsTheWindow) {
    settings.windowing = true;
    world.display.full_screen_ok = false;
    Start();
    const int windowed_before = world.display.set_windowed;
    renderer->SwitchScreen(0);
    EXPECT_TRUE(settings.windowing);
    EXPECT_TRUE(world.display.windowed);
    // The refused mode leads to exactly one more windowed set-up, so the display ends in a working
    // state that matches the settings.
    EXPECT_EQ(world.display.set_windowed, windowed_before + 1);
}

TEST_F(RendererRoad, SettingsReachTheDisplayTheRoadAndTheSound) {
    settings.screen_mode = 7; // not a mode: stretched
    settings.sound_sampling_rate = 44100;
    Start();
    // An unknown screen mode reaches the display as 0.
    EXPECT_EQ(world.display.screen_mode, 0u);
    EXPECT_GE(world.display.detects, 1);
    EXPECT_EQ(world.video.settings, &settings);
    EXPECT_GE(world.video.cleared, 1) << "the settings clear the screen";
    WaitForSound();
    settings.screen_mode = 2;
    // Unlike settings read during a frame, the screen mode is handed to the display by
    // ApplySettings, so it is applied again.
    renderer->ApplySettings(&settings);
    EXPECT_EQ(world.display.screen_mode, 2u);

    renderer->ShowText(u"hello");
    EXPECT_EQ(world.video.texts, (std::vector<std::u16string>{u"hello"}));
    EXPECT_EQ(world.video.text_frames, (std::vector<std::uint32_t>{250}));
    EXPECT_EQ(renderer->GetDisplayModes().size(), 2u);
    renderer->SetVideoStage(nullptr, 47);
    ASSERT_EQ(world.video.stages.size(), 1u);
    EXPECT_EQ(world.video.stages[0].second, 47);
}

TEST_F(RendererRoad, AFailedWindowSetUpIsLoggedAndSoundAndInputStillOpen) {
    // A display that is created but cannot enter windowed mode does not make Initialize throw,
    // whereas a display that cannot be created does.
    world.display.windowed_ok = false;
    Start();
    EXPECT_EQ(sink.All(), u"Initializing DirectDraw Renderer ... Failed\n"
                          u"Initializing DirectSound Renderer ... OK\n"
                          u"Initializing DirectInput Renderer ... OK\n");
    WaitForSound();
    world.input.held = {{0, 0, 0xCD}};
    Frame();
    EXPECT_EQ(renderer->Pads().Button(0, core::PadRight), 1u);
}

TEST_F(RendererRoad, AMissingSoundDeviceIsLoggedOnce) {
    world.sound.refuse_open = true;
    Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::u16string failure = u"DirectSound initialization failed\n";
    // Start has already logged lines, so back() has an element. The failure arises on the stream's
    // side and comes out during a later frame, hence the passes in the loop.
    while (std::chrono::steady_clock::now() < deadline && sink.lines.back() != failure) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Further passes give a repeated report the chance to appear before the lines are counted.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(Frame().audio);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int failures = 0;
    for (const auto& line : sink.lines)
        failures += line == failure ? 1 : 0;
    EXPECT_EQ(failures, 1);
}

class FailingStage : public platform::ComObject<IStage> {
public:
    HResult VORLAN_COMCALL Process(IDataBuffer**, IDataBuffer*, const StageRequest*) override {
        return platform::result::Fail;
    }
};

TEST_F(RendererRoad, AFailingInputStageLetsTheNextFrameDraw) {
    settings.normal_auto = false;
    // Nine frames are skipped after a drawn one, so without the failing stage the second frame
    // would not be drawn.
    settings.normal_skip = 9;
    world.input.held = {{0, 0, 0xCD}};
    Start();
    Frame();
    ASSERT_TRUE(renderer->Pacer().SkipFrame());
    platform::ComPtr<FailingStage> stage;
    ASSERT_EQ(platform::CreateComObject(stage.Put()), platform::result::Ok);
    renderer->SetInputStage(stage.Get(), 32);
    EXPECT_TRUE(Frame().pixels);
    // The key is still held, but a failed stage leaves the pad released instead of passing the raw
    // input on.
    EXPECT_EQ(renderer->Pads().Button(0, core::PadRight), 0u);
    // The stage is local to the test and goes before the fixture's renderer, so it is detached
    // first.
    renderer->SetInputStage(nullptr, 32);
}

class RendererWithoutDisplay : public RendererRoad, public ::testing::WithParamInterface<bool> {};

TEST_P(RendererWithoutDisplay, RunsEveryOperationSafelyWithoutSettings) {
    {
        const bool create_fails = GetParam();
        // True gives a display object whose creation fails; false gives no display object at all,
        // and then create_ok has no effect.
        world.display.create_ok = !create_fails;
        world.make_display = create_fails; // no device at all, or one that cannot be created
        // Start is not used because it expects Initialize to succeed and applies settings, and
        // both must be missing here.
        renderer = Make(&sink);
        EXPECT_THROW(renderer->Initialize(), std::runtime_error);
        // The log ends at the display: Initialize throws before it reports on sound or input.
        EXPECT_EQ(sink.All(), u"Initializing DirectDraw Renderer ... Failed\n");
        for (int i = 0; i < 3; ++i)
            Frame(); // no settings were applied: the defaults are read
        renderer->ShowText(u"text");
        renderer->SwitchScreen(0);
        renderer->UpdateWindow();
        renderer->SetActive(false);
        renderer->SetActive(true);
        renderer->RestartSound();
        renderer->ClearScreen();
        EXPECT_TRUE(renderer->GetDisplayModes().empty());
        renderer->Repaint();
        renderer->ShowGdiSurface();
        EXPECT_FALSE(renderer->IsKeyDown(0xCD));
        EXPECT_EQ(renderer->GetPressedKey(), 0u);
        // Filled beforehand to show that the call replaces the list's contents and does not append
        // to them.
        std::vector<KeyCode> keys{1, 2};
        renderer->GetPressedKeys(&keys);
        EXPECT_TRUE(keys.empty());
        renderer->SetVideoStage(nullptr, 3);
        renderer->SetInputStage(nullptr, 0);
        renderer->ApplySettings(&settings);
        Frame();
        // Null settings are accepted, and the next frame must run without the ones applied before.
        renderer->ApplySettings(nullptr);
        Frame();
        renderer.reset();
        // Initialize threw before taking the timer period, so the destructor must not release one.
        EXPECT_EQ(world.timer_releases, 0) << "no timer period was held";
    }
}

INSTANTIATE_TEST_SUITE_P(CreateFailsOrNoDevice, RendererWithoutDisplay, ::testing::Bool());

TEST_F(RendererRoad, ANeverInitialisedRendererRunsIdlePasses) {
    // Made without a sink and left without Initialize or settings, so the passes and the
    // destructor must cope with all three missing.
    renderer = Make();
    for (int i = 0; i < 3; ++i)
        Frame();
    renderer.reset();
}

TEST_F(RendererRoad, APictureRoadThatCannotBeMadeFailsTheConstruction) {
    world.make_video = false;
    // The exception leaves the constructor, so no half-built renderer reaches the caller.
    EXPECT_THROW(Make(), std::runtime_error);
}

} // namespace
} // namespace vorlan::output
