// The sound stream over a fake looping buffer whose write cursor the test moves: sizes,
// volume, the refill one block ahead, the sample hand-over and format changes under load.
#include "output/direct_sound_renderer.h"
#include "output/sound_stream.h"
#include "tests/output/output_fakes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlan::output {
namespace {

// Checks the size and volume arithmetic, then the stream's logic on the test thread, then the
// renderer with a real thread. A sample travels from GetBuffer, which lends a block, through
// Commit, which scales it in place and marks it ready, to Refill, which copies a block to the
// device once the cursor has moved on. Format, volume and play state go another way: Post queues a
// command and RunCommands carries it out. The fixture drives both by hand and reads the results
// from the fake's shared state. SetFormat takes effect only on an open stream.
struct SizeCase {
    std::int32_t rate_hz;
    std::int32_t length_ms;
    std::uint32_t buffer_bytes;
    std::uint32_t block_bytes;
    std::uint32_t block_frames;
    const char* why;
};

TEST(SoundSizes, FollowTheRateAndLengthWithinTheirRanges) {
    // In each row the buffer is eight blocks and a frame is 4 bytes (two 16-bit channels). The 150
    // ms row worked out: 48000 x 4 = 192000 bytes a second, over 7 is 27428, down to a multiple of
    // 32 is 27424, and a block is half of that, 13712 bytes or 3428 frames.
    const SizeCase cases[] = {
        {32000, 100, 51200, 6400, 1600, "the defaults: 50 ms blocks"},
        {48000, 150, 109696, 13712, 3428, "7 blocks a second, rounded down to 32 bytes"},
        {32000, 0, 5120, 640, 160, "0 ms is held to 10 ms (no infinity)"},
        {32000, 5, 5120, 640, 160, "5 ms is held to 10 ms"},
        {32000, 2001, 512000, 64000, 16000, "2001 ms is held to 1000 ms (no 0 blocks a second)"},
        {-5, 100, 12800, 1600, 400, "a negative rate is held to 8000 Hz"},
        {1 << 30, 100, 307200, 38400, 9600, "a huge rate is held to 192000 Hz"},
    };
    for (const SizeCase& c : cases) {
        const SoundSizes sizes = ComputeSoundSizes(c.rate_hz, 16, c.length_ms);
        EXPECT_EQ(sizes.buffer_bytes, c.buffer_bytes) << c.why;
        EXPECT_EQ(sizes.block_bytes, c.block_bytes) << c.why;
        EXPECT_EQ(sizes.block_frames, c.block_frames) << c.why;
    }
}

TEST(SoundVolume, ScalesEverySampleByItsDecibels) {
    // Every 16-bit value once, with index i holding i - 32768, so rounding and clamping are
    // checked over the whole sample range.
    std::vector<std::int16_t> all(65536);
    for (std::int32_t i = 0; i < 65536; ++i)
        all[i] = static_cast<std::int16_t>(i - 32768);
    std::vector<std::int16_t> untouched = all;
    ApplySoundVolume(untouched.data(), 65536, 0);
    EXPECT_EQ(untouched, all) << "volume 0 leaves the samples alone";

    // Volumes are hundredths of a decibel: 600 is 6 dB, a factor of about 1.995, and 10000 is a
    // factor of 100000, which drives each sample but 0 to a limit.
    for (const std::int32_t volume : {-600, -1, 1, 600, 10000}) {
        std::vector<std::int16_t> samples = all;
        ApplySoundVolume(samples.data(), 65536, volume);
        const double factor = std::pow(10.0, volume / 2000.0);
        std::int32_t mismatches = 0;
        for (std::int32_t i = 0; i < 65536; ++i) {
            // Rounds halves away from zero and clamps before the narrowing cast; without the clamp
            // a loud sample would wrap round to the other sign.
            const double expected = std::clamp(std::round(all[i] * factor), -32768.0, 32767.0);
            if (samples[i] != static_cast<std::int16_t>(expected))
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "volume " << volume;
    }
    // 20000 x 1.995 is about 39905, beyond the 16-bit range, so the sample stops at 32767.
    std::int16_t loud = 20000;
    ApplySoundVolume(&loud, 1, 600);
    EXPECT_EQ(loud, 32767);
}

// The stream's logic on the test thread; no stream thread runs.
class SoundStreamLogic : public ::testing::Test {
protected:
    // The device is built from the state and the stream from the device, so the members must stay
    // declared in that order.
    SoundStreamLogic() : device(state), stream(device) {}

    // Initialize must come before the SetFormat command, which a closed stream drops. The block
    // size is read only after RunCommands, because until then the stream still has the format it
    // opened with.
    void Open(std::int32_t rate_hz = 32000, std::int32_t length_ms = 100) {
        stream.Initialize();
        stream.Post({SoundCommandId::SetFormat, static_cast<std::uint32_t>(rate_hz), 16,
                     static_cast<std::uint32_t>(length_ms)});
        stream.RunCommands();
        block_bytes = stream.Sizes().block_bytes;
    }
    // One frame of the console: fills the lent block with value; false when nothing is lent.
    bool Produce(std::int16_t value, std::uint32_t frames = 0) {
        void* buffer = nullptr;
        std::uint32_t capacity = 0, rate = 0, bits = 0;
        stream.GetBuffer(&buffer, &capacity, &rate, &bits);
        if (!buffer)
            return false;
        // A frames value of 0 stands for the whole capacity. Both channels get the same value,
        // hence two samples a frame, so a test can recognise a block later by its first sample.
        const std::uint32_t delivered = frames ? frames : capacity;
        std::fill_n(static_cast<std::int16_t*>(buffer), delivered * 2, value);
        stream.Commit(delivered, buffer);
        return true;
    }
    void MoveCursorToBlock(std::uint32_t block) {
        std::lock_guard lock(state.lock);
        // The 3 extra bytes put the cursor inside the block and not on its edge. block_bytes must
        // be set first, by Open or by hand; while it is 0 every block number gives offset 3.
        state.cursor = block * block_bytes + 3;
    }
    // Returns a copy made under the lock, so a caller can look through it without holding the
    // lock.
    std::vector<BufferWrite> Writes() {
        std::lock_guard lock(state.lock);
        return state.writes;
    }

    // Declared before the device and the stream, and so destroyed after both.
    FakeSoundState state;
    FakeSoundDevice device;
    SoundStream stream;
    std::uint32_t block_bytes = 0;
};

TEST_F(SoundStreamLogic, LendsBlocksOfTheStreamsFormat) {
    Open();
    void* buffer = nullptr;
    std::uint32_t frames = 0, rate = 0, bits = 0;
    stream.GetBuffer(&buffer, &frames, &rate, &bits);
    ASSERT_NE(buffer, nullptr);
    // 32000 Hz at 100 ms gives blocks of 6400 bytes, which is 1600 frames of 4 bytes.
    EXPECT_EQ(frames, 1600u);
    EXPECT_EQ(rate, 32000u);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(state.open_bytes, 51200u);
    EXPECT_TRUE(state.highest_priority) << "the thread runs at the highest priority while open";
    stream.Commit(frames, buffer);
    stream.Shutdown();
    EXPECT_FALSE(state.highest_priority);
}

TEST_F(SoundStreamLogic, RefillsTheBlockCommittedBeforeTheLatestOneBlockAhead) {
    Open();
    ASSERT_TRUE(Produce(1));
    stream.Refill();
    EXPECT_TRUE(Writes().empty()) << "the cursor is still in the last block refilled";

    // Entering block 1 makes the stream write block 2. The stream keeps two blocks and sends the
    // one not filled last, so the 1 committed above is not heard yet and silence goes out first.
    MoveCursorToBlock(1);
    stream.Refill();
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0].offset, 2 * block_bytes);
    EXPECT_EQ(Writes()[0].bytes, block_bytes);
    EXPECT_EQ(Writes()[0].first_sample, 0) << "the other block, still silent";

