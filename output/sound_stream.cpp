// The sound stream's commands, refill and sample hand-over.
#include "output/sound_stream.h"

#include "engine/settings/settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorlan::output {

namespace range = engine::SettingRange;

namespace {

std::uint32_t CheckedRate(std::int32_t rate_hz) {
    return static_cast<std::uint32_t>(
        std::clamp(rate_hz, range::MinSamplingRateHz, range::MaxSamplingRateHz));
}

// Above 2000 ms there would be no block per second to divide by, at 0 ms an infinity, and
// under 10 ms the thread would sleep 0 ms at the highest priority.
std::uint32_t CheckedLength(std::int32_t length_ms) {
    return static_cast<std::uint32_t>(
        std::clamp(length_ms, range::MinSoundBufferMs, range::MaxSoundBufferMs));
}

std::uint32_t CheckedBits(std::int32_t bits_per_sample) {
    // Limiting the bits to 8 or 16 keeps the bytes per sample at 1 or 2, so the frame size is
    // never 0.
    return bits_per_sample == 8 ? 8 : 16;
}

// Held to the sound page's range: far beyond it the factor overflows, and a sample of 0 times
// infinity is NaN.
std::int32_t CheckedVolume(std::uint32_t volume) {
    // The signed volume travels in an unsigned command field: -600 arrives as 4294966696, and the
    // cast restores it before the clamp.
    return std::clamp(static_cast<std::int32_t>(volume), range::MinSoundVolume,
                      range::MaxSoundVolume);
}

} // namespace

// For 48000 Hz, 16 bits and 150 ms: 192000 bytes per second, 7 blocks per second (6.67 rounded), a
// buffer of 109712 bytes cut to 109696, and blocks of 13712 bytes or 3428 frames.
SoundSizes ComputeSoundSizes(std::int32_t rate_hz, std::int32_t bits_per_sample,
                             std::int32_t length_ms) {
    const std::uint32_t rate = CheckedRate(rate_hz);
    const std::uint32_t length = CheckedLength(length_ms);
    const std::uint32_t bits = CheckedBits(bits_per_sample);
    SoundSizes sizes;
    sizes.bytes_per_second = (bits / 8) * rate * 2;
    sizes.blocks_per_second = static_cast<std::uint32_t>(1000.0 / length + 0.5);
    // Cutting to a multiple of 32 makes each of the eight blocks a multiple of 4 bytes, which is a
    // whole number of stereo frames at either sample size.
    sizes.buffer_bytes = ((sizes.bytes_per_second / sizes.blocks_per_second) * 8) / 2 & ~31u;
    sizes.block_bytes = sizes.buffer_bytes / LoopingBlocks;
    sizes.block_frames = sizes.block_bytes / ((bits / 8) * 2);
    return sizes;
}

void ApplySoundVolume(std::int16_t* samples, std::uint32_t count, std::int32_t volume) {
    if (volume == 0)
        return;
    // Hundredths of a decibel become decibels, then a twentieth of that is the amplitude exponent:
    // -600 gives 10^-0.3, about 0.501, so a sample of 1000 becomes 501.
    const double factor = std::pow(10.0, volume * 0.01 * 0.05);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double scaled = samples[i] * factor;
        const double rounded = scaled >= 0 ? scaled + 0.5 : scaled - 0.5;
        // The clamp has to come before the cast, since converting a double outside the 16-bit
        // range is undefined.
        samples[i] = static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
    }
}

// The stream thread uses m_buffer without a lock, so Run must have returned before the stream is
// destroyed.
SoundStream::~SoundStream() {
    if (m_buffer)
        m_buffer->Stop();
}

void SoundStream::Post(const SoundCommand& command) {
    {
        std::lock_guard lock(m_queue_lock);
        m_queue.push_back(command);
    }
    m_wake.notify_one();
}

