/*
 * Shows the folder choices in a child dialog that the page scrolls, and writes them back on apply.
 * The page hands its context to the panel and then creates it; the panel fills its controls from
 * the settings block, and user edits only mark the sheet as changed. On PSN_APPLY the panel reads
 * the controls into the block, runs the folder checks and reports the outcome, by which the page
 * either applies to the engine or refuses. The paths are exchanged directly with the block, while
 * the radios and the check box pass through m_choices.
 */
#include "shell/settings/directory_page_win32.h"

#include "engine/engine_interfaces.h"
#include "platform/win32/data_exchange_win32.h"
#include "resources/resource_ids.h"
#include "shell/prompt_texts_win32.h"
#include "shell/resource_manager_win32.h"
#include "shell/settings/directory_file_system_win32.h"

#include <array>
#include <shlobj.h>

namespace vorlan::shell {

using platform::MessageEntry;
using platform::OnCommand;
using platform::OnMessage;

namespace {

// One kind's controls: the radio pair (beside the ROM image, in the folder), the path edit and
// its browse button.
struct FolderGroup {
    // The exchange is given this radio as the group's first, so it stands for index 0 and the
    // folder radio for index 1.
    int beside_rom_radio;
    int folder_radio;
    int path_edit;
    int browse_button;
    // Members to point at rather than addresses, so that one constant table serves the panel's
    // m_choices and whichever block the context holds.
    int DirectoryChoices::*choice;
    engine::SettingsText engine::SettingsBlock::*path;
};

// Common, save RAM, states, SPC: the order of the exchange and of the template.
constexpr std::array<FolderGroup, 4> FolderGroups = {{
    {ControlDirCommonBesideRom, ControlDirCommonFolder, ControlDirCommonPath,
     ControlDirCommonBrowse, &DirectoryChoices::common, &engine::SettingsBlock::save_dir},
    {ControlDirSramBesideRom, ControlDirSramFolder, ControlDirSramPath, ControlDirSramBrowse,
     &DirectoryChoices::sram, &engine::SettingsBlock::save_sram_dir},
    {ControlDirStateBesideRom, ControlDirStateFolder, ControlDirStatePath, ControlDirStateBrowse,
     &DirectoryChoices::state, &engine::SettingsBlock::save_state_dir},
    {ControlDirSpcBesideRom, ControlDirSpcFolder, ControlDirSpcPath, ControlDirSpcBrowse,
     &DirectoryChoices::spc, &engine::SettingsBlock::save_spc_dir},
}};

// The browse dialog can take a selection only once it has been initialized. TRUE says that the
// LPARAM is a path string and not an item list; the string is OnBrowse's local buffer, which
// outlives the modal call.
int CALLBACK StartBrowseAt(HWND window, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED && start)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

} // namespace

HWND DirectoryPanel::Create(HWND page, HINSTANCE module) {
    // Kept for MarkChanged, which has to name the page to the sheet, since the panel itself is no
    // page of it.
    m_page = page;
    // The page's language module may hold the page without its panel.
    return platform::Dialog<DirectoryPanel>::Create(
        page, ResourceManager::ModuleWithDialog(module, DialogDirectoryPanel),
        DialogDirectoryPanel);
}

std::span<const MessageEntry<DirectoryPanel>> DirectoryPanel::MessageMap() {
    using P = DirectoryPanel;
    static constexpr MessageEntry<P> map[] = {
        OnMessage(WM_INITDIALOG, &P::OnInitDialog),
        OnCommand(ControlDirPerType, &P::OnPerKind),
        OnCommand(ControlDirCommonFolder, &P::OnRadio),
        OnCommand(ControlDirCommonBesideRom, &P::OnRadio),
        OnCommand(ControlDirSramBesideRom, &P::OnRadio),
        OnCommand(ControlDirSramFolder, &P::OnRadio),
        OnCommand(ControlDirStateBesideRom, &P::OnRadio),
        OnCommand(ControlDirStateFolder, &P::OnRadio),
        OnCommand(ControlDirSpcBesideRom, &P::OnRadio),
        OnCommand(ControlDirSpcFolder, &P::OnRadio),
        OnCommand(ControlDirCommonPath, &P::OnPathChanged),
        OnCommand(ControlDirSramPath, &P::OnPathChanged),
        OnCommand(ControlDirStatePath, &P::OnPathChanged),
        OnCommand(ControlDirSpcPath, &P::OnPathChanged),
        OnCommand(ControlDirCommonBrowse, &P::OnBrowse),
        OnCommand(ControlDirSramBrowse, &P::OnBrowse),
        OnCommand(ControlDirStateBrowse, &P::OnBrowse),
        OnCommand(ControlDirSpcBrowse, &P::OnBrowse),
    };
    return map;
}

LRESULT DirectoryPanel::OnInitDialog(WPARAM, LPARAM) {
    // Filling the edits sends EN_CHANGE, which would reach MarkChanged and enable Apply before the
    // user has touched anything.
    m_initializing = true;
    m_choices = DirectoryChoicesOf(*Context().settings);
    DoDataExchange(false);
    // Reads the check states from the controls, so it has to follow the exchange that sets them.
    UpdateLayout();
    m_initializing = false;
    return TRUE;
}

// The check box, the four paths (a path too long for its field is cut, and the exchange stops
// there), then the four radio groups.
void DirectoryPanel::DoDataExchange(bool save) {
    // When saving, the paths land in the block at once, before any folder has been checked.
    engine::SettingsBlock& block = *Context().settings;
    platform::DataExchange dx(Handle(), save);
    dx.Check(ControlDirPerType, m_choices.per_kind);
    for (const FolderGroup& group : FolderGroups)
        dx.Text(group.path_edit, block.*group.path);
    for (const FolderGroup& group : FolderGroups)
        dx.Radio(group.beside_rom_radio, m_choices.*group.choice);
}

// Brings the controls in line with the check box and the radios. The position in the template
// decides the group: children whose top lies above the check box are the common group, greyed
// while the kinds are set one by one, and the others belong to the kinds and are hidden otherwise.
// Moving a control across the check box in the template therefore changes its group.
void DirectoryPanel::UpdateLayout() {
    const bool per_kind = IsDlgButtonChecked(Handle(), ControlDirPerType) == BST_CHECKED;
    RECT box{};
    // Both rectangles are in screen coordinates, so their tops compare directly, wherever the
    // panel is scrolled.
    GetWindowRect(Item(ControlDirPerType), &box);
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == ControlDirPerType)
            continue;
        RECT place{};
        GetWindowRect(child, &place);
        if (place.top < box.top)
            EnableWindow(child, !per_kind); // the common group
        else
            ShowWindow(child, per_kind ? SW_SHOW : SW_HIDE);
    }
    // A path and its button follow their radio; the common group's stay grey with their group.
    for (const FolderGroup& group : FolderGroups) {
        const bool folder = IsDlgButtonChecked(Handle(), group.folder_radio) == BST_CHECKED;
        // The kinds need no such test, as their controls are hidden when the check box is off.
        const bool group_usable = !(per_kind && group.path_edit == ControlDirCommonPath);
        EnableWindow(Item(group.path_edit), folder && group_usable);
        EnableWindow(Item(group.browse_button), folder && group_usable);
    }
}

