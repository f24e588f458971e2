// Whether the mouse cursor is hidden over the main window, decided from a set of reasons and
// the window's state, and the system cursor's display count kept on the right side of zero.
#pragma once

#include "shell/ui_context.h"

#include <cstdint>
#include <optional>
#include <set>

namespace vorlan::shell {

enum CursorReason : std::int32_t {
    CursorMouseController = 0, // the emulated controller is the mouse
    CursorIdle = 2,            // the mouse has not moved for more than 2000 ms
    CursorMenu = 3,            // a menu of the main window is open
    CursorFocus = 4,           // the main window has the keyboard focus
};

struct CursorPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const CursorPoint&, const CursorPoint&) = default;
};

// What the rules ask of the system; the Windows build fills it from the cursor, hit-test,
// foreground and tick functions.
class CursorPlatform {
public:
    virtual CursorPoint CursorPosition() = 0; // screen coordinates
    // Whether the window's hit-test code at the point is the client area.
    virtual bool IsClientArea(void* window, CursorPoint point) = 0;
    virtual bool IsForeground(void* window) = 0;
    // ShowCursor: raises (true) or lowers the display count by one and returns the new count.
    virtual int ShowCursor(bool show) = 0;
    virtual std::uint32_t TickCount() = 0; // milliseconds; wraps after 49.7 days

protected:
    ~CursorPlatform() = default;
};

class CursorAutoHide : public UiContextHolder {
public:
    static constexpr std::uint32_t IdleMilliseconds = 2000;

    explicit CursorAutoHide(CursorPlatform& platform) : m_platform(platform) {}

    void AddReason(std::int32_t reason);
    void RemoveReason(std::int32_t reason);
    bool HasReason(std::int32_t reason) const;
    // Shows or hides the cursor by the reasons and the window's state. Does nothing before
    // the context is set.
    void Apply();
    // Timer 1 of the main window (every 500 ms): adds CursorIdle once the mouse has rested.
    void OnTimer();
    // WM_MOUSEMOVE and WM_NCMOUSEMOVE; the same position again changes nothing.
    void OnMouseMove(std::int32_t x, std::int32_t y);
    void SetFocus(bool focused);
    // One ShowCursor(TRUE) of its own (entering a menu loop), counted like the rest.
    void ShowCursorOnce();

private:
    void ShowSystemCursor();
    void HideSystemCursor();

    CursorPlatform& m_platform;
    std::set<std::int32_t> m_reasons;
    std::uint32_t m_lastMoveTick = 0;
    CursorPoint m_lastPosition;
    // The display count after our last ShowCursor call; unknown until the first.
    std::optional<int> m_count;
};

} // namespace vorlan::shell
