// The mapper plug-in library on Windows; the plug-in folder is shared with the language and
// filter DLLs, so a DLL is loaded only when its export table names the mapper entry.
#include "engine/files/plugin_library_win32.h"

#include "platform/win32/plugin_module_win32.h"
#include "platform/win32/windows_win32.h"

namespace vorlan::engine {

WindowsPluginLibrary::~WindowsPluginLibrary() {
    Close();
}

bool WindowsPluginLibrary::Open(const std::u16string& path) {
    Close();
    if (platform::FindFileExport(platform::Wide(path), MapperPluginEntryName) !=
        platform::PeExport::Present)
        return false;
    m_module = platform::LoadPluginModule(platform::Wide(path));
    return m_module != nullptr;
}

void* WindowsPluginLibrary::Find(const char* name) {
    if (m_module == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_module), name));
}

void WindowsPluginLibrary::Close() {
    if (m_module != nullptr)
        ::FreeLibrary(static_cast<HMODULE>(m_module));
    m_module = nullptr;
}

} // namespace vorlan::engine
