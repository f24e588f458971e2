// The emulator session on its emulation thread with the renderer host over fake devices: the
// session builds and initialises it, idle passes run the loaded game through it, a held key
// reaches the console and a shortcut the session's sink.
#include "engine/emulation_thread.h"
#include "engine/emulator_session.h"
#include "engine/engine_environment.h"
#include "engine/engine_interfaces.h"
#include "engine/settings/settings.h"
#include "engine/worker_thread.h"
#include "output/direct_x_renderer.h"
#include "tests/engine/settings/memory_profile_store.h"
#include "tests/output/renderer_fakes.h"
#include "tests/support/call_log.h"
#include "tests/support/recording_game_files.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace vorlan::output {
namespace {

class NoFolders final : public engine::FolderAccess {
public:
    bool EnsureFolder(const std::u16string&) override { return true; }
    void EnterFolder(const std::u16string&) override {}
};

class Environment final : public engine::EngineEnvironment {
public:
    engine::ProfileStore& Profiles() override { return store; }
    engine::FolderAccess& Folders() override { return folders; }
    std::u16string ProgramFolder() override { return u"C:\\vorlan\\"; }
    engine::CreatedRenderer CreateRenderer(const RendererCreation& creation) override {
        auto created =
            std::make_unique<DirectXRenderer>(std::make_unique<FakePlatform>(world), creation.sink);
        renderer = created.get();
        core::MachineHost* host = created.get();
        return {std::move(created), host};
    }
    std::unique_ptr<engine::GameFiles> CreateGameFiles(core::Machine& machine,
                                                       engine::SettingsBlock& settings,
                                                       engine::SessionSink*) override {
        return std::make_unique<tests::RecordingGameFiles>(machine, settings, log);
    }
    void ShowFailure(const std::u16string& text) override { failures.push_back(text); }
    engine::ThreadLauncher& Threads() override { return threads; }

    FakeRendererWorld world;
    tests::MemoryProfileStore store;
    NoFolders folders;
    tests::CallLog log;
    engine::StandardThreadLauncher threads;
    std::vector<std::u16string> failures;
    DirectXRenderer* renderer = nullptr;
};

class Sink final : public engine::SessionSink {
public:
    void Log(const char16_t* line) override {
        std::lock_guard lock(m_lock);
        log += line;
    }
    void RunShortcut(std::int32_t row) override { last_row = row; }
    void GetText(std::int32_t, char16_t*, std::int32_t) override {}
    void ShowText(const char16_t*) override {}
    void ShowMessage(const char16_t*) override {}
    std::u16string Log() {
        std::lock_guard lock(m_lock);
        return log;
    }
    std::atomic<std::int32_t> last_row{-1};

private:
    std::mutex m_lock;
    std::u16string log;
};

TEST(SessionWithRenderer, RunsTheGameThroughTheRendererHost) {
    Environment environment;
    environment.world.input.held = {{0, 0, 0x19}}; // P: the pause row's key
    engine::SettingsBlock settings;
    engine::ApplyDefaults(settings, u"C:\\vorlan\\");
    Sink sink;
    engine::EmulationThread thread(engine::SessionContext{nullptr, nullptr, &settings, &sink},
                                   environment);
    ASSERT_TRUE(thread.SessionBuilt());
    EXPECT_TRUE(environment.failures.empty());
    ASSERT_NE(environment.renderer, nullptr);
    EXPECT_EQ(sink.Log(), u"Initializing DirectDraw Renderer ... OK\n"
                          u"Initializing DirectSound Renderer ... OK\n"
                          u"Initializing DirectInput Renderer ... OK\n");

    engine::CommandParams load;
    load.p3 = const_cast<char16_t*>(u"C:\\roms\\game.sfc");
    ASSERT_EQ(thread.InvokeWithParams(engine::command::LoadRom, &load), 1);
    ASSERT_TRUE(thread.Start());
    // The worker's passes run under its handler lock, so the count is read under it too; the
    // wait ends on what arrived, not after a fixed time, which a loaded machine would stretch.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int presented = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            const std::lock_guard hold(thread.HandlerLock());
            presented = environment.world.video.presented;
        }
        if (presented > 30 && sink.last_row == 6)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.Stop();
    EXPECT_GT(presented, 30) << "idle passes presented the game";
    EXPECT_EQ(sink.last_row.load(), 6) << "the pause key reached the session's sink";
}

} // namespace
} // namespace vorlan::output
