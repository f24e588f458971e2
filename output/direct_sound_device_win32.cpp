// DirectSound behind the sound stream's device interface.
#include "output/direct_sound_device_win32.h"

#include "platform/com/com_ptr.h"
#include "platform/win32/hresult_win32.h"

#include <cstring>
#include <dsound.h>

namespace vorlan::output {
namespace {

// Opens DirectSound and wraps one looping secondary buffer for the sound stream. Open sets the
// cooperative level, gives the primary buffer the requested format, creates the secondary buffer
// in the same format and hands all three objects to a DirectSoundBuffer, which owns them from then
// on. Through that object the caller finds the write cursor, copies blocks into the ring, silences
// it, and restores it after its memory was lost.
WAVEFORMATEX StereoPcm(std::uint32_t rate_hz, std::uint32_t bits_per_sample) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate_hz;
    format.wBitsPerSample = static_cast<WORD>(bits_per_sample);
    // One frame holds both channels: 16 bits give 16 / 8 * 2 = 4 bytes, and at 44100 Hz that makes
    // 176400 bytes per second.
    format.nBlockAlign = static_cast<WORD>(bits_per_sample / 8 * 2);
    format.nAvgBytesPerSec = format.nBlockAlign * rate_hz;
    return format;
}

// The methods use m_secondary without a check, so the object may be built only from buffers that
// were created successfully, as Open does.
class DirectSoundBuffer : public LoopingSoundBuffer {
public:
    DirectSoundBuffer(platform::ComPtr<IDirectSound> sound,
                      platform::ComPtr<IDirectSoundBuffer> primary,
                      platform::ComPtr<IDirectSoundBuffer> secondary, std::uint32_t bytes)
        : m_sound(std::move(sound)), m_primary(std::move(primary)),
          m_secondary(std::move(secondary)), m_bytes(bytes) {}
    // Secondary, primary, then DirectSound.
    ~DirectSoundBuffer() override {
        // A looping buffer does not end by itself, so it is stopped before its reference goes.
        m_secondary->Stop();
        m_secondary.Reset();
        m_primary.Reset();
        m_sound.Reset();
    }

    Status GetStatus() override {
        DWORD status = 0;
        // A failed query gives the default Status, not an error.
        if (FAILED(m_secondary->GetStatus(&status)))
            return {};
        return {(status & DSBSTATUS_PLAYING) != 0, (status & DSBSTATUS_BUFFERLOST) != 0};
    }
    // Restore brings back the buffer's memory but not its sound, so the data must be written again
    // afterwards.
    bool Restore() override { return platform::CheckResult(m_secondary->Restore(), "Restore"); }
    // DirectSound may already be committed to the bytes between the play and write cursors, so new
    // data belongs at or after the write cursor. On failure the output is left untouched.
    bool GetWriteCursor(std::uint32_t* write_bytes) override {
        DWORD play = 0;
        DWORD write = 0;
        if (!platform::CheckResult(m_secondary->GetCurrentPosition(&play, &write),
                                   "GetCurrentPosition"))
            return false;
        *write_bytes = write;
        return true;
    }
    // The offset must lie inside the buffer and the length must not exceed its size, or Lock fails
    // and nothing is copied.
    bool Write(std::uint32_t offset, const void* data, std::uint32_t bytes) override {
        void* first = nullptr;
        void* second = nullptr;
        DWORD first_bytes = 0;
        DWORD second_bytes = 0;
        // Lock returns two parts when the range runs past the end. In a buffer of 1000 bytes, 300
        // bytes at offset 900 give 100 bytes at the end and 200 at the start.
        if (!platform::CheckResult(
                m_secondary->Lock(offset, bytes, &first, &first_bytes, &second, &second_bytes, 0),
                "IDirectSoundBuffer::Lock"))
            return false;
        const auto* source = static_cast<const std::uint8_t*>(data);
        std::memcpy(first, source, first_bytes);
        // The second part is null when the range does not wrap.
        if (second)
            std::memcpy(second, source + first_bytes, second_bytes);
        // Unlock needs the same pointers that Lock returned, with the number of bytes written to
        // each part.
        m_secondary->Unlock(first, first_bytes, second, second_bytes);
        return true;
    }
    // A lock of the whole buffer from offset 0 cannot wrap, so no second part is requested. Zero
    // bytes are silence in signed 16-bit PCM, the format DirectSoundRenderer asks for.
    bool Silence() override {
        void* first = nullptr;
        DWORD first_bytes = 0;
        if (!platform::CheckResult(
                m_secondary->Lock(0, m_bytes, &first, &first_bytes, nullptr, nullptr, 0),
                "IDirectSoundBuffer::Lock"))
            return false;
        std::memset(first, 0, first_bytes);
        m_secondary->Unlock(first, first_bytes, nullptr, 0);
        return true;
    }
    bool PlayLooping() override {
        return platform::CheckResult(m_secondary->Play(0, 0, DSBPLAY_LOOPING), "Play");
    }
    void Stop() override { m_secondary->Stop(); }

private:
    platform::ComPtr<IDirectSound> m_sound;
    platform::ComPtr<IDirectSoundBuffer> m_primary;
    platform::ComPtr<IDirectSoundBuffer> m_secondary;
    // The secondary buffer's full size, which Silence needs for its lock.
    std::uint32_t m_bytes;
};

} // namespace

