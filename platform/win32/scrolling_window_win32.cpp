// Scroll bar messages into model moves, and model moves into ScrollWindowEx.
#include "platform/win32/scrolling_window_win32.h"

namespace vorlan::platform {
namespace {

// Turns scroll bar, wheel and size messages into moves of the ScrollModel, then shifts the
// window's pixels and redraws its bars to match. Each path has the same order: change the model,
// pass the difference in position to MoveContent, then call UpdateBars. The model holds the true
// offset; the bars are set from it, and only a thumb drag reads a position back from them.
ScrollAction ActionOf(WORD code, bool& known) {
    known = true;
    switch (code) {
    case SB_LINEUP: return ScrollAction::LineBack;
    case SB_LINEDOWN: return ScrollAction::LineForward;
    case SB_PAGEUP: return ScrollAction::PageBack;
    case SB_PAGEDOWN: return ScrollAction::PageForward;
    case SB_TOP: return ScrollAction::Start;
    case SB_BOTTOM: return ScrollAction::End;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return ScrollAction::Track;
    default: known = false; return ScrollAction::Track; // SB_ENDSCROLL
    }
}

} // namespace

// Only the view is read here; the bars first get their range from SetScrollSize or a size message.
void ScrollingWindow::AttachScrolling(HWND window, UINT scroll_flags) {
    m_scrolled = window;
    m_flags = scroll_flags;
    ReadView();
}

void ScrollingWindow::ReadView() {
    RECT client = {};
    GetClientRect(m_scrolled, &client);
    m_model.SetView(client.right - client.left, client.bottom - client.top);
}

void ScrollingWindow::SetScrollSize(int width, int height) {
    // The old offsets are taken first because both SetExtent and ReadView may clamp them. With a
    // view of 200 and position 800, shrinking the extent from 1000 to 600 clamps to 400, so
    // MoveContent gets -400.
    const int x = m_model.Horizontal().position;
    const int y = m_model.Vertical().position;
    m_model.SetExtent(width, height);
    ReadView();
    MoveContent(m_model.Horizontal().position - x, m_model.Vertical().position - y);
    UpdateBars();
    // A bar that appears or goes away changes the client area: read it once more.
    const int x2 = m_model.Horizontal().position;
    // Read after UpdateBars: if the bars' change already sent a size message that moved the
    // content, that move is not made twice.
    const int y2 = m_model.Vertical().position;
    ReadView();
    MoveContent(m_model.Horizontal().position - x2, m_model.Vertical().position - y2);
    UpdateBars();
}

void ScrollingWindow::UpdateBars() {
    if (!m_scrolled)
        return;
    for (bool vertical : {false, true}) {
        const ScrollAxis& axis = vertical ? m_model.Vertical() : m_model.Horizontal();
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        // nMax is inclusive. An extent of 1000 with a view of 200 gives nMax 999, and the bar's
        // last position, 999 - 200 + 1 = 800, equals MaxPosition().
        info.nMax = axis.extent > 0 ? axis.extent - 1 : 0;
        info.nPage = static_cast<UINT>(axis.view);
        info.nPos = axis.position;
        SetScrollInfo(m_scrolled, vertical ? SB_VERT : SB_HORZ, &info, TRUE);
    }
}

void ScrollingWindow::MoveContent(int dx, int dy) {
    if (!m_scrolled || (dx == 0 && dy == 0))
        return;
    // The content moves the other way from the offset.
    ScrollWindowEx(m_scrolled, -dx, -dy, nullptr, nullptr, nullptr, nullptr, m_flags);
}

void ScrollingWindow::Scroll(bool vertical, WPARAM wparam) {
    bool known = false;
    const ScrollAction action = ActionOf(LOWORD(wparam), known);
    if (!known)
        return;
    int track = 0;
    if (action == ScrollAction::Track) {
        // The 32-bit track position; HIWORD(wparam) stops at 65535.
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(m_scrolled, vertical ? SB_VERT : SB_HORZ, &info);
        track = info.nTrackPos;
    }
    const int moved = m_model.Scroll(vertical, action, track);
    MoveContent(vertical ? 0 : moved, vertical ? moved : 0);
    UpdateBars();
}

LRESULT ScrollingWindow::OnVerticalScroll(WPARAM wparam, LPARAM lparam) {
    if (lparam == 0) // a bar control of a child sends its own; only the window's bar counts
        Scroll(true, wparam);
    return 0;
}

LRESULT ScrollingWindow::OnHorizontalScroll(WPARAM wparam, LPARAM lparam) {
    if (lparam == 0)
        Scroll(false, wparam);
    return 0;
}

LRESULT ScrollingWindow::OnMouseWheel(WPARAM wparam, LPARAM) {
    // Stays 3 if the system setting cannot be read.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    m_wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
    // Division truncates toward zero, so the rest keeps its sign. Three turns of 50 add up to 150:
    // one notch of 120 is taken and 30 stays for the next message.
    const int notches = m_wheel_rest / WHEEL_DELTA;
    m_wheel_rest -= notches * WHEEL_DELTA;
    if (notches == 0 || lines == 0)
        return 0;
    // The wheel scrolls sideways only when the content fits vertically.
    const bool vertical = m_model.Vertical().MaxPosition() > 0;
    const ScrollAxis& axis = vertical ? m_model.Vertical() : m_model.Horizontal();
    // WHEEL_PAGESCROLL is the largest UINT, so it is tested before the cast to int. With 3 lines
    // and an extent of 2000, a notch moves 3 * 20 = 60 pixels.
    const int pixels = lines == WHEEL_PAGESCROLL ? axis.page_step : axis.line_step * int(lines);
    const int moved = m_model.ScrollBy(vertical, -notches * pixels); // forward turns move up
    MoveContent(vertical ? 0 : moved, vertical ? moved : 0);
    UpdateBars();
    return 0;
}

LRESULT ScrollingWindow::OnScrollViewSize(WPARAM, LPARAM) {
    // Enlarging the window can pull the offset back: extent 1000 at position 800 with the view
    // growing from 200 to 300 clamps to 700, and the content follows by 100.
    const int x = m_model.Horizontal().position;
    const int y = m_model.Vertical().position;
    ReadView();
    MoveContent(m_model.Horizontal().position - x, m_model.Vertical().position - y);
    UpdateBars();
    return 0;
}

} // namespace vorlan::platform
