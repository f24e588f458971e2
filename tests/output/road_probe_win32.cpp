// The program the road checks drive. It acts as the main window: it makes the engine through
// its class factory over the Windows environment of a fresh folder (its own "VORLAN.ini"),
// hands it a sink that writes the engine's log lines to LOG.engine, initializes it with its
// window, tells it of activation, and loads the ROM. A video stage at priority 47 counts the
// presented frames; the demo's frame counter, read through IEngineMemory, counts the emulated
// ones. With --plugins the video plug-in manager scans that folder, as the main window's does.
// With --no-display the display part refuses to open, as when DirectDraw cannot be had.
//
//     road_probe FOLDER ROM LOG [--no-display] [--plugins DIR]
//     road_probe --other STOP_FILE   (only a window of another program, until STOP_FILE exists)
//     road_probe --reference ROM FRAMES PPM_FILE
//                                    (the headless host's frame after FRAMES frames, no input;
//                                    a process of its own: the console's memory map is global)
//
// The script steers it through LOG.cmd, one command a line, and reads the replies in LOG:
//     count                  COUNT emulated presented cpu_ms tick_ms
//     ball                   BALL x
//     client                 CLIENT left top right bottom (the client area on the screen)
//     set NAME VALUE         SET NAME VALUE (a renderer setting, through TransferSettings)
//     switch                 WINDOWING 0|1 (after IEngine::SwitchScreen, read back)
//     pause / resume         PAUSED emulated / RESUMED
//     plugins                PLUGIN index external file-name, then PLUGINS count
//     select INDEX           SELECTED INDEX (filter_type, then the manager's Select)
//     configure              CONFIGURED filter info configure overlaps lowest highest (the
//                            current DLL's counts and the span of its stack frames)
//     quit                   ends the probe
// Lines of its own: READY once the ROM runs (READY NOROM when it was refused), ACTIVE 0|1 on
// activation, SHORTCUT row, BOX text for each message box the watchers closed, EXIT code.
#include "core/machine/machine.h"
#include "engine/engine.h"
#include "engine/engine_interfaces.h"
#include "engine/game_files.h"
#include "engine/settings/settings_block.h"
#include "engine/windows_engine_environment_win32.h"
#include "output/plugins/plugin_wrapper_base.h"
#include "output/plugins/video_plugin_manager.h"
#include "output/renderer_platform_win32.h"
#include "output/video/stage_video_road_win32.h"
#include "shell/crash_guard.h"
#include "tests/output/probe_window_win32.h"
#include "tests/support/message_box_watcher_win32.h"
#include "tools/headless/headless_host.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::tests {
namespace {

using platform::ComPtr;
using platform::HResult;
namespace result = platform::result;

constexpr std::uint32_t FrameCountAddress = 0x7E0000; // the demo's 16-bit NMI counter
constexpr std::uint32_t BallXAddress = 0x7E0002;

std::string Narrow(std::u16string_view text) {
    return platform::NarrowToUtf8(std::u16string(text));
}

// The engine's log lines, as they come (a line may arrive in pieces), and the events the
// probe reports in its own log.
class ProbeSink final : public platform::ComObject<engine::IEngineSink> {
public:
    explicit ProbeSink(std::FILE* engine_log) : m_engine_log(engine_log) {}
    HResult VORLAN_COMCALL RunShortcut(std::int32_t index) override {
        tests::Log("SHORTCUT " + std::to_string(index));
        return result::Ok;
    }
    HResult VORLAN_COMCALL Log(const char16_t* line) override {
        const std::lock_guard lock(m_mutex);
        std::fputs(Narrow(line).c_str(), m_engine_log);
        std::fflush(m_engine_log);
        return result::Ok;
    }
    // The function's name as the main window's string table would give it.
    HResult VORLAN_COMCALL GetText(std::int32_t index, char16_t* buffer,
                                   std::int32_t size_chars) override {
        const std::u16string text = u"function " + platform::WidenUtf8(std::to_string(index));
        if (!buffer || size_chars <= static_cast<std::int32_t>(text.size()))
            return result::Fail;
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = u'\0';
        return result::Ok;
    }
    HResult VORLAN_COMCALL ShowMessage(const char16_t* text) override {
        tests::Log("MESSAGE " + Narrow(text));
        return result::Ok;
    }

private:
    std::mutex m_mutex;
    std::FILE* m_engine_log;
};

// Counts the frames that reach the end of the picture stages; leaves the picture as it is.
class CountingStage final : public platform::ComObject<output::IStage> {
public:
    HResult VORLAN_COMCALL Process(output::IDataBuffer**, output::IDataBuffer*,
                                   const output::StageRequest*) override {
        m_count.fetch_add(1, std::memory_order_relaxed);
        return result::Ok;
    }
    std::int32_t Count() const { return m_count.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> m_count{0};
};

// A display part that cannot be opened: the renderer's start without DirectDraw.
class RefusedDisplay final : public output::DisplayDevice {
public:
    bool Create() override { return false; }
    std::string Error() const override { return "DirectDraw switched off for the test"; }
    bool SetWindowed() override { return false; }
    bool SetFullScreen(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
        return false;
    }
    void SetWaitVBlank(bool) override {}
    void SetSleepForSync(bool) override {}
    void SetScreenMode(std::uint32_t) override {}
    void DetectColorFormat() override {}
    void UpdateRects() override {}
    void Present() override {}
    void ClearAll() override {}
    void RestoreLostSurfaces() override {}
    void ReleaseSurfaces() override {}
    const std::vector<output::DisplayMode>& Modes() const override { return m_modes; }

private:
    std::vector<output::DisplayMode> m_modes;
};

// The Windows platform with its display part refused.
class NoDisplayPlatform final : public output::RendererPlatform {
public:
    explicit NoDisplayPlatform(const output::RendererCreation& creation)
        : m_platform(static_cast<HWND>(creation.window), static_cast<HINSTANCE>(creation.instance),
                     &output::CreateWindowsVideoRoad) {}
    std::unique_ptr<output::VideoRoad> CreateVideoRoad() override {
        return m_platform.CreateVideoRoad();
    }
    std::unique_ptr<output::DisplayDevice> CreateDisplay() override {
        return std::make_unique<RefusedDisplay>();
    }
    std::unique_ptr<output::SoundDevice> CreateSoundDevice() override {
        return m_platform.CreateSoundDevice();
    }
    std::unique_ptr<output::InputDevice> CreateInput() override { return m_platform.CreateInput(); }
    output::PacingClock& Clock() override { return m_platform.Clock(); }
    void HoldTimerPeriod(bool hold) override { m_platform.HoldTimerPeriod(hold); }

private:
    output::WindowsRendererPlatform m_platform;
};

// The Windows environment of the given folder; with the display refused, the renderer is built
// over the platform above.
class ProbeEnvironment final : public engine::EngineEnvironment {
public:
    ProbeEnvironment(std::u16string folder, bool refuse_display)
        : m_windows(std::move(folder)), m_refuse_display(refuse_display) {}
    engine::ProfileStore& Profiles() override { return m_windows.Profiles(); }
    engine::FolderAccess& Folders() override { return m_windows.Folders(); }
    std::u16string ProgramFolder() override { return m_windows.ProgramFolder(); }
    engine::CreatedRenderer CreateRenderer(const output::RendererCreation& creation) override {
        if (!m_refuse_display)
            return m_windows.CreateRenderer(creation);
        auto renderer = std::make_unique<output::DirectXRenderer>(
            std::make_unique<NoDisplayPlatform>(creation), creation.sink);
        core::MachineHost* host = renderer.get();
        return {std::move(renderer), host};
    }
    std::unique_ptr<engine::GameFiles> CreateGameFiles(core::Machine& machine,
                                                       engine::SettingsBlock& settings,
                                                       engine::SessionSink* sink) override {
        return m_windows.CreateGameFiles(machine, settings, sink);
    }
    void ShowFailure(const std::u16string& text) override { m_windows.ShowFailure(text); }
    engine::ThreadLauncher& Threads() override { return m_windows.Threads(); }

private:
    engine::WindowsEngineEnvironment m_windows;
    bool m_refuse_display;
};

// The renderer settings the script may set, by their INI names.
struct IntSetting {
    const char* name;
    std::int32_t engine::RendererSettings::*field;
};
struct BoolSetting {
    const char* name;
    bool engine::RendererSettings::*field;
};
constexpr IntSetting IntSettings[] = {
    {"filter_type", &engine::RendererSettings::filter_type},
    {"screen_mode", &engine::RendererSettings::screen_mode},
    {"normal_skip", &engine::RendererSettings::normal_skip},
    {"normal_fps", &engine::RendererSettings::normal_fps},
    {"fast_skip", &engine::RendererSettings::fast_skip},
    {"fast_skip2", &engine::RendererSettings::fast_skip2},
};
constexpr BoolSetting BoolSettings[] = {
    {"show_text", &engine::RendererSettings::show_text},
    {"show_fps", &engine::RendererSettings::show_fps},
    {"accept_key_background", &engine::RendererSettings::accept_key_background},
    {"output_sound", &engine::RendererSettings::output_sound},
    {"normal_auto", &engine::RendererSettings::normal_auto},
    {"fast_limit", &engine::RendererSettings::fast_limit},
};

class Probe {
public:
    Probe(std::u16string folder, bool refuse_display)
        : m_environment(std::move(folder), refuse_display) {}

