// The user-interface thread's message loop.
#include "platform/win32/frame_window_win32.h"

#include <algorithm>

namespace vorlan::platform {
namespace {

// Filters and handlers may go away while the loop walks its list: a removal during the walk
// leaves a null in the slot, and the list is compacted once no walk is running.
template <class T> void AddOnce(std::vector<T*>& list, T* item) {
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <class T> void RemoveItem(std::vector<T*>& list, T* item, int walking) {
    if (walking > 0)
        std::replace(list.begin(), list.end(), item, static_cast<T*>(nullptr));
    else
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T> void Compact(std::vector<T*>& list, int walking) {
    if (walking == 0)
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

// Messages that the loop's own work and the mouse's resting produce: they do not make the
// thread busy again, so they do not restart the idle handlers.
bool RestartsIdle(const MSG& message) {
    switch (message.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case WM_TIMER:
    case 0x0118: // the system's caret-blink timer
        return false;
    default: return true;
    }
}

} // namespace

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

void MessageLoop::AddMessageFilter(MessageFilter* filter) {
    AddOnce(m_filters, filter);
}

void MessageLoop::RemoveMessageFilter(MessageFilter* filter) {
    RemoveItem(m_filters, filter, m_walking);
}

void MessageLoop::AddIdleHandler(IdleHandler* handler) {
    AddOnce(m_idle_handlers, handler);
}

void MessageLoop::RemoveIdleHandler(IdleHandler* handler) {
    RemoveItem(m_idle_handlers, handler, m_walking);
}

bool MessageLoop::PreTranslate(MSG& message) {
    bool consumed = false;
    ++m_walking;
    for (std::size_t i = m_filters.size(); i-- > 0 && !consumed;) {
        if (MessageFilter* filter = m_filters[i])
            consumed = filter->PreTranslateMessage(message);
    }
    --m_walking;
    Compact(m_filters, m_walking);
    if (consumed)
        return true;
    if (m_accelerators && m_accelerator_target &&
        TranslateAcceleratorW(m_accelerator_target, m_accelerators, &message))
        return true;
    for (HWND dialog : m_dialogs) {
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &message))
            return true;
    }
    return false;
}

bool MessageLoop::RunIdleHandlers() {
    bool more = false;
    ++m_walking;
    for (std::size_t i = 0; i < m_idle_handlers.size(); ++i) {
        if (IdleHandler* handler = m_idle_handlers[i])
            more = handler->OnIdle() || more;
    }
    --m_walking;
    Compact(m_idle_handlers, m_walking);
    return more;
}

int MessageLoop::Run() {
    MSG message;
    bool idle = true;
    for (;;) {
        while (idle && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE))
            idle = RunIdleHandlers();
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int>(message.wParam);
        if (got == -1)
            return -1;
        if (!PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (RestartsIdle(message))
            idle = true;
    }
}

} // namespace vorlan::platform
