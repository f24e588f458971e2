// The renderer host under the real console: the demo ROM's ball follows a held key, a fixed
// frame skip reaches the display, and the tone ROM's samples reach the sound device at pitch.
#include "core/machine/machine.h"
#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/direct_x_renderer.h"
#include "tests/apu/sound_check/wav_analysis.h"
#include "tests/output/renderer_fakes.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vorlan::output {
namespace {

constexpr std::uint32_t BallXAddress = 0x7E0002;
constexpr std::uint32_t ReadyMarkerAddress = 0x7E0010;

std::vector<std::uint8_t> ReadRom(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class RendererContract : public ::testing::Test {
protected:
    void Boot(const char* rom_name) {
#ifndef VORLAN_TEST_ROMS_DIR
        GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
        rom = ReadRom(std::string(VORLAN_TEST_ROMS_DIR) + "/" + rom_name);
        ASSERT_FALSE(rom.empty()) << rom_name << " is missing";
        renderer =
            std::make_unique<DirectXRenderer>(std::make_unique<FakePlatform>(world), nullptr);
        ASSERT_TRUE(renderer->Initialize());
        renderer->ApplySettings(&block.renderer);
        machine = std::make_unique<core::Machine>(renderer.get());
        machine->SetSettings(&block);
        ASSERT_TRUE(
            machine->LoadCartridge(rom.data(), static_cast<std::int32_t>(rom.size()), nullptr, 0));
#endif
    }
    // One idle pass of the emulation thread.
    void Frame() {
        renderer->BeginFrame();
        machine->RunFrame();
        renderer->EndFrame();
    }
    std::uint32_t ReadWord(std::uint32_t address) {
        return machine->Memory()->ReadByte(address) | machine->Memory()->ReadByte(address + 1) << 8;
    }
    // Moves the fake buffer's write cursor on a block at a time until the stream took the
    // block the console filled, so that no samples are dropped.
    void LetTheStreamTakeItsBlock() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (renderer->Sound()->Stream().HasFilledBlock() &&
               std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(world.sound.lock);
                if (world.sound.open_bytes != 0)
                    world.sound.cursor =
                        (world.sound.cursor + world.sound.open_bytes / 8) % world.sound.open_bytes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Runs the ROM for frames idle passes, letting the stream take each block, and returns
    // what the fake device played.
    tests::WavSound Play(int frames) {
        // The stream opens the device on its thread, first at its own format, then at the
        // settings' (32000 Hz).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::lock_guard lock(world.sound.lock);
            if (world.sound.opens >= 2 && world.sound.open_rate == 32000)
                break;
        }
        for (int i = 0; i < frames; ++i) {
            Frame();
            LetTheStreamTakeItsBlock();
        }
        tests::WavSound sound;
        sound.rate_hz = 32000;
        std::lock_guard lock(world.sound.lock);
        for (std::size_t i = 0; i + 1 < world.sound.played.size(); i += 2) {
            sound.left.push_back(world.sound.played[i]);
            sound.right.push_back(world.sound.played[i + 1]);
        }
        return sound;
    }

    FakeRendererWorld world;
    engine::SettingsBlock block;
    std::vector<std::uint8_t> rom;
    std::unique_ptr<DirectXRenderer> renderer;
    std::unique_ptr<core::Machine> machine;
};

TEST_F(RendererContract, AHeldKeyMovesTheDemosBall) {
    world.input.held = {{0, 0, 0xCD}}; // the right arrow: pad 1's RIGHT by default
    Boot("demo.sfc");
    if (IsSkipped())
        return;
    for (int i = 0; i < 120 && machine->Memory()->ReadByte(ReadyMarkerAddress) != 0xA5; ++i)
        Frame();
    Frame();
    std::uint32_t x = ReadWord(BallXAddress);
    ASSERT_LT(x, 200u);
    for (int i = 0; i < 40; ++i) {
        Frame();
        const std::uint32_t next = ReadWord(BallXAddress);
        EXPECT_EQ(next, x + 1) << "frame " << i;
        x = next;
    }
    world.input.held.clear();
    Frame();
    x = ReadWord(BallXAddress);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(ReadWord(BallXAddress), x) << "released, the ball stays";
}

TEST_F(RendererContract, AFixedSkipReachesTheDisplay) {
    block.renderer.normal_auto = false;
    block.renderer.normal_skip = 2;
    Boot("demo.sfc");
    if (IsSkipped())
        return;
    const int presents = world.display.presents;
    const int pictures = world.video.presented;
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(world.display.presents - presents, 20);
    EXPECT_EQ(world.video.presented - pictures, 20);
    EXPECT_EQ(world.video.last_width, 256);
    EXPECT_EQ(world.video.last_height, 224);
}

// Runs the ROM for frames idle passes, letting the stream take each block, and returns what
// the fake device played.
TEST_F(RendererContract, TheTonesSamplesReachTheDeviceAtPitch) {
    world.sound.keep_samples = true;
    Boot("sound_tone.sfc");
    if (IsSkipped())
        return;
    const tests::WavSound sound = Play(60);
    const std::size_t onset = tests::FirstSoundingFrame(sound, 0);
    ASSERT_NE(onset, tests::NoFrame);
    const tests::FrameSpan span{onset + 20 * 32, onset + 280 * 32};
    ASSERT_LE(span.end, sound.Frames());
    for (int channel = 0; channel < 2; ++channel) {
        const tests::ToneMeasure tone = tests::MeasureTone(sound.Channel(channel), span, 32000);
        EXPECT_NEAR(tone.frequency_hz, 1000.0, 0.05) << "channel " << channel;
        EXPECT_GT(tone.periods, 250);
    }
}

TEST_F(RendererContract, ASteadyTonePassesTheStreamWithoutABreakOfPhase) {
    world.sound.keep_samples = true;
    Boot("tone_steady.sfc");
    if (IsSkipped())
        return;
    const tests::WavSound sound = Play(150);
    const std::size_t onset = tests::FirstSoundingFrame(sound, 0);
    ASSERT_NE(onset, tests::NoFrame);
    const tests::FrameSpan span{onset + 20 * 32, sound.Frames()};
    ASSERT_GT(span.end, span.begin + 32000) << "at least a second of sound";
    const tests::PhaseMeasure phase = tests::MeasurePhaseJump(sound.left, span);
    EXPECT_NEAR(phase.period_frames, 25.6, 0.001);
    EXPECT_LT(phase.largest_jump_frames, 0.5) << "at frame " << phase.at_frame;
}

} // namespace
} // namespace vorlan::output
