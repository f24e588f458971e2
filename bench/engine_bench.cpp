// engine-bench: runs each ROM through the engine's emulation thread (its idle loop over a
// renderer that draws nothing) and, in the same process, through a bare frame loop over the
// same host, and prints both rates with the engine loop's overhead. It also times the round
// trip of one sent command (IsRunning) while the game runs and while it is paused.
#include "bench/frame_runs.h"
#include "core/machine/machine.h"
#include "engine/engine.h"
#include "engine/engine_environment.h"
#include "engine/game_files.h"
#include "engine/settings/profile_store.h"
#include "engine/settings/settings.h"
#include "engine/worker_thread.h"
#include "output/null_renderer.h"
#include "tools/headless/media_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <time.h>
#include <thread>
#include <vector>

namespace {

using namespace vorlan;
using Clock = std::chrono::steady_clock;

// The calling thread's processor time in seconds: on a busy machine it leaves out the time
// other processes took, which wall time does not.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Frames per second by the wall clock and by the running thread's processor time.
struct Rates {
    double wall = 0;
    double cpu = 0;
};

constexpr int32_t SampleRateHz = 32000;

// Draws nothing but asks for the frame's sound as a headless host does, so both loops emulate
// the same work; it notes when the frames to time begin and end.
class BenchRenderer final : public output::NullRenderer {
public:
    explicit BenchRenderer(const output::RendererCreation& creation) : NullRenderer(creation) {}

    void GetAudioBuffer(apu::AudioBlock* block) override {
        const uint64_t before = m_audio_frames * SampleRateHz / 60;
        ++m_audio_frames;
        block->buffer = m_samples.data();
        block->rate = SampleRateHz;
        block->bits = 16;
        block->frames = static_cast<int32_t>(m_audio_frames * SampleRateHz / 60 - before);
        block->speed = 0x10000;
    }
    // Counts the machine's frames from the load on: frames warmup + 1 to warmup + measured are
    // timed, from the start of the first to the start of the one after the last, so each
    // timed frame has its idle pass.
    void GetVideoBuffer(ppu::VideoFrame* frame) override {
        NullRenderer::GetVideoBuffer(frame);
        if (!m_timing.load())
            return;
        const uint64_t frame_number = ++m_frames;
        if (frame_number == m_warmup + 1) {
            m_start = Clock::now();
            m_start_cpu = ThreadCpuSeconds();
        }
        if (frame_number == m_warmup + m_measured + 1) {
            const std::lock_guard lock(m_lock);
            m_end = Clock::now();
            m_end_cpu = ThreadCpuSeconds();
            m_finished = true;
            m_timing = false;
            m_done.notify_all();
        }
    }

    // Call before the ROM is loaded.
    void Arm(uint64_t warmup, uint64_t measured) {
        m_warmup = warmup;
        m_measured = measured;
        m_frames = 0;
        m_finished = false;
        m_timing = true;
    }
    Rates Wait() {
        std::unique_lock lock(m_lock);
        m_done.wait(lock, [&] { return m_finished; });
        const double frames = static_cast<double>(m_measured);
        return {frames / std::chrono::duration<double>(m_end - m_start).count(),
                frames / (m_end_cpu - m_start_cpu)};
    }

private:
    std::vector<int16_t> m_samples = std::vector<int16_t>(2 * 4096);
    uint64_t m_audio_frames = 0;
    std::atomic<bool> m_timing{false};
    uint64_t m_frames = 0;
    uint64_t m_warmup = 0;
    uint64_t m_measured = 0;
    Clock::time_point m_start;
    Clock::time_point m_end;
    double m_start_cpu = 0;
    double m_end_cpu = 0;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
};

// Loads the ROM file into the machine, as the game files will.
class BenchGameFiles final : public engine::GameFiles {
public:
    explicit BenchGameFiles(core::Machine& machine) : m_machine(machine) {}
    bool LoadRom(const std::u16string& path) override {
        std::vector<uint8_t> rom;
        std::string error;
        if (!tools::ReadWholeFile(std::string(path.begin(), path.end()), rom, error))
            return false;
        return m_machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
    }
    bool SaveState(int32_t, int32_t) override { return false; }
    bool RestoreState(int32_t, int32_t) override { return false; }
    bool DumpSpc() override { return false; }
    std::u16string RomName() override { return {}; }
    std::u16string BatteryFilePath(int32_t) override { return {}; }
    bool SaveBatteryFiles() override { return true; }

private:
    core::Machine& m_machine;
};

class DefaultsStore final : public engine::ProfileStore {
public:
    bool WriteString(const std::u16string&, const std::u16string&, const std::u16string&,
                     const std::u16string&) override {
        return true;
    }
    void ReadString(const std::u16string&, const std::u16string&, const std::u16string& text,
                    char16_t* buffer, uint32_t chars, const std::u16string&) override {
        const size_t n = std::min<size_t>(text.size(), chars - 1);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = u'\0';
    }
};

class NoFolders final : public engine::FolderAccess {
public:
    bool EnsureFolder(const std::u16string&) override { return true; }
    void EnterFolder(const std::u16string&) override {}
};

class BenchEnvironment final : public engine::EngineEnvironment {
public:
    engine::ProfileStore& Profiles() override { return m_store; }
    engine::FolderAccess& Folders() override { return m_folders; }
    std::u16string ProgramFolder() override { return u".\\"; }
    engine::CreatedRenderer CreateRenderer(const output::RendererCreation& creation) override {
        auto created = std::make_unique<BenchRenderer>(creation);
        renderer = created.get();
        core::MachineHost* host = created.get();
        return {std::move(created), host};
    }
    std::unique_ptr<engine::GameFiles> CreateGameFiles(core::Machine& machine,
                                                       engine::SettingsBlock&,
                                                       engine::SessionSink*) override {
        return std::make_unique<BenchGameFiles>(machine);
    }
    void ShowFailure(const std::u16string&) override {}
    engine::ThreadLauncher& Threads() override { return m_threads; }