void DirectoryPanel::MarkChanged() {
    if (m_initializing)
        return;
    // The page's parent is the property sheet, which enables its Apply button on this message.
    SendMessageW(GetParent(m_page), PSM_CHANGED, reinterpret_cast<WPARAM>(m_page), 0);
}

void DirectoryPanel::OnRadio(UINT, UINT code, HWND) {
    if (code != BN_CLICKED)
        return;
    UpdateLayout();
    MarkChanged();
}

void DirectoryPanel::OnPerKind(UINT, UINT code, HWND) {
    if (code != BN_CLICKED)
        return;
    UpdateLayout();
    MarkChanged();
}

void DirectoryPanel::OnPathChanged(UINT, UINT code, HWND) {
    if (code == EN_CHANGE)
        MarkChanged();
}

void DirectoryPanel::OnBrowse(UINT id, UINT code, HWND) {
    if (code != BN_CLICKED)
        return;
    for (const FolderGroup& group : FolderGroups) {
        if (group.browse_button != static_cast<int>(id))
            continue;
        // The edit's present text, applied or not, is where browsing starts.
        wchar_t start[engine::SettingsTextChars] = {};
        GetDlgItemTextW(Handle(), group.path_edit, start,
                        static_cast<int>(engine::SettingsTextChars));
        BROWSEINFOW browse{};
        // The active window rather than the panel, as a modal dialog disables its owner and the
        // whole sheet should wait.
        browse.hwndOwner = GetActiveWindow();
        browse.ulFlags = BIF_RETURNONLYFSDIRS;
        browse.lpfn = &StartBrowseAt;
        browse.lParam = reinterpret_cast<LPARAM>(start);
        // Null when the user cancels: the edit then stays as it was.
        PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
        if (!chosen)
            return;
        wchar_t folder[MAX_PATH] = {};
        const bool named = SHGetPathFromIDListW(chosen, folder);
        // The shell allocates the item list and the caller frees it, so this comes before the test
        // on the name and covers both outcomes.
        CoTaskMemFree(chosen);
        if (!named)
            return;
        SetDlgItemTextW(Handle(), group.path_edit, folder);
        MarkChanged();
        return;
    }
}

