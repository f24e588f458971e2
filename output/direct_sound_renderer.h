// The holder of the sound stream that the renderer owns: it starts and ends the stream's
// thread, posts commands and lends the console its sample block. Every operation but
// GetBuffer and Commit only posts a command and returns at once.
#pragma once

#include "output/sound_device.h"
#include "output/sound_stream.h"

#include <memory>
#include <thread>

namespace vorlan::output {

class DirectSoundRenderer {
public:
    // Starts the stream thread over the device.
    explicit DirectSoundRenderer(std::unique_ptr<SoundDevice> device);
    // Posts command 0 and waits for the thread, which wakes for it at once.
    ~DirectSoundRenderer();
    DirectSoundRenderer(const DirectSoundRenderer&) = delete;
    DirectSoundRenderer& operator=(const DirectSoundRenderer&) = delete;

    void Initialize() { m_stream.Post({SoundCommandId::Initialize}); }
    void Release() { m_stream.Post({SoundCommandId::Shutdown}); }
    void Play() { m_stream.Post({SoundCommandId::Play}); }
    void ClearBuffer() { m_stream.Post({SoundCommandId::Clear}); }
    void SetFormat(std::int32_t rate_hz, std::int32_t length_ms) {
        m_stream.Post({SoundCommandId::SetFormat, static_cast<std::uint32_t>(rate_hz), 16,
                       static_cast<std::uint32_t>(length_ms)});
    }
    void SetVolume(std::int32_t volume) {
        m_stream.Post({SoundCommandId::SetVolume, static_cast<std::uint32_t>(volume)});
    }

    void GetBuffer(void** buffer, std::uint32_t* frames, std::uint32_t* rate, std::uint32_t* bits) {
        m_stream.GetBuffer(buffer, frames, rate, bits);
    }
    void Commit(std::uint32_t frames, void* buffer) { m_stream.Commit(frames, buffer); }

    // True once after the stream thread failed to open the device.
    bool TakeOpenFailure() { return m_stream.TakeOpenFailure(); }
    SoundStream& Stream() { return m_stream; }

private:
    std::unique_ptr<SoundDevice> m_device;
    SoundStream m_stream;
    std::thread m_thread;
};

} // namespace vorlan::output
