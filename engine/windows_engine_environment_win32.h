// The engine's services on Windows: the settings over "VORLAN.ini" in the program's folder,
// the NullRenderer until the DirectX renderer takes its place, the game-file manager, a plain
// message box for failures, and the platform's threads with their priorities.
#pragma once

#include "engine/engine_environment.h"
#include "engine/files/archive_extractor.h"
#include "engine/files/archiver_loader_win32.h"
#include "engine/files/game_file_system_win32.h"
#include "engine/settings/profile_store_win32.h"
#include "engine/settings/settings_paths_win32.h"
#include "engine/worker_thread.h"

#include <atomic>
#include <string>

namespace vorlan::output {
class NullRenderer;
}

namespace vorlan::engine {

// Threads made by CreateThread; the priority is a Win32 thread priority value.
class Win32ThreadLauncher final : public ThreadLauncher {
public:
    std::unique_ptr<WorkerThread> Launch(void (*entry)(void*), void* argument) override;
    // The handle of the thread launched last (valid while it is held), for the tests.
    void* LastThreadHandle() const { return m_last.load(); }

private:
    std::atomic<void*> m_last{nullptr};
};

class WindowsEngineEnvironment final : public EngineEnvironment {
public:
    // The folder of the program's executable.
    WindowsEngineEnvironment();
    // Another folder, ending with a backslash, in place of the program's.
    explicit WindowsEngineEnvironment(std::u16string program_folder);

    ProfileStore& Profiles() override { return m_store; }
    FolderAccess& Folders() override { return m_folders; }
    std::u16string ProgramFolder() override { return m_program_folder; }
    CreatedRenderer CreateRenderer(const output::RendererCreation& creation) override;
    std::unique_ptr<GameFiles> CreateGameFiles(core::Machine& machine, SettingsBlock& settings,
                                               SessionSink* sink) override;
    void ShowFailure(const std::u16string& text) override;
    ThreadLauncher& Threads() override { return m_threads; }
    Win32ThreadLauncher& Win32Threads() { return m_threads; }
    // The renderer that draws nothing made last, while the engine holds it, for the tests.
    output::NullRenderer* LastNullRenderer() const { return m_null_renderer; }

private:
    std::u16string m_program_folder;
    PrivateProfileStore m_store;
    WindowsFolderAccess m_folders;
    Win32ThreadLauncher m_threads;
    GameFileSystemWin32 m_game_file_system;
    ArchiverLoaderWin32 m_archivers{m_program_folder};
    ArchiveExtractor m_archives{m_game_file_system, m_archivers};
    output::NullRenderer* m_null_renderer = nullptr;
};

} // namespace vorlan::engine