bool DirectoryPanel::OnApply() {
    engine::SettingsBlock& block = *Context().settings;
    DoDataExchange(true); // a path cut short does not stop the apply
    // Must come before the checks, which read the block's flags to decide which folders matter.
    StoreDirectoryChoices(block, m_choices);
    WindowsDirectoryFileSystem files;
    // A refusal here ends CheckDirectories with false, and the later folders are not asked about.
    const AskCreateFolder ask = [this](const std::u16string& absolute) {
        const std::u16string question = CreateFolderQuestion(Context().resources, absolute);
        return MessageBoxW(Handle(), platform::Wide(question), nullptr, MB_YESNO) == IDYES;
    };
    return CheckDirectories(block, files, ask);
}

DirectoryPage::DirectoryPage() : SettingsPage(DialogDirectory) {}

std::span<const MessageEntry<DirectoryPage>> DirectoryPage::MessageMap() {
    using P = DirectoryPage;
    // The scroll handlers are inherited, so their addresses have the base class's member type;
    // naming P explicitly makes the entries fit this page's map.
    static constexpr MessageEntry<P> map[] = {
        OnMessage(WM_INITDIALOG, &P::OnInitDialog),
        OnMessage<P>(WM_VSCROLL, &P::OnVerticalScroll),
        OnMessage<P>(WM_HSCROLL, &P::OnHorizontalScroll),
        OnMessage<P>(WM_MOUSEWHEEL, &P::OnMouseWheel),
        OnMessage<P>(WM_SIZE, &P::OnScrollViewSize),
        platform::OnNotify(PSN_APPLY, 0, &P::OnApply),
    };
    return map;
}

LRESULT DirectoryPage::OnInitDialog(WPARAM, LPARAM) {
    InitializingScope scope(*this);
    AttachScrolling(Handle(), SW_SCROLLCHILDREN | SW_INVALIDATE);
    // Before Create: the panel's WM_INITDIALOG arrives during creation and already reads the
    // settings from the context.
    m_panel.SetContext(Context());
    const HWND panel = m_panel.Create(Handle(), Record().hInstance);
    if (!panel)
        return TRUE;
    SetWindowLongPtrW(panel, GWL_STYLE, GetWindowLongPtrW(panel, GWL_STYLE) | WS_CHILD);
    // Tab walks into the panel's controls.
    SetWindowLongPtrW(panel, GWL_EXSTYLE,
                      GetWindowLongPtrW(panel, GWL_EXSTYLE) | WS_EX_CLIENTEDGE |
                          WS_EX_CONTROLPARENT);
    EnableWindow(panel, TRUE);
    // SWP_FRAMECHANGED makes the new edge style take effect, and the panel goes to the page's top
    // left corner at its template size.
    SetWindowPos(panel, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    RECT client{};
    // Measured after the frame change, since the edge takes its width from the client area.
    GetClientRect(panel, &client);
    SetScrollSize(100, client.bottom);
    return TRUE;
}

LRESULT DirectoryPage::OnApply(NMHDR*) {
    // The block already holds the new choices when the apply is refused; only the step to the
    // engine is left out.
    return m_panel.OnApply() ? ApplyToEngine() : RefuseApply();
}

} // namespace vorlan::shell
