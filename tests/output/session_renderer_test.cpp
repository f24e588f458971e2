// The emulator session on its emulation thread with the renderer host over fake devices: the
// session builds and initialises it, idle passes run the loaded game through it, a held key
// reaches the console and a shortcut the session's sink; and a second game's sound through the
// whole road (the real game files over the recording file system), sample for sample as from a
// fresh start, and with the stream taking blocks at the device's pace, a note as long as the
// game keyed it.
#include "engine/emulation_thread.h"
#include "engine/emulator_session.h"
#include "engine/engine_environment.h"
#include "engine/engine_interfaces.h"
#include "engine/files/game_file_manager.h"
#include "engine/settings/settings.h"
#include "engine/worker_thread.h"
#include "output/direct_x_renderer.h"
#include "tests/apu/sound_check/wav_analysis.h"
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

// How the stream takes the console's blocks in the program's road.
enum class StreamPace {
    EveryFrame, // every filled block before the next frame
    Device,     // one block each block's time of sound at 60 frames a second, as a device plays
};

// The program's road with the emulation thread's idle passes run on the test thread, one per
// frame, and the stream taking the filled blocks at the pace chosen: the same frames each run.
class ProgramRoad {
public:
    explicit ProgramRoad(StreamPace pace = StreamPace::EveryFrame) : m_pace(pace) {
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
        const std::uint32_t silences = Silences();
        const bool loaded = m_thread->InvokeWithParams(engine::command::LoadRom, &params) == 1;
        // The command and the load each restart the sound.
        WaitForTheRestarts(silences + 2);
        return loaded;
    }

    // A command of the emulation thread (pause, resume, a reset) as the main window sends it,
    // and the sound restarts it makes.
    void Command(std::int32_t code, std::uint32_t sound_restarts) {
        const std::uint32_t silences = Silences();
        m_thread->Invoke(code);
        WaitForTheRestarts(silences + sound_restarts);
    }

    void RunFrames(int frames) {
        DirectXRenderer& renderer = *m_environment.renderer;
        for (int i = 0; i < frames; ++i) {
            renderer.BeginFrame();
            m_environment.machine->RunFrame();
            renderer.EndFrame();
            if (m_pace == StreamPace::EveryFrame) {
                LetTheStreamTakeItsBlock();
            } else {
                PassAFramesTime();
                LetTheStreamTakeABlockWhenDue();
            }
        }
    }

