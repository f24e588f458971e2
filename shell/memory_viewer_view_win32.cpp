// The memory viewer's hex view over the portable model.
#include "shell/memory_viewer_view_win32.h"

#include "engine/engine_interfaces.h"

#include <string>

namespace vorlan::shell {

using platform::OnMessage;

namespace {

using Model = MemoryViewerModel;

// The view's text is narrow, one byte a character: a font of the Japanese character set shows
// the bytes the model calls printable (its half-width katakana among them) as that code page
// has them.
void DrawNarrow(HDC dc, int x, int y, const std::string& text) {
    TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
}

// Writes kind only when it returns true; the caller must not use it otherwise.
bool ToScroll(UINT code, Model::Scroll& kind) {
    switch (code) {
    case SB_LINEUP: kind = Model::Scroll::LineUp; return true;
    case SB_LINEDOWN: kind = Model::Scroll::LineDown; return true;
    case SB_PAGEUP: kind = Model::Scroll::PageUp; return true;
    case SB_PAGEDOWN: kind = Model::Scroll::PageDown; return true;
    case SB_THUMBTRACK: kind = Model::Scroll::Track; return true;
    case SB_TOP: kind = Model::Scroll::Top; return true;
    case SB_BOTTOM: kind = Model::Scroll::Bottom; return true;
    case SB_ENDSCROLL: kind = Model::Scroll::EndScroll; return true;
    default: return false; // the thumb's release changes nothing
    }
}

// Keys without a meaning here return false and leave key unset. Letters and digits are among them,
// since typing arrives as WM_CHAR.
bool ToKey(WPARAM virtual_key, Model::Key& key) {
    switch (virtual_key) {
    case VK_UP: key = Model::Key::Up; return true;
    case VK_DOWN: key = Model::Key::Down; return true;
    case VK_LEFT: key = Model::Key::Left; return true;
    case VK_RIGHT: key = Model::Key::Right; return true;
    case VK_PRIOR: key = Model::Key::PageUp; return true;
    case VK_NEXT: key = Model::Key::PageDown; return true;
    case VK_HOME: key = Model::Key::Home; return true;
    case VK_END: key = Model::Key::End; return true;
    default: return false;
    }
}

} // namespace

MemoryViewerView::~MemoryViewerView() {
    ReleaseMemory();
    if (m_font)
        DeleteObject(m_font);
}

// Fetches the memory interface for the new context. The previous one is released first, and a
// successful QueryInterface hands over a reference that ReleaseMemory later gives back.
void MemoryViewerView::SetContext(const UiContext& context) {
    UiContextHolder::SetContext(context);
    ReleaseMemory();
    if (context.engine && context.engine->QueryInterface(engine::IEngineMemory::Iid,
                                                         reinterpret_cast<void**>(&m_memory)) < 0)
        m_memory = nullptr;
    // Passes on null when there is no engine or it refused, which the model answers with zeros and
    // no typing.
    m_model.SetMemory(m_memory);
}

// The model lets go of the pointer before the reference is given up, so it cannot read through a
// released interface. Repeated calls do nothing, which matters because saving, WM_DESTROY and the
// destructor all come here.
void MemoryViewerView::ReleaseMemory() {
    m_model.SetMemory(nullptr);
    if (m_memory) {
        m_memory->Release();
        m_memory = nullptr;
    }
}

HWND MemoryViewerView::Create(HWND parent, HINSTANCE instance) {
    if (!RegisterClassOnce(ClassName(), instance, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, nullptr,
                           LoadCursorW(nullptr, IDC_ARROW),
                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)))
        return nullptr;
    const SIZE size = PreferredSize();
    // PreferredSize has no window to ask yet, so it falls back on styles that match these in what
    // affects the size: a child with a vertical scroll bar and no border.
    return CreateRaw(ClassName(), instance, parent, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0,
                     RECT{0, 0, size.cx, size.cy}, nullptr);
}

// Turns the preferred client size into an outer one. Once the window exists its actual styles are
// used, so the frame gets the right size when it fits itself around the view.
SIZE MemoryViewerView::PreferredSize() const {
    RECT rect = {0, 0, PreferredClientWidth, PreferredClientHeight};
    const DWORD style =
        m_window ? static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)) : WS_CHILD | WS_VSCROLL;
    const DWORD ex_style = m_window ? static_cast<DWORD>(GetWindowLongW(m_window, GWL_EXSTYLE)) : 0;
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    // AdjustWindowRectEx leaves the scroll bar out.
    if (style & WS_VSCROLL)
        rect.right += GetSystemMetrics(SM_CXVSCROLL);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

