// The dialog resize map: controls follow the client size, a grip sits in the corner.
#include "platform/win32/dialog_resizer_win32.h"

namespace vorlan::platform {

// Works from the rectangle recorded at attach, so nothing accumulates over a drag. On each axis a
// move wins when both flags are set. With left 10, right 110 and dx 50, AnchorMoveX gives 60 to
// 160 and AnchorSizeX gives 10 to 160.
RECT AnchoredRect(const RECT& initial, unsigned anchors, int dx, int dy) {
    RECT rect = initial;
    if (anchors & AnchorMoveX) {
        rect.left += dx;
        rect.right += dx;
    } else if (anchors & AnchorSizeX) {
        rect.right += dx;
    }
    if (anchors & AnchorMoveY) {
        rect.top += dy;
        rect.bottom += dy;
    } else if (anchors & AnchorSizeY) {
        rect.bottom += dy;
    }
    // A control shrunk past its left or top edge keeps no negative size.
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
    return rect;
}

std::span<const MessageEntry<DialogResizer>> DialogResizer::MessageMap() {
    // Static because the returned span points into the table, which must outlive this call.
    static constexpr MessageEntry<DialogResizer> map[] = {
        OnMessage(WM_SIZE, &DialogResizer::OnSize),
        OnMessage(WM_GETMINMAXINFO, &DialogResizer::OnGetMinMaxInfo),
    };
    return map;
}

bool DialogResizer::Attach(HWND dialog, std::span<const ResizeEntry> map, bool size_grip) {
    // Subclassing comes first, so a second attach that fails leaves the recorded layout and
    // minimum untouched.
    if (!dialog || !SubclassBase::Attach(dialog))
        return false;
    RECT client = {};
    GetClientRect(dialog, &client);
    m_initial_client = {client.right, client.bottom};
    RECT window = {};
    GetWindowRect(dialog, &window);
    // The whole window's size, frame included, because ptMinTrackSize is measured that way and not
    // as a client size.
    m_minimum = {window.right - window.left, window.bottom - window.top};

    m_controls.clear();
    for (const ResizeEntry& entry : map) {
        HWND control = GetDlgItem(dialog, entry.control_id);
        if (!control)
            continue;
        RECT rect = {};
        GetWindowRect(control, &rect);
        // GetWindowRect answers in screen coordinates; the two corners are mapped as two points
        // into the client area, where child windows are positioned.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        m_controls.push_back({entry.control_id, entry.anchors, rect});
    }

    if (size_grip && !m_grip) {
        m_grip = CreateWindowExW(0, L"SCROLLBAR", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP |
                                     SBS_SIZEBOXBOTTOMRIGHTALIGN,
                                 0, 0, 0, 0, dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
        PlaceGrip(client.right, client.bottom);
    }
    return true;
}

void DialogResizer::PlaceGrip(int width, int height) {
    if (!m_grip)
        return;
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    const int cy = GetSystemMetrics(SM_CYHSCROLL);
    // At the bottom of the z-order and with WS_CLIPSIBLINGS, the grip does not paint over a
    // control that reaches into the corner.
    SetWindowPos(m_grip, HWND_BOTTOM, width - cx, height - cy, cx, cy,
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    // A maximized window cannot be resized by its corner.
    ShowWindow(m_grip, IsZoomed(m_window) ? SW_HIDE : SW_SHOWNA);
}

LRESULT DialogResizer::OnSize(WPARAM wparam, LPARAM lparam) {
    UseDefault();
    // A minimized window reports an empty client area; a layout for it would collapse the
    // stretched controls, and restoring sends another WM_SIZE.
    if (wparam == SIZE_MINIMIZED)
        return 0;
    const int width = LOWORD(lparam);
    const int height = HIWORD(lparam);
    // Measured from the attach size, not the previous one: with 400 then and 500 now, dx is 100
    // however many steps led there, and a control clamped to zero width regains its width when the
    // dialog grows.
    const int dx = width - m_initial_client.cx;
    const int dy = height - m_initial_client.cy;
    HDWP moves = BeginDeferWindowPos(static_cast<int>(m_controls.size()));
    for (const Control& control : m_controls) {
        HWND child = GetDlgItem(m_window, control.id);
        if (!child)
            continue;
        const RECT rect = AnchoredRect(control.initial, control.anchors, dx, dy);
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE |
                           ((control.anchors & AnchorRepaint) ? SWP_NOCOPYBITS : 0);
        if (moves)
            moves = DeferWindowPos(moves, child, nullptr, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, flags);
        else
            SetWindowPos(child, nullptr, rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top, flags);
    }
    if (moves)
        EndDeferWindowPos(moves);
    for (const Control& control : m_controls) {
        if (control.anchors & AnchorRepaint)
            InvalidateRect(GetDlgItem(m_window, control.id), nullptr, TRUE);
    }
    PlaceGrip(width, height);
    return 0;
}

LRESULT DialogResizer::OnGetMinMaxInfo(WPARAM wparam, LPARAM lparam) {
    // The dialog's own answer first, so that the minimum holds over it.
    const LRESULT result = CallDefault(WM_GETMINMAXINFO, wparam, lparam);
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    // Both are zero until Attach has measured the window, which happens after subclassing; until
    // then the dialog's own answer stands.
    if (m_minimum.cx > 0 && m_minimum.cy > 0) {
        info->ptMinTrackSize.x = m_minimum.cx;
        info->ptMinTrackSize.y = m_minimum.cy;
    }
    return result;
}

} // namespace vorlan::platform
