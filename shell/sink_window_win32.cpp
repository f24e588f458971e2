/*
 * Passes queries and requests to the main window through an atomic handle, so another thread may
 * call while the handle is being set or cleared. With no window, queries answer false and posts
 * are dropped.
 */
#include "shell/sink_window_win32.h"

namespace vorlan::shell {

bool Win32SinkWindow::IsForeground() {
    // Loaded once, so that the null test and the comparison see the same handle.
    const HWND window = m_window.load();
    return window && GetForegroundWindow() == window;
}

bool Win32SinkWindow::IsEnabled() {
    const HWND window = m_window.load();
    return window && IsWindowEnabled(window);
}

void Win32SinkWindow::PostCommand(std::uint32_t command) {
    if (HWND window = m_window.load())
        PostMessageW(window, WM_COMMAND, command, 0);
}

void Win32SinkWindow::PostShowMessages() {
    if (HWND window = m_window.load())
        PostMessageW(window, MessageShowMessages, 0, 0);
}

void ShowWaitingMessages(MainFrameSink& sink, HWND owner) {
    sink.ShowWaitingMessages([owner](const std::u16string& text) {
        MessageBoxW(owner, platform::Wide(text), L"Error", MB_OK | MB_ICONERROR);
    });
}

} // namespace vorlan::shell