    // Time with no frames (a dialog open): the device plays on and finds nothing to take.
    void PassTimeWithNoFrames(int frames) {
        for (int i = 0; i < frames; ++i)
            PassAFramesTime();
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

    std::uint32_t Silences() {
        std::lock_guard lock(m_environment.world.sound.lock);
        return m_environment.world.sound.silences;
    }

    // A restart is a clear (stop, silence, empty blocks) and a play, on the stream's thread:
    // the frames that follow must not race them.
    void WaitForTheRestarts(std::uint32_t silences) {
        EXPECT_TRUE(WaitForTheDevice([silences](const FakeSoundState& sound) {
            return sound.silences >= silences && sound.playing;
        })) << "the stream did not restart";
    }

    // Whether `done` came to hold for the fake device's state, read under its lock, within 10 s.
    template <class Done> bool WaitForTheDevice(Done done) {
        FakeSoundState& sound = m_environment.world.sound;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(sound.lock);
                if (done(sound))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A frame's time of sound at the settings' rate; each block's worth that passes lets the
    // stream take one block (several passing with none filled still let it take just one).
    void PassAFramesTime() {
        const FakeSoundState& sound = m_environment.world.sound;
        const std::uint64_t block_frames = sound.open_bytes / LoopingBlocks / 4;
        m_sound_time_sixtieths += sound.open_rate;
        if (m_sound_time_sixtieths >= block_frames * 60) {
            m_sound_time_sixtieths -= block_frames * 60;
            m_block_due = true;
        }
    }

    // The stream takes a filled block only once the write cursor has entered another block
    // than the one it wrote last; the cursor moves only while a block waits, and the stream is
    // waited for, so it takes each block at the same frame in every run.
    void LetTheStreamTakeABlockWhenDue() {
        if (!m_block_due || !m_environment.renderer->Sound()->Stream().HasFilledBlock())
            return;
        m_block_due = false;
        FakeSoundState& sound = m_environment.world.sound;
        std::size_t played = 0;
        {
            std::lock_guard lock(sound.lock);
            played = sound.played.size();
            sound.cursor = (sound.cursor + sound.open_bytes / LoopingBlocks) % sound.open_bytes;
        }
        EXPECT_TRUE(WaitForTheDevice([played](const FakeSoundState& now) {
            return now.played.size() > played;
        })) << "the stream did not take the block";
    }

    StreamPace m_pace;
    std::uint64_t m_sound_time_sixtieths = 0; // frames of sound times 60 since the last block
    bool m_block_due = false;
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

// The program's stream lends a block at every frame until one is filled and takes one each
// block's time of sound (50 ms by default), so after a load or a reset, which empty the sound
// buffer, the second hand-over falls short. The frames rendered for it must not leave the
// sound ahead of the sound CPU, where every write would wait for a hand-over: the echo ROM's
// dry note would then be keyed on and off at hand-overs, not 30 ms apart. It must last its
// 30 ms and release (35.7 to 38.7 ms from its first sample to its last, as
// sound_effects.sound says), and sound sample for sample as from power-on.
TEST(GameSwitchSound, ANoteLastsAsKeyedWithTheStreamAtTheDevicesPace) {
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    enum class Then { Nothing, OpenAnother, SoftReset, HardReset };
    struct PaceCase {
        const char* first;
        Then then;
        const char* why;
    } const cases[] = {
        {"sound_effects.sfc", Then::Nothing, "started on it"},
        {"demo.sfc", Then::OpenAnother, "opened after a tune, with the open dialog's pause"},
        {"sound_effects.sfc", Then::SoftReset, "after a soft reset"},
        {"sound_effects.sfc", Then::HardReset, "after a hard reset"},
    };
    constexpr int FirstFrames = 300;
    constexpr int DialogFrames = 180; // 3 s with the dialog open
    constexpr int NoteFrames = 60;
    constexpr std::size_t ComparedSamples = 2 * 19200; // 0.6 s from the onset
    std::vector<std::int16_t> from_power_on;
    for (const PaceCase& c : cases) {
        ProgramRoad road(StreamPace::Device);
        ASSERT_TRUE(road.IsOpenAtTheSettingsRate()) << c.why;
        ASSERT_TRUE(road.Load(c.first)) << c.why;
        std::size_t mark = road.Mark();
        if (c.then != Then::Nothing) {
            road.RunFrames(FirstFrames);
            if (c.then == Then::OpenAnother) {
                road.Command(engine::command::Pause, 1);
                road.PassTimeWithNoFrames(DialogFrames);
                ASSERT_TRUE(road.Load("sound_effects.sfc")) << c.why;
                road.Command(engine::command::Resume, 0);
            } else {
                road.Command(c.then == Then::SoftReset ? engine::command::SoftReset
                                                       : engine::command::HardReset,
                             0);
            }
            mark = road.Mark();
        }
        road.RunFrames(NoteFrames);
        const std::vector<std::int16_t> played = road.PlayedSince(mark);
        tests::WavSound sound;
        sound.rate_hz = 32000;
        for (std::size_t i = 0; i + 1 < played.size(); i += 2) {
            sound.left.push_back(played[i]);
            sound.right.push_back(played[i + 1]);
        }
        const std::size_t onset = tests::FirstSoundingFrame(sound, 0);
        ASSERT_NE(onset, tests::NoFrame) << c.why << ": the note sounded";
        const std::size_t end = tests::LastSoundingFrame(sound, 0, onset, onset + 50 * 32);
        ASSERT_NE(end, tests::NoFrame) << c.why;
        const double length_ms = static_cast<double>(end - onset) / 32.0;
        EXPECT_GE(length_ms, 35.7) << c.why;
        EXPECT_LE(length_ms, 38.7) << c.why;
        // And sample for sample as from power-on, the echoes and the noise included.
        std::vector<std::int16_t> heard = FromOnset(played);
        ASSERT_GE(heard.size(), ComparedSamples) << c.why;
        heard.resize(ComparedSamples);
        if (c.then == Then::Nothing)
            from_power_on = heard;
        else
            EXPECT_TRUE(heard == from_power_on) << c.why;
    }
#endif
}

} // namespace
} // namespace vorlan::output
