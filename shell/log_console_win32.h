// The log window: a modeless dialog (101) with a rich edit control that shows every line of
// the run, also those logged before it was opened. Lines arrive on any thread into the queue;
// the control is filled on the user-interface thread when the posted message arrives.
#pragma once

#include "platform/win32/dialog_win32.h"
#include "shell/log_queue.h"
#include "shell/main_frame_sink.h"

#include <atomic>

namespace vorlan::platform {
class MessageLoop;
} // namespace vorlan::platform

namespace vorlan::shell {

class LogConsole final : public platform::Dialog<LogConsole>, public LineSink {
public:
    static constexpr UINT MessageFlush = WM_USER + 200;
    static constexpr COLORREF Background = 0x00A56D39;
    static constexpr COLORREF TextColour = 0x00FFFFFE;

    // The loop serves the dialog's keyboard navigation while it exists.
    explicit LogConsole(platform::MessageLoop& loop) : m_loop(loop) {}
    // Destroys the dialog while this object is still whole for its WM_DESTROY.
    ~LogConsole() override;

    // Any thread.
    void Append(std::u16string_view line) override;
    // Command 40009: focuses the dialog when it exists, else creates it from the module (the
    // current language's) with the parent as owner. The dialog's window, or null.
    HWND ShowOrFocus(HWND parent, HINSTANCE module);
    // Adds the lines not shown yet to the control, each at the end, leaving nothing selected.
    void FlushLines();

    static std::span<const platform::MessageEntry<LogConsole>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnFlush(WPARAM, LPARAM);
    LRESULT OnActivate(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    void OnClose(UINT, UINT, HWND);
    void ClearSelection();

    platform::MessageLoop& m_loop;
    LogQueue m_queue;
    std::atomic<HWND> m_target{nullptr}; // the dialog while it exists; read by Append
    HWND m_edit = nullptr;
};

} // namespace vorlan::shell
