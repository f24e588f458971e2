// A renderer and machine host that draws, plays and reads nothing. It serves the engine's tests
// and benchmark, and the Windows engine until the real renderer takes its place. It also counts
// what the engine asked of it, for the tests.
#pragma once

#include "core/machine/machine_host.h"
#include "output/renderer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vorlan::output {

class NullRenderer : public core::MachineHost, public Renderer {
public:
    explicit NullRenderer(const RendererCreation& creation);
    ~NullRenderer() override;
    NullRenderer(const NullRenderer&) = delete;
    NullRenderer& operator=(const NullRenderer&) = delete;

    // MachineHost: no pixels (the frame is still emulated, only not drawn), no sound buffer at
    // normal speed, released pads and mouse.
    void GetVideoBuffer(ppu::VideoFrame* frame) override;
    void GetAudioBuffer(apu::AudioBlock* block) override;
    void GetInput(core::InputQuery* query) override;
    void PresentVideo(ppu::VideoFrame*) override {}
    void SubmitAudio(apu::AudioBlock*) override {}
    void Log(const char* format, ...) override;

    // Renderer.
    bool Initialize() override;
    void ShowText(const char16_t* text) override;
    void SwitchScreen(std::int32_t unused) override; // flips windowing
    void UpdateWindow() override {}
    void SetActive(bool active) override { m_active = active; }
    void RestartSound() override { ++m_sound_restarts; }
    void ClearScreen() override {}
    const std::vector<DisplayMode>& GetDisplayModes() override { return m_modes; }
    void ApplySettings(engine::RendererSettings* settings) override { m_settings = settings; }
    void SetSink(engine::SessionSink* sink) override;
    void EndFrame() override; // yields
    void BeginFrame() override {}
    void Repaint() override {}
    void ShowGdiSurface() override {}
    bool IsKeyDown(KeyCode code) override;
    KeyCode GetPressedKey() override;
    void GetPressedKeys(std::vector<KeyCode>* out) override;
    void SetVideoStage(IStage* stage, std::int32_t priority) override;
    void SetInputStage(IStage* stage, std::int32_t key) override;

    // What the engine did, for the tests.
    std::uint64_t FramesRun() const { return m_frames_run; } // frames the machine emulated
    std::uint64_t FramesEnded() const { return m_frames_ended; }
    std::int32_t SoundRestarts() const { return m_sound_restarts; }
    const std::vector<std::u16string>& ShownTexts() const { return m_shown_texts; }
    bool IsActive() const { return m_active; }
    const RendererCreation& Creation() const { return m_creation; }
    engine::RendererSettings* Settings() const { return m_settings; }
    IStage* VideoStage(std::int32_t priority) const;
    IStage* InputStage(std::int32_t key) const;

protected:
    // A test renderer fills these: the null renderer has no modes and no keys.
    std::vector<DisplayMode> m_modes;
    std::vector<KeyCode> m_pressed_keys;

private:
    using StageTable = std::map<std::int32_t, IStage*>;
    static void Place(StageTable& table, std::int32_t place, IStage* stage);
    static void ReleaseAll(StageTable& table);

    RendererCreation m_creation;
    engine::RendererSettings* m_settings = nullptr;
    engine::SessionSink* m_sink = nullptr;
    std::vector<std::u16string> m_pending_log;
    std::vector<std::u16string> m_shown_texts;
    StageTable m_video_stages;
    StageTable m_input_stages;
    std::int32_t m_pads[5 * core::PadButtonCount] = {};
    std::int32_t m_mouse[4] = {}; // dx, dy, left, right
    std::uint64_t m_frames_run = 0;
    std::uint64_t m_frames_ended = 0;
    std::int32_t m_sound_restarts = 0;
    bool m_active = false;
};

} // namespace vorlan::output
