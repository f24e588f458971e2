// The window procedure thunk: the object travels in the creation parameters and lives in the
// window's user data until WM_NCDESTROY.
#include "platform/win32/window_win32.h"

namespace vorlan::platform {

// Connects Windows messages to C++ objects, for windows created here and for existing ones that
// are subclassed. A static procedure finds the object, in user data or in a window property, and
// calls Route, which offers the message to HandleMessage and falls back to DefaultProcedure.
// WM_NCDESTROY cuts the link, clears m_window and calls OnFinalMessage last. Destroying a
// WindowBase destroys its window, while destroying a SubclassBase only detaches from it.
WindowBase::~WindowBase() {
    if (m_window) {
        // The object is going: detach it first so that no message reaches a destroyed object.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        // With the user data cleared, the messages sent during destruction go to DefWindowProcW,
        // so OnFinalMessage is not called on this path.
        DestroyWindow(m_window);
        m_window = nullptr;
    }
}

void WindowBase::Destroy() {
    // The object is still attached here, so its handlers see the destruction messages and
    // WM_NCDESTROY clears m_window.
    if (m_window)
        DestroyWindow(m_window);
}

bool WindowBase::RegisterClassOnce(const wchar_t* class_name, HINSTANCE instance, UINT style,
                                   HICON icon, HCURSOR cursor, HBRUSH background) {
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // A class already registered under this name is kept as it is; the style, icon, cursor and
    // background passed now have no effect.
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
    // The last argument hands the object to WindowProcedure, which picks it up at WM_NCCREATE. The
    // rectangle holds edges, so left 100 and right 500 make a width of 400.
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

LRESULT WindowBase::Route(UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    bool handled = false;
    // A handler can cause another message to the same object and re-enter Route. Saving the flag
    // gives each level its own request for default handling, and the outer value returns
    // afterwards.
    const bool saved_default = m_use_default;
    m_use_default = false;
    const bool ran = RunGuarded("window procedure",
                                [&] { handled = HandleMessage(message, wparam, lparam, result); });
    if (!ran)
        result = 0; // a handler that threw has handled its message as well as it could
    // The default runs for an unhandled message, or when the flag was set while the handler ran. A
    // handler that threw does not count as unhandled, so its result stays 0 unless the flag was
    // set.
    if ((!handled && ran) || m_use_default)
        result = DefaultProcedure(message, wparam, lparam);
    m_use_default = saved_default;
    return result;
}

LRESULT CALLBACK WindowBase::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
    auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        self = static_cast<WindowBase*>(create->lpCreateParams);
        // Set before Route, so that handlers and DefaultProcedure have a valid handle from
        // WM_NCCREATE on.
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // stored yet.
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);

    const LRESULT result = self->Route(message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        // Nothing touches the object after this call; the result to return is a local.
        self->OnFinalMessage();
    }
    return result;
}

// --- Subclassing -------------------------------------------------------------------------------

namespace {

// The subclass object travels in a window property: the control's own user data stays its own.
constexpr wchar_t SubclassProperty[] = L"VorlanSubclass";
// Where a detached subclass that could not restore the procedure leaves the original one.
constexpr wchar_t OriginalProperty[] = L"VorlanSubclassOriginal";

} // namespace

SubclassBase::~SubclassBase() {
    Detach();
}

bool SubclassBase::Attach(HWND window) {
    // One object holds one window, and a window takes one such subclass at a time; a second Attach
    // fails and changes nothing.
    if (m_window || !window || GetPropW(window, SubclassProperty))
        return false;
    // The property goes in before the procedure is swapped, because SubclassProcedure looks the
    // object up there from its first message.
    if (!SetPropW(window, SubclassProperty, this))
        return false;
    m_window = window;
    m_original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassBase::SubclassProcedure)));
    // Null means the swap failed, so the property and m_window are undone and the object can be
    // attached again.
    if (!m_original) {
        RemovePropW(window, SubclassProperty);
        m_window = nullptr;
        return false;
    }
    return true;
}

HWND SubclassBase::Detach() {
    HWND window = m_window;
    // A second Detach, such as the destructor's after an explicit one, ends here.
    if (!window)
        return nullptr;
    // Someone who subclassed the window after us still calls our procedure: it then passes
    // everything on to the original procedure, which it finds without this object.
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (current == &SubclassBase::SubclassProcedure)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
    else
        SetPropW(window, OriginalProperty, reinterpret_cast<HANDLE>(m_original));
    RemovePropW(window, SubclassProperty);
    m_window = nullptr;
    return window;
}

LRESULT SubclassBase::DefaultProcedure(UINT message, WPARAM wparam, LPARAM lparam) {
    return CallWindowProcW(m_original, m_window, message, wparam, lparam);
}

LRESULT CALLBACK SubclassBase::SubclassProcedure(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
    auto* self = static_cast<SubclassBase*>(GetPropW(window, SubclassProperty));
    if (!self) {
        const auto original = reinterpret_cast<WNDPROC>(GetPropW(window, OriginalProperty));
        // The original procedure was read above, so the window's last message still reaches it
        // after the property is removed.
        if (message == WM_NCDESTROY)
            RemovePropW(window, OriginalProperty);
        return original ? CallWindowProcW(original, window, message, wparam, lparam)
                        : DefWindowProcW(window, message, wparam, lparam);
    }

    const LRESULT result = self->Route(message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        RemovePropW(window, SubclassProperty);
        // Route has already run, so the original procedure could still be called through
        // m_original for this message; the link is undone only now, before OnFinalMessage.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_original));
        self->m_window = nullptr;
        self->OnFinalMessage();
    }
    return result;
}

} // namespace vorlan::platform
