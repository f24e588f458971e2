// The settings dialog: a PageFrame over the main window's copy of the settings, which serves as
// the working copy. Run refreshes it from the engine, the pages write their fields into it and
// hand it to the engine when applied, and the category shown last is kept in it
// ("settings_last_page"), so the main window's final transfer carries it even after Cancel.
#pragma once

#include "shell/settings/page_frame_win32.h"
#include "shell/settings/settings_page_win32.h"
#include "shell/ui_context.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorlan::shell {

// One page of the sheet, in tree order: its title (a language string), its icon (in the
// program's own module) and how to make it. A row without a maker is left out of the sheet.
struct SettingsPageEntry {
    std::uint32_t title_id;
    int icon_id;
    std::unique_ptr<SettingsPageBase> (*make)();
};

// The eight pages: screen, sound, speed, controller, shortcuts, directory, BS-X, options.
std::span<const SettingsPageEntry> SettingsPageTable();

class SettingsSheet final : public PageFrame, public UiContextHolder {
public:
    SettingsSheet();
    // A sheet over other pages (the tests' own).
    explicit SettingsSheet(std::span<const SettingsPageEntry> pages);
    ~SettingsSheet() override;

    // Builds the pages, shows the sheet modally over owner and returns when it has closed.
    void Run(HWND owner);

    // The page index ("settings_last_page") of each tab, in tab order.
    const std::vector<int>& PageIndices() const { return m_page_indices; }

protected:
    void OnCategorySelected(int tab) override;

private:
    std::span<const SettingsPageEntry> m_pages;
    std::vector<int> m_page_indices;
    std::vector<std::u16string> m_titles; // the records point at them while the sheet runs
};

} // namespace vorlan::shell
