// Page 2 of the settings sheet: the frame rate and frame skip of the three speed profiles.
#pragma once

#include "shell/settings/settings_page_win32.h"

#include <span>

namespace vorlan::shell {

class SpeedPage final : public SettingsPage<SpeedPage> {
public:
    SpeedPage();

    static std::span<const platform::MessageEntry<SpeedPage>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    void OnControl(UINT id, UINT code, HWND);
    LRESULT OnApply(NMHDR*);
    void UpdateEnabled();
};

} // namespace vorlan::shell