bool MemoryViewerView::MakeFont() {
    LOGFONTW font = {};
    // Characters 12 high and 6 wide match the model's RowHeight and CellWidth. Row positions,
    // click mapping and the inverted cursor cells all rely on this grid.
    font.lfHeight = 12;
    font.lfWidth = 6;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfPitchAndFamily = FIXED_PITCH;
    m_font = CreateFontIndirectW(&font);
    m_charset = Model::Charset::ShiftJis;
    if (!m_font) {
        font.lfCharSet = ANSI_CHARSET;
        m_font = CreateFontIndirectW(&font);
        // The character set has to follow the font: with the plain one the model shows the bytes
        // A1 to DF as dots.
        m_charset = Model::Charset::Plain;
    }
    return m_font != nullptr;
}

// Needs the window to exist. Leaves the view at address 0 with the cursor on the first nibble; the
// frame restores its stored address after this and would lose it the other way round.
void MemoryViewerView::Initialize() {
    if (!MakeFont()) {
        MessageBoxW(m_window, L"Could not create font for memory viewer. ", L"Error",
                    MB_OK | MB_ICONERROR);
        return;
    }
    const SIZE size = PreferredSize();
    SetWindowPos(m_window, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client = {};
    GetClientRect(m_window, &client);
    // Called directly because SetWindowPos sends no WM_SIZE when the size stays the same.
    m_model.Resize(client.bottom);
    m_model.ApplyScroll(Model::Scroll::Top);
    m_model.SetCursor(0, 0);
    UpdateScrollBar();
}

// Starts the periodic repaint and lets OnPaint draw. The flag is set whether or not the timer
// could be had.
void MemoryViewerView::StartRefresh() {
    if (!m_window)
        return;
    SetTimer(m_window, RefreshTimer, RefreshMilliseconds, nullptr);
    m_refreshing = true;
}

void MemoryViewerView::UpdateScrollBar() {
    if (!m_window)
        return;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    // SIF_DISABLENOSCROLL greys the bar out when there is nothing to scroll. Hiding it would widen
    // the client area.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = m_model.ScrollMax();
    // Windows limits the position to nMax - (nPage - 1), so a page of 1 keeps the whole range up
    // to ScrollMax reachable.
    info.nPage = 1;
    info.nPos = m_model.ScrollPosition();
    SetScrollInfo(m_window, SB_VERT, &info, TRUE);
}

// For use after a change to the model: the bar takes over the new position and the text is drawn
// again. The background is not erased, which avoids flicker, as Paint overwrites the old text.
void MemoryViewerView::Refresh() {
    UpdateScrollBar();
    if (m_window)
        InvalidateRect(m_window, nullptr, FALSE);
}

std::span<const platform::MessageEntry<MemoryViewerView>> MemoryViewerView::MessageMap() {
    static constexpr platform::MessageEntry<MemoryViewerView> map[] = {
        OnMessage(WM_PAINT, &MemoryViewerView::OnPaint),
        OnMessage(WM_ERASEBKGND, &MemoryViewerView::OnEraseBackground),
        OnMessage(WM_TIMER, &MemoryViewerView::OnTimer),
        OnMessage(WM_SIZE, &MemoryViewerView::OnSize),
        OnMessage(WM_VSCROLL, &MemoryViewerView::OnVerticalScroll),
        OnMessage(WM_KEYDOWN, &MemoryViewerView::OnKeyDown),
        OnMessage(WM_CHAR, &MemoryViewerView::OnChar),
        OnMessage(WM_LBUTTONDOWN, &MemoryViewerView::OnLeftButtonDown),
        OnMessage(WM_MOUSEWHEEL, &MemoryViewerView::OnMouseWheel),
        OnMessage(WM_DESTROY, &MemoryViewerView::OnDestroy),
    };
    return map;
}

// Draws the header, the rule, the rows and then the cursor. The bytes are read once at the start,
// so all rows show the result of the same read.
void MemoryViewerView::Paint(HDC dc) {
    const std::vector<std::uint8_t> bytes = m_model.ReadVisible();
    HGDIOBJ old_font = m_font ? SelectObject(dc, m_font) : nullptr;
    // Opaque text fills its own background, so each line covers what stood there before without an
    // erase.
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    const int left = Model::TextLeft;
    DrawNarrow(dc, left, 4, Model::HeaderLine);
    // 73 characters is the length of a row's text, so the rule spans the address, the digits and
    // the characters.
    DrawNarrow(dc, left, 16, std::string(73, '-'));
    const int rows = m_model.RowCount();
    for (int row = 0; row < rows; ++row)
        DrawNarrow(dc, left, Model::FirstRowTop + Model::RowHeight * row,
                   m_model.RowText(row, bytes.data() + row * Model::RowBytes, m_charset));
    // A line of blanks clears the strip under the last row, where an earlier drawing may have left
    // text.
    DrawNarrow(dc, left, Model::FirstRowTop + Model::RowHeight * rows, std::string(73, ' '));
    // With no rows there is no place for a cursor, though the model still reports row 0.
    if (rows > 0) {
        const int top = Model::FirstRowTop + Model::RowHeight * m_model.CursorRow();
        const int column = m_model.CursorColumn();
        // Inverting works on pixels already drawn, so it has to follow the text. Row 2, column 5
        // inverts the digit at x = 93 and its character at x = 357, both at y = 28 + 24 = 52.
        PatBlt(dc, Model::HexCellX(column), top, Model::CellWidth, Model::RowHeight, DSTINVERT);
        PatBlt(dc, Model::CharCellX(column), top, Model::CellWidth, Model::RowHeight, DSTINVERT);
    }
    // The font must not stay selected in the device context, because DeleteObject fails on one
    // that is.
    if (old_font)
        SelectObject(dc, old_font);
}

LRESULT MemoryViewerView::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_window, &paint);
    // BeginPaint and EndPaint run even when nothing is drawn; without them the area would stay
    // invalid and WM_PAINT would keep coming.
    if (dc && m_refreshing)
        Paint(dc);
    EndPaint(m_window, &paint);
    return 0;
}

