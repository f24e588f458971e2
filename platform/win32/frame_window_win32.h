// A top-level frame window with a menu and accelerators, and the message loop of a
// user-interface thread that serves it and its modeless dialogs.
#pragma once

#include "platform/win32/window_win32.h"

#include <vector>

namespace vorlan::platform {

template <class Derived> class FrameWindow : public Window<Derived> {
public:
    // Registers Derived's class (named by its static ClassName()) and creates the frame.
    HWND CreateFrame(HINSTANCE instance, const wchar_t* title, HMENU menu = nullptr,
                     DWORD style = WS_OVERLAPPEDWINDOW, DWORD ex_style = 0,
                     const RECT& rect = DefaultRect(), HICON icon = nullptr) {
        if (!WindowBase::RegisterClassOnce(Derived::ClassName(), instance,
                                           CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, icon, nullptr,
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)))
            return nullptr;
        return this->CreateRaw(Derived::ClassName(), instance, nullptr, title, style, ex_style,
                               rect, menu);
    }

    static RECT DefaultRect() {
        return {static_cast<LONG>(CW_USEDEFAULT), static_cast<LONG>(CW_USEDEFAULT),
                static_cast<LONG>(CW_USEDEFAULT), static_cast<LONG>(CW_USEDEFAULT)};
    }
};

// Sees each message of the thread before it is translated and dispatched; returns true when it
// consumed the message. Registered with the thread's MessageLoop for as long as it exists.
class MessageFilter {
public:
    virtual bool PreTranslateMessage(MSG& message) = 0;

protected:
    ~MessageFilter() = default;
};

// Called when the thread's queue is empty; returns true while it has more idle work, so that
// the loop calls it again before it waits for the next message.
class IdleHandler {
public:
    virtual bool OnIdle() = 0;

protected:
    ~IdleHandler() = default;
};

// The loop of one user-interface thread. Each message goes to the registered filters, the
// newest first (a modeless window opened later sees its keys before the frame does), then
// accelerators for the frame, keyboard navigation for every registered modeless dialog, then
// the usual translate and dispatch. Filters and handlers may unregister themselves, or others,
// while they run.
class MessageLoop {
public:
    void SetAccelerators(HWND target, HACCEL accelerators);
    void AddDialog(HWND dialog);
    void RemoveDialog(HWND dialog);
    void AddMessageFilter(MessageFilter* filter);
    void RemoveMessageFilter(MessageFilter* filter);
    void AddIdleHandler(IdleHandler* handler);
    void RemoveIdleHandler(IdleHandler* handler);
    // Runs until WM_QUIT; returns its exit code.
    int Run();
    // One message's pre-translation; true when it was consumed.
    bool PreTranslate(MSG& message);
    // Calls every idle handler once; true when any has more work.
    bool RunIdleHandlers();

private:
    HWND m_accelerator_target = nullptr;
    HACCEL m_accelerators = nullptr;
    std::vector<HWND> m_dialogs;
    std::vector<MessageFilter*> m_filters;
    std::vector<IdleHandler*> m_idle_handlers;
    int m_walking = 0; // how many walks over the filters or handlers are running
};

} // namespace vorlan::platform
