// What the display test programs share: the log file the scripts read, the probe's top-level
// window, the message pump between frames, the stop file, and the rectangles they report.
#pragma once

#include "output/display_placement.h"
#include "platform/win32/frame_window_win32.h"
#include "platform/win32/windows_win32.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <span>
#include <string>

namespace vorlan::tests {

// One line at a time, flushed at once: the script reads the file while the probe runs. Lines
// may come from several threads.
class ProbeLog {
public:
    bool Open(const char* path) {
        m_file = std::fopen(path, "w");
        return m_file != nullptr;
    }
    void Close() {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }
    void Line(const std::string& line) {
        const std::lock_guard lock(m_mutex);
        if (!m_file)
            return;
        std::fprintf(m_file, "%s\n", line.c_str());
        std::fflush(m_file);
    }

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
};

inline ProbeLog g_probe_log;

inline void Log(const std::string& line) {
    g_probe_log.Line(line);
}

// A plain frame; on_activate_app hears WM_ACTIVATEAPP (the main window's activation).
class ProbeWindow : public platform::FrameWindow<ProbeWindow> {
public:
    static const wchar_t* ClassName() { return L"VorlanProbe"; }
    static std::span<const platform::MessageEntry<ProbeWindow>> MessageMap() {
        static constexpr platform::MessageEntry<ProbeWindow> map[] = {
            platform::OnMessage(WM_ACTIVATEAPP, &ProbeWindow::OnActivateApp),
        };
        return map;
    }

    // A visible frame whose client area is the given screen rectangle.
    bool Open(const wchar_t* title, RECT client) {
        AdjustWindowRect(&client, WS_OVERLAPPEDWINDOW, FALSE);
        if (!CreateFrame(GetModuleHandleW(nullptr), title, nullptr, WS_OVERLAPPEDWINDOW, 0, client))
            return false;
        ShowWindow(Handle(), SW_SHOWNORMAL);
        return true;
    }

    std::function<void(bool active)> on_activate_app;

private:
    LRESULT OnActivateApp(WPARAM wparam, LPARAM) {
        if (on_activate_app)
            on_activate_app(wparam != 0);
        return 0;
    }
};

// Serves the thread's windows for a while.
inline void Pump(DWORD ms, DWORD step_ms = 5) {
    const DWORD end = GetTickCount() + ms;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(step_ms);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

inline bool StopRequested(const char* stop_file) {
    return GetFileAttributesA(stop_file) != INVALID_FILE_ATTRIBUTES;
}

inline std::string RectText(const output::Rect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
           " " + std::to_string(r.bottom);
}

// "CLIENT left top right bottom": the window's client area on the screen.
inline std::string ClientLine(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    return "CLIENT " +
           RectText({origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
}

} // namespace vorlan::tests
