// The cursor rules' view of the system: cursor position, the window's hit test, the
// foreground window, the cursor's display count and the tick counter.
#pragma once

#include "shell/cursor_auto_hide.h"

namespace vorlan::shell {

class Win32CursorPlatform final : public CursorPlatform {
public:
    CursorPoint CursorPosition() override;
    bool IsClientArea(void* window, CursorPoint point) override;
    bool IsForeground(void* window) override;
    int ShowCursor(bool show) override;
    std::uint32_t TickCount() override;
};

} // namespace vorlan::shell