LRESULT MemoryViewerView::OnEraseBackground(WPARAM wparam, LPARAM) {
    RECT client = {};
    GetClientRect(m_window, &client);
    FillRect(reinterpret_cast<HDC>(wparam), &client,
             static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // A nonzero result tells Windows that the background is done.
    return 1;
}

LRESULT MemoryViewerView::OnTimer(WPARAM wparam, LPARAM) {
    // Invalidating is enough to follow changing memory, since Paint reads the bytes anew.
    if (wparam == RefreshTimer)
        InvalidateRect(m_window, nullptr, FALSE);
    return 0;
}

LRESULT MemoryViewerView::OnSize(WPARAM, LPARAM lparam) {
    // The high word is the new client height. A larger window lowers the highest position and may
    // move the view, so the bar is set again; the class's CS_VREDRAW style brings the repaint.
    m_model.Resize(HIWORD(lparam));
    UpdateScrollBar();
    return 0;
}

// The scroll bar does not move by itself: the model decides the position and Refresh sets the bar
// to it. Codes that ToScroll rejects change nothing.
LRESULT MemoryViewerView::OnVerticalScroll(WPARAM wparam, LPARAM) {
    Model::Scroll kind;
    if (!ToScroll(LOWORD(wparam), kind))
        return 0;
    std::int32_t track = 0;
    if (kind == Model::Scroll::Track) {
        // The 16-bit position of the message cannot carry a range of 0x100000 rows.
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(m_window, SB_VERT, &info);
        track = info.nTrackPos;
    }
    m_model.ApplyScroll(kind, track);
    Refresh();
    return 0;
}

LRESULT MemoryViewerView::OnKeyDown(WPARAM wparam, LPARAM) {
    Model::Key key;
    if (ToKey(wparam, key)) {
        m_model.PressKey(key);
        Refresh();
    }
    return 0;
}

LRESULT MemoryViewerView::OnChar(WPARAM wparam, LPARAM) {
    // Type refuses what is no hex digit, control characters such as Enter's included, and then no
    // repaint is needed.
    if (m_model.Type(static_cast<char16_t>(wparam)))
        Refresh();
    return 0;
}

LRESULT MemoryViewerView::OnLeftButtonDown(WPARAM, LPARAM lparam) {
    // The casts to short keep negative coordinates negative, so that Click rejects them instead of
    // seeing large positive ones.
    if (m_model.Click(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))))
        Refresh();
    // Taken even when the click missed a byte, since Windows does not give a clicked child window
    // the focus by itself.
    SetFocus(m_window);
    return 0;
}

LRESULT MemoryViewerView::OnMouseWheel(WPARAM wparam, LPARAM) {
    // The delta is signed, positive for a turn away from the user, which scrolls up. A usual notch
    // of 120 makes four lines, or with Ctrl alone four pages of 16 rows.
    m_model.Wheel(GET_WHEEL_DELTA_WPARAM(wparam), GET_KEYSTATE_WPARAM(wparam));
    Refresh();
    return 0;
}

// Runs while the window handle is still valid for KillTimer. Clearing the flag makes a reopened
// view wait for StartRefresh again, and the frame's next OnCreate fetches the memory interface
// anew through SetContext.
LRESULT MemoryViewerView::OnDestroy(WPARAM, LPARAM) {
    KillTimer(m_window, RefreshTimer);
    m_refreshing = false;
    ReleaseMemory();
    return 0;
}

} // namespace vorlan::shell
