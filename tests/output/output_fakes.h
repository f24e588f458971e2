// Fakes of the output side's devices for the tests: a sound device with a looping buffer whose
// write cursor the test moves, and a pacing clock whose Sleep advances it.
#pragma once

#include "output/frame_pacer.h"
#include "output/sound_device.h"
#include "output/sound_stream.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace vorlan::output {

// Stands in for a sound card and a timer, so that streaming and pacing code can run without
// hardware or real waiting. Opening the device yields a buffer, and both report into one state
// object that the test owns, which must therefore outlive them. Device and buffer calls take that
// object's lock, so a test reading it while another thread streams must take the lock too. The
// clock stands apart and has no lock.
struct BufferWrite {
    std::uint32_t offset;
    std::uint32_t bytes;
    std::int16_t first_sample;
};

// What the fake device and its buffer share with the test; the stream owns the buffer.
struct FakeSoundState {
    std::mutex lock;
    bool refuse_open = false;
    bool auto_advance = false; // each cursor read moves the cursor on by one block
    std::uint32_t opens = 0;
    std::uint32_t open_rate = 0;
    std::uint32_t open_bytes = 0;
    std::uint32_t cursor = 0;
    bool playing = false;
    bool lost = false;
    std::uint32_t restores = 0;
    std::uint32_t silences = 0;
    bool highest_priority = false;
    std::vector<BufferWrite> writes;
    bool keep_samples = false;
    std::vector<std::int16_t> played; // every block written, in order, with keep_samples
};

class FakeLoopingBuffer : public LoopingSoundBuffer {
public:
    FakeLoopingBuffer(FakeSoundState& state, std::uint32_t bytes)
        : m_state(state), m_bytes(bytes) {}
    Status GetStatus() override {
        std::lock_guard lock(m_state.lock);
        return {m_state.playing, m_state.lost};
    }
    bool Restore() override {
        std::lock_guard lock(m_state.lock);
        // Only the lost flag is cleared; playing stays as it was, and restoring never fails.
        m_state.lost = false;
        ++m_state.restores;
        return true;
    }
    bool GetWriteCursor(std::uint32_t* write_bytes) override {
        std::lock_guard lock(m_state.lock);
        // The cursor moves before it is reported, so the first read after opening gives the second
        // block's start, not 0. From the start of the last block it wraps to 0.
        if (m_state.auto_advance)
            m_state.cursor = (m_state.cursor + m_bytes / LoopingBlocks) % m_bytes;
        *write_bytes = m_state.cursor;
        return true;
    }
    bool Write(std::uint32_t offset, const void* data, std::uint32_t bytes) override {
        // A write may end exactly at the buffer's end but not run past it; nothing wraps here, so
        // the caller has to split such a write.
        EXPECT_LE(offset + bytes, m_bytes);
        std::int16_t first = 0;
        // Two bytes are read whatever the length, so data must hold at least one sample.
        std::memcpy(&first, data, sizeof(first));
        std::lock_guard lock(m_state.lock);
        if (m_state.keep_samples) {
            const auto* samples = static_cast<const std::int16_t*>(data);
            // The length is in bytes and samples take two, so a 1024-byte block appends 512
            // samples.
            m_state.played.insert(m_state.played.end(), samples, samples + bytes / 2);
        }
        // With auto_advance on, writes stays empty and only played can show what was written.
        if (!m_state.auto_advance)
            m_state.writes.push_back({offset, bytes, first});
        return true;
    }
    bool Silence() override {
        std::lock_guard lock(m_state.lock);
        // Silencing is only counted; it adds nothing to writes or played.
        ++m_state.silences;
        return true;
    }
    bool PlayLooping() override {
        std::lock_guard lock(m_state.lock);
        m_state.playing = true;
        return true;
    }
    void Stop() override {
        std::lock_guard lock(m_state.lock);
        m_state.playing = false;
    }

private:
    FakeSoundState& m_state;
    std::uint32_t m_bytes;
};

class FakeSoundDevice : public SoundDevice {
public:
    explicit FakeSoundDevice(FakeSoundState& state) : m_state(state) {}
    std::unique_ptr<LoopingSoundBuffer> Open(std::uint32_t rate_hz, std::uint32_t,
                                             std::uint32_t buffer_bytes) override {
        std::lock_guard lock(m_state.lock);
        // Counted before the refusal, so failed attempts show in opens while the rate and size
        // keep the last successful values.
        ++m_state.opens;
        if (m_state.refuse_open)
            return nullptr;
        m_state.open_rate = rate_hz;
        m_state.open_bytes = buffer_bytes;
        m_state.cursor = 0;
        return std::make_unique<FakeLoopingBuffer>(m_state, buffer_bytes);
    }
    void SetStreamPriority(bool highest) override {
        std::lock_guard lock(m_state.lock);
        m_state.highest_priority = highest;
    }

private:
    FakeSoundState& m_state;
};

class FakeClock : public PacingClock {
public:
    std::uint32_t NowMs() override { return now; }
    // Returns at once, having moved time by exactly the amount asked. A test may also set now
    // itself, so slept tells the time spent waiting from the time the test skipped.
    void Sleep(std::uint32_t ms) override {
        now += ms;
        slept += ms;
    }
    std::uint32_t now = 0;
    std::uint64_t slept = 0;
};

} // namespace vorlan::output
