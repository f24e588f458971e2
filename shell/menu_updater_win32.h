// Brings each drop-down of the main menu up to date as it opens. Drop-downs are recognised by
// their handles, recorded from the freshly loaded menu by the first id each holds then, so that
// a rebuilt drop-down (a history that now starts with 40128, an emptied recent list) is still
// known at its next opening.
#pragma once

#include "platform/win32/windows_win32.h"
#include "shell/component_host_win32.h"
#include "shell/main_frame_rules.h"
#include "shell/pause_arbiter.h"
#include "shell/ui_context.h"

#include <map>
#include <string>
#include <vector>

namespace vorlan::shell {

class MenuUpdater : public UiContextHolder {
public:
    void SetPointers(std::vector<std::u16string>* language_files, PauseArbiter* pause,
                     const SlotState* slots, ComponentHost* tools) {
        m_languageFiles = language_files;
        m_pause = pause;
        m_slots = slots;
        m_tools = tools;
    }
    // Each time menu 128 is loaded (start-up, language switch).
    void RecordPopups(HMENU menu);
    void OnInitMenuPopup(HMENU popup);

    // The slot-item text of a state file and whether the file exists.
    static std::u16string FileTimeText(const std::u16string& path, std::int32_t number,
                                       bool& found);

private:
    void UpdateFileMenu(HMENU popup);
    void UpdateScreenMenu(HMENU popup);
    void UpdateRecentMenu(HMENU popup);
    void UpdateSlotMenu(HMENU popup, bool is_save);
    void UpdateHistoryMenu(HMENU popup);
    void UpdateRangeMenu(HMENU popup);
    void UpdateInputMenu(HMENU popup);
    void UpdateSoundMenu(HMENU popup);
    void UpdateToolMenu(HMENU popup);
    void UpdateCaptureItems(HMENU popup);
    void UpdateShortcutNames(HMENU popup);
    void ReadSettings();
    bool RomLoaded();
    // The loaded ROM's state-file path, or empty (then the menus are those of no ROM).
    std::u16string StateBasePath();
    std::u16string Text(std::uint32_t id);

    std::map<HMENU, UINT> m_popups; // handle -> the first id it held when the menu was loaded
    std::vector<std::u16string>* m_languageFiles = nullptr;
    PauseArbiter* m_pause = nullptr;
    const SlotState* m_slots = nullptr;
    ComponentHost* m_tools = nullptr;
};

} // namespace vorlan::shell
