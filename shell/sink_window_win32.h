// The main window as the engine's callbacks reach it from the emulation thread: foreground
// and enabled queries and posted messages only. The window maps MessageShowMessages to
// ShowWaitingMessages, which shows the queued user messages on the user-interface thread.
#pragma once

#include "platform/win32/windows_win32.h"
#include "shell/main_frame_sink.h"

#include <atomic>

namespace vorlan::shell {

class Win32SinkWindow final : public SinkWindow {
public:
    static constexpr UINT MessageShowMessages = WM_APP + 20;

    // Set once the window exists; cleared before it goes.
    void SetWindow(HWND window) { m_window.store(window); }

    bool IsForeground() override;
    bool IsEnabled() override;
    void PostCommand(std::uint32_t command) override;
    void PostShowMessages() override;

private:
    std::atomic<HWND> m_window{nullptr};
};

// The user-interface thread, on MessageShowMessages: each waiting message in its own box
// owned by the window, captioned "Error", one at a time and in order.
void ShowWaitingMessages(MainFrameSink& sink, HWND owner);

} // namespace vorlan::shell
