// The memory viewer's hex view: a child window that paints the MemoryViewerModel every 50 ms
// and feeds it the scroll bar, the keys, typing, clicks and the wheel. It reads and writes
// console memory only through the engine's IEngineMemory.
#pragma once

#include "platform/win32/window_win32.h"
#include "shell/memory_viewer_model.h"
#include "shell/ui_context.h"

namespace vorlan::shell {

class MemoryViewerView final : public platform::Window<MemoryViewerView>, public UiContextHolder {
public:
    static const wchar_t* ClassName() { return L"VORLAN_MemoryViewerView"; }
    static constexpr int PreferredClientWidth = 446;
    static constexpr int PreferredClientHeight = 416;
    static constexpr UINT_PTR RefreshTimer = 1;
    static constexpr UINT RefreshMilliseconds = 50;

    MemoryViewerView() = default;
    ~MemoryViewerView() override;

    // Keeps the context and asks its engine for IEngineMemory (none: zeros, no typing).
    void SetContext(const UiContext& context) override;
    HWND Create(HWND parent, HINSTANCE instance);
    // Makes the font (a box when neither character set works), takes the preferred size and
    // sets the row count and the scroll range; the top address and the cursor go to 0.
    void Initialize();
    // The window size that gives the view a client area of 446 x 416.
    SIZE PreferredSize() const;
    // Timer 1 every 50 ms; the view paints only while it runs.
    void StartRefresh();
    bool IsRefreshing() const { return m_refreshing; }
    // Releases IEngineMemory; the view shows zeros and typing does nothing from then on.
    void ReleaseMemory();
    bool HasMemory() const { return m_memory != nullptr; }

    MemoryViewerModel& Model() { return m_model; }
    // After the model moved: the scroll bar follows and the view repaints.
    void Refresh();

    static std::span<const platform::MessageEntry<MemoryViewerView>> MessageMap();

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnEraseBackground(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnVerticalScroll(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnChar(WPARAM, LPARAM);
    LRESULT OnLeftButtonDown(WPARAM, LPARAM);
    LRESULT OnMouseWheel(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);

    bool MakeFont();
    void UpdateScrollBar();
    void Paint(HDC dc);

    MemoryViewerModel m_model;
    engine::IEngineMemory* m_memory = nullptr; // one reference held
    HFONT m_font = nullptr;
    MemoryViewerModel::Charset m_charset = MemoryViewerModel::Charset::ShiftJis;
    bool m_refreshing = false;
};

} // namespace vorlan::shell
