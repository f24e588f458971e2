// The current language module: a resource-only DLL from the language folder, or the program's
// own resources. Strings load from it by id on any thread; menus and dialogs load from its
// Module(), which callers pass explicitly (our layer has no process-wide resource module).
// Language DLLs are mapped as image resources, never as code: no DllMain of theirs runs.
#pragma once

#include "platform/win32/scoped_lock_win32.h"
#include "platform/win32/windows_win32.h"
#include "shell/string_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::engine {
struct SettingsBlock;
}

namespace vorlan::shell {

// "dll_name" before the user has chosen a language.
inline constexpr char16_t FirstLoadMarker[] = u"__RESOURCE_DLL_FIRST_LOAD__";
inline constexpr std::uint32_t LanguageProbeId = 129; // a language DLL's own name

class ResourceManager final : public StringSource {
public:
    // An empty file selects the program's own resources.
    ResourceManager(std::u16string_view file, std::uint32_t probe_id, bool make_global);
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Frees the DLL in use, then maps the file; it is accepted when its probe string loads
    // (non-empty). Otherwise the program's own resources are used. True when accepted.
    // make_global marks the manager whose module the main window's menus and dialogs use.
    bool Load(std::u16string_view file, std::uint32_t probe_id, bool make_global);

    // Read into 1024 characters; empty when the module has no such string (no fall-back to
    // the program's own strings).
    std::u16string LoadString(std::uint32_t id) override;
    std::u16string LoadFormat(std::uint32_t id) override;
    // The current language's string, or the program's own where the language has none: for
    // the labels of windows that must stay usable with a language module that lacks them
    // (the settings sheet's caption, page titles and page texts) and for the questions of
    // Yes/No boxes (prompt_texts_win32.h).
    std::u16string LoadStringOrOwn(std::uint32_t id);

    // The module menus and dialogs load from. Hold Lock() while using it across a switch.
    HINSTANCE Module();
    // The module a dialog template loads from: the current language module when it holds the
    // template, else the program's own (a language module holds what its maker chose).
    HINSTANCE DialogModule(std::uint32_t dialog_id);
    bool IsOwnModule();
    bool IsGlobal();
    platform::CriticalSection& Lock() { return m_lock; }

    // The program's own module (the executable).
    static HINSTANCE OwnModule();
    // preferred when it holds the dialog template, else the program's own module.
    static HINSTANCE ModuleWithDialog(HINSTANCE preferred, std::uint32_t dialog_id);

private:
    platform::CriticalSection m_lock;
    HINSTANCE m_module = nullptr;
    bool m_loaded = false;
    bool m_global = false;
};

// MakeAbsolutePath of "plugin_lng_dir" (it ends in a separator).
std::u16string LanguageFolder(const engine::SettingsBlock& settings);

// The "*.dll" files of the language folder as full paths, in listing order.
std::vector<std::u16string> ListLanguageFiles(const engine::SettingsBlock& settings);

// Start-up: while "dll_name" holds the first-load marker, the first accepted DLL of the
// language folder is named in this copy (for this start only: the copy is not written back,
// so the search repeats at every start until a language is chosen). The manager then loads
// folder + "dll_name" and falls back to the program's own resources.
void ChooseFirstStartLanguage(engine::SettingsBlock& settings);
std::unique_ptr<ResourceManager> CreateLanguageResources(const engine::SettingsBlock& settings);

// The language popup: items 40016 to 40025 rebuilt from at most ten accepted DLLs, each named
// by its string 129, with language_files in menu order; 40015 checked for the program's own
// resources, and the current DLL's item checked. The settings are the freshly re-read copy.
void UpdateLanguageMenu(HMENU popup, ResourceManager& resources,
                        const engine::SettingsBlock& settings,
                        std::vector<std::u16string>& language_files);

// Commands 40015 to 40025: loads the chosen entry (40015, or an entry no longer listed: the
// program's own resources); "dll_name" becomes its file name, or stays empty when the DLL is
// refused. True when a language DLL is in use afterwards. The caller writes the settings back
// and reloads the menu and the title.
bool SwitchLanguage(ResourceManager& resources, const std::vector<std::u16string>& language_files,
                    std::uint32_t command, engine::SettingsBlock& settings);

} // namespace vorlan::shell
