// The renderer host and its frame road.
#include "output/direct_x_renderer.h"

#include "engine/engine_interfaces.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace vorlan::output {

namespace {

// Log lines are ASCII; each byte becomes one character.
std::u16string WidenLogLine(const std::string& line) {
    std::u16string wide;
    wide.reserve(line.size());
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended where char
    // is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char c : line)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

// Callers get a reference, so the empty list has to be static to outlive the call.
const std::vector<DisplayMode>& NoModes() {
    static const std::vector<DisplayMode> none;
    return none;
}

// The values fill SpeedProfile by position, so their order here must follow the field order of
// that struct.
SpeedProfile ToProfile(bool auto_skip, bool limit, std::int32_t fps, std::int32_t skip) {
    return {auto_skip, limit, static_cast<double>(fps), skip};
}

} // namespace

// m_pacer keeps a reference to the platform's clock. This works because m_platform is declared
// before m_pacer: it is initialized first and destroyed last. Lines logged before a sink is set
// wait in m_pending_log.
DirectXRenderer::DirectXRenderer(std::unique_ptr<RendererPlatform> platform,
                                 engine::SessionSink* sink)
    : m_platform(std::move(platform)), m_pacer(m_platform->Clock()) {
    // A part that cannot be created fails the construction: nothing later tests for it.
    m_video = m_platform->CreateVideoRoad();
    if (!m_video)
        throw std::runtime_error("the picture stages could not be created");
    m_video->SetLog([this](const char* line) { LogLine(line); });
    if (platform::Failed(KeyReader::Create(m_key_reader.Put())) ||
        platform::Failed(PadState::Create(m_pad_state.Put())) ||
        platform::Failed(InputComposite::Create(m_input_composite.Put())))
        throw std::runtime_error("the input stages could not be created");
    // The composite gets the built-in defaults here, and the profiles are filled from the same
    // block, so frames can run before the session calls ApplySettings.
    m_input_composite->ApplySettings(m_settings);
    LoadSpeedProfiles();
    if (sink)
        SetSink(sink);
}

// Users are detached before the things they point to are destroyed: the picture stages let go of
// the display, and the key reader of the input device. A sink that is set must still be alive
// here, since the last log line goes to it.
DirectXRenderer::~DirectXRenderer() {
    // Only a period that Initialize really took is given back, so a renderer that was never
    // initialized leaves the timer alone.
    if (m_timer_period_held)
        m_platform->HoldTimerPeriod(false);
    m_video->SetDisplay(nullptr);
    if (m_display) {
        m_display->ReleaseSurfaces();
        m_display.reset();
    }
    if (m_sound) {
        m_sound->Release();
        m_sound.reset(); // ends the stream thread
    }
    m_key_reader->SetSource(nullptr);
    if (m_input) {
        m_input->Release();
        m_input.reset();
    }
    Log("DirectX Renderer Disposed.\n\n");
    m_input_composite.Reset();
    m_pad_state.Reset();
    m_key_reader.Reset();
    m_video.reset(); // its composite, source and output stages
}

// ---- the machine's host ----

void DirectXRenderer::GetVideoBuffer(ppu::VideoFrame* frame) {
    if (!frame)
        return;
    // Null pixels are the answer for a skipped frame. PresentVideo tests the same flag, so a frame
    // that got no surface is not presented either.
    frame->pixels = nullptr;
    if (m_pacer.SkipFrame())
        return; // the console emulates the frame in full but draws nothing
    m_video->LendFrameSurface(*frame);
}

// The buffer stays null when there is no sound device, sound output is off or the stream lends
// nothing. In those cases frames, rate and bits keep the caller's values, and SubmitAudio ignores
// the block.
void DirectXRenderer::GetAudioBuffer(apu::AudioBlock* block) {
    if (!block)
        return;
    block->buffer = nullptr;
    if (m_sound && Settings().output_sound) {
        void* buffer = nullptr;
        std::uint32_t frames = 0;
        std::uint32_t rate = 0;
        std::uint32_t bits = 0;
        m_sound->GetBuffer(&buffer, &frames, &rate, &bits);
        if (buffer) {
            block->buffer = static_cast<std::int16_t*>(buffer);
            block->frames = static_cast<std::int32_t>(frames);
            block->rate = static_cast<std::int32_t>(rate);
            block->bits = static_cast<std::int32_t>(bits);
        }
    }
    // The speed is set even without a buffer, so the caller always gets a current value.
    block->speed = AudioSpeed();
}

// A limiting profile of 120 fps gives a ratio of 2 and returns 131072; 30 fps gives 32768. At 50
// fps the ratio of 0.83 falls inside the band and snaps to 65536, so small departures from 60
// leave the speed unchanged.
std::int32_t DirectXRenderer::AudioSpeed() const {
    const SpeedProfile& profile = m_pacer.Profile();
    const double rate = profile.limit ? profile.fps : m_pacer.MeasuredRate();
    double ratio = rate * (1.0 / 60.0);
    if (ratio > 0.8 && ratio < 1.2)
        ratio = 1.0;
    const double speed = ratio * 65536.0;
    // Written as a negated comparison so that a NaN also ends here. A measured rate of 0, as
    // before the first measuring window closes, gives 0 too.
    if (!(speed > 0))
        return 0;
    // Converting a double beyond the int32 range is undefined, so large rates stop at the largest
    // value.
    return speed < 2147483647.0 ? static_cast<std::int32_t>(speed) : 2147483647;
}

// The answers come from the pad records that BeginFrame last filled, so queries within one frame
// see the same state; no device is read here.
void DirectXRenderer::GetInput(core::InputQuery* query) {
    // The records hold 0 or 1 in 32-bit words, read by the console as signed.
    core::AnswerInput(query, reinterpret_cast<const std::int32_t*>(m_pad_state->Buttons()),
                      reinterpret_cast<const std::int32_t*>(m_pad_state->Mouse()));
}

void DirectXRenderer::PresentVideo(ppu::VideoFrame* frame) {
    if (!frame || m_pacer.SkipFrame())
        return;
    m_video->PresentFrame(*frame);
}

void DirectXRenderer::SubmitAudio(apu::AudioBlock* block) {
    if (!block || !block->buffer || !m_sound)
        return;
    // A negative frame count would turn into a huge unsigned one, so it is committed as 0.
    m_sound->Commit(block->frames > 0 ? static_cast<std::uint32_t>(block->frames) : 0,
                    block->buffer);
}

void DirectXRenderer::Log(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut; vsnprintf still ends it with a zero.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogLine(text);
}

void DirectXRenderer::LogLine(const std::string& line) {
    if (m_sink) {
        m_sink->Log(WidenLogLine(line).c_str());
        return;
    }
    m_pending_log.push_back(line);
}

// ---- the renderer ----

bool DirectXRenderer::Initialize() {
    Log("Initializing DirectDraw Renderer ... ");
    CreateDirectDraw();

    Log("Initializing DirectSound Renderer ... ");
    CreateSound();
    Log("OK\n"); // the stream opens the device on its own thread and reports a failure later

    Log("Initializing DirectInput Renderer ... ");
    CreateInput();

    m_platform->HoldTimerPeriod(true);
    m_timer_period_held = true;
    m_initialized = true;
    return true;
}

// Can be called again: the old display is detached from the picture stages and released before a
// new one is created.
void DirectXRenderer::CreateDirectDraw() {
    m_video->SetDisplay(nullptr);
    if (m_display) {
        m_display->ReleaseSurfaces();
        m_display.reset();
    }
    std::unique_ptr<DisplayDevice> display = m_platform->CreateDisplay();
    if (!display || !display->Create()) {
        const std::string reason = display ? display->Error() : "no display device";
        Log("Failed\n");
        throw std::runtime_error(reason);
    }
    // The device is kept before the window is set up, so a refused set-up still leaves a display
    // that SwitchScreen can try again.
    m_display = std::move(display);
    // A refused window set-up has shown its error box; sound and input still open, so the
    // game plays and reads its keys without a picture.
    const bool windowed = m_display->SetWindowed();
    m_video->SetDisplay(m_display.get());
    Log(windowed ? "OK\n" : "Failed\n");
}

void DirectXRenderer::CreateSound() {
    if (m_sound) {
        m_sound->Release();
        m_sound.reset();
    }
    m_sound = std::make_unique<DirectSoundRenderer>(m_platform->CreateSoundDevice());
    m_sound->Initialize();
}

void DirectXRenderer::CreateInput() {
    m_key_reader->SetSource(nullptr);
    if (m_input) {
        m_input->Release();
        m_input.reset();
    }
    m_input = m_platform->CreateInput();
    if (!m_input) {
        Log("Failed\n");
        return;
    }
    const bool opened = m_input->Initialize();
    // The key reader is connected even when opening failed; only a missing device leaves it
    // without a source.
    m_key_reader->SetSource(m_input.get());
    Log(opened ? "OK\n" : "Failed\n");
}

// The block is kept by pointer, not copied, so it must outlive its use here; null returns to the
// built-in defaults. The speed profiles are copies, so a changed fps or skip value takes effect
// only at the next call, while fields read through Settings(), such as output_sound, count at
// once.
void DirectXRenderer::ApplySettings(engine::RendererSettings* settings) {
    m_settings = settings ? settings : &m_own_settings;
    m_input_composite->ApplySettings(m_settings);
    LoadSpeedProfiles();
    ApplyVideoSettings();
    ApplySoundSettings();
    // A skip chosen under the old profile no longer applies, so the coming frame is drawn.
    m_pacer.ClearSkipFrame();
}

void DirectXRenderer::LoadSpeedProfiles() {
    const engine::RendererSettings& s = Settings();
    m_normal_profile = ToProfile(s.normal_auto, s.normal_limit, s.normal_fps, s.normal_skip);
    m_fast_profile = ToProfile(s.fast_auto, s.fast_limit, s.fast_fps, s.fast_skip);
    m_fast2_profile = ToProfile(s.fast_auto2, s.fast_limit2, s.fast_fps2, s.fast_skip2);
}

void DirectXRenderer::ApplyVideoSettings() {
    const engine::RendererSettings& s = Settings();
    m_video->ApplySettings(m_settings);
    if (m_display) {
        m_display->SetWaitVBlank(s.wait_vblank);
        m_display->SetSleepForSync(s.sleep_for_sync);
        // Any value but 1 or 2 becomes 0, so a negative or unknown setting is never cast into an
        // undefined mode.
        m_display->SetScreenMode(s.screen_mode == 1 || s.screen_mode == 2
                                     ? static_cast<std::uint32_t>(s.screen_mode)
                                     : 0);
        m_display->DetectColorFormat();
    }
    ClearScreen();
}

void DirectXRenderer::ApplySoundSettings() {
    RestartSound();
    if (!m_sound)
        return;
    const engine::RendererSettings& s = Settings();
    m_sound->SetFormat(s.sound_sampling_rate, s.sound_buffer_length);
    m_sound->SetVolume(s.sound_volume);
}

// Lines logged before a sink existed are delivered first, in their order, so the sink sees the
// start-up messages ahead of later ones.
void DirectXRenderer::SetSink(engine::SessionSink* sink) {
    m_sink = sink;
    if (m_sink) {
        for (const std::string& line : m_pending_log)
            m_sink->Log(WidenLogLine(line).c_str());
    }
    m_input_composite->SetSink(sink);
}

// Runs before the machine's frame: it polls the devices, passes the key codes through the input
// composite and turns the resulting events into the pad records GetInput reads.
void DirectXRenderer::BeginFrame() {
    const engine::RendererSettings& s = Settings();
    // The stream opens its device on its own thread, so a failure can only be picked up here, some
    // frames later. The flag keeps it to one log line.
    if (m_sound && !m_sound_failure_logged && m_sound->TakeOpenFailure()) {
        m_sound_failure_logged = true;
        Log("DirectSound initialization failed\n");
    }
    // An inactive window still polls when either background setting is on. Otherwise the reader is
    // cleared, so a key held while focus was lost does not stay down.
    if (m_input && (m_active || s.accept_key_background || s.accept_shortcut_background))
        m_input->Poll();
    else
        m_key_reader->Clear();
    m_input_composite->SetActive(m_active);
    m_input_composite->SetKeyboardOwner(m_input ? m_input->KeyboardOwnerNow()
                                                : KeyboardOwner::MainWindow);

    platform::ComPtr<IDataBuffer> keys;
    m_key_reader->Process(keys.Put(), nullptr, nullptr);
    platform::ComPtr<IDataBuffer> events;
    const HResult hr = m_input_composite->Process(events.Put(), keys.Get(), nullptr);
    if (hr != platform::result::Ok)
        m_pacer.ClearSkipFrame(); // the coming frame is drawn even if pacing chose to skip it
    // A failed outside stage leaves no events: every button reads released, rather than the
    // key codes being read as events.
    m_pad_state->Process(nullptr, hr == platform::result::Ok ? events.Get() : nullptr, nullptr);
}

// The toggles come from the composite's last Process call in BeginFrame. With both on, FastForward
// wins over FastForward2.
bool DirectXRenderer::PaceFrame() {
    const SpeedProfile& profile =
        ChooseSpeedProfile(m_input_composite->GetToggleState(input_function::FastForward),
                           m_input_composite->GetToggleState(input_function::FastForward2),
                           m_normal_profile, m_fast_profile, m_fast2_profile);
    return m_pacer.Pace(profile);
}

void DirectXRenderer::EndFrame() {
    // Shown before the wait: a device that finishes its presents on a thread of its own (Wine's
    // DirectDraw does) works through this one while we sleep. Shown after it, the next frame's
    // first surface call would spin until that work was done.
    if (!m_pacer.SkipFrame() && m_display) {
        m_display->RestoreLostSurfaces();
        m_display->Present();
    }
    PaceFrame();
    m_platform->Clock().Sleep(0);
}

void DirectXRenderer::ShowText(const char16_t* text) {
    if (text)
        m_video->ShowText(text, TextFrames);
}

// A toggle: the windowing field holds the current state and is written back into the session's own
// settings block. If full screen is refused, control falls through to the window set-up and the
// field stays true.
void DirectXRenderer::SwitchScreen(std::int32_t) {
    if (!m_display)
        return;
    engine::RendererSettings& s = Settings();
    if (s.windowing) {
        if (m_display->SetFullScreen(s.full_screen_width, s.full_screen_height, s.full_screen_bpp,
                                     s.full_screen_refresh_rate)) {
            s.windowing = false;
            return;
        }
        // A refused mode has shown its error box and holds no surfaces: back to the window.
    }
    m_display->SetWindowed();
    s.windowing = true;
}

void DirectXRenderer::UpdateWindow() {
    if (m_display)
        m_display->UpdateRects();
}

// Coming back to the front restores surfaces lost meanwhile. The flag itself takes effect at the
// next BeginFrame, which decides from it whether to poll.
void DirectXRenderer::SetActive(bool active) {
    if (active && m_display)
        m_display->RestoreLostSurfaces();
    m_active = active;
}

void DirectXRenderer::RestartSound() {
    if (!m_sound)
        return;
    m_sound->ClearBuffer();
    m_sound->Play();
}

// The display and the frame surface are cleared separately, so without a display the frame surface
// is still blanked.
void DirectXRenderer::ClearScreen() {
    if (m_display) {
        m_display->ClearAll();
        m_display->Present();
    }
    m_video->ClearFrameSurface();
}

const std::vector<DisplayMode>& DirectXRenderer::GetDisplayModes() {
    return m_display ? m_display->Modes() : NoModes();
}

// Shows what the display already holds, without running a frame, after re-reading the window's
// rectangles.
void DirectXRenderer::Repaint() {
    if (!m_display)
        return;
    m_display->UpdateRects();
    m_display->RestoreLostSurfaces();
    m_display->Present();
}

// No screen mode changes here: the sound restarts from an emptied buffer, and the screen and frame
// surface are blanked.
void DirectXRenderer::ShowGdiSurface() {
    RestartSound();
    ClearScreen();
}

// Asks the device directly, as GetPressedKey does, while GetPressedKeys reads what the key reader
// holds. Without a device the answers are false and 0.
bool DirectXRenderer::IsKeyDown(KeyCode code) {
    return m_input && m_input->FindKey(UnpackKey(code));
}

KeyCode DirectXRenderer::GetPressedKey() {
    return m_input ? PackKey(m_input->NextPressedKey()) : 0;
}

void DirectXRenderer::GetPressedKeys(std::vector<KeyCode>* out) {
    if (out)
        m_key_reader->GetPressedKeys(*out);
}

void DirectXRenderer::SetVideoStage(IStage* stage, std::int32_t priority) {
    m_video->SetStage(stage, priority);
}

void DirectXRenderer::SetInputStage(IStage* stage, std::int32_t key) {
    // The composite takes the key first, the reverse of this method's order.
    m_input_composite->SetInputStage(key, stage);
}

} // namespace vorlan::output
