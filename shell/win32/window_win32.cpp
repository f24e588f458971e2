// The window procedure thunk: the object travels in the creation parameters and lives in the
// window's user data until WM_NCDESTROY.
#include "shell/win32/window_win32.h"

namespace vorlan::shell {

// Binds C++ objects to Win32 windows, with one window procedure for all classes registered here.
// CreateRaw passes the object along, WindowProcedure stores it on WM_NCCREATE and from then on
// routes messages to HandleMessage, falling back to DefaultProcedure. WM_NCDESTROY breaks the link
// and calls OnFinalMessage. If the object is destroyed first, the destructor breaks the link
// itself, so the window's last messages get default handling and OnFinalMessage is not called.
WindowBase::~WindowBase() {
    if (m_window) {
        // The object is going: detach it first so that no message reaches a destroyed object.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
        m_window = nullptr;
    }
}

void WindowBase::Destroy() {
    if (m_window)
        DestroyWindow(m_window);
}

bool WindowBase::RegisterClassOnce(const wchar_t* class_name, HINSTANCE instance, UINT style,
                                   HICON icon, HCURSOR cursor, HBRUSH background) {
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // An existing class is kept as it is: style, icon, cursor and background of a later call with
    // the same name have no effect.
    if (GetClassInfoExW(instance, class_name, &existing))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = &WindowBase::WindowProcedure;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = class_name;
    return RegisterClassExW(&wc) != 0;
}

HWND WindowBase::CreateRaw(const wchar_t* class_name, HINSTANCE instance, HWND parent,
                           const wchar_t* title, DWORD style, DWORD ex_style, const RECT& rect,
                           HMENU menu) {
    return CreateWindowExW(ex_style, class_name, title, style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent, menu, instance,
                           this);
}

LRESULT WindowBase::DefaultProcedure(UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(m_window, message, wparam, lparam);
}

LRESULT WindowBase::CallDefault(UINT message, WPARAM wparam, LPARAM lparam) {
    return DefaultProcedure(message, wparam, lparam);
}

LRESULT CALLBACK WindowBase::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
    auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        self = static_cast<WindowBase*>(create->lpCreateParams);
        // Set before the handler runs, so that even WM_NCCREATE can be handled with a valid
        // m_window.
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // attached yet.
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);

    LRESULT result = 0;
    bool handled = false;
    // A handler that sends a message to its own window re-enters this procedure; saving and
    // restoring the flag keeps the inner message from changing the outer one's choice.
    const bool saved_default = self->m_use_default;
    self->m_use_default = false;
    const bool ran = RunGuarded("window procedure", [&] {
        handled = self->HandleMessage(message, wparam, lparam, result);
    });
    if (!ran)
        result = 0; // a handler that threw has handled its message as well as it could
    // Default handling follows when the handler declined the message or set m_use_default, and its
    // result then replaces the handler's.
    if ((!handled && ran) || self->m_use_default)
        result = self->DefaultProcedure(message, wparam, lparam);
    self->m_use_default = saved_default;

    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        // Last use of self, so OnFinalMessage may delete the object; the result is a local.
        self->OnFinalMessage();
    }
    return result;
}

} // namespace vorlan::shell