    ASSERT_TRUE(Produce(2));
    stream.Refill();
    EXPECT_EQ(Writes().size(), 1u) << "no boundary crossed: nothing copied";
    // With 2 now the latest commit, the block holding 1 is the older one and goes to block 3: a
    // value reaches the device one refill after the first refill that follows its commit.
    MoveCursorToBlock(2);
    stream.Refill();
    ASSERT_EQ(Writes().size(), 2u);
    EXPECT_EQ(Writes()[1].offset, 3 * block_bytes);
    EXPECT_EQ(Writes()[1].first_sample, 1);

    MoveCursorToBlock(3);
    stream.Refill();
    EXPECT_EQ(Writes().size(), 2u) << "nothing committed since: the old block plays again";

    ASSERT_TRUE(Produce(3));
    // The cursor jumps from block 3 to block 7, yet a single block is written, at (7 + 1) mod 8 =
    // 0, not one for each block passed.
    MoveCursorToBlock(7);
    stream.Refill();
    ASSERT_EQ(Writes().size(), 3u);
    EXPECT_EQ(Writes()[2].offset, 0u) << "one block ahead of the last block wraps to the first";
    EXPECT_EQ(Writes()[2].first_sample, 2);
}

TEST_F(SoundStreamLogic, AZeroFrameCommitOnlyUnlocksAndASecondCommitWaitsForARefill) {
    Open();
    // A single frame is enough to mark the block filled, so the next GetBuffer lends nothing until
    // a refill has taken it.
    ASSERT_TRUE(Produce(5, 0 + 1));
    EXPECT_FALSE(Produce(6)) << "the block filled before was not taken yet";
    MoveCursorToBlock(1);
    stream.Refill();
    EXPECT_TRUE(Produce(7));

    MoveCursorToBlock(2);
    stream.Refill();
    void* buffer = nullptr;
    std::uint32_t frames = 0, rate = 0, bits = 0;
    stream.GetBuffer(&buffer, &frames, &rate, &bits);
    ASSERT_NE(buffer, nullptr);
    stream.Commit(0, buffer);
    void* again = nullptr;
    stream.GetBuffer(&again, &frames, &rate, &bits);
    EXPECT_EQ(again, buffer) << "a 0-frame commit marks nothing ready";
    stream.Commit(0, again);
    // The block went back with the 0-frame commit just before, so this one finds nothing lent. Had
    // it marked the block ready, Produce(8) would return false.
    stream.Commit(frames, again);
    EXPECT_TRUE(Produce(8)) << "a second commit of a returned block is ignored";
}

