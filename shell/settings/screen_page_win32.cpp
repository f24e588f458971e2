/*
 * Fills the dialog from the working copy of the settings, lets the handlers only mark the sheet as
 * changed, and reads the controls back when the sheet applies. The rows of the two combo boxes
 * match m_modes and m_plugins by position, and a selection is used directly as an index into them.
 * The combo boxes must therefore not sort their rows, and the vectors must not change while the
 * dialog shows them.
 */
#include "shell/settings/screen_page_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/plugins/video_plugin_manager.h"
#include "platform/win32/data_exchange_win32.h"
#include "resources/resource_ids.h"
#include "shell/settings/screen_page_model.h"

namespace vorlan::shell {

using platform::OnCommand;

namespace {} // namespace

ScreenPage::ScreenPage() : SettingsPage(DialogScreen) {}

std::span<const platform::MessageEntry<ScreenPage>> ScreenPage::MessageMap() {
    using P = ScreenPage;
    // Static because the returned span only refers to the table.
    static constexpr platform::MessageEntry<P> map[] = {
        platform::OnMessage(WM_INITDIALOG, &P::OnInitDialog),
        platform::OnMessage(WM_DESTROY, &P::OnDestroy),
        OnCommand(ControlScreenWaitVblank, &P::OnCheckChanged),
        OnCommand(ControlScreenShowFps, &P::OnCheckChanged),
        OnCommand(ControlScreenSleep, &P::OnCheckChanged),
        OnCommand(ControlScreenShowText, &P::OnCheckChanged),
        OnCommand(ControlScreenFixAspect, &P::OnCheckChanged),
        platform::OnCommandRange(ControlScreenStretch, ControlScreenKeepAspect,
                                 &P::OnPlacementChanged),
        OnCommand(ControlScreenMode, &P::OnListChanged),
        OnCommand(ControlScreenFilter, &P::OnListChanged),
        OnCommand(ControlScreenConfigure, &P::OnConfigure),
        OnCommand(ControlScreenInfo, &P::OnInfo),
        platform::OnNotify(PSN_APPLY, 0, &P::OnApply),
    };
    return map;
}

LRESULT ScreenPage::OnInitDialog(WPARAM, LPARAM) {
    // The order matters: EnablePluginButtons reads the selection that ListFilters has just set.
    InitializingScope scope(*this);
    DoDataExchange(false);
    ListDisplayModes();
    ListFilters();
    EnablePluginButtons();
    EnableWindow(Item(ControlScreenSleep), Settings().renderer.wait_vblank);
    return TRUE;
}

// The page object outlives its dialog, so the plug-in references are released here and not left
// until the object goes.
LRESULT ScreenPage::OnDestroy(WPARAM, LPARAM) {
    m_plugins.clear();
    m_modes.clear();
    return 0;
}

// False fills the controls from the settings, true reads them back. The two combo boxes are left
// out because their positions must first be translated through the lists; OnApply does that.
void ScreenPage::DoDataExchange(bool save) {
    engine::RendererSettings& r = Settings().renderer;
    platform::DataExchange dx(Handle(), save);
    dx.Radio(ControlScreenStretch, r.screen_mode);
    dx.Check(ControlScreenWaitVblank, r.wait_vblank);
    dx.Check(ControlScreenSleep, r.sleep_for_sync);
    dx.Check(ControlScreenFixAspect, r.fix_aspect);
    dx.Check(ControlScreenShowText, r.show_text);
    dx.Check(ControlScreenShowFps, r.show_fps);
}

void ScreenPage::ListDisplayModes() {
    engine::IEngine& engine = Engine();
    std::uint32_t count = 0;
    // The first call, without a buffer, asks only for the count; the second fills the buffer.
    engine.GetDisplayModes(nullptr, &count);
    std::vector<output::DisplayMode> all(count);
    if (count != 0) {
        engine.GetDisplayModes(all.data(), &count);
        // The count may differ on the second call. If 40 modes were announced and 38 delivered,
        // the two blank entries are cut off; a larger count never extends the list past what was
        // allocated.
        all.resize(std::min<std::size_t>(count, all.size()));
    }
    m_modes = OfferedDisplayModes(all);
    const HWND list = Item(ControlScreenMode);
    for (const output::DisplayMode& mode : m_modes) {
        const std::u16string text = DisplayModeText(mode);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::Wide(text)));
    }
    SendMessageW(list, CB_SETCURSEL, SelectDisplayMode(m_modes, Settings().renderer), 0);
}

