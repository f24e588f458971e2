// A top-level frame window with a menu and accelerators, and the message loop of a
// user-interface thread that serves it and its modeless dialogs.
#pragma once

#include "shell/win32/window_win32.h"

#include <vector>

namespace vorlan::shell {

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

// The loop of one user-interface thread: accelerators for the frame, keyboard navigation for
// every registered modeless dialog, then the usual translate and dispatch.
class MessageLoop {
public:
    void SetAccelerators(HWND target, HACCEL accelerators);
    void AddDialog(HWND dialog);
    void RemoveDialog(HWND dialog);
    // Runs until WM_QUIT; returns its exit code.
    int Run();
    // One message's pre-translation; true when it was consumed.
    bool PreTranslate(MSG& message);

private:
    HWND m_accelerator_target = nullptr;
    HACCEL m_accelerators = nullptr;
    std::vector<HWND> m_dialogs;
};

} // namespace vorlan::shell