TEST_F(SoundStreamLogic, CommandsThreeToSevenAreDroppedWhileClosed) {
    stream.Post({SoundCommandId::SetFormat, 32000, 16, 100});
    stream.Post({SoundCommandId::SetVolume, static_cast<std::uint32_t>(-600)});
    stream.Post({SoundCommandId::Play});
    stream.Post({SoundCommandId::Stop, 1});
    stream.Post({SoundCommandId::Clear});
    // Running commands on a closed stream is no error: the result stays true and the device is
    // never asked to open.
    EXPECT_TRUE(stream.RunCommands());
    EXPECT_EQ(state.opens, 0u);
    stream.Post({SoundCommandId::Initialize});
    EXPECT_TRUE(stream.RunCommands());
    // 48000 Hz and 109696 bytes are the stream's own defaults, the same sizes as the 48000 Hz, 150
    // ms row of the size test.
    EXPECT_EQ(state.open_rate, 48000u) << "the format sent while closed was lost";
    EXPECT_EQ(state.open_bytes, 109696u);

    void* buffer = nullptr;
    std::uint32_t frames = 0, rate = 0, bits = 0;
    stream.GetBuffer(&buffer, &frames, &rate, &bits);
    ASSERT_NE(buffer, nullptr);
    static_cast<std::int16_t*>(buffer)[0] = 10000;
    stream.Commit(1, buffer);
    // Open was not used here, so the block size that MoveCursorToBlock needs is fetched by hand.
    block_bytes = stream.Sizes().block_bytes;
    MoveCursorToBlock(1);
    stream.Refill();
    // A second commit is needed to bring the first one out: the first refill sends the silent
    // block, and only the next one sends the 10000. At the lost volume of -600 it would read about
    // 5012.
    ASSERT_TRUE(Produce(0));
    MoveCursorToBlock(2);
    stream.Refill();
    ASSERT_EQ(Writes().size(), 2u);
    EXPECT_EQ(Writes()[1].first_sample, 10000) << "the volume sent while closed was lost";

    stream.Post({SoundCommandId::End});
    stream.Post({SoundCommandId::Shutdown});
    // End makes RunCommands return false and leaves the Shutdown queued behind it undone.
    EXPECT_FALSE(stream.RunCommands());
    EXPECT_TRUE(stream.IsOpen()) << "commands after the end are not run";
}

