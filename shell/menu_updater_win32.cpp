/*
 * Refreshes a drop-down just before Windows shows it. RecordPopups must run on a newly loaded menu
 * before its drop-downs are rebuilt, since OnInitMenuPopup uses the ids stored then to choose an
 * updater. Some updaters only enable or check existing items, while others empty the drop-down and
 * fill it from the settings, the state files on disk or the tool list. Shortcut labels are added
 * last, to whatever items are there by then. The updaters share the context's settings block, and
 * several call ReadSettings before looking at it.
 */
#include "shell/menu_updater_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/menu_text.h"
#include "shell/resource_manager_win32.h"
#include "shell/shortcut_table.h"

namespace vorlan::shell {

namespace {

// The first id of a drop-down, skipping submenus; 0 when none.
UINT FirstId(HMENU popup) {
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        // An item that opens a submenu has no command id; GetMenuItemID would return -1 for it.
        if (GetSubMenu(popup, i))
            continue;
        const UINT id = GetMenuItemID(popup, i);
        return id == static_cast<UINT>(-1) ? 0 : id;
    }
    return 0;
}

void Clear(HMENU popup) {
    // Deleting position 0 moves the rest up, so the index stays 0. The count is -1 for an invalid
    // handle, which also ends the loop.
    while (GetMenuItemCount(popup) > 0)
        DeleteMenu(popup, 0, MF_BYPOSITION);
}

void Append(HMENU popup, UINT id, const std::u16string& text, bool grayed) {
    AppendMenuW(popup, MF_STRING | (grayed ? MF_GRAYED : MF_ENABLED), id, platform::Wide(text));
}

void Enable(HMENU popup, UINT id, bool enabled) {
    EnableMenuItem(popup, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void Check(HMENU popup, UINT id, bool checked) {
    CheckMenuItem(popup, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

std::u16string ItemText(HMENU menu, UINT id) {
    // The buffer is zeroed and one character longer than the limit, so the text is terminated even
    // when it is cut at the limit, and a missing item reads as empty text.
    wchar_t text[512] = {};
    GetMenuStringW(menu, id, text, 511, MF_BYCOMMAND);
    return platform::FromWide(text);
}

void RecordRecursively(HMENU menu, std::map<HMENU, UINT>& popups) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            popups[sub] = FirstId(sub);
            RecordRecursively(sub, popups);
        }
    }
}

} // namespace

void MenuUpdater::RecordPopups(HMENU menu) {
    // The old handles belong to a menu that is being replaced, and Windows may reuse their values
    // for other menus. With a null menu the map stays empty and OnInitMenuPopup falls back on the
    // current first id.
    m_popups.clear();
    if (menu)
        RecordRecursively(menu, m_popups);
}

void MenuUpdater::OnInitMenuPopup(HMENU popup) {
    if (!Context().settings || !Context().engine)
        return;
    const auto found = m_popups.find(popup);
    // The recorded id takes precedence because rebuilding can change the first item; the current
    // first id serves only drop-downs that were not recorded.
    const UINT id = found != m_popups.end() ? found->second : FirstId(popup);
    switch (id) {
    case CommandLoadRom: UpdateFileMenu(popup); break;
    case CommandSwitchScreen: UpdateScreenMenu(popup); break;
    case CommandRecentFirst: UpdateRecentMenu(popup); break;
    case CommandSaveSlot0: UpdateSlotMenu(popup, true); break;
    case CommandRestoreSlot0: UpdateSlotMenu(popup, false); break;
    case CommandRestoreHistory0: UpdateHistoryMenu(popup); break;
    case CommandChangeSlotRange0: UpdateRangeMenu(popup); break;
    case CommandJoypadSwitch: UpdateInputMenu(popup); break;
    case CommandSoundSwitch: UpdateSoundMenu(popup); break;
    case CommandToolFirst: UpdateToolMenu(popup); break;
    case CommandScreenCapture: UpdateCaptureItems(popup); break;
    case CommandLanguageOwn:
        if (Context().resources && m_languageFiles) {
            ReadSettings();
            UpdateLanguageMenu(popup, *Context().resources, *Context().settings, *m_languageFiles);
        }
        break;
    default: break;
    }
    // This has to follow the updaters: rebuilt items arrive without a label, and the gray and
    // check marks just set are read back when the text is replaced. Drop-downs without an updater
    // get their labels here too.
    UpdateShortcutNames(popup);
}

void MenuUpdater::ReadSettings() {
    Context().engine->TransferSettings(Context().settings, 0);
}

bool MenuUpdater::RomLoaded() {
    // The engine answers 0 for a loaded ROM, so the result must be compared with 0 and not used as
    // a truth value.
    return Context().engine->IsRomLoaded() == 0;
}

std::u16string MenuUpdater::Text(std::uint32_t id) {
    return Context().resources ? Context().resources->LoadString(id) : std::u16string();
}

std::u16string MenuUpdater::StateBasePath() {
    if (!RomLoaded())
        return {};
    char16_t path[1024] = {};
    if (Context().engine->GetBatteryFilePath(path, 1024, 1) < 0)
        return {};
    // Forces an end within the buffer, because the conversion to a string on return reads up to
    // the first null.
    path[1023] = u'\0';
    return path;
}

std::u16string MenuUpdater::FileTimeText(const std::u16string& path, std::int32_t number,
                                         bool& found) {
    found = false;
    // Opened only to read its time. Sharing both reading and writing lets the open succeed while
    // another handle is writing the file, provided that handle shares reading.
    HANDLE file =
        CreateFileW(platform::Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return SlotItemText(number, nullptr);
    FILETIME written{}, local{};
    SYSTEMTIME fields{};
    // The last write time is converted to local time for display. If any step fails, found stays
    // false and the caller gets the dashed text, just as for a file that can't be opened.
    const bool ok = GetFileTime(file, nullptr, nullptr, &written) &&
                    FileTimeToLocalFileTime(&written, &local) &&
                    FileTimeToSystemTime(&local, &fields);
    CloseHandle(file);
    if (!ok)
        return SlotItemText(number, nullptr);
    found = true;
    const CalendarTime time{fields.wYear, fields.wMonth,  fields.wDay,
                            fields.wHour, fields.wMinute, fields.wSecond};
    return SlotItemText(number, &time);
}

void MenuUpdater::UpdateFileMenu(HMENU popup) {
    const bool loaded = RomLoaded();
    for (UINT id :
         {CommandDumpSpc, CommandResetSoft, CommandResetHard, CommandRelease, CommandPause})
        Enable(popup, id, loaded);
    // The check mark stands for the user's own pause only; a pause held for other reasons leaves
    // the item unchecked.
    Check(popup, CommandPause, m_pause && m_pause->HasReason(PauseUser));
}

void MenuUpdater::UpdateScreenMenu(HMENU popup) {
    ReadSettings();
    const bool windowing = Context().settings->renderer.windowing;
    for (UINT id : {CommandWindowSize1, CommandWindowSize2, CommandWindowSize3, CommandTopMost})
        Enable(popup, id, windowing);
    // The mark follows the setting even while the item is grayed outside windowed mode.
    Check(popup, CommandTopMost, Context().settings->window_top_most);
}

void MenuUpdater::UpdateRecentMenu(HMENU popup) {
    ReadSettings();
    Clear(popup);
    const engine::SettingsBlock& settings = *Context().settings;
    // At most 30 entries are listed, whatever the setting says. An empty path keeps its place as a
    // grayed item, so an item's id minus CommandRecentFirst is its index in the history.
    for (std::int32_t i = 0; i < settings.load_history_num && i < 30; ++i) {
        const std::u16string path(settings.load_rom[i]);
        Append(popup, CommandRecentFirst + i, RecentItemText(i, path), path.empty());
    }
}

void MenuUpdater::UpdateSlotMenu(HMENU popup, bool is_save) {
    const UINT base = is_save ? CommandSaveSlot0 : CommandRestoreSlot0;
    Clear(popup);
    const std::u16string state = StateBasePath();
    if (state.empty()) {
        Append(popup, base, Text(StringRomNotLoaded), true);
        return;
    }
    const std::int32_t range = m_slots ? m_slots->slotRange : 0;
    for (std::int32_t i = 0; i < 10; ++i) {
        // With range 2 and i = 3 the slot is 23: the text shows 23 and the file has the suffix
        // ".s23.svx", or ".sv23" if the first is not found. The item id is only base + 3, so
        // whoever handles the command must add the range again.
        const std::int32_t slot = range * 10 + i;
        bool found = false;
        std::u16string text =
            FileTimeText(StateFilePath(state, NumberedSuffix(".s%02d.svx", slot)), slot, found);
        if (!found)
            text = FileTimeText(StateFilePath(state, NumberedSuffix(".sv%d", slot)), slot, found);
        // An empty slot can still be saved to, but it is grayed in the restore menu.
        Append(popup, base + i, text, !found && !is_save);
    }
}

void MenuUpdater::UpdateHistoryMenu(HMENU popup) {
    Clear(popup);
    const engine::SettingsBlock& settings = *Context().settings;
    // A count of 0 passes this test, but then the loop below does not run and the same grayed "no
    // history" item is added at the end.
    if (!settings.save_state_rotate || settings.save_state_rotate_num < 0) {
        Append(popup, CommandRestoreHistory0, Text(StringNoStateHistory), true);
        return;
    }
    const std::u16string state = StateBasePath();
    if (state.empty()) {
        Append(popup, CommandRestoreHistory0, Text(StringRomNotLoaded), true);
        return;
    }
    bool any = false;
    for (std::int32_t i = 0; i < std::min(settings.save_state_rotate_num, 10); ++i) {
        bool found = false;
        const std::u16string text =
            FileTimeText(StateFilePath(state, NumberedSuffix(".r%02d.svx", i)), i, found);
        if (found) {
            // Missing files are left out, but the id keeps the history number: if only ".r03.svx"
            // exists, the single item has the id CommandRestoreHistory0 + 3.
            Append(popup, CommandRestoreHistory0 + i, text, false);
            any = true;
        }
    }
    if (!any)
        Append(popup, CommandRestoreHistory0, Text(StringNoStateHistory), true);
}

void MenuUpdater::UpdateRangeMenu(HMENU popup) {
    for (std::int32_t n = 0; n < 10; ++n)
        Check(popup, CommandChangeSlotRange0 + n, m_slots && m_slots->slotRange == n);
}

void MenuUpdater::UpdateInputMenu(HMENU popup) {
    ReadSettings();
    const std::int32_t type = Context().settings->controller_type;
    // Any type other than 1 or 2 counts as the joypad, so exactly one of the three items is
    // checked.
    Check(popup, CommandJoypadSwitch, type != 1 && type != 2);
    Check(popup, CommandMouseSwitch, type == 1);
    Check(popup, CommandMultitapSwitch, type == 2);
}

void MenuUpdater::UpdateSoundMenu(HMENU popup) {
    Check(popup, CommandSoundSwitch, Context().settings->renderer.output_sound);
}

void MenuUpdater::UpdateToolMenu(HMENU popup) {
    Clear(popup);
    const std::size_t count = m_tools ? std::min<std::size_t>(m_tools->Count(), 10) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A tool without a menu text is skipped, yet the others keep the ids of their own index in
        // the tool list.
        if (const std::optional<std::u16string> text = m_tools->MenuText(i))
            Append(popup, CommandToolFirst + UINT(i), *text, false);
    }
    // Counting the items, not the tools, also covers the case where tools exist but none gave a
    // text.
    if (GetMenuItemCount(popup) == 0)
        Append(popup, CommandToolFirst, Text(StringNoExtensionTool), true);
}

void MenuUpdater::UpdateCaptureItems(HMENU popup) {
    const bool loaded = RomLoaded();
    Enable(popup, CommandScreenCapture, loaded);
    Enable(popup, CommandDumpSpc, loaded);
}

void MenuUpdater::UpdateShortcutNames(HMENU popup) {
    HINSTANCE module =
        Context().resources ? Context().resources->Module() : ResourceManager::OwnModule();
    // A second copy of the menu supplies item texts without the labels added here. It is attached
    // to no window, so Windows won't free it and it must be destroyed below.
    HMENU fresh = LoadMenuW(module, MAKEINTRESOURCEW(MenuMain));
    if (!fresh)
        return;
    const engine::SettingsBlock& settings = *Context().settings;
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        if (GetSubMenu(popup, i))
            continue;
        const UINT id = GetMenuItemID(popup, i);
        for (std::size_t row = 0; row < ShortcutTable.size(); ++row) {
            if (ShortcutTable[row].command != id)
                continue;
            // The row found in ShortcutTable also indexes the settings' shortcuts, so both must
            // keep the same order.
            const std::u16string label =
                ShortcutLabel(*Context().engine, settings.renderer.shortcuts[row],
                              settings.renderer.merge_lr_modifier_key);
            const std::u16string text =
                ItemTextWithLabel(ItemText(popup, id), ItemText(fresh, id), label);
            // ModifyMenuW replaces the item's state along with its text. Without carrying over the
            // gray and check bits, the work of the updater that ran before would be lost.
            ModifyMenuW(popup, id,
                        MF_BYCOMMAND | MF_STRING |
                            (GetMenuState(popup, id, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED)),
                        id, platform::Wide(text));
            break;
        }
    }
    DestroyMenu(fresh);
}

} // namespace vorlan::shell
