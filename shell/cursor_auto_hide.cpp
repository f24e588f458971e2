/*
 * Keeps a set of reasons and turns it into a shown or hidden cursor. Timer, mouse and focus events
 * change the set and then call Apply, which weighs it against the window's state. The show and
 * hide helpers move the system's display count across zero and remember it, so repeated calls with
 * the same outcome cost nothing.
 */
#include "shell/cursor_auto_hide.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"

namespace vorlan::shell {

void CursorAutoHide::AddReason(std::int32_t reason) {
    m_reasons.insert(reason);
    Apply();
}

void CursorAutoHide::RemoveReason(std::int32_t reason) {
    m_reasons.erase(reason);
    Apply();
}

bool CursorAutoHide::HasReason(std::int32_t reason) const {
    return m_reasons.count(reason) != 0;
}

void CursorAutoHide::Apply() {
    const UiContext& context = Context();
    if (!context.settings || !context.engine || !context.mainWindow)
        return;
    const CursorPoint position = m_platform.CursorPosition();
    const bool must_show = !m_platform.IsClientArea(context.mainWindow, position) ||
                           !m_platform.IsForeground(context.mainWindow) || HasReason(CursorMenu) ||
                           !HasReason(CursorFocus) ||
                           context.engine->IsRunning() != platform::result::Ok;
    if (must_show) {
        ShowSystemCursor();
        return;
    }
    // Focus permits hiding but is no cause for it, so it leaves the copy. With focus and idle set
    // and auto_hide_mouse off, nothing remains and the cursor shows.
    std::set<std::int32_t> counted = m_reasons;
    counted.erase(CursorFocus);
    if (!context.settings->auto_hide_mouse)
        counted.erase(CursorIdle);
    if (counted.empty())
        ShowSystemCursor();
    else
        HideSystemCursor();
}

void CursorAutoHide::OnTimer() {
    // Unsigned difference: right across the tick counter's wrap.
    if (!HasReason(CursorIdle) && m_platform.TickCount() - m_lastMoveTick > IdleMilliseconds)
        AddReason(CursorIdle);
}

void CursorAutoHide::OnMouseMove(std::int32_t x, std::int32_t y) {
    const CursorPoint position{x, y};
    if (position == m_lastPosition)
        return;
    m_lastPosition = position;
    m_lastMoveTick = m_platform.TickCount();
    // Erased directly so that Apply runs once, and runs even if idle was not set: the move may
    // have left the client area.
    m_reasons.erase(CursorIdle);
    Apply();
}

void CursorAutoHide::SetFocus(bool focused) {
    if (focused)
        AddReason(CursorFocus);
    else
        RemoveReason(CursorFocus);
}

void CursorAutoHide::ShowCursorOnce() {
    m_count = m_platform.ShowCursor(true);
}

void CursorAutoHide::ShowSystemCursor() {
    if (m_count && *m_count >= 0)
        return;
    do {
        m_count = m_platform.ShowCursor(true);
    } while (*m_count < 0);
}

void CursorAutoHide::HideSystemCursor() {
    if (m_count && *m_count < 0)
        return;
    // From a count of 1 this takes two calls, 1 to 0 to -1.
    do {
        m_count = m_platform.ShowCursor(false);
    } while (*m_count >= 0);
}

} // namespace vorlan::shell
