// Page 0 of the settings sheet: the video filter or plug-in, synchronisation, on-screen texts,
// the full-screen placement and display mode, and the window's 4:3 shape.
#pragma once

#include "output/key_code.h"
#include "output/plugins/video_plugin.h"
#include "platform/com/com_ptr.h"
#include "shell/settings/settings_page_win32.h"

#include <span>
#include <vector>

namespace vorlan::shell {

class ScreenPage final : public SettingsPage<ScreenPage> {
public:
    ScreenPage();

    static std::span<const platform::MessageEntry<ScreenPage>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    void OnCheckChanged(UINT id, UINT code, HWND);
    void OnPlacementChanged(UINT id, UINT code, HWND);
    void OnListChanged(UINT id, UINT code, HWND);
    void OnConfigure(UINT, UINT, HWND);
    void OnInfo(UINT, UINT, HWND);
    LRESULT OnApply(NMHDR*);
    void DoDataExchange(bool save);
    void ListDisplayModes();
    void ListFilters();
    void EnablePluginButtons();
    int SelectedFilter();

    std::vector<output::DisplayMode> m_modes;
    std::vector<platform::ComPtr<output::VideoPlugin>> m_plugins;
};

} // namespace vorlan::shell
