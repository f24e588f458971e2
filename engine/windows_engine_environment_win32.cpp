// The Windows services of the engine.
#include "engine/windows_engine_environment_win32.h"

#include "engine/files/game_file_manager.h"
#include "engine/files/plugin_library_win32.h"
#include "output/null_renderer.h"
#include "output/renderer_platform_win32.h"
#include "output/video/stage_video_road_win32.h"
#include "platform/win32/windows_win32.h"

namespace vorlan::engine {
namespace {

// Gives the engine its Win32 threads, its renderer, its game files and its failure box. A launched
// thread receives its entry and argument in a heap record that it frees itself, while the returned
// object owns the handle and waits for the thread before closing it. Renderer creation branches on
// whether a window is given, and either branch returns the renderer with a MachineHost pointer to
// that same object. The game-file manager is handed the address of the archive extractor kept as a
// member here.
class Win32Thread final : public WorkerThread {
public:
    explicit Win32Thread(HANDLE handle) : m_handle(handle) {}
    ~Win32Thread() override {
        // Blocks while the thread still runs. After an earlier Join it returns at once, because
        // the handle of an ended thread stays signalled.
        Join();
        CloseHandle(m_handle);
    }
    void SetPriority(std::int32_t priority) override { SetThreadPriority(m_handle, priority); }
    void Join() override { WaitForSingleObject(m_handle, INFINITE); }

private:
    HANDLE m_handle;
};

struct ThreadStart {
    void (*entry)(void*);
    void* argument;
};

DWORD WINAPI RunThread(void* start_record) {
    // Copied out first, so the record can be freed before the entry runs, however long that takes.
    const ThreadStart start = *static_cast<ThreadStart*>(start_record);
    delete static_cast<ThreadStart*>(start_record);
    start.entry(start.argument);
    return 0;
}

} // namespace

std::unique_ptr<WorkerThread> Win32ThreadLauncher::Launch(void (*entry)(void*), void* argument) {
    auto* start = new ThreadStart{entry, argument};
    const HANDLE handle = CreateThread(nullptr, 0, &RunThread, start, 0, nullptr);
    if (!handle) {
        // No thread started, so nobody else will free the record.
        delete start;
        return nullptr;
    }
    // A bare copy of the handle; the Win32Thread returned below owns and closes it.
    m_last.store(handle);
    return std::make_unique<Win32Thread>(handle);
}

WindowsEngineEnvironment::WindowsEngineEnvironment()
    : WindowsEngineEnvironment(GetProgramFolder()) {}

// m_folders reads the member, not the emptied parameter, which works because m_program_folder is
// declared before it.
WindowsEngineEnvironment::WindowsEngineEnvironment(std::u16string program_folder)
    : m_program_folder(std::move(program_folder)), m_folders(m_program_folder) {}

// With a window the game is drawn, played and read through DirectDraw, DirectSound and
// DirectInput; without one (an engine driven by a tool or a test) there is nothing to draw in,
// and the renderer that draws nothing runs the frames.
CreatedRenderer WindowsEngineEnvironment::CreateRenderer(const output::RendererCreation& creation) {
    if (creation.window == nullptr) {
        auto renderer = std::make_unique<output::NullRenderer>(creation);
        m_null_renderer = renderer.get();
        // Taken before the move: the braces below are evaluated left to right, so get() there
        // would already give null.
        core::MachineHost* host = renderer.get();
        return {std::move(renderer), host};
    }
    std::unique_ptr<output::DirectXRenderer> renderer =
        output::CreateWindowsRenderer(creation, &output::CreateWindowsVideoRoad);
    core::MachineHost* host = renderer.get();
    return {std::move(renderer), host};
}

std::unique_ptr<GameFiles> WindowsEngineEnvironment::CreateGameFiles(core::Machine& machine,
                                                                     SettingsBlock& settings,
                                                                     SessionSink* sink) {
    return std::make_unique<GameFileManager>(machine, settings, sink, m_game_file_system,
                                             &m_archives, std::make_unique<WindowsPluginLibrary>());
}

void WindowsEngineEnvironment::ShowFailure(const std::u16string& text) {
    MessageBoxW(nullptr, platform::Wide(text), L"", MB_OK);
}

} // namespace vorlan::engine
