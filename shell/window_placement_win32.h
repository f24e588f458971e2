// Keeps a window's normal rectangle and show state in a record of the settings block: restored
// when the window is made, saved when it goes. The main window and the memory viewers use it.
#pragma once

#include "platform/win32/windows_win32.h"

namespace vorlan::engine {
struct WindowPosition;
}

namespace vorlan::shell {

class WindowPlacementMixin {
public:
    // The record this window's place lives in; null stores nothing.
    void SetPlacementRecord(engine::WindowPosition* record) { m_record = record; }
    engine::WindowPosition* PlacementRecord() const { return m_record; }
    bool IsPlacementActive() const { return m_active; }

    // With a record of positive width and height: sets it as the window's normal position
    // (the window stays hidden until its owner shows it), and posts a maximize when the stored
    // state is maximized. An empty record (never placed) leaves the window as it is. The mixin
    // is active afterwards.
    void RestorePlacement(HWND window);
    // While active and with a record: the window's normal rectangle and show state go into
    // the record; the mixin becomes inactive. False when nothing was stored.
    bool SavePlacement(HWND window);

private:
    engine::WindowPosition* m_record = nullptr;
    bool m_active = false;
};

} // namespace vorlan::shell
