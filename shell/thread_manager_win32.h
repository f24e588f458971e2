// The user-interface threads: one per main window, each with its message loop and its
// MainFrame. The start-up thread only waits for them and manages their handles.
#pragma once

#include "platform/win32/windows_win32.h"
#include "shell/main_frame_win32.h"
#include "shell/thread_slots.h"

#include <map>
#include <mutex>
#include <string>

namespace vorlan::shell {

// The message loop of each user-interface thread, by thread id.
class MessageLoopTable {
public:
    static void Add(DWORD thread, platform::MessageLoop* loop);
    static void Remove(DWORD thread);
    static platform::MessageLoop* Find(DWORD thread);
};

// What a new user-interface thread receives; it frees it once its window is shown.
struct ThreadStartData {
    std::u16string commandLine;
    int showCommand = SW_SHOWNORMAL;
    class ThreadManager* manager = nullptr;
};

class ThreadManager {
public:
    // frame_factory makes each frame's engine; folder: where relative command-line files are.
    ThreadManager(HINSTANCE instance, EngineFactoryFunction engine_factory,
                  std::u16string start_folder)
        : m_instance(instance), m_engineFactory(engine_factory),
          m_startFolder(std::move(start_folder)) {}

    // Starts the first thread; returns, once none is left, the count right after that start.
    std::uint32_t Run(const std::u16string& command_line, int show_command);
    DWORD AddThread(const std::u16string& command_line, int show_command);

private:
    static DWORD WINAPI ThreadProc(void* start);

    HINSTANCE m_instance;
    EngineFactoryFunction m_engineFactory;
    std::u16string m_startFolder;
    ThreadSlots<HANDLE> m_threads;
};

// The arguments of a command line as the runtime splits them, program path first.
std::vector<std::u16string> SplitCommandLine(const std::u16string& command_line);

} // namespace vorlan::shell
