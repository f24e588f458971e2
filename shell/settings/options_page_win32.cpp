// The options page: the tree built from its table, exchanged with the working copy, and the
// history link kept after each click.
#include "shell/settings/options_page_win32.h"

#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"

#include <string>

namespace vorlan::shell {
namespace {

using namespace check_tree;

// Turns the option rows into tree items once, when the dialog is initialised, and remembers the
// handle of each check and radio item. DoDataExchange then uses those handles to move values
// between the tree and the settings block, with the radio groups going through m_choices as
// indices. Clicks change only the tree and mark the page as changed; the history rule is applied
// to the tree straight away. The block is written on apply, first the checks, then the radio
// choices, before the engine is told.
constexpr std::uint32_t PriorityTexts[] = {217, 218, 219}; // "高い", "標準", "低い"

} // namespace

OptionsPage::OptionsPage() : SettingsPage(DialogOptions) {}

// The page owns this list, since a tree view does not destroy the image list it is given.
OptionsPage::~OptionsPage() {
    if (m_images)
        ImageList_Destroy(m_images);
}

std::span<const platform::MessageEntry<OptionsPage>> OptionsPage::MessageMap() {
    static constexpr platform::MessageEntry<OptionsPage> map[] = {
        platform::OnMessage(WM_INITDIALOG, &OptionsPage::OnInitDialog),
        platform::OnNotify(NM_CLICK, ControlOptionsTree, &OptionsPage::OnTreeClick),
        platform::OnNotify(PSN_APPLY, 0, &OptionsPage::OnApply),
    };
    return map;
}

HTREEITEM OptionsPage::AddHeading(std::uint32_t text_id, int icon, HTREEITEM parent) {
    const std::u16string text = LoadText(text_id);
    const CheckTreeItem item =
        m_tree.InsertItem(parent, platform::Wide(text), FirstGroupIcon + icon);
    // Flags of 0 leave the heading without a check or radio role.
    m_tree.SetItemFlags(item.item, 0);
    return item.item;
}

// The item starts out checked whatever its setting says; the load exchange at the end of
// OnInitDialog gives it the real state.
HTREEITEM OptionsPage::AddCheck(const std::wstring& text, HTREEITEM parent) {
    const CheckTreeItem item = m_tree.InsertItem(parent, text.c_str(), CheckedImage);
    m_tree.SetItemFlags(item.item, CheckItem | Checked);
    // Making the item visible expands its ancestors, which is why OnInitDialog has to collapse the
    // headings afterwards.
    SendMessageW(m_tree.Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item.item));
    return item.item;
}

// Each new radio is checked as it is added, so the selection means nothing until the load exchange
// has run.
HTREEITEM OptionsPage::AddNumberRadio(std::int32_t number, HTREEITEM parent) {
    const std::wstring text = std::to_wstring(number);
    const CheckTreeItem item = m_tree.InsertItem(parent, text.c_str(), RadioSelectedImage);
    m_tree.SetItemFlags(item.item, RadioItem | Checked);
    m_tree.SetChecked(item.item, true);
    SendMessageW(m_tree.Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item.item));
    return item.item;
}

// The order matters: images before the items that refer to them, parents before children, and all
// handles recorded before values are loaded.
LRESULT OptionsPage::OnInitDialog(WPARAM, LPARAM) {
    InitializingScope scope(*this);
    HWND tree = Item(ControlOptionsTree);
    m_tree.Attach(tree);
    // The initial size of 15 covers images 0 to 8 plus the six heading icons at 9 to 14.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 15, 1);
    if (m_images)
        ImageList_Destroy(m_images);
    m_images = images;
    // This must precede the icon loop: headings use FirstGroupIcon + icon, so their icons have to
    // be appended behind these images.
    m_tree.BuildStateImages(images);
    SetWindowLongPtrW(tree, GWL_STYLE, GetWindowLongPtrW(tree, GWL_STYLE) | TVS_TRACKSELECT);
    for (int icon_id : OptionHeadingIcons) {
        HICON icon = static_cast<HICON>(LoadImageW(
            ResourceManager::OwnModule(), MAKEINTRESOURCEW(icon_id), IMAGE_ICON, 16, 16, 0));
        // The image list takes a copy, so the loaded icon can be destroyed right after.
        ImageList_AddIcon(images, icon);
        if (icon)
            DestroyIcon(icon);
    }

    // Kept in insertion order, which both the parent lookup and the backward collapse below depend
    // on.
    std::vector<std::pair<std::uint32_t, HTREEITEM>> headings;
    auto parent_of = [&](std::uint32_t id) -> HTREEITEM {
        for (const auto& [heading_id, item] : headings) {
            if (heading_id == id)
                return item;
        }
        // Parent id 0 matches no heading and so ends here, giving a top-level item.
        return nullptr;
    };
    // Handles from an earlier initialisation would refer to items that no longer exist.
    m_checks.clear();
    for (const OptionRow& row : OptionRows()) {
        HTREEITEM parent = parent_of(row.parent_id);
        switch (row.kind) {
        case OptionKind::Heading:
            headings.emplace_back(row.text_id, AddHeading(row.text_id, row.icon, parent));
            break;
        case OptionKind::Check: {
            const std::u16string text = LoadText(row.text_id);
            m_checks.push_back(
                {AddCheck(platform::Wide(text), parent), row.text_id, row.setting, 0});
            break;
        }
        case OptionKind::RotateRadios:
            // Position i in the handle array must match position i in the value array, because the
            // exchange turns a selected handle back into that index.
            for (std::size_t i = 0; i < RotateCounts.size(); ++i)
                m_rotate_items[i] = AddNumberRadio(RotateCounts[i], parent);
            break;
        case OptionKind::HistoryRadios:
            for (std::size_t i = 0; i < HistoryCounts.size(); ++i)
                m_history_items[i] = AddNumberRadio(HistoryCounts[i], parent);
            break;
        case OptionKind::PriorityRadios:
            for (std::size_t i = 0; i < PriorityValues.size(); ++i) {
                const std::u16string text = LoadText(PriorityTexts[i]);
                m_priority_items[i] = m_tree.AddRadioItem(parent, platform::Wide(text)).item;
            }
            break;
        case OptionKind::ChannelChecks:
            // A null setting marks a channel row: the exchange then uses the channel number, and
            // FindCheck passes the row over.
            for (std::size_t i = 0; i < 8; ++i)
                m_checks.push_back({AddCheck(L"ch" + std::to_wstring(i), parent), 0, nullptr, i});
            break;
        }
    }
    // Sub-headings were inserted after their parents: collapsing backwards closes them first,
    // and the page opens with the top-level headings closed.
    for (auto it = headings.rbegin(); it != headings.rend(); ++it)
        SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(it->second));

    RECT client = {};
    GetClientRect(Handle(), &client);
    // Leaves 6 units on every side: a client width of 200 gives a tree 188 wide.
    MoveWindow(tree, 6, 6, client.right - 12, client.bottom - 12, TRUE);

    // The choices must be loaded first, as the exchange selects the radios from m_choices.
    m_choices = LoadOptionChoices(Settings());
    DoDataExchange(false);
    return TRUE;
}

