// The settings sheet's run: caption, pages with their language titles and the program's icons,
// the working copy refreshed from the engine, and the start page from the last one shown.
#include "shell/settings/settings_sheet_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"

namespace vorlan::shell {

SettingsSheet::SettingsSheet() : SettingsSheet(SettingsPageTable()) {}

SettingsSheet::SettingsSheet(std::span<const SettingsPageEntry> pages) : m_pages(pages) {
    Header().hInstance = ResourceManager::OwnModule();
}

SettingsSheet::~SettingsSheet() = default;

void SettingsSheet::Run(HWND owner) {
    const UiContext& context = Context();
    if (!context.settings || !context.engine || !context.resources || Handle())
        return;
    ResourceManager& resources = *context.resources;
    // Labels the language lacks are the program's own, so no tab or caption is blank.
    SetCaption(resources.LoadStringOrOwn(StringSettings));

    std::vector<std::unique_ptr<SettingsPageBase>> pages;
    ClearCategories();
    m_page_indices.clear();
    m_titles.clear();
    m_titles.reserve(m_pages.size());
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const SettingsPageEntry& entry = m_pages[i];
        if (!entry.make)
            continue;
        std::unique_ptr<SettingsPageBase> page = entry.make();
        PROPSHEETPAGEW& record = page->Record();
        // Dialogs and strings come from the language module, icons from the program. A page
        // whose dialog the language module lacks is the program's own: the control drops a
        // page it finds no template for, and a sheet left without pages cannot be closed.
        if (!(record.dwFlags & PSP_DLGINDIRECT))
            record.hInstance = resources.DialogModule(page->TemplateId());
        m_titles.push_back(resources.LoadStringOrOwn(entry.title_id));
        record.pszTitle = platform::Wide(m_titles.back());
        record.dwFlags |= PSP_USETITLE;
        record.hIcon = LoadIconW(ResourceManager::OwnModule(), MAKEINTRESOURCEW(entry.icon_id));
        if (record.hIcon)
            record.dwFlags |= PSP_USEHICON;
        page->SetContext(context);
        if (!AddPage(record))
            continue;
        m_page_indices.push_back(static_cast<int>(i));
        pages.push_back(std::move(page));
    }
    if (pages.empty())
        return;

    context.engine->TransferSettings(context.settings, 0);

    Header().dwFlags |= PSH_USEPAGELANG;
    m_tree_width = 140;
    const std::int32_t stored = ClampStartPage(context.settings->settings_last_page,
                                               static_cast<std::int32_t>(m_pages.size()));
    UINT start = 0;
    for (std::size_t tab = 0; tab < m_page_indices.size(); ++tab) {
        if (m_page_indices[tab] == stored)
            start = static_cast<UINT>(tab);
    }
    SetStartPage(start);
    DoModal(owner);
    // The pages' dialogs went with the sheet; the objects go now.
    pages.clear();
}

void SettingsSheet::OnCategorySelected(int tab) {
    if (tab < 0 || static_cast<std::size_t>(tab) >= m_page_indices.size())
        return;
    if (engine::SettingsBlock* settings = Context().settings)
        settings->settings_last_page = m_page_indices[static_cast<std::size_t>(tab)];
}

} // namespace vorlan::shell