    int Run(const std::string& rom, const std::string& log_path, const std::string& plugins) {
        m_log_path = log_path;
        std::FILE* engine_log = std::fopen((log_path + ".engine").c_str(), "w");
        if (!engine_log)
            return 2;
        const int code = RunWithLog(rom, plugins, engine_log);
        std::fclose(engine_log);
        return code;
    }

private:
    int RunWithLog(const std::string& rom, const std::string& plugins, std::FILE* engine_log) {
        m_window.on_activate_app = [this](bool active) {
            Log(std::string("ACTIVE ") + (active ? "1" : "0"));
            if (m_engine)
                m_engine->SetActive(active ? 1 : 0);
        };
        // A client area of 512 x 448: the doubled frame fills it pixel for pixel.
        if (!m_window.Open(L"VORLAN road probe", {100, 80, 612, 528}))
            return 1;
        SetForegroundWindow(m_window.Handle());
        Pump(200);

        engine::InstallEngineEnvironment(&m_environment);
        int code = 1;
        if (CreateEngine(engine_log))
            code = Serve(rom, plugins);
        // The manager and its DLLs go before the engine, as the main window's do.
        std::vector<std::u16string> dlls;
        if (m_plugins)
            for (std::size_t i = 0; i < m_plugins->Plugins().size(); ++i)
                if (output::PluginWrapperBase* plugin = External(i))
                    dlls.push_back(plugin->Path());
        m_plugins.reset();
        m_memory = nullptr;
        m_stages = nullptr;
        if (m_engine) {
            m_engine->SetEventSink(nullptr);
            m_engine->Release();
            m_engine = nullptr;
        }
        engine::InstallEngineEnvironment(nullptr);
        // Every plug-in DLL is unloaded once the manager and the engine are gone.
        std::size_t loaded = 0;
        for (const std::u16string& path : dlls)
            loaded += GetModuleHandleW(platform::Wide(path)) != nullptr;
        if (!dlls.empty())
            Log("STILL LOADED " + std::to_string(loaded) + " OF " + std::to_string(dlls.size()));
        return code;
    }