// With save false the block and m_choices set the tree; with save true the tree sets them. The
// radio choices reach the block only through StoreOptionChoices.
void OptionsPage::DoDataExchange(bool save) {
    engine::SettingsBlock& block = Settings();
    for (const BoundCheck& check : m_checks) {
        bool& value = check.setting ? check.setting(block) : block.sound.ch_enabled[check.channel];
        m_tree.ExchangeBool(check.item, value, save);
    }
    auto exchange_group = [&](auto& items, std::size_t& choice) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            // For a choice of 2 among four items, loading passes 0, 0, 1, 0. When saving, the
            // choice moves only to an item that comes back selected.
            std::int32_t selected = choice == i ? 1 : 0;
            m_tree.ExchangeInt(items[i], selected, save);
            if (save && selected)
                choice = i;
        }
    };
    exchange_group(m_rotate_items, m_choices.rotate);
    exchange_group(m_history_items, m_choices.history);
    exchange_group(m_priority_items, m_choices.priority);
}

// Returns null when no row with a setting has this id.
HTREEITEM OptionsPage::FindCheck(std::uint32_t text_id) const {
    for (const BoundCheck& check : m_checks) {
        if (check.text_id == text_id && check.setting)
            return check.item;
    }
    return nullptr;
}

LRESULT OptionsPage::OnTreeClick(NMHDR*) {
    HTREEITEM clicked = m_tree.LastClicked();
    if (!clicked)
        return 0;
    const std::uint32_t flags = m_tree.ItemFlags(clicked);
    if (IsGroupHeading(flags))
        return 0;
    if (m_tree.LastClickChangedCheck())
        MarkChanged(); // a click on the selected radio of a group changes nothing
    HTREEITEM history = FindCheck(OptionTakeHistory);
    HTREEITEM save_on_exit = FindCheck(OptionSaveOnExit);
    HTREEITEM restore_on_start = FindCheck(OptionRestoreOnStart);
    std::uint32_t clicked_id = 0;
    if (clicked == history)
        clicked_id = OptionTakeHistory;
    else if (clicked == save_on_exit)
        clicked_id = OptionSaveOnExit;
    else if (clicked == restore_on_start)
        clicked_id = OptionRestoreOnStart;
    if (clicked_id == 0)
        return 0;
    // These are the states after the click. If the history was just unchecked while both others
    // were on, this reads false, true, true and the rule returns all false.
    const HistoryLinks now = {m_tree.IsChecked(history), m_tree.IsChecked(save_on_exit),
                              m_tree.IsChecked(restore_on_start)};
    const HistoryLinks linked = ApplyHistoryLink(now, clicked_id);
    m_tree.SetChecked(history, linked.take_history);
    m_tree.SetChecked(save_on_exit, linked.save_on_exit);
    m_tree.SetChecked(restore_on_start, linked.restore_on_start);
    return 0;
}

// The exchange has to run first, because it updates the m_choices that the next call writes to the
// block.
LRESULT OptionsPage::OnApply(NMHDR*) {
    DoDataExchange(true);
    StoreOptionChoices(m_choices, Settings());
    return ApplyToEngine();
}

} // namespace vorlan::shell
