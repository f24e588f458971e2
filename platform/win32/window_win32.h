// Windows as thin message-map classes. `Window<Derived>` registers its class, creates the
// window and routes every message through Derived's MessageMap(); whatever the map does not
// serve (or a handler passes on with UseDefault) goes to the default procedure. No exception
// crosses the window procedure.
#pragma once

#include "platform/win32/message_map_win32.h"

#include <exception>

namespace vorlan::platform {

class WindowBase {
public:
    WindowBase() = default;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;
    virtual ~WindowBase();

    HWND Handle() const { return m_window; }
    // Destroys the window when it still exists.
    void Destroy();

protected:
    // Registers the class once per process (the name must be unique to the C++ class).
    static bool RegisterClassOnce(const wchar_t* class_name, HINSTANCE instance, UINT style,
                                  HICON icon, HCURSOR cursor, HBRUSH background);
    HWND CreateRaw(const wchar_t* class_name, HINSTANCE instance, HWND parent, const wchar_t* title,
                   DWORD style, DWORD ex_style, const RECT& rect, HMENU menu);

    // Called from a handler: the default procedure handles this message after it returns.
    void UseDefault() { m_use_default = true; }
    LRESULT CallDefault(UINT message, WPARAM wparam, LPARAM lparam);

    // The map dispatch of the derived class; false when it serves nothing.
    virtual bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) = 0;
    // After the last message (WM_NCDESTROY); a self-owned window deletes itself here.
    virtual void OnFinalMessage() {}
    // The procedure that unserved messages go to (a subclassed control keeps its own).
    virtual LRESULT DefaultProcedure(UINT message, WPARAM wparam, LPARAM lparam);

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);
    // One message through HandleMessage, then the default procedure when it asks for it.
    LRESULT Route(UINT message, WPARAM wparam, LPARAM lparam);

    HWND m_window = nullptr;
    bool m_use_default = false;
};

template <class Derived> class Window : public WindowBase {
protected:
    bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        return DispatchMessageMap<Derived>(static_cast<Derived&>(*this), Derived::MessageMap(),
                                           message, wparam, lparam, result);
    }
};

// A window made by someone else (a dialog's control, a property sheet) whose procedure we
// replace: `SubclassWindow<Derived>` routes its messages through Derived's MessageMap(), and
// what the map does not serve (or passes on with UseDefault) goes to the window's own
// procedure. Attach at any time; Detach, the object's destruction or the window's end restore
// the procedure. Destroying the object leaves the window alive.
class SubclassBase : public WindowBase {
public:
    ~SubclassBase() override;
    // False when the window is null, this object is attached, or the window has a subclass of
    // ours already.
    bool Attach(HWND window);
    // Gives the window back its own procedure; the window, or null when none was attached.
    HWND Detach();

protected:
    LRESULT DefaultProcedure(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    static LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam);
    WNDPROC m_original = nullptr;
};

template <class Derived> class SubclassWindow : public SubclassBase {
protected:
    bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        return DispatchMessageMap<Derived>(static_cast<Derived&>(*this), Derived::MessageMap(),
                                           message, wparam, lparam, result);
    }
};

// Runs fn, turning any exception into a debugger line so that none crosses a Windows callback.
template <class Fn> bool RunGuarded(const char* where, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        OutputDebugStringA(where);
        OutputDebugStringA(": ");
        OutputDebugStringA(e.what());
        OutputDebugStringA("\n");
    } catch (...) {
        OutputDebugStringA(where);
        OutputDebugStringA(": unknown exception\n");
    }
    return false;
}

} // namespace vorlan::platform
