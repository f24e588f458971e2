// The sound output stream: a thread of its own copies the console's sample blocks into a
// looping buffer just ahead of its write cursor, so the emulation thread never waits for the
// sound device. The emulation thread reaches the stream through a command queue and the
// sample blocks only.
#pragma once

#include "output/sample_buffers.h"
#include "output/sound_device.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace vorlan::output {

enum class SoundCommandId : std::uint32_t {
    End = 0,        // the thread ends
    Initialize = 1, // open the device, start playing
    Shutdown = 2,   // release everything
    Play = 3,
    Stop = 4,      // p1 not 0: also clear
    Clear = 5,     // stop, silence, reset the sample blocks
    SetFormat = 6, // p1 rate in Hz, p2 bits per sample, p3 buffer length in ms
    SetVolume = 7, // p1 hundredths of a decibel, held to the sound page's -1800..1800
};

struct SoundCommand {
    SoundCommandId id = SoundCommandId::End;
    std::uint32_t p1 = 0;
    std::uint32_t p2 = 0;
    std::uint32_t p3 = 0;
};

// The stream's sizes, always stereo. The looping buffer holds four buffer lengths as eight
// blocks; each sample block is one of them.
struct SoundSizes {
    std::uint32_t bytes_per_second = 0;
    std::uint32_t blocks_per_second = 0;
    std::uint32_t buffer_bytes = 0;
    std::uint32_t block_bytes = 0;
    std::uint32_t block_frames = 0;
};

constexpr std::uint32_t LoopingBlocks = 8;

// The rate and length are first held to the settings' ranges, which keeps every division
// defined; bits other than 8 count as 16.
SoundSizes ComputeSoundSizes(std::int32_t rate_hz, std::int32_t bits_per_sample,
                             std::int32_t length_ms);

// Scales 16-bit samples by 10^(volume / 2000), rounded half away from zero and clamped; a
// volume of 0 leaves them untouched.
void ApplySoundVolume(std::int16_t* samples, std::uint32_t count, std::int32_t volume);

class SoundStream {
public:
    static constexpr std::uint32_t InitialRateHz = 48000;
    static constexpr std::uint32_t InitialLengthMs = 150;
    static constexpr std::uint32_t InitialBits = 16;

    explicit SoundStream(SoundDevice& device) : m_device(device) {}
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Any thread: queues a command (first in, first out) and wakes the thread.
    void Post(const SoundCommand& command);
    // The thread loop: sleep a tenth of the buffer length (or until a command arrives),
    // refill while open, then run the queued commands, until command 0.
    void Run();
    // Runs the queued commands in order; false once command 0 was taken.
    bool RunCommands();

    // Stream thread.
    void Initialize();
    void Shutdown();
    void ClearBuffer();
    void Refill();

    // Emulation thread: the sample block to fill, or null (nothing else written) when the
    // stream is closed or the block filled before was not taken yet.
    void GetBuffer(void** buffer, std::uint32_t* frames, std::uint32_t* rate, std::uint32_t* bits);
    // Null buffer: nothing. 0 frames: the block is only unlocked. A buffer not lent by the
    // last GetBuffer, or lent before a format change, is left alone.
    void Commit(std::uint32_t frames, void* buffer);

    bool IsOpen();
    // A filled block waits for the stream thread to take it.
    bool HasFilledBlock() const { return m_samples.IsReady(); }
    // True once after an open of the device failed.
    bool TakeOpenFailure() { return m_open_failed.exchange(false, std::memory_order_acq_rel); }
    std::uint32_t SleepMs() const;
    SoundSizes Sizes() const;

private:
    void RunCommand(const SoundCommand& command);

    SoundDevice& m_device;
    std::mutex m_queue_lock;
    std::condition_variable m_wake;
    std::deque<SoundCommand> m_queue;
    std::unique_ptr<LoopingSoundBuffer> m_buffer;
    std::atomic<std::uint32_t> m_rate_hz{InitialRateHz};
    std::atomic<std::uint32_t> m_length_ms{InitialLengthMs};
    std::atomic<std::uint32_t> m_bits{InitialBits};
    std::uint32_t m_last_block = 0;
    std::atomic<std::int32_t> m_volume{0};
    bool m_initialized = false; // guarded by the queue lock
    std::atomic<bool> m_open_failed{false};
    SampleBuffers m_samples;
};

} // namespace vorlan::output
