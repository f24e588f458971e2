// Page 6 of the settings sheet: the BS-X ROM image, its boot and save options, and the date and
// time the satellite clock starts from.
#pragma once

#include "shell/settings/bsx_page_model.h"
#include "shell/settings/settings_page_win32.h"

#include <span>
#include <string>

namespace vorlan::shell {

class BsxPage final : public SettingsPage<BsxPage> {
public:
    BsxPage();

    static std::span<const platform::MessageEntry<BsxPage>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    void OnCommand(UINT id, UINT code, HWND);
    LRESULT OnDateTimeChanged(NMHDR*);
    LRESULT OnApply(NMHDR*);
    void EnableRomControls();
    void Browse();
    // Which picker now holds another value than it showed when the page opened.
    BsxClockChange ClockChange() const;

    std::u16string m_rom_path;
    SYSTEMTIME m_shown_date{};
    SYSTEMTIME m_shown_time{};
};

} // namespace vorlan::shell
