// A mixin that makes a window (or a dialog) scroll a larger content: it keeps the scroll bars
// in step with a ScrollModel and moves the client area, children included, by ScrollWindowEx.
// The window lists the mixin's handlers in its own message map:
//
//     OnMessage<MyPage>(WM_VSCROLL, &MyPage::OnVerticalScroll),
//     OnMessage<MyPage>(WM_HSCROLL, &MyPage::OnHorizontalScroll),
//     OnMessage<MyPage>(WM_MOUSEWHEEL, &MyPage::OnMouseWheel),
//     OnMessage<MyPage>(WM_SIZE, &MyPage::OnScrollViewSize),
#pragma once

#include "platform/win32/scroll_model.h"
#include "platform/win32/windows_win32.h"

namespace vorlan::platform {

class ScrollingWindow {
public:
    // The window that scrolls, and ScrollWindowEx's flags (SW_SCROLLCHILDREN | SW_INVALIDATE
    // moves the child windows with the content).
    void AttachScrolling(HWND window, UINT scroll_flags);
    // The content's size: the steps follow from it, the bars are updated and the content is
    // moved back into range.
    void SetScrollSize(int width, int height);
    const ScrollModel& Scrolling() const { return m_model; }

    LRESULT OnVerticalScroll(WPARAM wparam, LPARAM lparam);
    LRESULT OnHorizontalScroll(WPARAM wparam, LPARAM lparam);
    LRESULT OnMouseWheel(WPARAM wparam, LPARAM lparam);
    LRESULT OnScrollViewSize(WPARAM wparam, LPARAM lparam);

protected:
    ScrollingWindow() = default;
    ~ScrollingWindow() = default;

private:
    void Scroll(bool vertical, WPARAM wparam);
    // Moves the content by the model's change and redraws the bars.
    void MoveContent(int dx, int dy);
    void UpdateBars();
    void ReadView();

    HWND m_scrolled = nullptr;
    UINT m_flags = 0;
    ScrollModel m_model;
    int m_wheel_rest = 0; // wheel turns below one notch, kept for the next message
};

} // namespace vorlan::platform
