/*
 * Runs each main window on its own thread and keeps the start-up thread waiting until the last one
 * has ended. Run starts the first thread, then wakes either for a finished thread, whose handle it
 * closes, or for a message, where WM_USER asks for another window. AddThread hands a heap record
 * to ThreadProc, which builds the loop and frame, registers the loop by thread id and runs it. The
 * loop table is shared between threads and guarded by one mutex.
 */
#include "shell/thread_manager_win32.h"

#include <shellapi.h>

namespace vorlan::shell {

using platform::MessageLoop;

namespace {

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}
// Callers hold TableLock for as long as they use the map.
std::map<DWORD, MessageLoop*>& Table() {
    static std::map<DWORD, MessageLoop*> table;
    return table;
}

} // namespace

void MessageLoopTable::Add(DWORD thread, MessageLoop* loop) {
    std::lock_guard hold(TableLock());
    Table()[thread] = loop;
}

void MessageLoopTable::Remove(DWORD thread) {
    std::lock_guard hold(TableLock());
    Table().erase(thread);
}

// The lock covers only the lookup. The loop is a local of its thread's ThreadProc, so the pointer
// must not be used after that thread has ended.
MessageLoop* MessageLoopTable::Find(DWORD thread) {
    std::lock_guard hold(TableLock());
    const auto found = Table().find(thread);
    return found == Table().end() ? nullptr : found->second;
}

std::vector<std::u16string> SplitCommandLine(const std::u16string& command_line) {
    std::vector<std::u16string> arguments;
    int count = 0;
    // An empty line would give the program's own path; a new thread's empty line has none.
    if (command_line.empty())
        return arguments;
    LPWSTR* split = CommandLineToArgvW(platform::Wide(command_line), &count);
    if (!split)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(platform::FromWide(split[i]));
    // CommandLineToArgvW returns one block holding the array and its strings, so a single free
    // releases it all, after the copies are made.
    LocalFree(split);
    return arguments;
}

std::uint32_t ThreadManager::Run(const std::u16string& command_line, int show_command) {
    MSG message;
    // Peeking makes Windows create this thread's message queue before any other thread can post
    // WM_USER to it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    AddThread(command_line, show_command);
    // 1 when the first thread started, 0 when it failed, in which case the loop below is skipped.
    const std::uint32_t result = m_threads.Count();
    while (m_threads.Count() > 0) {
        const DWORD count = m_threads.Count();
        const DWORD woken =
            MsgWaitForMultipleObjects(count, m_threads.Data(), FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_FAILED) {
            MessageBoxW(nullptr, L"ERROR: Wait for multiple objects failed!!!", L"vorlan", MB_OK);
        } else if (woken < WAIT_OBJECT_0 + count) {
            const std::uint32_t index = woken - WAIT_OBJECT_0;
            // Close before Remove, which overwrites the slot: with three threads and index 0
            // finished, the handle from slot 2 moves to slot 0.
            CloseHandle(m_threads.At(index));
            m_threads.Remove(index);
        } else if (woken == WAIT_OBJECT_0 + count) {
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message == WM_USER)
                AddThread(u"", SW_SHOWNORMAL);
        } else {
            MessageBeep(static_cast<UINT>(-1));
        }
    }
    return result;
}

DWORD ThreadManager::AddThread(const std::u16string& command_line, int show_command) {
    if (m_threads.Full()) {
        MessageBoxW(nullptr, L"ERROR: Cannot create ANY MORE threads!!!", L"vorlan", MB_OK);
        return 0;
    }
    // The new thread owns the record once CreateThread succeeds; on failure it is still owned, and
    // deleted, here.
    auto* start = new ThreadStartData{command_line, show_command, this};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &ThreadManager::ThreadProc, start, 0, &id);
    if (!thread) {
        delete start;
        MessageBoxW(nullptr, L"ERROR: Cannot create thread!!!", L"vorlan", MB_OK);
        return 0;
    }
    m_threads.Add(thread);
    return id;
}

DWORD WINAPI ThreadManager::ThreadProc(void* argument) {
    auto* start = static_cast<ThreadStartData*>(argument);
    // Taken out now because the record is deleted before the loop runs.
    ThreadManager& manager = *start->manager;
    // Declared outside the frame's block, so the loop outlives the frame that refers to it.
    MessageLoop loop;
    MessageLoopTable::Add(GetCurrentThreadId(), &loop);
    int result = 0;
    {
        MainFrame frame(manager.m_engineFactory, loop,
                        CommandLine(SplitCommandLine(start->commandLine), manager.m_startFolder));
        HWND window = frame.Create(manager.m_instance);
        if (!window) {
            delete start;
            MessageLoopTable::Remove(GetCurrentThreadId());
            return 0;
        }
        ShowWindow(window, start->showCommand);
        SetForegroundWindow(window);
        delete start;
        result = loop.Run();
        MessageLoopTable::Remove(GetCurrentThreadId());
    }
    return static_cast<DWORD>(result);
}

} // namespace vorlan::shell
