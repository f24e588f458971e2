// The settings sheet's pages in tree order, with their titles, icons and makers.
#include "resources/resource_ids.h"
#include "shell/settings/bsx_page_win32.h"
#include "shell/settings/controller_page_win32.h"
#include "shell/settings/directory_page_win32.h"
#include "shell/settings/options_page_win32.h"
#include "shell/settings/screen_page_win32.h"
#include "shell/settings/settings_sheet_win32.h"
#include "shell/settings/shortcut_page_win32.h"
#include "shell/settings/sound_page_win32.h"
#include "shell/settings/speed_page_win32.h"

namespace vorlan::shell {
namespace {

template <class Page> std::unique_ptr<SettingsPageBase> Make() {
    return std::make_unique<Page>();
}

const SettingsPageEntry Pages[] = {
    {131, IconPageScreen, &Make<ScreenPage>},         // "画面"
    {150, IconPageSound, &Make<SoundPage>},           // "サウンド"
    {136, IconPageSpeed, &Make<SpeedPage>},           // "速度"
    {159, IconPageController, &Make<ControllerPage>}, // "コントローラー"
    {148, IconPageShortcut, &Make<ShortcutPage>},     // "ショートカットキー"
    {132, IconPageDirectory, &Make<DirectoryPage>},   // "ディレクトリ"
    {133, IconPageBsx, &Make<BsxPage>},               // "BS-X 設定"
    {134, IconPageOptions, &Make<OptionsPage>},       // "詳細"
};

} // namespace

std::span<const SettingsPageEntry> SettingsPageTable() {
    return Pages;
}

} // namespace vorlan::shell