// Copies the manager's plug-ins in its own order, so that a row number is also the index that
// Configure and ShowInfo receive. Without a manager the list stays empty. Rows are appended
// without clearing the control, so a second call on the same dialog would show them twice.
void ScreenPage::ListFilters() {
    m_plugins.clear();
    output::VideoPluginManager* manager = Context().videoPlugins;
    if (manager) {
        manager->Init();
        for (const platform::ComPtr<output::VideoPlugin>& plugin : manager->Plugins()) {
            plugin->Reload();
            m_plugins.push_back(plugin);
        }
    }
    const HWND list = Item(ControlScreenFilter);
    for (const platform::ComPtr<output::VideoPlugin>& plugin : m_plugins) {
        const std::u16string name = plugin->GetName();
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::Wide(name)));
    }
    // A position of -1 clears the selection, so a stored index outside the list shows as an empty
    // field.
    SendMessageW(list, CB_SETCURSEL,
                 FilterSelection(Settings().renderer.filter_type, m_plugins.size()), 0);
}

// Reuses the range check for stored indices: CB_ERR becomes -1, and any other result is a valid
// index into m_plugins.
int ScreenPage::SelectedFilter() {
    const LRESULT selection = SendMessageW(Item(ControlScreenFilter), CB_GETCURSEL, 0, 0);
    return FilterSelection(static_cast<std::int32_t>(selection), m_plugins.size());
}

// Both buttons are disabled when no filter is selected or the selected one lacks the feature.
void ScreenPage::EnablePluginButtons() {
    const int selection = SelectedFilter();
    output::VideoPlugin* plugin =
        selection < 0 ? nullptr : m_plugins[static_cast<std::size_t>(selection)].Get();
    EnableWindow(Item(ControlScreenInfo), plugin && plugin->HasInfo());
    EnableWindow(Item(ControlScreenConfigure), plugin && plugin->HasConfigure());
}

void ScreenPage::OnCheckChanged(UINT id, UINT code, HWND) {
    if (m_initializing || code != BN_CLICKED)
        return;
    // The sleep option is only available while waiting for vertical blank is checked, the same
    // rule OnInitDialog applies to the stored value.
    if (id == ControlScreenWaitVblank)
        EnableWindow(Item(ControlScreenSleep),
                     IsDlgButtonChecked(Handle(), ControlScreenWaitVblank));
    MarkChanged();
}

void ScreenPage::OnPlacementChanged(UINT id, UINT code, HWND) {
    if (m_initializing || code != BN_CLICKED)
        return;
    // Checks the clicked button and clears the others between the two ids, so the placement
    // buttons need consecutive ids.
    CheckRadioButton(Handle(), ControlScreenStretch, ControlScreenKeepAspect, static_cast<int>(id));
    MarkChanged();
}

// Serves both lists. A new display mode leaves the plug-in buttons as they were, since they depend
// on the filter alone.
void ScreenPage::OnListChanged(UINT, UINT code, HWND) {
    if (m_initializing || code != CBN_SELCHANGE)
        return;
    MarkChanged();
    EnablePluginButtons();
}

void ScreenPage::OnConfigure(UINT, UINT code, HWND) {
    const int selection = SelectedFilter();
    if (code == BN_CLICKED && selection >= 0 && Context().videoPlugins)
        Context().videoPlugins->Configure(selection, Handle());
}

void ScreenPage::OnInfo(UINT, UINT code, HWND) {
    const int selection = SelectedFilter();
    if (code == BN_CLICKED && selection >= 0 && Context().videoPlugins)
        Context().videoPlugins->ShowInfo(selection, Handle());
}

// Gathers everything into the working copy first, then has the manager select, and hands the block
// to the engine last. The page never refuses an apply.
LRESULT ScreenPage::OnApply(NMHDR*) {
    engine::SettingsBlock& block = Settings();
    {
        InitializingScope scope(*this);
        DoDataExchange(true);
    }
    const LRESULT mode = SendMessageW(Item(ControlScreenMode), CB_GETCURSEL, 0, 0);
    // Without a selected mode this leaves the stored one unchanged, as the next line does for the
    // filter.
    StoreDisplayMode(block.renderer, m_modes, static_cast<int>(mode));
    block.renderer.filter_type = AppliedFilterType(block.renderer.filter_type, SelectedFilter());
    if (Context().videoPlugins)
        Context().videoPlugins->Select();
    return ApplyToEngine();
}

} // namespace vorlan::shell
