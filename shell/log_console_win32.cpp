/*
 * Shows log lines in a rich edit dialog that can be closed and reopened. Append queues a line and,
 * while a dialog is open, posts a flush message; the handler then moves queued lines into the
 * control. The queue belongs to the console object, not the window, so a new dialog rewinds it and
 * starts with the history.
 */
#include "shell/log_console_win32.h"

#include "platform/win32/frame_window_win32.h"
#include "resources/resource_ids.h"

#include <richedit.h>

namespace vorlan::shell {

using platform::OnMessage;

std::span<const platform::MessageEntry<LogConsole>> LogConsole::MessageMap() {
    static constexpr platform::MessageEntry<LogConsole> map[] = {
        OnMessage(WM_INITDIALOG, &LogConsole::OnInitDialog),
        OnMessage(MessageFlush, &LogConsole::OnFlush),
        OnMessage(WM_ACTIVATE, &LogConsole::OnActivate),
        OnMessage(WM_DESTROY, &LogConsole::OnDestroy),
        platform::OnCommand(IDOK, &LogConsole::OnClose),
        platform::OnCommand(IDCANCEL, &LogConsole::OnClose),
    };
    return map;
}

LogConsole::~LogConsole() {
    // DestroyWindow sends WM_DESTROY before it returns, so OnDestroy still finds the members
    // alive.
    if (Handle())
        DestroyWindow(Handle());
}

void LogConsole::Append(std::u16string_view line) {
    // Queued before the target is read: if no window is seen yet, the line is already there for
    // OnInitDialog to take.
    m_queue.Append(line);
    if (HWND target = m_target.load())
        PostMessageW(target, MessageFlush, 0, 0);
}

HWND LogConsole::ShowOrFocus(HWND parent, HINSTANCE module) {
    if (Handle()) {
        SetFocus(Handle());
        return Handle();
    }
    HWND dialog = Create(parent, module, DialogLog);
    if (dialog)
        ShowWindow(dialog, SW_SHOW);
    return dialog;
}

LRESULT LogConsole::OnInitDialog(WPARAM, LPARAM) {
    m_loop.AddDialog(Handle());
    m_edit = Item(ControlLogEdit);
    SendMessageW(m_edit, EM_SETBKGNDCOLOR, 0, Background);
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.crTextColor = TextColour;
    // SCF_DEFAULT sets the colour for text inserted later, SCF_ALL for text already in the
    // control.
    SendMessageW(m_edit, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    SendMessageW(m_edit, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    // The target before the history: a line appended after the take below posts a flush.
    m_target.store(Handle());
    m_queue.Rewind();
    FlushLines();
    return TRUE;
}

LRESULT LogConsole::OnFlush(WPARAM, LPARAM) {
    FlushLines();
    return 0;
}

LRESULT LogConsole::OnActivate(WPARAM, LPARAM) {
    ClearSelection();
    return 0;
}

LRESULT LogConsole::OnDestroy(WPARAM, LPARAM) {
    // Cleared first, so that later Append calls only queue their lines.
    m_target.store(nullptr);
    m_loop.RemoveDialog(Handle());
    m_edit = nullptr;
    return 0;
}

void LogConsole::OnClose(UINT, UINT, HWND) {
    End(0); // destroys the modeless dialog; the queue keeps the history
}

void LogConsole::ClearSelection() {
    if (m_edit)
        SendMessageW(m_edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
}

void LogConsole::FlushLines() {
    if (!Handle() || !m_edit)
        return;
    for (const std::u16string& line : m_queue.TakeNew()) {
        // Code page 1200 is UTF-16. Without GTL_USECRLF a paragraph break counts as one character,
        // matching selection positions.
        GETTEXTLENGTHEX length_query = {GTL_NUMCHARS | GTL_PRECISE, 1200};
        const LRESULT length =
            SendMessageW(m_edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length_query), 0);
        // An empty selection at the end, such as 120 to 120, makes EM_REPLACESEL append instead of
        // overwriting what the user selected.
        SendMessageW(m_edit, EM_SETSEL, static_cast<WPARAM>(length), length);
        SendMessageW(m_edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(platform::Wide(line)));
        ClearSelection();
    }
}

} // namespace vorlan::shell
