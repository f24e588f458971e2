// The emulator session on its emulation thread with the renderer host over fake devices: the
// session builds and initialises it, idle passes run the loaded game through it, a held key
// reaches the console and a shortcut the session's sink; and a second game's sound through the
// whole road (the real game files over the recording file system), sample for sample as from a
// fresh start.
#include "engine/emulation_thread.h"
#include "engine/emulator_session.h"
#include "engine/engine_environment.h"
#include "engine/engine_interfaces.h"
#include "engine/files/game_file_manager.h"
#include "engine/settings/settings.h"
#include "engine/worker_thread.h"
#include "output/direct_x_renderer.h"
#include "tests/engine/settings/memory_profile_store.h"
#include "tests/output/renderer_fakes.h"
#include "tests/support/call_log.h"
#include "tests/support/native_game_file_system.h"
#include "tests/support/recording_game_files.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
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
    std::unique_ptr<engine::GameFiles> CreateGameFiles(core::Machine& for_machine,
                                                       engine::SettingsBlock& settings,
                                                       engine::SessionSink* sink) override {
        if (game_file_system)
            return std::make_unique<engine::GameFileManager>(for_machine, settings, sink,
                                                             *game_file_system, nullptr);
        return std::make_unique<tests::RecordingGameFiles>(for_machine, settings, log);
    }
    std::unique_ptr<core::Machine> CreateMachine(core::MachineHost* host) override {
        std::unique_ptr<core::Machine> created = core::Machine::Create(host);
        machine = created.get();
        return created;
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
    core::Machine* machine = nullptr;
    // Set: the real game files over it; null: recording game files with a synthetic ROM.
    tests::NativeGameFileSystem* game_file_system = nullptr;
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

std::u16string RomPath(const char* name) {
    const std::string text(name);
    return u"C:\\roms\\" + std::u16string(text.begin(), text.end());
}

// The program's road with the emulation thread's idle passes run on the test thread, one per
// frame, and the stream taking every filled block before the next: the same frames each run.
class ProgramRoad {
public:
    ProgramRoad() {
        m_environment.game_file_system = &m_files;
        m_environment.world.sound.keep_samples = true;
        engine::ApplyDefaults(m_settings, u"C:\\vorlan\\");
        m_thread = std::make_unique<engine::EmulationThread>(
            engine::SessionContext{nullptr, nullptr, &m_settings, nullptr}, m_environment);
        // The stream opens the device on its thread, first at its own format, then at the
        // settings' (32000 Hz).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && !IsOpenAtTheSettingsRate())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    bool IsOpenAtTheSettingsRate() {
        std::lock_guard lock(m_environment.world.sound.lock);
        return m_environment.world.sound.opens >= 2 && m_environment.world.sound.open_rate == 32000;
    }

    // File > open: the ROM file goes into the recording file system and through the game
    // files' load, as the main window's command sends it.
    bool Load(const char* name) {
#ifdef VORLAN_TEST_ROMS_DIR
        std::ifstream file(std::string(VORLAN_TEST_ROMS_DIR) + "/" + name, std::ios::binary);
        const std::string rom{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
        if (rom.empty())
            return false;
        m_files.PutFile(RomPath(name), rom);
#endif
        std::u16string path = RomPath(name);
        engine::CommandParams params;
        params.p3 = path.data();
        return m_thread->InvokeWithParams(engine::command::LoadRom, &params) == 1;
    }

    void RunFrames(int frames) {
        DirectXRenderer& renderer = *m_environment.renderer;
        for (int i = 0; i < frames; ++i) {
            renderer.BeginFrame();
            m_environment.machine->RunFrame();
            renderer.EndFrame();
            LetTheStreamTakeItsBlock();
        }
    }

    // What the device was given since the mark, as interleaved samples.
    std::size_t Mark() {
        std::lock_guard lock(m_environment.world.sound.lock);
        return m_environment.world.sound.played.size();
    }
    std::vector<std::int16_t> PlayedSince(std::size_t mark) {
        std::lock_guard lock(m_environment.world.sound.lock);
        const std::vector<std::int16_t>& played = m_environment.world.sound.played;
        return {played.begin() + static_cast<std::ptrdiff_t>(mark), played.end()};
    }

private:
    // Moves the fake buffer's write cursor on a block at a time until the stream took the
    // block the console filled.
    void LetTheStreamTakeItsBlock() {
        FakeSoundState& sound = m_environment.world.sound;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_environment.renderer->Sound()->Stream().HasFilledBlock() &&
               std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(sound.lock);
                sound.cursor = (sound.cursor + sound.open_bytes / 8) % sound.open_bytes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    tests::NativeGameFileSystem m_files;
    Environment m_environment;
    engine::SettingsBlock m_settings;
    std::unique_ptr<engine::EmulationThread> m_thread;
};

// From the first sample that is not 0 on.
std::vector<std::int16_t> FromOnset(const std::vector<std::int16_t>& samples) {
    auto onset = samples.begin();
    while (onset != samples.end() && *onset == 0)
        ++onset;
    return {onset, samples.end()};
}

TEST(GameSwitchSound, ASecondGameSoundsAsFromAFreshStart) {
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    struct SwitchCase {
        const char* first;
        int first_frames;
        const char* second;
        const char* why;
    } const cases[] = {
        {"demo.sfc", 200, "sound_effects.sfc", "echo and noise after a tune left playing"},
        {"sound_effects.sfc", 131, "demo.sfc", "a tune after the echo, at another block phase"},
    };
    constexpr int SecondFrames = 150;
    for (const SwitchCase& c : cases) {
        ProgramRoad fresh;
        ASSERT_TRUE(fresh.IsOpenAtTheSettingsRate()) << c.why;
        ASSERT_TRUE(fresh.Load(c.second)) << c.why;
        const std::size_t fresh_mark = fresh.Mark();
        fresh.RunFrames(SecondFrames);
        const std::vector<std::int16_t> expected = FromOnset(fresh.PlayedSince(fresh_mark));
        ASSERT_GT(expected.size(), 32000u) << c.why << ": a second of sound at least";

        ProgramRoad switched;
        ASSERT_TRUE(switched.IsOpenAtTheSettingsRate()) << c.why;
        ASSERT_TRUE(switched.Load(c.first)) << c.why;
        switched.RunFrames(c.first_frames);
        ASSERT_TRUE(switched.Load(c.second)) << c.why;
        const std::size_t mark = switched.Mark();
        switched.RunFrames(SecondFrames);
        const std::vector<std::int16_t> heard = FromOnset(switched.PlayedSince(mark));
        ASSERT_EQ(heard.size(), expected.size()) << c.why;
        EXPECT_TRUE(heard == expected) << c.why;
    }
#endif
}

} // namespace
} // namespace vorlan::output