// Returns null at the first step that fails; the local pointers then release whatever was already
// created.
std::unique_ptr<LoopingSoundBuffer> DirectSoundDevice::Open(std::uint32_t rate_hz,
                                                            std::uint32_t bits_per_sample,
                                                            std::uint32_t buffer_bytes) {
    platform::ComPtr<IDirectSound> sound;
    // The priority level has to be set before the primary buffer's SetFormat, which DirectSound
    // refuses at the normal level.
    if (!platform::CheckResult(DirectSoundCreate(nullptr, sound.Put(), nullptr),
                               "DirectSoundCreate") ||
        !platform::CheckResult(sound->SetCooperativeLevel(m_window, DSSCL_PRIORITY),
                               "SetCooperativeLevel"))
        return nullptr;

    WAVEFORMATEX format = StereoPcm(rate_hz, bits_per_sample);
    // The size and format fields stay zero, as DirectSound requires for a primary buffer; its
    // format is set through SetFormat instead.
    DSBUFFERDESC primary_desc{};
    primary_desc.dwSize = sizeof(primary_desc);
    primary_desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    platform::ComPtr<IDirectSoundBuffer> primary;
    if (!platform::CheckResult(sound->CreateSoundBuffer(&primary_desc, primary.Put(), nullptr),
                               "CreateSoundBuffer (primary)") ||
        !platform::CheckResult(primary->SetFormat(&format), "IDirectSoundBuffer::SetFormat"))
        return nullptr;

    DSBUFFERDESC secondary_desc{};
    secondary_desc.dwSize = sizeof(secondary_desc);
    // Global focus keeps the sound audible while another program is in front, GETCURRENTPOSITION2
    // asks for the more accurate play cursor, and LOCSOFTWARE has the buffer mixed in software.
    secondary_desc.dwFlags =
        DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
    secondary_desc.dwBufferBytes = buffer_bytes;
    secondary_desc.lpwfxFormat = &format;
    platform::ComPtr<IDirectSoundBuffer> secondary;
    if (!platform::CheckResult(sound->CreateSoundBuffer(&secondary_desc, secondary.Put(), nullptr),
                               "CreateSoundBuffer (looping)"))
        return nullptr;
    return std::make_unique<DirectSoundBuffer>(std::move(sound), std::move(primary),
                                               std::move(secondary), buffer_bytes);
}

// This changes the calling thread, so the stream's thread must make the call itself.
void DirectSoundDevice::SetStreamPriority(bool highest) {
    SetThreadPriority(GetCurrentThread(),
                      highest ? THREAD_PRIORITY_HIGHEST : THREAD_PRIORITY_NORMAL);
}

} // namespace vorlan::output
