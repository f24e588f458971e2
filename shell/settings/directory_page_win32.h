// Page 5 of the settings sheet: where save RAM, states and SPC dumps go. The choices are taller
// than the page, so the page scrolls a child dialog, the panel, that holds them.
#pragma once

#include "platform/win32/scrolling_window_win32.h"
#include "shell/settings/directory_checks.h"
#include "shell/settings/settings_page_win32.h"

#include <span>

namespace vorlan::shell {

class DirectoryPanel final : public platform::Dialog<DirectoryPanel>, public UiContextHolder {
public:
    // Creates the panel from its template as a child of the page.
    HWND Create(HWND page, HINSTANCE module);
    // Stores the panel's choices and runs the folder checks; false when one is refused.
    bool OnApply();

    static std::span<const platform::MessageEntry<DirectoryPanel>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    void OnRadio(UINT, UINT code, HWND);
    void OnPerKind(UINT, UINT code, HWND);
    void OnPathChanged(UINT, UINT code, HWND);
    void OnBrowse(UINT id, UINT code, HWND);
    void UpdateLayout();
    void DoDataExchange(bool save);
    void MarkChanged();

    HWND m_page = nullptr;
    DirectoryChoices m_choices;
    // While the panel fills its controls: their change notifications are not the user's.
    bool m_initializing = false;
};

class DirectoryPage final : public SettingsPage<DirectoryPage>, public platform::ScrollingWindow {
public:
    DirectoryPage();

    static std::span<const platform::MessageEntry<DirectoryPage>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnApply(NMHDR*);

    DirectoryPanel m_panel;
};

} // namespace vorlan::shell
