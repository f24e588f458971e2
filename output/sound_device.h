// The sound device as the sound stream drives it: opening the output (DirectSound at priority
// level with its primary buffer's format) and the one looping buffer that the stream refills.
// The Windows build implements it with DirectSound, the tests with a fake.
#pragma once

#include <cstdint>
#include <memory>

namespace vorlan::output {

class LoopingSoundBuffer {
public:
    virtual ~LoopingSoundBuffer() = default; // releases the buffer and the device behind it

    struct Status {
        bool playing = false;
        bool lost = false;
    };
    virtual Status GetStatus() = 0;
    virtual bool Restore() = 0;
    // The write cursor in bytes from the buffer's start.
    virtual bool GetWriteCursor(std::uint32_t* write_bytes) = 0;
    // Locks bytes at offset, copies data in and unlocks; a failed lock copies nothing.
    virtual bool Write(std::uint32_t offset, const void* data, std::uint32_t bytes) = 0;
    // Locks the whole buffer, fills it with zero bytes and unlocks.
    virtual bool Silence() = 0;
    virtual bool PlayLooping() = 0;
    virtual void Stop() = 0;
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Opens the device with a stereo PCM format and a looping buffer of buffer_bytes; null when
    // any step fails (then nothing stays open).
    virtual std::unique_ptr<LoopingSoundBuffer>
    Open(std::uint32_t rate_hz, std::uint32_t bits_per_sample, std::uint32_t buffer_bytes) = 0;
    // Called on the stream thread: the highest priority while the stream is open.
    virtual void SetStreamPriority(bool highest) = 0;
};

} // namespace vorlan::output