    bool CreateEngine(std::FILE* engine_log) {
        platform::ClassFactory* factory = nullptr;
        if (engine::CreateEngineClassFactory(&factory) < 0 || !factory)
            return false;
        void* engine = nullptr;
        factory->CreateInstance(nullptr, engine::IEngine::Iid, &engine);
        factory->Release();
        m_engine = static_cast<engine::IEngine*>(engine);
        if (!m_engine)
            return false;
        if (platform::Failed(platform::CreateComObject(m_sink.Put(), engine_log)) ||
            platform::Failed(platform::CreateComObject(m_counter.Put())))
            return false;
        m_engine->SetEventSink(m_sink.Get());
        const engine::EngineInit init{m_window.Handle(), GetModuleHandleW(nullptr)};
        m_engine->Initialize(&init);
        m_engine->QueryInterface(engine::IEngineMemory::Iid, m_memory.PutVoid());
        m_engine->QueryInterface(engine::IStageHost::Iid, m_stages.PutVoid());
        return m_memory && m_stages;
    }

    int Serve(const std::string& rom, const std::string& plugins) {
        m_settings = std::make_unique<engine::SettingsBlock>();
        m_engine->TransferSettings(m_settings.get(), 0);
        m_settings->renderer.windowing = true; // the program starts in a window
        m_engine->TransferSettings(m_settings.get(), 1);
        m_stages->SetVideoStage(m_counter.Get(), 47);
        if (!plugins.empty()) {
            const std::u16string folder = platform::WidenUtf8(plugins);
            if (folder.size() >= std::size(m_settings->plugin_filter_dir)) {
                Log("PLUGIN FOLDER TOO LONG");
                return 1;
            }
            std::copy(folder.begin(), folder.end(), m_settings->plugin_filter_dir);
            m_settings->plugin_filter_dir[folder.size()] = u'\0';
            m_engine->TransferSettings(m_settings.get(), 1);
            m_plugins = std::make_unique<output::VideoPluginManager>();
            m_plugins->SetSettings(m_settings.get());
            m_plugins->SetEngine(m_engine);
            m_plugins->Init();
        }
        // Without a session (no display) the ROM is refused; the probe serves on all the same.
        Log(m_engine->LoadRom(platform::WidenUtf8(rom).c_str()) < 0 ? "READY NOROM" : "READY");
        const DWORD give_up = GetTickCount() + 90000;
        while (static_cast<LONG>(give_up - GetTickCount()) > 0) {
            Pump(20);
            LogNewBoxes(m_boxes, m_boxes_seen);
            LogNewBoxes(m_failures, m_failures_seen);
            std::string command;
            while (NextCommand(command)) {
                if (command == "quit")
                    return 0;
                Do(command);
            }
        }
        Log("GAVE UP");
        return 1;
    }

