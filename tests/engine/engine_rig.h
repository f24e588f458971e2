// The test doubles of the engine's tests: a renderer that records the engine's calls and can be
// given pressed keys and display modes, a real machine that records what the session asks of
// it, and an environment that builds them over an in-memory settings store.
#pragma once

#include "core/machine/machine.h"
#include "engine/engine_environment.h"
#include "engine/files/game_file_manager.h"
#include "engine/settings/settings.h"
#include "engine/worker_thread.h"
#include "output/null_renderer.h"
#include "tests/engine/settings/memory_profile_store.h"
#include "tests/support/call_log.h"
#include "tests/support/recording_game_files.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlan::tests {

// Most overrides write a line to the shared log before they pass the call to NullRenderer, so a
// test can compare the order of calls across renderer, machine and game files. UpdateWindow,
// ClearScreen and Repaint stop at the log. The log is held by reference and must outlive the
// renderer, whose destructor still writes to it.
class TestRenderer final : public output::NullRenderer {
public:
    TestRenderer(const output::RendererCreation& creation, CallLog& log, bool fail,
                 std::function<void()> on_begin_frame)
        : NullRenderer(creation), m_log(log), m_fail(fail),
          m_on_begin_frame(std::move(on_begin_frame)) {}
    ~TestRenderer() override { m_log.Add("renderer.destroyed"); }

    // A plain assignment to an inherited field, with no lock. Call it before sending the command
    // that makes the emulation thread read the keys.
    void SetPressedKeys(std::vector<output::KeyCode> keys) { m_pressed_keys = std::move(keys); }
    void SetDisplayModes(std::vector<output::DisplayMode> modes) { m_modes = std::move(modes); }

    // The call is logged before the throw, so the log shows the attempt even when the fault is
    // set. NullRenderer::Initialize is not called.
    bool Initialize() override {
        m_log.Add("renderer.Initialize");
        if (m_fail)
            throw std::runtime_error("DirectDraw could not be created");
        return true;
    }
    void ShowText(const char16_t* text) override {
        m_log.Add("renderer.ShowText " + RecordingGameFiles::Narrow(text));
        NullRenderer::ShowText(text);
    }
    void SwitchScreen(std::int32_t unused) override {
        m_log.Add("renderer.SwitchScreen " + std::to_string(unused));
        NullRenderer::SwitchScreen(unused);
    }
    void UpdateWindow() override { m_log.Add("renderer.UpdateWindow"); }
    void SetActive(bool active) override {
        m_log.Add(std::string("renderer.SetActive ") + (active ? "1" : "0"));
        NullRenderer::SetActive(active);
    }
    void RestartSound() override {
        m_log.Add("renderer.RestartSound");
        NullRenderer::RestartSound();
    }
    void ClearScreen() override { m_log.Add("renderer.ClearScreen"); }
    const std::vector<output::DisplayMode>& GetDisplayModes() override {
        m_log.Add("renderer.GetDisplayModes");
        return NullRenderer::GetDisplayModes();
    }
    void ApplySettings(engine::RendererSettings* settings) override {
        m_log.Add("renderer.ApplySettings");
        NullRenderer::ApplySettings(settings);
    }
    void Repaint() override { m_log.Add("renderer.Repaint"); }
    // Not logged: the number of passes depends on timing, and tests that compare the whole log
    // would then fail at random. An empty hook is skipped, because calling an empty std::function
    // throws.
    void BeginFrame() override {
        if (m_on_begin_frame)
            m_on_begin_frame();
    }
    output::KeyCode GetPressedKey() override {
        m_log.Add("renderer.GetPressedKey");
        return NullRenderer::GetPressedKey();
    }
    void GetPressedKeys(std::vector<output::KeyCode>* out) override {
        m_log.Add("renderer.GetPressedKeys");
        NullRenderer::GetPressedKeys(out);
    }
    void SetVideoStage(output::IStage* stage, std::int32_t priority) override {
        m_log.Add("renderer.SetVideoStage " + std::to_string(priority));
        NullRenderer::SetVideoStage(stage, priority);
    }
    void SetInputStage(output::IStage* stage, std::int32_t key) override {
        m_log.Add("renderer.SetInputStage " + std::to_string(key));
        NullRenderer::SetInputStage(stage, key);
    }

private:
    CallLog& m_log;
    bool m_fail;
    // A copy taken at construction, so changing the environment's on_begin_frame later has no
    // effect on a renderer already made.
    std::function<void()> m_on_begin_frame;
};

// The real machine does the work for RunFrame, Reset and EjectCartridge; Notify is recorded and
// goes no further.
class RecordingMachine final : public core::Machine {
public:
    RecordingMachine(core::MachineHost* host, CallLog& log) : Machine(host), m_log(log) {}
    ~RecordingMachine() override { m_log.Add("machine.destroyed"); }