    BenchRenderer* renderer = nullptr;

private:
    DefaultsStore m_store;
    NoFolders m_folders;
    engine::StandardThreadLauncher m_threads;
};

Rates DirectRun(const std::vector<uint8_t>& rom, long frames) {
    BenchRenderer host({});
    const auto machine = core::Machine::Create(&host);
    // The settings the engine gives its machine (they choose the sound's interpolation).
    auto settings = std::make_unique<engine::SettingsBlock>();
    engine::ApplyDefaults(*settings, u".\\");
    machine->SetSettings(settings.get());
    machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
    for (int i = 0; i < 60; ++i)
        machine->RunFrame();
    const auto start = Clock::now();
    const double start_cpu = ThreadCpuSeconds();
    for (long i = 0; i < frames; ++i)
        machine->RunFrame();
    const double cpu = ThreadCpuSeconds() - start_cpu;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(frames) / wall, static_cast<double>(frames) / cpu};
}

struct RoundTrip {
    double mean_ms = 0;
    double max_ms = 0;
};

// With a quiet spell before each call the idle wait has grown back to its 20 ms.
RoundTrip TimeIsRunning(engine::IEngine* engine, int calls,
                        std::chrono::milliseconds quiet = std::chrono::milliseconds(0)) {
    RoundTrip trip;
    for (int i = 0; i < calls; ++i) {
        if (quiet.count() > 0)
            std::this_thread::sleep_for(quiet);
        const auto start = Clock::now();
        engine->IsRunning();
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        trip.mean_ms += ms / calls;
        trip.max_ms = std::max(trip.max_ms, ms);
    }
    return trip;
}

} // namespace

int main(int argc, char** argv) {
    bench::FrameRunArgs args;
    bench::ReadFrameRunArgs(argc, argv, args);
    const long frames = args.frames;
    const long runs = args.runs;
    const std::vector<std::string>& roms = args.paths;
    if (roms.empty() || frames <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: engine-bench [--frames N] [--runs R] ROM...\n");
        return 2;
    }
    for (const std::string& path : roms) {
        std::vector<uint8_t> rom;
        if (!bench::ReadRom("engine-bench", path, rom))
            return 1;
        // The machine's memory map and register file are process-wide, so the bare loop and
        // the engine take turns, each with a machine of its own; a busy host slows both alike.
        std::vector<Rates> engine_rates, direct_rates;
        RoundTrip running, paused, paused_quiet;
        for (long r = 0; r < runs; ++r) {
            direct_rates.push_back(DirectRun(rom, frames));
            BenchEnvironment environment;
            engine::Engine* engine = nullptr;
            if (platform::Failed(platform::CreateComObject(&engine, environment)))
                return 1;
            const engine::EngineInit init{};
            engine->Initialize(&init);
            const std::u16string wide_path(path.begin(), path.end());
            environment.renderer->Arm(60, static_cast<uint64_t>(frames));
            if (platform::Failed(engine->LoadRom(wide_path.c_str()))) {
                std::fprintf(stderr, "engine-bench: %s: not a cartridge image\n", path.c_str());
                engine->Release();
                return 1;
            }
            engine_rates.push_back(environment.renderer->Wait());
            if (r == 0) {
                running = TimeIsRunning(engine, 200);
                engine->Pause();
                engine->IsRunning(); // the pause has run
                paused = TimeIsRunning(engine, 50);
                paused_quiet = TimeIsRunning(engine, 10, std::chrono::milliseconds(100));
            }
            engine->Release();
        }

        const auto median = [](const std::vector<Rates>& rates, double Rates::*field) {
            std::vector<double> values;
            for (const Rates& r : rates)
                values.push_back(r.*field);
            return bench::Median(values);
        };
        for (const auto& [clock, field] :
             {std::pair{"wall clock", &Rates::wall}, std::pair{"thread time", &Rates::cpu}}) {
            const double engine_fps = median(engine_rates, field);
            const double direct_fps = median(direct_rates, field);
            std::printf("%s: by %s: engine loop %.1f fps, bare loop %.1f fps (medians of %ld "
                        "runs of %ld frames): %+.2f %% cost\n",
                        path.c_str(), clock, engine_fps, direct_fps, runs, frames,
                        (direct_fps / engine_fps - 1.0) * 100.0);
        }
        std::printf("%s: IsRunning round trip: running %.2f ms (max %.2f); paused, back to "
                    "back %.2f ms (max %.2f), after a quiet spell %.2f ms (max %.2f)\n",
                    path.c_str(), running.mean_ms, running.max_ms, paused.mean_ms,
                    paused.max_ms, paused_quiet.mean_ms, paused_quiet.max_ms);
    }
    return 0;
}