    static void LogNewBoxes(MessageBoxWatcher& watcher, std::size_t& seen) {
        const std::vector<std::wstring> texts = watcher.Texts();
        for (; seen < texts.size(); ++seen) {
            std::string line = Narrow(std::u16string(texts[seen].begin(), texts[seen].end()));
            for (char& c : line)
                if (c == '\n' || c == '\r')
                    c = '|';
            Log("BOX " + line);
        }
    }

    bool NextCommand(std::string& command) {
        std::ifstream file(m_log_path + ".cmd");
        std::string line;
        for (std::size_t i = 0; std::getline(file, line); ++i) {
            if (i == m_commands_done && !line.empty() && line.back() != '\r') {
                ++m_commands_done;
                command = line;
                return true;
            }
        }
        return false;
    }

    std::uint32_t ReadWord(std::uint32_t address) {
        std::uint8_t bytes[2] = {};
        m_memory->ReadBlock(bytes, address, 2);
        return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8;
    }

    static std::int64_t CpuMilliseconds() {
        FILETIME created, exited, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        const auto ticks = [](const FILETIME& t) {
            return static_cast<std::int64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
        };
        return (ticks(kernel) + ticks(user)) / 10000;
    }

    void Do(const std::string& command) {
        std::istringstream words(command);
        std::string verb;
        words >> verb;
        if (verb == "count") {
            Log("COUNT " + std::to_string(ReadWord(FrameCountAddress)) + " " +
                std::to_string(m_counter->Count()) + " " + std::to_string(CpuMilliseconds()) + " " +
                std::to_string(GetTickCount()));
        } else if (verb == "ball") {
            Log("BALL " + std::to_string(ReadWord(BallXAddress)));
        } else if (verb == "client") {
            Log(ClientLine(m_window.Handle()));
        } else if (verb == "set") {
            std::string name;
            std::int32_t value = 0;
            words >> name >> value;
            Log(Set(name, value) ? "SET " + name + " " + std::to_string(value)
                                 : "NOSETTING " + name);
        } else if (verb == "switch") {
            m_engine->SwitchScreen(0);
            m_engine->TransferSettings(m_settings.get(), 0);
            Log(std::string("WINDOWING ") + (m_settings->renderer.windowing ? "1" : "0"));
        } else if (verb == "pause") {
            m_engine->Pause();
            Log("PAUSED " + std::to_string(ReadWord(FrameCountAddress)));
        } else if (verb == "resume") {
            m_engine->Resume();
            Log("RESUMED");
        } else if (verb == "plugins") {
            ListPlugins();
        } else if (verb == "select") {
            std::int32_t index = 0;
            words >> index;
            Set("filter_type", index);
            if (m_plugins)
                m_plugins->Select();
            Log("SELECTED " + std::to_string(index));
        } else if (verb == "configure") {
            Configure();
        } else {
            Log("UNKNOWN " + command);
        }
    }