    // Counted instead of logged, for the same reason as BeginFrame. Relaxed order is enough
    // because the count publishes no other data between threads.
    void RunFrame() override {
        frames.fetch_add(1, std::memory_order_relaxed);
        Machine::RunFrame();
    }
    void Reset(bool hard) override {
        m_log.Add(hard ? "machine.Reset hard" : "machine.Reset soft");
        Machine::Reset(hard);
    }
    void EjectCartridge() override {
        m_log.Add("machine.EjectCartridge");
        Machine::EjectCartridge();
    }
    void Notify() override { m_log.Add("machine.Notify"); }

    std::atomic<std::uint64_t> frames{0};

private:
    CallLog& m_log;
};

// Reports success without touching the disk, so the test folder need not exist on the machine that
// runs the tests.
class NoFolders final : public engine::FolderAccess {
public:
    bool EnsureFolder(const std::u16string&) override { return true; }
    void EnterFolder(const std::u16string&) override {}
};

// A null thread stands for a launch that failed; TestEnvironment::Threads picks this launcher when
// the thread_creation fault is set.
class FailingLauncher final : public engine::ThreadLauncher {
public:
    std::unique_ptr<engine::WorkerThread> Launch(void (*)(void*), void*) override {
        return nullptr;
    }
};

// What to break while the session is built.
struct Faults {
    // Makes TestRenderer::Initialize throw; the renderer itself is still constructed.
    bool renderer_initialize = false;
    // Makes CreateGameFiles throw. It is tested before no_game_files, so it wins when both are
    // set.
    bool game_files = false;
    // Makes CreateGameFiles return null, a failure without an exception.
    bool no_game_files = false;
    bool thread_creation = false;
};

// Hands each part it builds to the caller as its owner and keeps a raw pointer for the test to
// look through. Those pointers are not cleared when the parts are destroyed, so use them only
// while the session lives. The environment itself must outlive the engine, since the parts refer
// to its log.
class TestEnvironment final : public engine::EngineEnvironment {
public:
    // The closing backslash is needed: IniPath appends the file name directly, giving
    // C:\vorlan\VORLAN.ini.
    static constexpr char16_t Folder[] = u"C:\\vorlan\\";

    explicit TestEnvironment(Faults faults = {}) : m_faults(faults) {}

    engine::ProfileStore& Profiles() override { return store; }
    engine::FolderAccess& Folders() override { return m_folders; }
    std::u16string ProgramFolder() override { return Folder; }

    engine::CreatedRenderer CreateRenderer(const output::RendererCreation& creation) override {
        auto created = std::make_unique<TestRenderer>(creation, log, m_faults.renderer_initialize,
                                                      on_begin_frame);
        renderer = created.get();
        // Taken before the return statement, because the braces are evaluated from left to right:
        // after std::move, created.get() would give null.
        core::MachineHost* host = created.get();
        return {std::move(created), host};
    }
    std::unique_ptr<engine::GameFiles> CreateGameFiles(core::Machine& machine_to_use,
                                                       engine::SettingsBlock& settings,
                                                       engine::SessionSink* sink) override {
        // Stored ahead of the fault checks, so a test can reach the settings block even when the
        // game files fail.
        session_settings = &settings;
        if (m_faults.game_files)
            throw std::runtime_error("The game files could not be built");
        if (m_faults.no_game_files)
            return nullptr;
        // Only one of game_files and files is set by a call: the real manager leaves files alone,
        // and the recording double leaves game_files alone.
        if (game_file_system != nullptr) {
            auto manager = std::make_unique<engine::GameFileManager>(machine_to_use, settings, sink,
                                                                     *game_file_system, nullptr);
            game_files = manager.get();
            return manager;
        }
        auto created = std::make_unique<RecordingGameFiles>(machine_to_use, settings, log);
        files = created.get();
        return created;
    }
    std::unique_ptr<core::Machine> CreateMachine(core::MachineHost* host) override {
        auto created = std::make_unique<RecordingMachine>(host, log);
        machine = created.get();
        return created;
    }
    void ShowFailure(const std::u16string& text) override { failures.push_back(text); }
    // Both launchers are members, so the returned reference stays valid as long as the environment
    // does.
    engine::ThreadLauncher& Threads() override {
        if (m_faults.thread_creation)
            return m_failing;
        return m_threads;
    }

    std::u16string IniPath() const { return std::u16string(Folder) + u"VORLAN.ini"; }

    CallLog log;
    MemoryProfileStore store;
    // Runs in every idle pass on the emulation thread; set it before the session is built.
    std::function<void()> on_begin_frame;
    // Points into the session's own block, not a copy; a write through it changes what the session
    // sees.
    engine::SettingsBlock* session_settings = nullptr;
    std::vector<std::u16string> failures;
    TestRenderer* renderer = nullptr;
    RecordingMachine* machine = nullptr;
    RecordingGameFiles* files = nullptr;
    // Set before the session is built: the session then gets the real game-file manager over
    // this file system instead of the recording game files.
    engine::GameFileSystem* game_file_system = nullptr;
    engine::GameFileManager* game_files = nullptr;

private:
    Faults m_faults;
    NoFolders m_folders;
    engine::StandardThreadLauncher m_threads;
    FailingLauncher m_failing;
};

} // namespace vorlan::tests
