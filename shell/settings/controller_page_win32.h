// Page 3 of the settings sheet: the twelve buttons of each of the five pads, assigned by
// pressing the input while a field has the focus, and the eight function keys.
#pragma once

#include "shell/settings/controller_sweep.h"
#include "shell/settings/settings_page_win32.h"

#include <array>
#include <span>

namespace vorlan::shell {

class ControllerPage final : public SettingsPage<ControllerPage> {
public:
    ControllerPage();

    static std::span<const platform::MessageEntry<ControllerPage>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnControlColor(WPARAM, LPARAM);
    void OnPlayerChanged(UINT, UINT code, HWND);
    void OnClear(UINT, UINT code, HWND);
    void OnEditFocus(UINT, UINT code, HWND control);
    LRESULT OnEditFunctionKey(NMHDR*);
    LRESULT OnColumnClick(NMHDR*);
    LRESULT OnTranslateAccelerator(NMHDR*);
    LRESULT OnApply(NMHDR*);
    void RefreshButtons();
    void ShowFunctionKey(std::size_t row);
    int Player();

    ControllerSweep m_sweep{engine::PadButtonTable{}};
    std::array<engine::FunctionKeyRecord, engine::FunctionKeyCount> m_function_keys{};
};

} // namespace vorlan::shell
