// The DirectSound device under the stream, on the test run's PulseAudio null sink: it opens,
// lends the console blocks and plays them into the looping buffer.
#include "output/direct_sound_device_win32.h"
#include "output/direct_sound_renderer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace vorlan::output {
namespace {

// The first test uses the device directly: Open returns a looping buffer that is silenced,
// started, written and stopped. The second hands the device to DirectSoundRenderer, which lends
// blocks through GetBuffer and takes them back through Commit once its stream is open. Both skip
// when the machine has no audio device.
TEST(DirectSoundDevice, OpensALoopingBufferThatPlays) {
    DirectSoundDevice device(GetDesktopWindow());
    std::unique_ptr<LoopingSoundBuffer> buffer = device.Open(32000, 16, 51200);
    if (!buffer)
        GTEST_SKIP() << "no audio device: DirectSoundCreate failed";
    ASSERT_TRUE(buffer->Silence());
    ASSERT_TRUE(buffer->PlayLooping());
    EXPECT_TRUE(buffer->GetStatus().playing);
    const std::int16_t block[3200] = {};
    // The block is 3200 samples of 2 bytes, 6400 bytes. Written at 6400 * 7 = 44800 it ends
    // exactly at 51200, the buffer's size, so the write does not wrap.
    EXPECT_TRUE(buffer->Write(6400 * 7, block, sizeof(block)));
    // Starts outside the buffer, so the range check below fails if the call leaves it unset.
    std::uint32_t cursor = 0xFFFFFFFFu;
    ASSERT_TRUE(buffer->GetWriteCursor(&cursor));
    EXPECT_LT(cursor, 51200u);
    buffer->Stop();
    EXPECT_FALSE(buffer->GetStatus().playing);
}

TEST(DirectSoundDevice, TheStreamLendsBlocksOnceOpen) {
    DirectSoundRenderer sound(std::make_unique<DirectSoundDevice>(GetDesktopWindow()));
    sound.Initialize();
    sound.SetFormat(32000, 100);
    void* buffer = nullptr;
    std::uint32_t frames = 0, rate = 0, bits = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The stream may not be ready on the first request, so the test polls, with a deadline to keep
    // a stuck stream from hanging the run.
    while (!buffer && std::chrono::steady_clock::now() < deadline) {
        if (sound.TakeOpenFailure())
            GTEST_SKIP() << "no audio device: DirectSoundCreate failed";
        sound.GetBuffer(&buffer, &frames, &rate, &bits);
        if (!buffer || rate != 32000) {
            // A block lent at another rate is handed back with 0 frames and requested again, until
            // the format set above is in force.
            sound.Commit(0, buffer);
            buffer = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_NE(buffer, nullptr);
    // 1600 frames at 32000 Hz are 50 ms of sound.
    EXPECT_EQ(frames, 1600u);
    EXPECT_EQ(bits, 16u);
    sound.Commit(frames, buffer);
    sound.Release();
}

} // namespace
} // namespace vorlan::output
