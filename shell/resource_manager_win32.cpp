/*
 * Holds the module that localized strings and dialogs come from and switches it between a language
 * DLL and the program's own resources. Load does each switch: it maps and probes a candidate,
 * swaps the three state fields together under m_lock, then frees the DLL it replaced. The string
 * readers hold the same lock while they read, so a switch cannot pull the module away from them.
 * The free functions search the language folder, pick a DLL at first start, and build the menu
 * whose order SwitchLanguage relies on to turn a command back into a file.
 */
#include "shell/resource_manager_win32.h"

#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/path_utils.h"
#include "shell/program_files_win32.h"
#include "shell/text_format.h"

#include <memory>

namespace vorlan::shell {

using platform::ScopedLock;

namespace {

constexpr int StringChars = 1024;
constexpr int ProbeChars = 256;
constexpr std::size_t MaxLanguageItems = CommandLanguageLast - CommandLanguageFirst + 1;

// LoadStringW returns the number of characters copied without the terminator, or 0 for a missing
// id, so the result is the exact text or empty. A longer string is cut to chars - 1.
std::u16string ReadString(HINSTANCE module, std::uint32_t id, int chars) {
    std::u16string text(static_cast<std::size_t>(chars), u'\0');
    const int length = LoadStringW(module, id, platform::Wide(text.data()), chars);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

std::u16string Folder(const engine::SettingsBlock& settings) {
    return MakeAbsolutePath(std::u16string_view(settings.plugin_lng_dir));
}

} // namespace

ResourceManager::ResourceManager(std::u16string_view file, std::uint32_t probe_id, bool make_global)
    : m_module(OwnModule()) {
    Load(file, probe_id, make_global);
}

ResourceManager::~ResourceManager() {
    // The program's own handle comes from GetModuleHandleW, which adds no reference, so only a DLL
    // mapped by Load may be freed.
    if (m_loaded)
        FreeLibrary(m_module);
}

HINSTANCE ResourceManager::OwnModule() {
    return GetModuleHandleW(nullptr);
}

bool ResourceManager::Load(std::u16string_view file, std::uint32_t probe_id, bool make_global) {
    // Mapped outside the lock: a reader of strings waits only for the swap.
    HMODULE candidate = nullptr;
    if (!file.empty()) {
        const std::u16string path(file);
        candidate = LoadLibraryExW(platform::Wide(path), nullptr,
                                   LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
        // The probe string is what makes a DLL a language module; one without it is unmapped again
        // and the program's own resources take over below.
        if (candidate && ReadString(candidate, probe_id, ProbeChars).empty()) {
            FreeLibrary(candidate);
            candidate = nullptr;
        }
    }
    HINSTANCE previous = nullptr;
    {
        ScopedLock lock(m_lock);
        if (m_loaded)
            previous = m_module;
        m_loaded = candidate != nullptr;
        m_module = candidate ? candidate : OwnModule();
        m_global = make_global;
    }
    // Freed only after the swap, when readers already get the new module. Loading the same file
    // again also works, because the candidate holds a reference of its own.
    if (previous)
        FreeLibrary(previous);
    return candidate != nullptr;
}

std::u16string ResourceManager::LoadString(std::uint32_t id) {
    ScopedLock lock(m_lock);
    return ReadString(m_module, id, StringChars);
}

std::u16string ResourceManager::LoadFormat(std::uint32_t id) {
    ScopedLock lock(m_lock);
    const std::u16string own = ReadString(OwnModule(), id, StringChars);
    if (!m_loaded)
        return own;
    // ChooseFormat gets both texts, so a translation's conversions can be held against the
    // program's own before any argument is filled in.
    return ChooseFormat(own, ReadString(m_module, id, StringChars));
}

std::u16string ResourceManager::LoadStringOrOwn(std::uint32_t id) {
    ScopedLock lock(m_lock);
    std::u16string text = ReadString(m_module, id, StringChars);
    // Without a DLL the first read already came from the program's own module, and a second would
    // give the same empty text.
    if (text.empty() && m_loaded)
        text = ReadString(OwnModule(), id, StringChars);
    return text;
}

HINSTANCE ResourceManager::Module() {
    ScopedLock lock(m_lock);
    return m_module;
}

HINSTANCE ResourceManager::DialogModule(std::uint32_t dialog_id) {
    ScopedLock lock(m_lock);
    // The lock spans the lookup, so Load cannot free the DLL while FindResourceW searches it.
    return ModuleWithDialog(m_module, dialog_id);
}

HINSTANCE ResourceManager::ModuleWithDialog(HINSTANCE preferred, std::uint32_t dialog_id) {
    if (preferred && FindResourceW(preferred, MAKEINTRESOURCEW(dialog_id), RT_DIALOG))
        return preferred;
    return OwnModule();
}

bool ResourceManager::IsOwnModule() {
    ScopedLock lock(m_lock);
    return !m_loaded;
}

bool ResourceManager::IsGlobal() {
    ScopedLock lock(m_lock);
    return m_global;
}

std::u16string LanguageFolder(const engine::SettingsBlock& settings) {
    return Folder(settings);
}

std::vector<std::u16string> ListLanguageFiles(const engine::SettingsBlock& settings) {
    std::u16string folder = Folder(settings);
    // ListFilesWithDirectory puts its own backslash after the folder, so "C:\Lng\" must become
    // "C:\Lng" here.
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
        folder.pop_back();
    return ListFilesWithDirectory(folder, u"*.dll");
}

void ChooseFirstStartLanguage(engine::SettingsBlock& settings) {
    if (std::u16string_view(settings.dll_name) != FirstLoadMarker)
        return;
    for (std::u16string file : ListLanguageFiles(settings)) {
        ResourceManager probe(file, LanguageProbeId, false);
        if (probe.IsOwnModule())
            continue;
        StripPath(file);
        engine::CopySettingsText(settings.dll_name, file);
        return;
    }
}

std::unique_ptr<ResourceManager> CreateLanguageResources(const engine::SettingsBlock& settings) {
    // The marker and an empty name name no file of the folder, so they give our own resources.
    const std::u16string path = Folder(settings) + std::u16string(settings.dll_name);
    return std::make_unique<ResourceManager>(path, LanguageProbeId, true);
}

void UpdateLanguageMenu(HMENU popup, ResourceManager& resources,
                        const engine::SettingsBlock& settings,
                        std::vector<std::u16string>& language_files) {
    for (UINT id = CommandLanguageFirst; id <= CommandLanguageLast; ++id)
        DeleteMenu(popup, id, MF_BYCOMMAND);
    CheckMenuItem(popup, CommandLanguageOwn,
                  MF_BYCOMMAND | (resources.IsOwnModule() ? MF_CHECKED : MF_UNCHECKED));
    language_files.clear();
    const std::u16string current = resources.LoadString(LanguageProbeId);
    for (const std::u16string& file : ListLanguageFiles(settings)) {
        if (language_files.size() >= MaxLanguageItems)
            break;
        ResourceManager probe(file, LanguageProbeId, false);
        if (probe.IsOwnModule())
            continue;
        const std::u16string name = probe.LoadString(LanguageProbeId);
        const UINT id = CommandLanguageFirst + static_cast<UINT>(language_files.size());
        const bool checked = !resources.IsOwnModule() && name == current;
        AppendMenuW(popup, MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), id,
                    platform::Wide(name));
        // Only accepted DLLs are added, in step with the menu items, so an entry's index is its id
        // minus CommandLanguageFirst; SwitchLanguage depends on that.
        language_files.push_back(file);
    }
}

bool SwitchLanguage(ResourceManager& resources, const std::vector<std::u16string>& language_files,
                    std::uint32_t command, engine::SettingsBlock& settings) {
    // Cleared first, so a refused DLL or the command for the program's own resources leaves
    // dll_name empty.
    engine::CopySettingsText(settings.dll_name, u"");
    // Signed, so command 40015 gives -1 and file stays empty, which Load takes as the program's
    // own resources; 40018 gives 2, the third entry.
    const std::int64_t index = static_cast<std::int64_t>(command) - CommandLanguageFirst;
    std::u16string file;
    if (index >= 0 && static_cast<std::size_t>(index) < language_files.size())
        file = language_files[static_cast<std::size_t>(index)];
    if (!resources.Load(file, LanguageProbeId, true))
        return false;
    StripPath(file);
    engine::CopySettingsText(settings.dll_name, file);
    return true;
}

} // namespace vorlan::shell
