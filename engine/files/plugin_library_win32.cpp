#include "engine/files/plugin_library_win32.h"

#include "platform/win32/windows_win32.h"

namespace vorlan::engine {

WindowsPluginLibrary::~WindowsPluginLibrary() {
    Close();
}

bool WindowsPluginLibrary::Open(const std::u16string& path) {
    Close();
    m_module = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(path.c_str()));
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
