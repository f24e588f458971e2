// The settings sheet's pages in tree order, with their titles, icons and makers.
#include "resources/resource_ids.h"
#include "shell/settings/options_page_win32.h"
#include "shell/settings/settings_sheet_win32.h"

namespace vorlan::shell {
namespace {

template <class Page> std::unique_ptr<SettingsPageBase> Make() {
    return std::make_unique<Page>();
}

// Pages 0 to 6 join the table with their classes; until then the sheet leaves them out.
const SettingsPageEntry Pages[] = {
    {131, IconPageScreen, nullptr},             // "画面"
    {150, IconPageSound, nullptr},              // "サウンド"
    {136, IconPageSpeed, nullptr},              // "速度"
    {159, IconPageController, nullptr},         // "コントローラー"
    {148, IconPageShortcut, nullptr},           // "ショートカットキー"
    {132, IconPageDirectory, nullptr},          // "ディレクトリ"
    {133, IconPageBsx, nullptr},                // "BS-X 設定"
    {134, IconPageOptions, &Make<OptionsPage>}, // "詳細"
};

} // namespace

std::span<const SettingsPageEntry> SettingsPageTable() {
    return Pages;
}

} // namespace vorlan::shell