// A volume from outside the sound page (an edited INI, an extension tool's settings) is held
// to the page's range: beyond about +-616000 the factor is infinite and a sample of 0 NaN.
TEST_F(SoundStreamLogic, AVolumeBeyondTheSoundPagesRangeActsAsItsEnd) {
    struct VolumeCase {
        std::int32_t volume;
        std::int32_t acts_as;
        const char* why;
    };
    // 700000 / 2000 is an exponent of 350, beyond what a double holds, and -700000 gives a factor
    // of 0. Held to the range, they become factors of about 7.9 and 0.126.
    constexpr VolumeCase cases[] = {
        {700000, 1800, "an infinite factor"}, {-700000, -1800, "a factor of 0"},
        {1801, 1800, "just above the range"}, {-1800, -1800, "the page's lowest"},
        {650, 650, "an offered volume"},
    };
    Open();
    for (const VolumeCase& c : cases) {
        // The command carries unsigned words, so a negative volume travels as its two's complement
        // bits.
        stream.Post({SoundCommandId::SetVolume, static_cast<std::uint32_t>(c.volume)});
        stream.RunCommands();
        void* buffer = nullptr;
        std::uint32_t frames = 0, rate = 0, bits = 0;
        stream.GetBuffer(&buffer, &frames, &rate, &bits);
        ASSERT_NE(buffer, nullptr) << c.why;
        auto* samples = static_cast<std::int16_t*>(buffer);
        const std::vector<std::int16_t> played = {0, 1000, -1000, 3, -3, 32767};
        std::vector<std::int16_t> expected = played;
        ApplySoundVolume(expected.data(), static_cast<std::uint32_t>(expected.size()), c.acts_as);
        std::fill_n(samples, frames * 2, std::int16_t{0});
        std::copy(played.begin(), played.end(), samples);
        stream.Commit(frames, buffer);
        // Commit scales the lent block in place, so the result can be read through the pointer
        // GetBuffer gave, without any refill.
        EXPECT_EQ(std::vector<std::int16_t>(samples, samples + played.size()), expected) << c.why;
        stream.ClearBuffer(); // the next block may be lent
    }
}

TEST_F(SoundStreamLogic, ARefusingDeviceLeavesTheStreamClosedAndLendingNothing) {
    state.refuse_open = true;
    stream.Initialize();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(stream.TakeOpenFailure());
    EXPECT_FALSE(stream.TakeOpenFailure()) << "reported once";
    // Starts as a non-null value to show that GetBuffer itself sets the pointer to null when it
    // has nothing to lend, while the frame count keeps its 77.
    void* buffer = reinterpret_cast<void*>(1);
    std::uint32_t frames = 77, rate = 0, bits = 0;
    stream.GetBuffer(&buffer, &frames, &rate, &bits);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(frames, 77u) << "untouched";
    stream.Commit(10, &frames); // a buffer that was never lent is left alone
    EXPECT_EQ(frames, 77u);
    stream.Refill();
    stream.Post({SoundCommandId::SetFormat, 32000, 16, 100});
    EXPECT_TRUE(stream.RunCommands());
    // The one open counted is the refused one from Initialize; a format command does not try the
    // device again.
    EXPECT_EQ(state.opens, 1u);
}

