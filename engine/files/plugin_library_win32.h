// The mapper plug-in library on Windows: LoadLibraryW and GetProcAddress, for DLLs whose
// export table (read first, as data) names the mapper entry; any other DLL is not loaded.
#pragma once

#include "engine/files/plugin_mapper.h"

namespace vorlan::engine {

class WindowsPluginLibrary final : public PluginLibrary {
public:
    ~WindowsPluginLibrary() override;
    bool Open(const std::u16string& path) override;
    void* Find(const char* name) override;
    void Close() override;

private:
    void* m_module = nullptr;
};

} // namespace vorlan::engine