    bool Set(const std::string& name, std::int32_t value) {
        m_engine->TransferSettings(m_settings.get(), 0);
        bool found = false;
        for (const IntSetting& s : IntSettings)
            if (name == s.name) {
                m_settings->renderer.*s.field = value;
                found = true;
            }
        for (const BoolSetting& s : BoolSettings)
            if (name == s.name) {
                m_settings->renderer.*s.field = value != 0;
                found = true;
            }
        if (name == "full_screen_width")
            m_settings->renderer.full_screen_width = static_cast<std::uint32_t>(value);
        else if (name == "full_screen_height")
            m_settings->renderer.full_screen_height = static_cast<std::uint32_t>(value);
        else if (name == "full_screen_bpp")
            m_settings->renderer.full_screen_bpp = static_cast<std::uint32_t>(value);
        else if (!found)
            return false;
        m_engine->TransferSettings(m_settings.get(), 1);
        return true;
    }

    output::PluginWrapperBase* External(std::size_t index) {
        const auto& list = m_plugins->Plugins();
        if (index >= list.size() || !list[index]->IsExternal())
            return nullptr;
        return static_cast<output::PluginWrapperBase*>(list[index].Get());
    }

    void ListPlugins() {
        if (!m_plugins) {
            Log("PLUGINS 0");
            return;
        }
        const auto& list = m_plugins->Plugins();
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string file = "-";
            if (output::PluginWrapperBase* plugin = External(i)) {
                const std::u16string& path = plugin->Path();
                file = Narrow(path.substr(path.rfind(u'\\') + 1));
            }
            Log("PLUGIN " + std::to_string(i) + " " + (list[i]->IsExternal() ? "1 " : "0 ") + file);
        }
        Log("PLUGINS " + std::to_string(list.size()));
    }