TEST_F(SoundStreamLogic, ALostBufferIsRestoredAndAStoppedOneNotRefilled) {
    Open();
    ASSERT_TRUE(Produce(1));
    {
        std::lock_guard lock(state.lock);
        state.lost = true;
    }
    stream.Post({SoundCommandId::Stop});
    stream.RunCommands();
    MoveCursorToBlock(1);
    // A refill restores the lost buffer even while stopped, but copies nothing until Play. The
    // cursor then still stands in block 1, and the refill after Play makes the one write.
    stream.Refill();
    EXPECT_EQ(state.restores, 1u);
    EXPECT_TRUE(Writes().empty()) << "not playing";
    stream.Post({SoundCommandId::Play});
    stream.RunCommands();
    stream.Refill();
    EXPECT_EQ(Writes().size(), 1u);
}

using Clock = std::chrono::steady_clock;

TEST(DirectSoundRenderer, EndsItsThreadAtOnceWhileItSleeps) {
    FakeSoundState state;
    auto renderer = std::make_unique<DirectSoundRenderer>(std::make_unique<FakeSoundDevice>(state));
    renderer->Initialize();
    renderer->SetFormat(32000, 1000); // the thread sleeps 100 ms between refills
    // Gives the thread time to take the new format and go to sleep, so that the renderer is
    // destroyed during a sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = Clock::now();
    renderer.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(90));
}

// Fails the test run when work does not end in time (a deadlock would hang ctest instead).
void FinishWithin(std::future<void>& work, std::chrono::seconds limit, const char* what) {
    if (work.wait_for(limit) == std::future_status::ready)
        return;
    // A failed expectation would not be enough: the destructor of a future from std::async waits
    // for its task, so a stuck task would hang the test on the way out. Aborting ends the process
    // instead.
    std::fprintf(stderr, "%s did not finish within %lld s: deadlock\n", what,
                 static_cast<long long>(limit.count()));
    std::abort();
}

TEST(DirectSoundRenderer, SurvivesFormatChangesWhileTheConsoleFillsBlocks) {
    FakeSoundState state;
    state.auto_advance = true;
    DirectSoundRenderer renderer(std::make_unique<FakeSoundDevice>(state));
    renderer.Initialize();
    renderer.SetFormat(32000, 10); // wakes every millisecond
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> lent{0};
    std::atomic<std::uint32_t> mismatched{0}; // a block lent with another format's rate

    auto producer = std::async(std::launch::async, [&] {
        while (!stop) {
            void* buffer = nullptr;
            std::uint32_t frames = 0, rate = 0, bits = 0;
            renderer.GetBuffer(&buffer, &frames, &rate, &bits);
            if (buffer) {
                ++lent;
                // The pairs follow from the formats in use: 8000 Hz at 10 ms is 160 bytes or 40
                // frames, 32000 Hz at 10 ms is 160 frames, and 48000 Hz at 150 ms is 3428 frames.
                // A rate from one format with a frame count from another matches none.
                const bool matches = (rate == 8000 && frames == 40) ||
                                     (rate == 32000 && frames == 160) ||
                                     (rate == 48000 && frames == 3428);
                mismatched += matches ? 0 : 1;
                // The whole capacity: ASan reports a write into a freed or smaller block.
                std::fill_n(static_cast<std::int16_t*>(buffer), frames * 2, std::int16_t{100});
            }
            // Commit is called even when nothing was lent, then with a null buffer and 0 frames.
            renderer.Commit(frames, buffer);
            std::this_thread::yield();
        }
    });
    auto formats = std::async(std::launch::async, [&] {
        for (int i = 0; i < 400; ++i) {
            // The two formats alternate between blocks of 13712 and 160 bytes, so a frame count
            // left over from the larger one would write far past the smaller.
            if (i % 2)
                renderer.SetFormat(48000, 150);
            else
                renderer.SetFormat(8000, 10);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        renderer.SetVolume(-100);
    });
    FinishWithin(formats, std::chrono::seconds(60), "posting formats");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Must be set before the test returns by any path past this point, since the producer's future
    // waits in its destructor for a loop that only this flag ends.
    stop = true;
    FinishWithin(producer, std::chrono::seconds(60), "the producer");
    EXPECT_GT(lent.load(), 0u);
    EXPECT_EQ(mismatched.load(), 0u) << "the rate lent is the block's own";
}

} // namespace
} // namespace vorlan::output