std::uint32_t SoundStream::SleepMs() const {
    // At 150 ms the thread sleeps 15 ms, well under the roughly 71 ms one block plays.
    return std::max<std::uint32_t>(1, m_length_ms.load(std::memory_order_relaxed) / 10);
}

SoundSizes SoundStream::Sizes() const {
    return ComputeSoundSizes(static_cast<std::int32_t>(m_rate_hz.load()),
                             static_cast<std::int32_t>(m_bits.load()),
                             static_cast<std::int32_t>(m_length_ms.load()));
}

bool SoundStream::IsOpen() {
    std::lock_guard lock(m_queue_lock);
    return m_initialized;
}

void SoundStream::Run() {
    for (;;) {
        {
            std::unique_lock lock(m_queue_lock);
            // The predicate catches a command posted before the wait began, whose notification
            // would otherwise be missed.
            m_wake.wait_for(lock, std::chrono::milliseconds(SleepMs()),
                            [this] { return !m_queue.empty(); });
        }
        bool open = false;
        {
            std::lock_guard lock(m_queue_lock);
            open = m_initialized;
        }
        // The flag is copied out first so that the refill runs without the queue lock and Post
        // never waits for the sound device.
        if (open)
            Refill();
        if (!RunCommands())
            return;
    }
}

// Each command is taken under the lock but run outside it. Running it inside would deadlock, as
// IsOpen, Initialize and Shutdown lock the same mutex. Commands queued behind End stay in the
// queue.
bool SoundStream::RunCommands() {
    for (;;) {
        SoundCommand command;
        {
            std::lock_guard lock(m_queue_lock);
            if (m_queue.empty())
                return true;
            command = m_queue.front();
            m_queue.pop_front();
        }
        if (command.id == SoundCommandId::End)
            return false;
        RunCommand(command);
    }
}

void SoundStream::RunCommand(const SoundCommand& command) {
    // This first switch settles the commands that work in either state; the rest need an open
    // stream, which guarantees that m_buffer exists.
    switch (command.id) {
    case SoundCommandId::End: return;
    case SoundCommandId::Initialize: Initialize(); return;
    case SoundCommandId::Shutdown: Shutdown(); return;
    case SoundCommandId::Play:
    case SoundCommandId::Stop:
    case SoundCommandId::Clear:
    case SoundCommandId::SetFormat:
    case SoundCommandId::SetVolume: break;
    }
    if (!IsOpen())
        return; // dropped while closed: the format stays as it was
    switch (command.id) {
    case SoundCommandId::End:
    case SoundCommandId::Initialize:
    case SoundCommandId::Shutdown: return;
    case SoundCommandId::Play: m_buffer->PlayLooping(); return;
    case SoundCommandId::Stop:
        m_buffer->Stop();
        if (command.p1 != 0)
            ClearBuffer();
        return;
    case SoundCommandId::Clear: ClearBuffer(); return;
    case SoundCommandId::SetFormat:
        // The fields are stored before the reopening because Initialize reads the format from
        // them. If the device then fails to open, the new format stays stored but the stream is
        // closed, and a further SetFormat is dropped until an Initialize succeeds.
        m_rate_hz = CheckedRate(static_cast<std::int32_t>(command.p1));
        m_bits = CheckedBits(static_cast<std::int32_t>(command.p2));
        m_length_ms = CheckedLength(static_cast<std::int32_t>(command.p3));
        Shutdown();
        Initialize();
        return;
    case SoundCommandId::SetVolume: m_volume = CheckedVolume(command.p1); return;
    }
}

