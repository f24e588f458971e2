// The window-position record of the settings, read and written through the window placement.
#include "shell/window_placement_win32.h"

#include "engine/settings/settings_block.h"

namespace vorlan::shell {

// Carries a window's position between a settings record and the window itself. RestorePlacement
// applies the record if its rectangle has a positive size and arms saving either way;
// SavePlacement then writes back once and disarms, so a second call returns false until the next
// restore.
void WindowPlacementMixin::RestorePlacement(HWND window) {
    if (m_record && m_record->right - m_record->left > 0 && m_record->bottom - m_record->top > 0) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        GetWindowPlacement(window, &placement);
        // Keeps SetWindowPlacement from showing the window; only the rectangle is applied here.
        placement.showCmd = SW_HIDE;
        placement.rcNormalPosition =
            RECT{m_record->left, m_record->top, m_record->right, m_record->bottom};
        SetWindowPlacement(window, &placement);
        // Maximizing is posted, so it happens when the thread next processes messages, with the
        // rectangle above kept as the restored size.
        if (m_record->state == SW_SHOWMAXIMIZED)
            PostMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    }
    m_active = true;
}

bool WindowPlacementMixin::SavePlacement(HWND window) {
    if (!m_active || !m_record)
        return false;
    m_active = false;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window, &placement))
        return false;
    // The normal position is the restored rectangle even while the window is maximized; the state
    // is stored separately.
    m_record->left = placement.rcNormalPosition.left;
    m_record->top = placement.rcNormalPosition.top;
    m_record->right = placement.rcNormalPosition.right;
    m_record->bottom = placement.rcNormalPosition.bottom;
    m_record->state = placement.showCmd;
    return true;
}

} // namespace vorlan::shell
