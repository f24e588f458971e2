// The one object through which the console meets the output devices: the machine's host (the
// frame buffer, the pad records, the sound block, presenting, handing over the samples, log
// lines) and the renderer the emulator session drives (devices, frames, screen mode, sound
// restart, settings, keys, extra stages). Every operation is safe in every state: without
// devices, without settings (the defaults are read), with any subset of the parts opened.
#pragma once

#include "core/machine/machine_host.h"
#include "engine/settings/settings_block.h"
#include "output/direct_sound_renderer.h"
#include "output/frame_pacer.h"
#include "output/input_composite.h"
#include "output/key_reader.h"
#include "output/pad_state.h"
#include "output/renderer.h"
#include "output/renderer_parts.h"
#include "platform/com/com_ptr.h"

#include <memory>
#include <string>
#include <vector>

namespace vorlan::engine {
class SessionSink;
}

namespace vorlan::output {

class DirectXRenderer : public core::MachineHost, public Renderer {
public:
    static constexpr std::uint32_t TextFrames = 250;

    // Creates the picture road and the three input stages; throws std::runtime_error when one
    // cannot be created. A sink gets the log at once.
    DirectXRenderer(std::unique_ptr<RendererPlatform> platform, engine::SessionSink* sink);
    ~DirectXRenderer() override;
    DirectXRenderer(const DirectXRenderer&) = delete;
    DirectXRenderer& operator=(const DirectXRenderer&) = delete;

    // The machine's host.
    void GetVideoBuffer(ppu::VideoFrame* frame) override;
    void GetAudioBuffer(apu::AudioBlock* block) override;
    void GetInput(core::InputQuery* query) override;
    void PresentVideo(ppu::VideoFrame* frame) override;
    void SubmitAudio(apu::AudioBlock* block) override;
    void Log(const char* format, ...) override;

    // The renderer. Initialize opens the display, the sound stream and the input devices,
    // each announced by a log line ("OK" or "Failed"); a display that cannot be created
    // raises std::runtime_error with the reason, after which the parts opened stay.
    bool Initialize() override;
    void ShowText(const char16_t* text) override;
    void SwitchScreen(std::int32_t unused) override;
    void UpdateWindow() override;
    void SetActive(bool active) override;
    void RestartSound() override;
    void ClearScreen() override;
    const std::vector<DisplayMode>& GetDisplayModes() override;
    void ApplySettings(engine::RendererSettings* settings) override;
    void SetSink(engine::SessionSink* sink) override;
    void EndFrame() override;
    void BeginFrame() override;
    void Repaint() override;
    void ShowGdiSurface() override;
    bool IsKeyDown(KeyCode code) override;
    KeyCode GetPressedKey() override;
    void GetPressedKeys(std::vector<KeyCode>* out) override;
    void SetVideoStage(IStage* stage, std::int32_t priority) override;
    void SetInputStage(IStage* stage, std::int32_t key) override;

    // Whether the frame that just ran was skipped; picks the profile from the fast-forward
    // functions and sleeps as the pacer says.
    bool PaceFrame();
    // 16.16: the rate (the profile's when it limits, else the measured one) over 60, exactly
    // 1 within 0.8 to 1.2.
    std::int32_t AudioSpeed() const;

    const FramePacer& Pacer() const { return m_pacer; }
    const PadState& Pads() const { return *m_pad_state.Get(); }
    bool IsInitialized() const { return m_initialized; }
    // Null until Initialize.
    DirectSoundRenderer* Sound() { return m_sound.get(); }

private:
    engine::RendererSettings& Settings() { return *m_settings; }
    void CreateDirectDraw();
    void CreateSound();
    void CreateInput();
    void LoadSpeedProfiles();
    void ApplyVideoSettings();
    void ApplySoundSettings();
    void LogLine(const std::string& line);

    std::unique_ptr<RendererPlatform> m_platform;
    std::unique_ptr<DisplayDevice> m_display;
    std::unique_ptr<VideoRoad> m_video;
    FramePacer m_pacer;
    SpeedProfile m_normal_profile;
    SpeedProfile m_fast_profile;
    SpeedProfile m_fast2_profile;
    std::unique_ptr<DirectSoundRenderer> m_sound;
    std::unique_ptr<InputDevice> m_input;
    platform::ComPtr<KeyReader> m_key_reader;
    platform::ComPtr<PadState> m_pad_state;
    platform::ComPtr<InputComposite> m_input_composite;
    bool m_active = true;
    std::vector<std::string> m_pending_log;
    engine::SessionSink* m_sink = nullptr;
    // Until the session applies its settings, a copy of the defaults is read (and the screen
    // switch writes "windowing" into it).
    engine::RendererSettings m_own_settings;
    engine::RendererSettings* m_settings = &m_own_settings;
    bool m_initialized = false;
    bool m_timer_period_held = false;
    bool m_sound_failure_logged = false;
};

} // namespace vorlan::output