    // Runs the chosen DLL's configure callback while the game runs, and reports the DLL's
    // counts: filter calls, information and configure calls, filter calls during a dialog, and
    // the lowest and highest stack frame its picture code ran in.
    void Configure() {
        const std::int32_t index = m_settings->renderer.filter_type;
        output::PluginWrapperBase* plugin =
            m_plugins ? External(static_cast<std::size_t>(index)) : nullptr;
        HMODULE module = plugin ? GetModuleHandleW(platform::Wide(plugin->Path())) : nullptr;
        using CountsFunction = void(__cdecl*)(std::int32_t*);
        const auto counts_of = module ? reinterpret_cast<CountsFunction>(reinterpret_cast<void*>(
                                            GetProcAddress(module, "TestPluginCounts")))
                                      : nullptr;
        if (!counts_of) {
            Log("NOCOUNTS");
            return;
        }
        m_plugins->Configure(index, m_window.Handle());
        std::int32_t counts[6] = {};
        counts_of(counts);
        std::string line = "CONFIGURED";
        for (const std::int32_t count : counts)
            line += " " + std::to_string(static_cast<std::uint32_t>(count));
        Log(line);
    }

    ProbeEnvironment m_environment;
    ProbeWindow m_window;
    // The renderer's error boxes and the session's failure box (no caption).
    MessageBoxWatcher m_boxes{L"DirectDraw Renderer Error"};
    MessageBoxWatcher m_failures{L""};
    std::size_t m_boxes_seen = 0;
    std::size_t m_failures_seen = 0;
    std::string m_log_path;
    std::size_t m_commands_done = 0;
    engine::IEngine* m_engine = nullptr;
    ComPtr<engine::IEngineMemory> m_memory;
    ComPtr<engine::IStageHost> m_stages;
    ComPtr<ProbeSink> m_sink;
    ComPtr<CountingStage> m_counter;
    std::unique_ptr<engine::SettingsBlock> m_settings;
    std::unique_ptr<output::VideoPluginManager> m_plugins;
};

// The frame as the headless host shows it after that many frames with no input, as a PPM.
int WriteReference(const char* rom_path, long frames, const char* out_path) {
    std::ifstream file(rom_path, std::ios::binary);
    const std::vector<std::uint8_t> rom{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
    tools::HeadlessHost host(false);
    std::unique_ptr<core::Machine> machine = core::Machine::Create(&host);
    if (rom.empty() || !machine ||
        !machine->LoadCartridge(rom.data(), static_cast<std::int32_t>(rom.size()), nullptr, 0))
        return 1;
    for (long i = 0; i < frames; ++i)
        machine->RunFrame();
    std::FILE* out = std::fopen(out_path, "wb");
    if (!out || !host.HasFrame())
        return 1;
    const std::vector<std::uint8_t> rgb = host.FrameRgb();
    std::fprintf(out, "P6\n%d %d\n255\n", host.FrameWidth(), host.FrameHeight());
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}

} // namespace
} // namespace vorlan::tests

int main(int argc, char** argv) {
    vorlan::shell::InstallCrashGuard();
    if (argc == 3 && std::strcmp(argv[1], "--other") == 0) {
        vorlan::tests::ProbeWindow window;
        if (!window.Open(L"VORLAN other window", {700, 80, 900, 280}))
            return 1;
        SetForegroundWindow(window.Handle());
        const DWORD give_up = GetTickCount() + 90000;
        while (!vorlan::tests::StopRequested(argv[2]) &&
               static_cast<LONG>(give_up - GetTickCount()) > 0)
            vorlan::tests::Pump(20);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--reference") == 0)
        return vorlan::tests::WriteReference(argv[2], std::atol(argv[3]), argv[4]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: road_probe FOLDER ROM LOG [--no-display] [--plugins DIR]\n");
        return 2;
    }
    bool refuse_display = false;
    std::string plugins;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-display") == 0)
            refuse_display = true;
        else if (std::strcmp(argv[i], "--plugins") == 0 && i + 1 < argc)
            plugins = argv[++i];
        else
            return 2;
    }
    if (!vorlan::tests::g_probe_log.Open(argv[3]))
        return 2;
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    int code;
    {
        vorlan::tests::Probe probe(vorlan::platform::WidenUtf8(folder), refuse_display);
        code = probe.Run(argv[2], argv[3], plugins);
    }
    vorlan::tests::Log("EXIT " + std::to_string(code));
    vorlan::tests::g_probe_log.Close();
    return code;
}
