// Page 1 of the settings sheet: sound output, sample rate and buffer length, volume,
// interpolation and the tempo option.
#pragma once

#include "shell/settings/settings_page_win32.h"
#include "shell/settings/sound_page_model.h"

#include <span>

namespace vorlan::shell {

class SoundPage final : public SettingsPage<SoundPage> {
public:
    SoundPage();

    static std::span<const platform::MessageEntry<SoundPage>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnVolumeScrolled(WPARAM, LPARAM);
    void OnControlChanged(UINT id, UINT code, HWND);
    LRESULT OnApply(NMHDR*);
    void UpdateVolumeText();
    void DoDataExchange(bool save);

    InterpolationChoice m_interpolation;
};

} // namespace vorlan::shell
