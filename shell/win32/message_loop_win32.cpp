// The user-interface thread's message loop.
#include "shell/win32/frame_window_win32.h"

#include <algorithm>

namespace vorlan::shell {

// Runs a thread's message loop and offers each message to the frame's accelerators, then to the
// registered dialogs, before normal dispatch. The first taker consumes the message, so an
// accelerator wins over a dialog's use of the same key.
void MessageLoop::SetAccelerators(HWND target, HACCEL accelerators) {
    m_accelerator_target = target;
    m_accelerators = accelerators;
}

void MessageLoop::AddDialog(HWND dialog) {
    if (dialog && std::find(m_dialogs.begin(), m_dialogs.end(), dialog) == m_dialogs.end())
        m_dialogs.push_back(dialog);
}

void MessageLoop::RemoveDialog(HWND dialog) {
    m_dialogs.erase(std::remove(m_dialogs.begin(), m_dialogs.end(), dialog), m_dialogs.end());
}

bool MessageLoop::PreTranslate(MSG& message) {
    if (m_accelerators && m_accelerator_target &&
        TranslateAcceleratorW(m_accelerator_target, m_accelerators, &message))
        return true;
    for (HWND dialog : m_dialogs) {
        // A dialog destroyed without RemoveDialog is passed over.
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &message))
            return true;
    }
    return false;
}

int MessageLoop::Run() {
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int>(message.wParam);
        // GetMessageW reports an error as -1, which a plain truth test would take for a message.
        if (got == -1)
            return -1;
        if (PreTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace vorlan::shell