void SoundStream::Initialize() {
    if (IsOpen())
        return;
    const SoundSizes sizes = Sizes();
    m_buffer = m_device.Open(m_rate_hz, m_bits, sizes.buffer_bytes);
    if (!m_buffer) {
        m_open_failed = true; // the emulation thread logs it; play goes on silently
        return;
    }
    // Allocated before the stream counts as open; until then Lend returns null and the emulation
    // thread gets no block.
    m_samples.Allocate(sizes.block_bytes, m_rate_hz, m_bits);
    ClearBuffer();
    m_buffer->PlayLooping();
    // Playback starts in block 0, so the first refill waits until the write cursor has left it.
    m_last_block = 0;
    m_device.SetStreamPriority(true);
    std::lock_guard lock(m_queue_lock);
    m_initialized = true;
}

void SoundStream::Shutdown() {
    m_device.SetStreamPriority(false);
    bool was_open = false;
    {
        // The flag is cleared before the buffer goes, so IsOpen does not report an open stream
        // during the teardown.
        std::lock_guard lock(m_queue_lock);
        was_open = m_initialized;
        m_initialized = false;
    }
    if (!was_open)
        return;
    m_buffer.reset();
    // Waits until the emulation thread has committed a block it still holds.
    m_samples.Free();
}

// Leaves the buffer stopped; sound resumes only with the next PlayLooping, which Initialize calls
// itself and other callers get through a Play command.
void SoundStream::ClearBuffer() {
    if (!m_buffer)
        return;
    m_buffer->Stop();
    m_buffer->Silence();
    m_samples.Clear();
}

void SoundStream::Refill() {
    if (!m_buffer || !m_samples.IsAllocated() || !m_samples.IsReady())
        return;
    const LoopingSoundBuffer::Status status = m_buffer->GetStatus();
    if (status.lost)
        m_buffer->Restore();
    // This status was read before any Restore, so a buffer that was not playing then is skipped in
    // this pass.
    if (!status.playing)
        return;
    std::uint32_t write_cursor = 0;
    if (!m_buffer->GetWriteCursor(&write_cursor))
        return;
    const std::uint32_t block_bytes = m_samples.BlockBytes();
    // With blocks of 13712 bytes, a cursor at 30000 lies in block 2, so block 3 at offset 41136 is
    // written. From block 7 the target wraps to offset 0.
    const std::uint32_t block = (write_cursor / block_bytes) % LoopingBlocks;
    // At most one block is written for each block the cursor enters, which ties the producer's
    // pace to playback.
    if (block == m_last_block)
        return;
    const std::uint8_t* filled = m_samples.TakeFilled();
    if (!filled)
        return;
    m_buffer->Write(((block + 1) % LoopingBlocks) * block_bytes, filled, block_bytes);
    m_samples.ReleaseTaken();
    // Set only after a block was really taken, so a pass that found none ready tries again while
    // the cursor is still in the same block.
    m_last_block = block;
}

void SoundStream::GetBuffer(void** buffer, std::uint32_t* frames, std::uint32_t* rate,
                            std::uint32_t* bits) {
    // The format comes with the block: during a format change the stream's own fields may
    // already hold the next one.
    SampleBuffers::Format format;
    std::int16_t* block = m_samples.Lend(&format);
    *buffer = block;
    if (!block)
        return;
    *frames = format.block_bytes / ((format.bits / 8) * 2);
    *rate = format.rate_hz;
    *bits = format.bits;
}

void SoundStream::Commit(std::uint32_t frames, void* buffer) {
    if (!buffer || !m_samples.IsLentBlock(buffer))
        return;
    // A 16-bit stereo frame takes 4 bytes. The cap keeps the scaling inside the block: 5000 frames
    // against 13712 bytes are held to 3428, or 6856 samples.
    const std::uint32_t capacity = m_samples.BlockBytes() / 4;
    // Volume applies to 16-bit samples only; 8-bit blocks pass on unscaled. The scaling must
    // precede Return, which gives up the block's lock.
    if (frames != 0 && m_samples.BlockBits() == 16)
        ApplySoundVolume(static_cast<std::int16_t*>(buffer), std::min(frames, capacity) * 2,
                         m_volume);
    m_samples.Return(buffer, frames != 0);
}

} // namespace vorlan::output
